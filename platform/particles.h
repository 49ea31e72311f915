#pragma once
// Particle emitters built from a JSON description file: textured quads moved on the loop clock.
//
// Description keys (all optional; times in ms, distances in points, angles in degrees clockwise from +x on
// the screen, colours [r, g, b, a] in 0..1, each "...Variance" a spread of plus or minus that much):
//   texture, maxParticles, emissionRate (per second), duration (-1: for ever), lifespan, lifespanVariance,
//   speed, speedVariance, angle, angleVariance, positionVarianceX, positionVarianceY, gravityX, gravityY
//   (points/s²), startColor, startColorVariance, endColor, endColorVariance, startSize, startSizeVariance,
//   endSize, endSizeVariance, rotationStart, rotationStartVariance, rotationEnd, rotationEndVariance, blend.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"

namespace platform::particles {

struct EmitterDescription {
  std::string texture;  // resource file; empty: round dots
  int maxParticles = 50;
  double emissionRate = 10;
  double duration = -1;
  double lifespan = 1000, lifespanVariance = 0;
  double speed = 50, speedVariance = 0;
  double angle = 270, angleVariance = 0;
  double positionVarianceX = 0, positionVarianceY = 0;
  double gravityX = 0, gravityY = 0;
  Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
  Color endColor{1, 1, 1, 0}, endColorVariance{0, 0, 0, 0};
  double startSize = 10, startSizeVariance = 0, endSize = 10, endSizeVariance = 0;
  double rotationStart = 0, rotationStartVariance = 0, rotationEnd = 0, rotationEndVariance = 0;
  std::string blend = "normal";  // drawn with normal blending in any case

  // Never throws. Unknown keys are ignored; ill-typed or out-of-range values fail with a reason.
  static std::optional<EmitterDescription> parse(const std::string& jsonText, std::string* error = nullptr);
};

class Emitter : public Group {
public:
  enum class State { Running, Paused, Stopped };
  explicit Emitter(EmitterDescription d);
  ~Emitter() override;
  void start();  // emits (again) and moves its particles
  void pause();  // freezes emission and particles where they are
  void stop();   // stops emitting; the live particles finish their flight
  State state() const { return state_; }
  size_t particleCount() const;  // live particles
  const EmitterDescription& description() const { return desc_; }
  // Advances by dt ms (the frame loop calls it).
  void update(double dtMs);

private:
  struct Particle {
    ObjectPtr obj;
    bool alive = false;
    double age = 0, life = 1;
    double px = 0, py = 0, vx = 0, vy = 0;
    Color c0, c1;
    double s0 = 0, s1 = 0, r0 = 0, r1 = 0;
  };
  EmitterDescription desc_;
  State state_ = State::Running;
  std::vector<Particle> particles_;
  double emitted_ = 0;   // ms of emission so far
  double carry_ = 0;     // fractional particle owed
  double lastTime_ = -1;
  ListenerId frameListener_ = 0;
  TexturePtr texture_;
  void spawn();
  void place(Particle& p) const;
};
using EmitterPtr = std::shared_ptr<Emitter>;

// Reads the description from the resource directory (or an absolute path). A missing or bad file gives an
// emitter that emits nothing, with a log line. The emitter runs from the start.
EmitterPtr newEmitter(const std::string& descriptionFile, Group* parent = nullptr);
EmitterPtr newEmitter(const EmitterDescription& d, Group* parent = nullptr);

}  // namespace platform::particles
