/*
 * Moves display object properties to new values over time, shaped by an easing curve. The
 * functions to and from add a transition to one shared list; update then waits out the delay, has
 * begin read the start values, and writes interpolated values through set on each frame.
 * Cancelling or finishing only marks a transition, and the end of update takes it off the list.
 * The target is held weakly, so a running transition doesn't keep its object alive.
 */
#include "platform/transition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/app.h"

namespace platform {

namespace easing {
double linear(double t) { return t; }
double inQuad(double t) { return t * t; }
double outQuad(double t) { return t * (2 - t); }
double inOutQuad(double t) { return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t; }
// Fast, slow in the middle, fast again: at 0.25 it gives outQuad(0.5) / 2 = 0.375.
double outInQuad(double t) { return t < 0.5 ? outQuad(2 * t) / 2 : 0.5 + inQuad(2 * t - 1) / 2; }
double inCubic(double t) { return t * t * t; }
double outCubic(double t) { double u = t - 1; return u * u * u + 1; }
double inOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 + 4 * std::pow(t - 1, 3); }
double inQuart(double t) { return std::pow(t, 4); }
double outQuart(double t) { return 1 - std::pow(1 - t, 4); }
double inOutQuart(double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - 8 * std::pow(1 - t, 4); }
double inQuint(double t) { return std::pow(t, 5); }
double outQuint(double t) { return 1 - std::pow(1 - t, 5); }
double inOutQuint(double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - 16 * std::pow(1 - t, 5); }
double inSine(double t) { return 1 - std::cos(t * M_PI / 2); }
double outSine(double t) { return std::sin(t * M_PI / 2); }
double inOutSine(double t) { return -(std::cos(M_PI * t) - 1) / 2; }
// The formula alone gives 2^-10, about 0.001, at 0, so the end is pinned; outExpo does the same at
// 1.
double inExpo(double t) { return t <= 0 ? 0 : std::pow(2, 10 * (t - 1)); }
double outExpo(double t) { return t >= 1 ? 1 : 1 - std::pow(2, -10 * t); }
double inOutExpo(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
}
// The circular curves need t within 0..1, since beyond it the square root gets a negative
// argument. update keeps to that range.
double inCirc(double t) { return 1 - std::sqrt(1 - t * t); }
double outCirc(double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }
double inOutCirc(double t) {
  return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
}
constexpr double kBack = 1.70158;
// Dips below 0 before rising: at 0.5 it returns about -0.088. outBack mirrors this by overshooting
// 1.
double inBack(double t) { return t * t * ((kBack + 1) * t - kBack); }
double outBack(double t) { double u = t - 1; return u * u * ((kBack + 1) * u + kBack) + 1; }
double inOutBack(double t) {
  double s = kBack * 1.525;
  return t < 0.5 ? (std::pow(2 * t, 2) * ((s + 1) * 2 * t - s)) / 2
                 : (std::pow(2 * t - 2, 2) * ((s + 1) * (t * 2 - 2) + s) + 2) / 2;
}
// A sine wave that fades by 2^(-10t) around 1, so values pass above and below the target before
// settling.
double outElastic(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * M_PI / 3)) + 1;
}
double inElastic(double t) { return 1 - outElastic(1 - t); }
double inOutElastic(double t) { return t < 0.5 ? inElastic(2 * t) / 2 : 0.5 + outElastic(2 * t - 1) / 2; }
// Four parabola arcs, the later ones shifted so that they meet at 1. Since n equals d squared, the
// first arc reaches 1 at t = 1/d; the next ones dip to 0.75, 0.9375 and 0.984375.
double outBounce(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
  if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}
double inBounce(double t) { return 1 - outBounce(1 - t); }
double inOutBounce(double t) { return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2; }
// Goes out and back: 0.25 gives 0.5, 0.5 gives 1, and 0.75 gives 0.5 again.
double continuousLoop(double t) { return t < 0.5 ? 2 * t : 2 - 2 * t; }

// The match is exact, including case. A new easing needs an entry in this table to be found by
// name.
Easing byName(const std::string& n) {
  static const std::vector<std::pair<std::string, double (*)(double)>> table = {
      {"linear", linear}, {"inQuad", inQuad}, {"outQuad", outQuad}, {"inOutQuad", inOutQuad},
      {"outInQuad", outInQuad}, {"inCubic", inCubic}, {"outCubic", outCubic}, {"inOutCubic", inOutCubic},
      {"inQuart", inQuart}, {"outQuart", outQuart}, {"inOutQuart", inOutQuart}, {"inQuint", inQuint},
      {"outQuint", outQuint}, {"inOutQuint", inOutQuint}, {"inSine", inSine}, {"outSine", outSine},
      {"inOutSine", inOutSine}, {"inExpo", inExpo}, {"outExpo", outExpo}, {"inOutExpo", inOutExpo},
      {"inCirc", inCirc}, {"outCirc", outCirc}, {"inOutCirc", inOutCirc}, {"inBack", inBack},
      {"outBack", outBack}, {"inOutBack", inOutBack}, {"inElastic", inElastic}, {"outElastic", outElastic},
      {"inOutElastic", inOutElastic}, {"inBounce", inBounce}, {"outBounce", outBounce},
      {"inOutBounce", inOutBounce}, {"continuousLoop", continuousLoop}};
  for (auto& [name, fn] : table)
    if (name == n) return fn;
  return linear;
}
}  // namespace easing

class TransitionImpl {
public:
  std::weak_ptr<DisplayObject> target;
  // Only compared with the pointer a caller passes in, not dereferenced; access to the object goes
  // through target.
  const DisplayObject* raw = nullptr;
  TweenParams p;
  double start = 0;          // loop time when the delay began
  // Loop time of the pause; a negative value means not paused.
  double pausedAt = -1;
  bool started = false, done = false, cancelled = false;
  struct Prop { int special = 0; double from = 0, to = 0; };
  std::vector<Prop> props;
  std::vector<std::pair<int, double>> targets;  // property id, target value
};

namespace {
std::vector<TransitionHandle>& all() {
  static std::vector<TransitionHandle> list;
  return list;
}
double clock() { return app().now(); }

// get and set treat an id without its own case as PMSY, so a new property needs a case in both,
// and a line in collect.
enum PropId { PX, PY, PRot, PAlpha, PXS, PYS, PW, PH, PMX, PMY, PMSX, PMSY };

double get(DisplayObject& o, int id) {
  switch (id) {
    case PX: return o.x;
    case PY: return o.y;
    case PRot: return o.rotation;
    case PAlpha: return o.alpha;
    case PXS: return o.xScale;
    case PYS: return o.yScale;
    case PW: return o.width();
    case PH: return o.height();
    case PMX: return o.maskX;
    case PMY: return o.maskY;
    case PMSX: return o.maskScaleX;
    default: return o.maskScaleY;
  }
}
void set(DisplayObject& o, int id, double v) {
  switch (id) {
    case PX: o.x = v; break;
    case PY: o.y = v; break;
    case PRot: o.rotation = v; break;
    // Easings such as outBack overshoot, so alpha is held within 0..1 here.
    case PAlpha: o.alpha = std::clamp(v, 0.0, 1.0); break;
    case PXS: o.xScale = v; break;
    case PYS: o.yScale = v; break;
    case PW: o.setWidth(v); break;
    case PH: o.setHeight(v); break;
    case PMX: o.maskX = v; break;
    case PMY: o.maskY = v; break;
    case PMSX: o.maskScaleX = v; break;
    default: o.maskScaleY = v; break;
  }
  // Plain field writes would bypass setPosition, so an object with a body gets that call too after
  // a move or turn.
  if ((id == PX || id == PY || id == PRot) && o.body) o.setPosition(o.x, o.y);
}

// Only values the caller set are listed. With none set, the transition still runs its time and its
// callbacks.
std::vector<std::pair<int, double>> collect(const TweenParams& p) {
  std::vector<std::pair<int, double>> out;
  auto add = [&](int id, const std::optional<double>& v) {
    if (v) out.emplace_back(id, *v);
  };
  add(PX, p.x); add(PY, p.y); add(PRot, p.rotation); add(PAlpha, p.alpha); add(PXS, p.xScale);
  add(PYS, p.yScale); add(PW, p.width); add(PH, p.height); add(PMX, p.maskX); add(PMY, p.maskY);
  add(PMSX, p.maskScaleX); add(PMSY, p.maskScaleY);
  return out;
}

TransitionHandle make(const ObjectPtr& obj, TweenParams p, bool isFrom) {
  auto t = std::make_shared<TransitionImpl>();
  t->target = obj;
  t->raw = obj.get();
  t->start = clock();
  t->targets = collect(p);
  if (isFrom && obj) {
    // Jump to the given values now and tween back to the current ones.
    for (auto& [id, v] : t->targets) {
      double cur = get(*obj, id);
      // With x at 100, a plain 20 jumps to 20 and a delta of -30 jumps to 70; both then tween back
      // to 100.
      double fromV = p.delta ? cur + v : v;
      set(*obj, id, fromV);
      v = cur;
    }
    t->p = std::move(p);
    // The targets are now absolute, so begin must not add them to the current values again.
    t->p.delta = false;
  } else {
    t->p = std::move(p);
  }
  all().push_back(t);
  return t;
}

// Runs on the first update after the delay, so changes made to the object during the delay count
// as the start. A delta of 10 on a value of 50 then aims at 60.
void begin(TransitionImpl& t, DisplayObject& o) {
  t.started = true;
  t.props.clear();
  for (auto& [id, v] : t.targets) {
    TransitionImpl::Prop pr;
    pr.special = id;
    pr.from = get(o, id);
    pr.to = t.p.delta ? pr.from + v : v;
    t.props.push_back(pr);
  }
  if (t.p.onStart) t.p.onStart(&o);
}

template <class Pred>
void each(Pred pred, void (*op)(const TransitionHandle&)) {
  // Works on a copy because op can run onCancel, which may add transitions to the list. The type
  // of op also picks the handle overload of cancel, pause or resume.
  auto list = all();
  for (auto& t : list)
    if (pred(t)) op(t);
}
}  // namespace

namespace transition {

TransitionHandle to(const ObjectPtr& obj, TweenParams p) { return make(obj, std::move(p), false); }
TransitionHandle from(const ObjectPtr& obj, TweenParams p) { return make(obj, std::move(p), true); }

void cancel(const TransitionHandle& h) {
  if (!h || h->done || h->cancelled) return;
  // Set before the callback, so cancelling again from inside onCancel returns at once.
  h->cancelled = true;
  if (h->p.onCancel) {
    if (auto o = h->target.lock()) h->p.onCancel(o.get());
  }
}
void cancel(const DisplayObject* obj) { each([obj](auto& t) { return t->raw == obj; }, cancel); }
void cancelTag(const std::string& tag) { each([&](auto& t) { return t->p.tag == tag; }, cancel); }
void cancelAll() { each([](auto&) { return true; }, cancel); }

void pause(const TransitionHandle& h) {
  if (!h || h->done || h->cancelled || h->pausedAt >= 0) return;
  h->pausedAt = clock();
}
void resume(const TransitionHandle& h) {
  if (!h || h->done || h->cancelled || h->pausedAt < 0) return;
  // Moves the start by the length of the pause: started at 1000, paused at 1200 and resumed at
  // 1700, it now starts at 1500 and has still used 200 ms.
  h->start += clock() - h->pausedAt;
  h->pausedAt = -1;
}
void pause(const DisplayObject* obj) { each([obj](auto& t) { return t->raw == obj; }, pause); }
void resume(const DisplayObject* obj) { each([obj](auto& t) { return t->raw == obj; }, resume); }
void pauseAll() { each([](auto&) { return true; }, pause); }
void resumeAll() { each([](auto&) { return true; }, resume); }
bool isActive(const TransitionHandle& h) { return h && !h->done && !h->cancelled; }

void update(double nowMs) {
  // The copy keeps the loop valid when callbacks start new transitions; those are first handled in
  // the next update.
  auto list = all();
  for (auto& t : list) {
    if (t->done || t->cancelled || t->pausedAt >= 0) continue;
    auto obj = t->target.lock();
    if (!obj || obj->isRemoved()) {  // the object went away: the tween ends quietly
      t->cancelled = true;
      continue;
    }
    double elapsed = nowMs - t->start - t->p.delay;
    if (elapsed < 0) continue;
    if (!t->started) begin(*t, *obj);
    // A time of 0 or less finishes on the first frame after the delay and avoids the division.
    // With start 1000, delay 200 and time 500, a frame at 1450 gives 250 / 500 = 0.5.
    double k = t->p.time <= 0 ? 1.0 : std::min(1.0, elapsed / t->p.time);
    // The last frame uses 1 without asking the easing, so the properties end at their targets.
    double e = k >= 1 ? 1.0 : (t->p.transition ? t->p.transition(k) : k);
    for (auto& pr : t->props) set(*obj, pr.special, pr.from + (pr.to - pr.from) * e);
    if (k >= 1) {
      t->done = true;
      if (t->p.onComplete) t->p.onComplete(obj.get());
    }
  }
  std::erase_if(all(), [](const TransitionHandle& t) { return t->done || t->cancelled; });
}

size_t activeCount() { return all().size(); }

}  // namespace transition
}  // namespace platform
