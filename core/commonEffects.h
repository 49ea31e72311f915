#pragma once
// Shared clean-up walk and the two table effects (particle burst and flash), with the burst's state.
#include <array>
#include <vector>

#include "core/Glintra/Glintra_Lib.h"
#include "platform/display.h"
#include "platform/events.h"

namespace tw::common {

// Listener fields an object may keep: an application per-frame listener and a global touch listener.
// removeAll takes them away.
class ListenerFields {
public:
  virtual ~ListenerFields() = default;
  platform::ListenerId enterFrame = 0;
  platform::ListenerId globalTouch = 0;
};

// The particle library, its emitter and the 20 burst colours (each channel 0 or 1), made once per run.
inline Glintra::GlintraLibPtr glintra;
inline Glintra::EmitterPtr explosionEmitter;
inline std::vector<std::array<double, 3>> explosionColors;

// Makes the library, the emitter (150, 2, 2000 ms, 1, 0.1) and the colours; later calls keep them.
void initEffects();

// Removes the per-frame and touch listeners of the group and of everything under it; removes no object.
void removeAll(platform::Group& group);

// A burst of 20 coloured particles at (x, y) over everything.
void explosionEffect(double x, double y);
// The flash animation at (x, y) over everything; the sprite removes itself at its end. Returns it.
platform::ObjectPtr showFlashEffect(double x, double y);

// The layer the two effects draw into.
platform::Group& effectLayer();

}  // namespace tw::common
