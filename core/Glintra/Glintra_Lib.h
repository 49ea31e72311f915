#pragma once
// A small library of particle and burst effects drawn with plain display objects and transitions.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/physics.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw::Glintra {

// Throws small squares (or tinted images) out of a point along random directions.
class Emitter {
public:
  double radiusRange = 0;
  double thickness = 0;
  double particleDuration = 0;
  double initAlpha = 1, endAlpha = 0;
  std::string particleImage;
  double particleImageWidth = 0, particleImageHeight = 0;
  std::optional<double> colorR, colorG, colorB;  // unset until setColor; red -1 means random per particle
  bool isactive = true;
  bool imageParticles = false;  // made by createImageEmitter

  // Absent channels become -1: a call without arguments asks for random colours.
  void setColor(std::optional<double> r = std::nullopt, std::optional<double> g = std::nullopt,
                std::optional<double> b = std::nullopt);
  // One particle from (x, y) into the group; nothing when inactive or without x. Returns it.
  platform::ObjectPtr emit(platform::Group& group, std::optional<double> x, std::optional<double> y);
  void Activate() { isactive = true; }
  void Deactivate() { isactive = false; }
  void Destroy() { Deactivate(); }
  // (cos(angle + 90), sin(angle + 90)), times the length when given.
  static platform::Point VecFromAngleFixed(double angleDeg, std::optional<double> length = std::nullopt);
};
using EmitterPtr = std::shared_ptr<Emitter>;

struct ExploderOptions {
  std::vector<std::string> ExplodePartImages;
  double width = 10, height = 10;
  bool isPhysical = false;
  platform::CollisionFilter collisionFilter;
};

// Image parts that burst out of a point and fade away.
class Exploder {
public:
  Exploder(platform::Group& group, const ExploderOptions& o);
  void Explode(double x, double y, std::function<void()> onComplete = {});
  void Destroy();
  const std::vector<std::shared_ptr<platform::ImageObject>>& parts() const { return parts_; }

private:
  ExploderOptions opts_;
  std::vector<std::shared_ptr<platform::ImageObject>> parts_;
  platform::TimerHandle lastTimer_;
  platform::TransitionHandle lastFade_;
};
using ExploderPtr = std::shared_ptr<Exploder>;

// A moving object that leaves a trail behind it.
struct EffectObject {
  std::vector<platform::TimerHandle> fxtimers;
  double transitionstartdelay = 0;
  platform::Group* parent = nullptr;
  std::string imagename;
  double width = 8, height = 8;
  double x = 0, y = 0, alpha = 1;
  double particleduration = 300;
  platform::Point oppvec;  // the direction opposite to its motion
};

struct RGBA {
  double r = 1, g = 1, b = 1, a = 1;
};

class GlintraLib {
public:
  std::string lib_path = "Glintra/";

  EmitterPtr createEmitter(double radiusRange, double thickness, double particleDuration, double initAlpha,
                           double endAlpha, const std::string& image = "", double width = 0, double height = 0) const;
  EmitterPtr createImageEmitter(double radiusRange, double thickness, double particleDuration, double initAlpha,
                                double endAlpha, const std::string& image, double width, double height) const;
  ExploderPtr CreateExploder(platform::Group& group, const ExploderOptions& o) const;

  void Spray(platform::Group& group, double x, double y, platform::Point vec, double spread, int count,
             double duration, RGBA colour) const;
  void Spray2(platform::Group& group, double x, double y, platform::Point vec, double spread, int count,
              double duration, RGBA colour) const;
  void trail(EffectObject& fx) const;
  void pixeltrail(EffectObject& fx) const;
  void pixeltrail2(EffectObject& fx) const;

  void SimplePop1(platform::Group& group, double x, double y, double radius, double time, RGBA colour,
                  double endScaleX, double endScaleY, std::function<void()> onComplete = {}) const;
  void SmokePoof1(platform::Group& group, double x, double y, double radius, double time, RGBA colour,
                  double endScaleX, double endScaleY, std::function<void()> onComplete = {}) const;
  void SmokePoofImage1(platform::Group& group, double x, double y, double radius, double time, RGBA colour,
                       double endScaleX, double endScaleY, std::function<void()> onComplete = {}) const;

  void Destroy() const;
  void none(const std::function<void()>& then = {}) const {
    if (then) then();
  }
};
using GlintraLibPtr = std::shared_ptr<GlintraLib>;

GlintraLibPtr New();

// Fades an effect object out over ms and removes it.
void fadeOutAndRemove(const platform::ObjectPtr& o, double ms);
// A vector of the given length pointing along angleDeg (0 = +x, clockwise on screen).
platform::Point vectorFromAngle(double angleDeg, double length);

}  // namespace tw::Glintra
