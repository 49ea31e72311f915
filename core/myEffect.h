#pragma once
// Small tween animations put on display objects: a shake, a pop-in and a repeated fade.
#include <functional>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw::myEffect {

// The step of the fade cycle now running (one for the whole app), or empty.
inline platform::TransitionHandle fadeTrans;

// Turns the target to +3 and -3 degrees in 30 ms steps, count + 2 pairs in all, then back to 0.
void jitter(const platform::ObjectPtr& target, int count = 2);
// Pops the target in from 0.2 of its scale through 1.3, 0.8, 1.2, 0.9 to 1 (1.1 s), then calls listener.
void bubble(const platform::ObjectPtr& target, std::function<void()> listener = {});
// Fades the target to 1 and to 0 (600 ms each), count + 2 cycles; stops any cycle already running.
void fadeInOut(const platform::ObjectPtr& target, int count = 2);
void fadeInOutPause();
void fadeInOutResume();
void fadeInOutStop();
// Scales the target by 0.8 and back to 1 over 100 ms, then calls callback. Nothing without a target.
void scaling(const platform::ObjectPtr& target, std::function<void()> callback = {});
// Toggles the target's visibility every interval ms without end; asserts a target.
platform::TimerHandle blink(const platform::ObjectPtr& target, double interval = 1000);

}  // namespace tw::myEffect
