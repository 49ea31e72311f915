/*
 * Builds each animation as a chain of tweens in which the completion callback of one step starts
 * the next. The repeated effects pass a falling count along the chain, and the closures hold the
 * target by weak pointer, so a pending step does not itself keep a discarded object alive. The
 * fade cycle also stores its running step in the shared fadeTrans, which the pause, resume and
 * stop calls act on; the other effects leave that handle alone.
 */
#include "core/myEffect.h"

#include <cassert>
#include <memory>
#include <stdexcept>

namespace tw::myEffect {

using namespace platform;

namespace {
void jitterPair(std::weak_ptr<DisplayObject> wt, int count) {
  auto t = wt.lock();
  if (!t || t->isRemoved()) return;
  TweenParams right;
  right.time = 30;
  right.rotation = 3;
  right.onComplete = [wt, count](DisplayObject*) {
    auto t2 = wt.lock();
    if (!t2) return;
    TweenParams left;
    left.time = 30;
    left.rotation = -3;
    left.onComplete = [wt, count](DisplayObject* o) {
      // The test comes after the pair has run, so a count of 2 plays pairs for 2, 1, 0 and -1:
      // four in all.
      if (count < 0) {
        o->rotation = 0;
        return;
      }
      jitterPair(wt, count - 1);
    };
    transition::to(t2, left);
  };
  transition::to(t, right);
}

void fadeCycle(std::weak_ptr<DisplayObject> wt, int count) {
  auto t = wt.lock();
  if (!t || t->isRemoved()) return;
  // There is one handle for the whole app, so starting a fade on a second target ends the fade of
  // the first.
  transition::cancel(fadeTrans);
  TweenParams in;
  in.time = 600;
  in.alpha = 1;
  in.onComplete = [wt, count](DisplayObject*) {
    auto t2 = wt.lock();
    if (!t2) {
      fadeTrans.reset();
      return;
    }
    TweenParams out;
    out.time = 600;
    out.alpha = 0;
    out.onComplete = [wt, count](DisplayObject* o) {
      if (count < 0) {
        o->alpha = 0;
        // An empty handle tells the pause, resume and stop calls that no cycle is left.
        fadeTrans.reset();
        return;
      }
      fadeCycle(wt, count - 1);
    };
    fadeTrans = transition::to(t2, out);
  };
  fadeTrans = transition::to(t, in);
}
}  // namespace

void jitter(const ObjectPtr& target, int count) {
  if (!target) return;
  jitterPair(target, count);
}

void bubble(const ObjectPtr& target, std::function<void()> listener) {
  if (!target) return;
  target->isVisible = true;
  // The shrink is relative to the present scale but the steps are absolute, so the target ends at
  // scale 1 whatever it had before.
  target->xScale *= 0.2;
  target->yScale *= 0.2;
  struct Step {
    double scale, time;
  };
  static const Step steps[] = {{1.3, 300}, {0.8, 200}, {1.2, 200}, {0.9, 200}, {1.0, 200}};
  // The step that is under way holds the chain; a cancelled or finished step lets it go.
  auto run = std::make_shared<std::function<void(size_t)>>();
  std::weak_ptr<DisplayObject> wt = target;
  // The function refers to itself weakly; a strong pointer inside its own closure would form a
  // cycle and never be freed.
  std::weak_ptr<std::function<void(size_t)>> weakRun = run;
  *run = [wt, weakRun, listener](size_t i) {
    auto t = wt.lock();
    auto self = weakRun.lock();
    if (!t || !self) return;
    TweenParams p;
    p.time = steps[i].time;
    p.xScale = steps[i].scale;
    p.yScale = steps[i].scale;
    if (i == 0) p.transition = easing::inQuad;
    p.onComplete = [self, i, listener](DisplayObject*) {
      if (i + 1 < std::size(steps)) (*self)(i + 1);
      else if (listener) listener();
    };
    transition::to(t, p);
  };
  (*run)(0);
}

void fadeInOut(const ObjectPtr& target, int count) {
  if (!target) return;
  fadeCycle(target, count);
}

void fadeInOutPause() {
  if (transition::isActive(fadeTrans)) transition::pause(fadeTrans);
}

void fadeInOutResume() {
  if (transition::isActive(fadeTrans)) transition::resume(fadeTrans);
}

void fadeInOutStop() {
  if (fadeTrans) transition::cancel(fadeTrans);
  fadeTrans.reset();
}

void scaling(const ObjectPtr& target, std::function<void()> callback) {
  if (!target) return;
  // A target at scale 0.5 drops to 0.4 and then grows to 1, not back to 0.5.
  target->xScale *= 0.8;
  target->yScale *= 0.8;
  TweenParams p;
  p.time = 100;
  p.xScale = 1;
  p.yScale = 1;
  p.onComplete = [callback](DisplayObject*) {
    if (callback) callback();
  };
  transition::to(target, p);
}

TimerHandle blink(const ObjectPtr& target, double interval) {
  // Unlike the other effects, which return quietly without a target, this one throws, as it has a
  // timer handle to give back.
  if (!target) throw std::runtime_error("The target should not be nil!");
  std::weak_ptr<DisplayObject> wt = target;
  return timer::performWithDelay(
      interval,
      [wt] {
        // Once the target is gone the tick does nothing, but the timer runs on until the holder of
        // the handle cancels it.
        if (auto t = wt.lock()) t->isVisible = !t->isVisible;
      },
      0);
}

}  // namespace tw::myEffect
