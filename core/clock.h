#pragma once
// The match clock: a text that counts the match time up, or a turn down with warnings.
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/timer.h"

namespace tw::clock {

class Clock : public platform::TextObject {
public:
  explicit Clock(double fontSize);

  int ticks = 0;                 // seconds counted up, or left in a countdown
  platform::TimerHandle timer;   // the running count

  static std::string format(int seconds);  // "%02d:%02d:%02d"
  void start();
  void countdown(int n);
  void pause();
  void resume();
  void stop();
  void reset();
  int getTicks() const { return ticks; }
  void setTicks(int n);  // asserts n > 0
  std::string getCurrTime() const { return format(ticks); }
  void setInitTime(int seconds) { setText(format(seconds)); }
};
using ClockPtr = std::shared_ptr<Clock>;

// A new idle clock showing "00:00:00" in the game font at the given size.
ClockPtr newClock(double fontSize);

}  // namespace tw::clock
