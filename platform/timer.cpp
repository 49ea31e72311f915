/*
 * Keeps a shared list of timers and fires the due ones when the frame loop calls update. A handle
 * points to the same object as the list, so cancel, pause and resume only change that object and
 * update acts on it. Cancelled and finished timers are dropped at the end of update, but a
 * caller's handle stays valid.
 */
#include "platform/timer.h"

#include <algorithm>
#include <vector>

#include "platform/app.h"

namespace platform {

class TimerImpl {
public:
  double period = 0;
  double nextFire = 0;
  int iterations = 1;  // <= 0: without end
  int count = 0;
  bool cancelled = false, finished = false, paused = false;
  double remainingWhenPaused = 0;
  std::function<void(const TimerEvent&)> fn;
};

namespace {
std::vector<TimerHandle>& timers() {
  static std::vector<TimerHandle> list;
  return list;
}
double clock() { return app().now(); }
// Milliseconds of slack, so that rounding in the summed times doesn't push a tick to the next
// frame.
constexpr double kEpsilon = 1e-6;
}  // namespace

namespace timer {

TimerHandle performWithDelay(double delayMs, std::function<void(const TimerEvent&)> fn, int iterations) {
  auto t = std::make_shared<TimerImpl>();
  t->period = std::max(0.0, delayMs);
  t->nextFire = clock() + t->period;
  t->iterations = iterations;
  t->fn = std::move(fn);
  timers().push_back(t);
  return t;
}

void cancel(const TimerHandle& h) {
  if (h) h->cancelled = true;
}

void pause(const TimerHandle& h) {
  if (!h || h->cancelled || h->finished || h->paused) return;
  h->paused = true;
  h->remainingWhenPaused = std::max(0.0, h->nextFire - clock());
}

void resume(const TimerHandle& h) {
  if (!h || h->cancelled || h->finished || !h->paused) return;
  h->paused = false;
  // A timer paused with 30 ms left and resumed at 1000 fires at 1030.
  h->nextFire = clock() + h->remainingWhenPaused;
}

bool isActive(const TimerHandle& h) { return h && !h->cancelled && !h->finished; }
bool isPaused(const TimerHandle& h) { return h && h->paused; }
double remaining(const TimerHandle& h) {
  if (!isActive(h)) return 0;
  return h->paused ? h->remainingWhenPaused : std::max(0.0, h->nextFire - clock());
}

void cancelAll() {
  for (auto& t : timers()) t->cancelled = true;
  timers().clear();
}

void update(double nowMs) {
  // Timers created while firing wait for the next frame.
  auto due = timers();
  for (auto& t : due) {
    // At most one tick per timer per frame.
    if (!t->cancelled && !t->finished && !t->paused && t->nextFire <= nowMs + kEpsilon) {
      ++t->count;
      bool last = t->iterations > 0 && t->count >= t->iterations;
      // Marked before the callback runs, so isActive is already false inside the last tick.
      // Otherwise the period is added to the planned time, not to nowMs: with period 100, a tick
      // due at 100 but fired at 130 is followed by one at 200.
      if (last) t->finished = true;
      else t->nextFire += t->period;
      TimerEvent e{t->count, nowMs};
      auto fn = t->fn;  // the callback may cancel the timer
      fn(e);
    }
  }
  std::erase_if(timers(), [](const TimerHandle& t) { return t->cancelled || t->finished; });
}

size_t activeCount() {
  return size_t(std::count_if(timers().begin(), timers().end(), [](auto& t) { return !t->cancelled && !t->finished; }));
}

}  // namespace timer
}  // namespace platform
