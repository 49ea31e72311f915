/*
 * Counts seconds up or down in a text object, driven by a one-second timer. Both modes share ticks
 * and the one timer handle, so starting either cancels the count before it. A countdown also plays
 * beeps and reports its warning and its end as runtime events.
 */
#include "core/clock.h"

#include <cstdio>
#include <stdexcept>

#include "core/constants.h"
#include "core/main.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/events.h"

namespace tw::clock {

using namespace platform;

namespace {
void raise(const char* type) {
  Event e;
  e.name = constants::EVENT_CLOCK_TIMEOUT;
  e.type = type;
  e.params = {{"type", type}};
  runtime::dispatchEvent(e);
}
}  // namespace

Clock::Clock(double fontSize) : TextObject("00:00:00", tw::customFont, fontSize, 0, Align::Center) {
  fill = constants::PAINT;
}

// Hours are not wrapped at 24; 3725 gives "01:02:05".
std::string Clock::format(int s) {
  if (s < 0) s = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// Counts on from the current ticks. The clock must be owned by a shared_ptr, as newClock makes it,
// for shared_from_this to work.
void Clock::start() {
  timer::cancel(timer);
  // A weak pointer, so the timer stored in the clock does not keep the clock alive.
  std::weak_ptr<Clock> self = std::static_pointer_cast<Clock>(shared_from_this());
  timer = timer::performWithDelay(
      1000,
      [self] {
        auto c = self.lock();
        if (!c) return;
        ++c->ticks;
        c->setText(format(c->ticks));
      },
      0);
}

void Clock::countdown(int n) {
  ticks = n;
  timer::cancel(timer);
  std::weak_ptr<Clock> self = std::static_pointer_cast<Clock>(shared_from_this());
  timer = timer::performWithDelay(
      1000,
      [self] {
        auto c = self.lock();
        if (!c) return;
        --c->ticks;
        c->setText(format(c->ticks));
        const Sound* beep = c->ticks == 3 ? &count3SFX : c->ticks == 2 ? &count2SFX : c->ticks == 1 ? &count1SFX : nullptr;
        if (beep) audio().play(*beep);
        if (c->ticks == 0) {
          // Cancelled before the event goes out, so a listener that starts a new countdown does
          // not lose its timer.
          timer::cancel(c->timer);
          raise("countdown0");
        } else if (c->ticks == 10) {
          raise("showClockAlert");
        }
      },
      n);
}

void Clock::pause() { timer::pause(timer); }
void Clock::resume() { timer::resume(timer); }

// Ticks and text stay as they were; reset clears them too.
void Clock::stop() {
  timer::cancel(timer);
  timer.reset();
}

void Clock::reset() {
  stop();
  ticks = 0;
  setText("00:00:00");
}

void Clock::setTicks(int n) {
  if (n <= 0) throw std::runtime_error("The tick must be greater than 0!");
  ticks = n;
}

ClockPtr newClock(double fontSize) { return std::make_shared<Clock>(fontSize); }

}  // namespace tw::clock
