#include "scenario/walk/layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "platform/finder.h"
#include "platform/native.h"

namespace tw::test::layout {

using namespace platform;

namespace {

constexpr double kSlack = 0.5;  // points of rounding allowed at every edge

struct Shown {
  std::vector<DisplayObject*> drawOrder;      // every drawn object, back to front
  std::unordered_map<DisplayObject*, size_t> rank;  // every object's place in the tree's order
  std::unordered_map<DisplayObject*, size_t> pos;   // a drawn object's place in drawOrder
};

Bounds screen() { return {0, 0, display::contentWidth(), display::contentHeight()}; }

bool inside(const Bounds& in, const Bounds& out) {
  return in.xMin >= out.xMin - kSlack && in.yMin >= out.yMin - kSlack && in.xMax <= out.xMax + kSlack &&
         in.yMax <= out.yMax + kSlack;
}
bool overlap(const Bounds& a, const Bounds& b) {
  return a.xMin < b.xMax - kSlack && b.xMin < a.xMax - kSlack && a.yMin < b.yMax - kSlack && b.yMin < a.yMax - kSlack;
}
double area(const Bounds& b) { return std::max(0.0, b.width()) * std::max(0.0, b.height()); }
bool coversScreen(const Bounds& b) {
  const Bounds s = screen();
  return b.xMin <= s.xMin + 1 && b.yMin <= s.yMin + 1 && b.xMax >= s.xMax - 1 && b.yMax >= s.yMax - 1;
}
Bounds clip(const Bounds& b, const Bounds& to) {
  return {std::max(b.xMin, to.xMin), std::max(b.yMin, to.yMin), std::min(b.xMax, to.xMax), std::min(b.yMax, to.yMax)};
}

// Every object in drawing order gets a rank (hidden hit areas too); the shown ones are listed.
void collectShown(DisplayObject* o, Shown& s, size_t& next, bool shown = true) {
  shown = shown && o->isVisible && o->alpha > 0;
  s.rank[o] = next++;
  if (shown) {
    s.pos[o] = s.drawOrder.size();
    s.drawOrder.push_back(o);
  }
  if (auto* g = dynamic_cast<Group*>(o))
    for (auto& c : g->children()) collectShown(c.get(), s, next, shown);
}

bool isAncestor(const DisplayObject* a, const DisplayObject* of) {
  for (const DisplayObject* p = of->parent(); p; p = p->parent())
    if (p == a) return true;
  return false;
}
bool related(const DisplayObject* a, const DisplayObject* b) { return a == b || isAncestor(a, b) || isAncestor(b, a); }

template <class T>
bool insideA(const DisplayObject* o) {
  for (const DisplayObject* p = o; p; p = p->parent())
    if (dynamic_cast<const T*>(p)) return true;
  return false;
}

bool takesTouches(const DisplayObject& o) { return o.hasEventListener("touch") || o.hasEventListener("tap"); }

// Reachable by the touch dispatcher: it and every ancestor are hit-testable, and it is on the stage.
bool reachable(const DisplayObject& o) {
  const DisplayObject* p = &o;
  for (; p->parent(); p = p->parent())
    if (!p->visibleForHit()) return false;
  return p == &display::stage();
}

// The drawn text's box in content points: the widest line placed by the alignment within the object's box.
Bounds inkBounds(const TextObject& t) {
  const double iw = t.inkWidth(), w = t.width(), h = t.height();
  const double ox = t.align() == TextObject::Align::Left ? 0 : t.align() == TextObject::Align::Center ? (w - iw) / 2 : w - iw;
  const Affine m = t.contentTransform();
  Point c[4] = {m.apply(ox, 0), m.apply(ox + iw, 0), m.apply(ox + iw, h), m.apply(ox, h)};
  Bounds b{c[0].x, c[0].y, c[0].x, c[0].y};
  for (auto& p : c) {
    b.xMin = std::min(b.xMin, p.x);
    b.yMin = std::min(b.yMin, p.y);
    b.xMax = std::max(b.xMax, p.x);
    b.yMax = std::max(b.yMax, p.y);
  }
  return b;
}

// The part of the box that the object's own turned box covers, in square points: the object's local box is
// carried to the screen and clipped to the box edge by edge, so a turned stick counts only where it lies.
double coveredArea(const Bounds& box, const DisplayObject& o) {
  const Affine m = o.contentTransform();
  const Bounds l = o.localBounds();
  std::vector<Point> poly = {m.apply(l.xMin, l.yMin), m.apply(l.xMax, l.yMin), m.apply(l.xMax, l.yMax),
                             m.apply(l.xMin, l.yMax)};
  // Each edge of the box as "keep where f(p) >= 0".
  const std::function<double(const Point&)> edges[4] = {[&](const Point& p) { return p.x - box.xMin; },
                                                        [&](const Point& p) { return box.xMax - p.x; },
                                                        [&](const Point& p) { return p.y - box.yMin; },
                                                        [&](const Point& p) { return box.yMax - p.y; }};
  for (const auto& f : edges) {
    std::vector<Point> kept;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      const double fa = f(a), fb = f(b);
      if (fa >= 0) kept.push_back(a);
      if ((fa >= 0) != (fb >= 0)) {
        const double t = fa / (fa - fb);
        kept.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
      }
    }
    poly = std::move(kept);
    if (poly.empty()) return 0;
  }
  double twice = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point a = poly[i], b = poly[(i + 1) % poly.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

// Each drawn line's box in content points, placed by the alignment within the object's box.
std::vector<Bounds> lineBoxes(const TextObject& t) {
  const auto& lines = t.lines();
  if (lines.size() < 2) return {inkBounds(t)};
  const double w = t.width(), lh = t.height() / lines.size();
  const Affine m = t.contentTransform();
  std::vector<Bounds> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double lw = TextObject(lines[i], t.font(), t.fontSize()).inkWidth();
    const double ox = t.align() == TextObject::Align::Left ? 0 : t.align() == TextObject::Align::Center ? (w - lw) / 2 : w - lw;
    const Point a = m.apply(ox, lh * i), b = m.apply(ox + lw, lh * (i + 1));
    out.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  return out;
}

// True when the object covers a noticeable part of one of the text's lines.
bool crossesLetters(const TextObject& t, const DisplayObject& o) {
  for (const Bounds& line : lineBoxes(t))
    if (coveredArea(line, o) >= area(line) * 0.02) return true;
  return false;
}

bool axisAligned(const DisplayObject& o) {
  const Affine m = o.contentTransform();
  return (std::abs(m.b) < 1e-6 && std::abs(m.c) < 1e-6) || (std::abs(m.a) < 1e-6 && std::abs(m.d) < 1e-6);
}

// A picture or box that holds the text's centre and either its whole height or most of it.
bool couldFrame(const Bounds& ink, const DisplayObject& o) {
  const Bounds b = o.contentBounds();
  const double cx = (ink.xMin + ink.xMax) / 2, cy = (ink.yMin + ink.yMax) / 2;
  const bool holdsHeight = ink.yMin >= b.yMin - kSlack && ink.yMax <= b.yMax + kSlack;
  return b.contains(cx, cy) && axisAligned(o) && (holdsHeight || area(clip(ink, b)) >= area(ink) * 2 / 3);
}

// The smallest shown picture or box drawn before the text that holds the text's centre and either its whole
// height or most of it (a title laid across a panel's edge is not framed by the panel). The search looks back only as far as the
// last full-screen picture: a background or a shade starts a new layer. Turned pictures frame nothing.
DisplayObject* frameOf(const TextObject& t, const Bounds& ink, const Shown& s) {
  DisplayObject* best = nullptr;
  double bestArea = 0;
  for (size_t i = s.pos.at(const_cast<TextObject*>(&t)); i-- > 0;) {
    DisplayObject* o = s.drawOrder[i];
    if (dynamic_cast<Group*>(o) || dynamic_cast<TextObject*>(o) || dynamic_cast<LineShape*>(o)) continue;
    const Bounds b = o->contentBounds();
    if (coversScreen(b)) break;
    if (!couldFrame(ink, *o)) continue;
    if (!best || area(b) < bestArea) {
      best = o;
      bestArea = area(b);
    }
  }
  return best;
}

// The share of the box that the objects cover, sampled on a grid.
double coveredShare(const Bounds& box, const std::vector<DisplayObject*>& over) {
  int covered = 0, n = 0;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 5; ++j, ++n) {
      const double x = box.xMin + (i + 0.5) * box.width() / 12, y = box.yMin + (j + 0.5) * box.height() / 5;
      covered += std::any_of(over.begin(), over.end(), [&](DisplayObject* o) {
        const Point l = o->contentTransform().inverse().apply(x, y);
        return o->localBounds().contains(l.x, l.y);
      });
    }
  return double(covered) / n;
}

// How opaque the object is drawn: its and its ancestors' alpha, and a solid fill's own.
double shownAlpha(const DisplayObject& o) {
  double a = o.fill.kind == Paint::Kind::Solid ? o.fill.color1.a : 1;
  for (const DisplayObject* p = &o; p; p = p->parent()) a *= p->alpha;
  return a;
}

// What the masks of the object's ancestors (a scroll view's clip among them) let show, within the screen.
Bounds visibleArea(const DisplayObject& o) {
  Bounds v = screen();
  for (const DisplayObject* p = o.parent(); p; p = p->parent()) {
    if (!p->mask()) continue;
    const double hw = p->mask()->width * p->maskScaleX / 2, hh = p->mask()->height * p->maskScaleY / 2;
    Point a = p->localToContent(p->maskX - hw, p->maskY - hh), b = p->localToContent(p->maskX + hw, p->maskY + hh);
    v = clip(v, {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  return v;
}

std::string fmt(const Bounds& b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%.1f %.1f %.1f %.1f]", b.xMin, b.yMin, b.xMax, b.yMax);
  return buf;
}

}  // namespace

bool inView(const DisplayObject& o) {
  if (!finder::isShown(o)) return false;
  const Bounds b = o.contentBounds(), seen = visibleArea(o);
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  return cx >= seen.xMin && cx <= seen.xMax && cy >= seen.yMin && cy <= seen.yMax;
}

std::string describe(const DisplayObject& o) {
  std::string d;
  if (auto* t = dynamic_cast<const TextObject*>(&o)) d = "text \"" + t->text() + "\"";
  else if (!o.id.empty()) d = "id=" + o.id;
  else if (!o.name.empty()) d = "name=" + o.name;
  else if (auto* sp = dynamic_cast<const Sprite*>(&o)) d = "sprite " + sp->sequence();
  else if (auto* im = dynamic_cast<const ImageObject*>(&o)) d = "image " + (im->texture() ? im->texture()->path : "?");
  else d = dynamic_cast<const Group*>(&o) ? "group" : "shape";
  if (dynamic_cast<const TextObject*>(&o) == nullptr && !o.id.empty() && !o.name.empty()) {
    d += " name=" + o.name;
  }
  return d + " " + fmt(o.contentBounds());
}

std::vector<std::string> check() {
  Shown s;
  size_t next = 0;
  collectShown(&display::stage(), s, next);
  std::vector<std::string> out;

  // Controls: objects with touch listeners that the dispatcher reaches; full-screen ones are the layers that
  // swallow touches (and the surfaces that take swipes), meant to lie under everything else.
  std::vector<DisplayObject*> controls;
  std::vector<size_t> swallowRanks;
  std::function<void(DisplayObject*)> findControls = [&](DisplayObject* o) {
    if (takesTouches(*o) && reachable(*o)) {
      if (!coversScreen(o->contentBounds())) controls.push_back(o);
      else if (s.rank.count(o)) swallowRanks.push_back(s.rank.at(o));
    }
    if (auto* g = dynamic_cast<Group*>(o))
      for (auto& c : g->children()) findControls(c.get());
  };
  findControls(&display::stage());

  for (DisplayObject* o : s.drawOrder) {
    auto* t = dynamic_cast<TextObject*>(o);
    if (!t || t->text().empty() || insideA<native::TextField>(t)) continue;  // a field clips what is typed
    const Bounds ink = inkBounds(*t), seen = visibleArea(*t);
    if (seen.width() <= 0 || seen.height() <= 0 || !overlap(ink, seen)) continue;  // masked away
    // Behind a clip (a scrolled row) a text may be cut by the clip's edge; elsewhere it lies on the screen.
    const bool clipped = seen.width() < screen().width() || seen.height() < screen().height();
    if (clipped && !inside(ink, seen)) continue;
    if (!inside(ink, screen())) out.push_back("off screen: " + describe(*t) + " ink " + fmt(ink));
    // A count wrapped away from the words it ends.
    const auto& lines = t->lines();
    if (lines.size() > 1 && !lines.back().empty() &&
        lines.back().find_first_not_of("0123456789") == std::string::npos)
      out.push_back("a count wrapped onto a line of its own: " + describe(*t));
    DisplayObject* frame = frameOf(*t, ink, s);
    if (frame && !inside(ink, frame->contentBounds()))
      out.push_back("outside its frame: " + describe(*t) + " ink " + fmt(ink) + " in " + describe(*frame));
    // Pictures drawn beneath the text but above its frame (without one, above the last full-screen picture)
    // that lie partly across it: a panel whose edge it crosses, or a smaller picture through its letters.
    for (size_t i = s.pos.at(t); i-- > 0;) {
      DisplayObject* p = s.drawOrder[i];
      if (p == frame) break;
      if (dynamic_cast<Group*>(p) || dynamic_cast<TextObject*>(p) || related(p, t)) continue;
      const Bounds pb = p->contentBounds();
      if (coversScreen(pb)) break;
      // A frame of its own, turned a little while it shakes, is no cross.
      if (couldFrame(ink, *p) || (pb.contains((ink.xMin + ink.xMax) / 2, (ink.yMin + ink.yMax) / 2) &&
                                  coveredArea(ink, *p) >= area(ink) * 2 / 3))
        continue;
      if (!overlap(pb, visibleArea(*p)) || !crossesLetters(*t, *p)) continue;
      if (axisAligned(*p) && area(pb) > area(ink))
        out.push_back("across the edge of its panel: " + describe(*t) + " ink " + fmt(ink) + " on " + describe(*p));
      else
        out.push_back("drawn across a text: " + describe(*p) + " under " + describe(*t) + " ink " + fmt(ink));
    }
    // Pictures drawn over the text, up to the first full-screen one (a shade: what lies beneath is meant to
    // be covered). A text's shadow copy under it is no cover.
    for (size_t i = s.pos.at(t) + 1; i < s.drawOrder.size(); ++i) {
      DisplayObject* p = s.drawOrder[i];
      if (dynamic_cast<Group*>(p) || related(p, t)) continue;
      const Bounds pb = p->contentBounds();
      if (coversScreen(pb)) break;
      if (auto* pt = dynamic_cast<TextObject*>(p); pt && pt->text() == t->text()) continue;
      if (!overlap(ink, pb) || !overlap(pb, visibleArea(*p))) continue;
      if (!crossesLetters(*t, *p)) continue;
      out.push_back("drawn over a text: " + describe(*p) + " over " + describe(*t) + " ink " + fmt(ink));
    }
    for (DisplayObject* c : controls) {
      if (s.rank.count(c) == 0 || s.rank.at(c) > s.rank.at(t)) continue;  // only controls drawn below the text
      if (!finder::isShown(*c)) continue;                                  // an unseen hit area
      if (related(c, t) || (frame && related(c, frame))) continue;        // its own label
      const size_t lo = s.rank.at(c), hi = s.rank.at(t);
      if (std::any_of(swallowRanks.begin(), swallowRanks.end(), [&](size_t r) { return r > lo && r < hi; }))
        continue;  // the control lies beneath a modal layer
      if (overlap(ink, c->contentBounds()))
        out.push_back("text over a control: " + describe(*t) + " ink " + fmt(ink) + " over " + describe(*c));
    }
  }

  // Beneath a see-through shade, a text that the pictures above the shade hide in part shows through the
  // gaps as a stray piece of a word. Texts and turned effects above the shade leave the gaps open.
  for (size_t shade = 0; shade < s.drawOrder.size(); ++shade) {
    DisplayObject* sh = s.drawOrder[shade];
    if (dynamic_cast<Group*>(sh) || !coversScreen(sh->contentBounds()) || shownAlpha(*sh) >= 1) continue;
    if (isAncestor(&display::nativeLayer(), sh)) continue;  // an alert's box lies over whatever is beneath
    std::vector<DisplayObject*> above;
    for (size_t i = shade + 1; i < s.drawOrder.size(); ++i) {
      DisplayObject* p = s.drawOrder[i];
      if (dynamic_cast<Group*>(p) || dynamic_cast<TextObject*>(p)) continue;
      if (coversScreen(p->contentBounds())) break;
      if (axisAligned(*p)) above.push_back(p);
    }
    for (size_t i = shade; i-- > 0;) {
      DisplayObject* b = s.drawOrder[i];
      if (dynamic_cast<Group*>(b)) continue;
      if (coversScreen(b->contentBounds())) break;
      auto* t = dynamic_cast<TextObject*>(b);
      if (!t || t->text().empty()) continue;
      const Bounds box = inkBounds(*t);
      if (box.width() <= 0 || box.height() <= 0 || !overlap(box, visibleArea(*b))) continue;
      const double share = coveredShare(box, above);
      if (share > 0.1 && share < 0.9)
        out.push_back("cut beneath the shade: " + describe(*b) + " under " + describe(*sh) + ", " +
                      std::to_string(int(share * 100)) + "% hidden");
    }
  }

  // Each control, at a grid of points over its part of the screen, must be the first to take the touch.
  for (DisplayObject* c : controls) {
    const Bounds b = clip(c->contentBounds(), screen());
    if (b.width() <= 1 || b.height() <= 1) continue;
    DisplayObject* coverer = nullptr;
    int covered = 0, tried = 0;
    for (double fx : {0.1, 0.3, 0.5, 0.7, 0.9})
      for (double fy : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const double x = b.xMin + fx * b.width(), y = b.yMin + fy * b.height();
        auto hits = display::objectsAt(x, y);
        if (std::none_of(hits.begin(), hits.end(), [&](auto& h) { return h.get() == c; })) continue;
        // Front to back down to the control: a full-screen layer means the control is swallowed there
        // (beneath a modal layer); any other control first is a cover.
        DisplayObject* first = nullptr;
        bool swallowed = false;
        for (auto& h : hits) {
          if (related(h.get(), c)) break;
          if (!takesTouches(*h)) continue;
          if (coversScreen(h->contentBounds())) {
            swallowed = true;
            break;
          }
          if (!first) first = h.get();
        }
        if (swallowed) continue;
        ++tried;
        if (first) {
          coverer = first;
          ++covered;
        }
      }
    if (covered)
      out.push_back("covered control: " + describe(*c) + " under " + describe(*coverer) + " at " +
                    std::to_string(covered) + "/" + std::to_string(tried) + " points");
  }
  return out;
}

}  // namespace tw::test::layout
