/*
 * Declares the easing curves, the parameters of a tween and the calls that start and steer it. A
 * caller fills a TweenParams, passes it to transition::to or from, and may keep the returned
 * handle to pause, resume or cancel. Progress is made only in update, which the frame loop has to
 * call with the loop time.
 */
#pragma once
// Tweened transitions of display object properties on the loop clock.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"

namespace platform {

using Easing = std::function<double(double)>;  // progress 0..1 -> eased 0..1

namespace easing {
double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double outInQuad(double t);
double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double inQuart(double t);
double outQuart(double t);
double inOutQuart(double t);
double inQuint(double t);
double outQuint(double t);
double inOutQuint(double t);
double inSine(double t);
double outSine(double t);
double inOutSine(double t);
double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
double inCirc(double t);
double outCirc(double t);
double inOutCirc(double t);
double inBack(double t);
double outBack(double t);
double inOutBack(double t);
double inElastic(double t);
double outElastic(double t);
double inOutElastic(double t);
double inBounce(double t);
double outBounce(double t);
double inOutBounce(double t);
double continuousLoop(double t);
// The result can go straight into TweenParams::transition.
Easing byName(const std::string& name);  // "linear", "inOutQuad", ...; linear for unknown names
}  // namespace easing

// Times are in milliseconds of the loop clock. A property left unset isn't touched by the tween.
struct TweenParams {
  double time = 500;
  double delay = 0;
  std::optional<double> x, y, rotation, alpha, xScale, yScale, width, height;
  std::optional<double> maskX, maskY, maskScaleX, maskScaleY;
  Easing transition;  // empty = linear
  std::function<void(DisplayObject*)> onStart, onComplete, onCancel;
  std::string tag;
  bool delta = false;  // values are offsets from the current ones
};

// The type stays incomplete here, so callers can hold and pass handles but not reach into them.
class TransitionImpl;
using TransitionHandle = std::shared_ptr<TransitionImpl>;

namespace transition {
TransitionHandle to(const ObjectPtr& obj, TweenParams p);
// The object jumps to the given values at once, even when a delay is set, and then tweens back to
// where it was.
TransitionHandle from(const ObjectPtr& obj, TweenParams p);
void cancel(const TransitionHandle& h);
// The overloads taking an object act on all of its listed transitions.
void cancel(const DisplayObject* obj);
void cancelTag(const std::string& tag);
void cancelAll();
void pause(const TransitionHandle& h);
void pause(const DisplayObject* obj);
void pauseAll();
void resume(const TransitionHandle& h);
void resume(const DisplayObject* obj);
void resumeAll();
bool isActive(const TransitionHandle& h);
void update(double nowMs);
size_t activeCount();
}  // namespace transition

}  // namespace platform
