#pragma once
// Timers on the loop clock.
#include <functional>
#include <memory>

namespace platform {

struct TimerEvent {
  int count = 0;      // 1 for the first tick
  double time = 0;    // loop clock, ms
};

class TimerImpl;
using TimerHandle = std::shared_ptr<TimerImpl>;

namespace timer {
// Calls fn after delay ms; iterations 0 or -1 repeat without end.
TimerHandle performWithDelay(double delayMs, std::function<void(const TimerEvent&)> fn, int iterations = 1);
inline TimerHandle performWithDelay(double delayMs, std::function<void()> fn, int iterations = 1) {
  return performWithDelay(delayMs, [fn = std::move(fn)](const TimerEvent&) { fn(); }, iterations);
}
void cancel(const TimerHandle& h);   // empty or finished handles are ignored
void pause(const TimerHandle& h);    // keeps the elapsed part of the period
void resume(const TimerHandle& h);
bool isActive(const TimerHandle& h); // scheduled and not cancelled/finished
bool isPaused(const TimerHandle& h);
double remaining(const TimerHandle& h);
void cancelAll();
// Frame loop: fires due timers.
void update(double nowMs);
size_t activeCount();
}  // namespace timer

}  // namespace platform
