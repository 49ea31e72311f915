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

bool axisAligned(const DisplayObject& o) {
  const Affine m = o.contentTransform();
  return (std::abs(m.b) < 1e-6 && std::abs(m.c) < 1e-6) || (std::abs(m.a) < 1e-6 && std::abs(m.d) < 1e-6);
}

// The smallest shown picture or box drawn before the text that holds the text's centre and either its whole
// height or most of it (a title laid across a panel's edge is not framed by the panel). The search looks back only as far as the
// last full-screen picture: a background or a shade starts a new layer. Turned pictures frame nothing.
DisplayObject* frameOf(const TextObject& t, const Bounds& ink, const Shown& s) {
  const double cx = (ink.xMin + ink.xMax) / 2, cy = (ink.yMin + ink.yMax) / 2;
  DisplayObject* best = nullptr;
  double bestArea = 0;
  for (size_t i = s.pos.at(const_cast<TextObject*>(&t)); i-- > 0;) {
    DisplayObject* o = s.drawOrder[i];
    if (dynamic_cast<Group*>(o) || dynamic_cast<TextObject*>(o) || dynamic_cast<LineShape*>(o)) continue;
    const Bounds b = o->contentBounds();
    if (coversScreen(b)) break;
    const bool holdsHeight = ink.yMin >= b.yMin - kSlack && ink.yMax <= b.yMax + kSlack;
    if (!b.contains(cx, cy) || !axisAligned(*o) || (!holdsHeight && area(clip(ink, b)) < area(ink) * 2 / 3)) continue;
    if (!best || area(b) < bestArea) {
      best = o;
      bestArea = area(b);
    }
  }
  return best;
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
    DisplayObject* frame = frameOf(*t, ink, s);
    if (frame && !inside(ink, frame->contentBounds()))
      out.push_back("outside its frame: " + describe(*t) + " ink " + fmt(ink) + " in " + describe(*frame));
    // Pictures drawn over the text, up to the first full-screen one (a shade: what lies beneath is meant to
    // be covered). A text's shadow copy under it is no cover.
    for (size_t i = s.pos.at(t) + 1; i < s.drawOrder.size(); ++i) {
      DisplayObject* p = s.drawOrder[i];
      if (dynamic_cast<Group*>(p) || related(p, t)) continue;
      const Bounds pb = p->contentBounds();
      if (coversScreen(pb)) break;
      if (auto* pt = dynamic_cast<TextObject*>(p); pt && pt->text() == t->text()) continue;
      if (!overlap(ink, pb) || !overlap(pb, visibleArea(*p))) continue;
      if (area(clip(ink, pb)) < area(ink) * 0.02) continue;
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
