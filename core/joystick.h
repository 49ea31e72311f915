#pragma once
// An on-screen thumb stick: background, ring, knob and an almost invisible touch disc.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/transition.h"

namespace tw::joystick {

class Joystick;

struct JoystickOptions {
  std::string outerImage;  // empty: a white circle
  double outerRadius = 60;
  double outerAlpha = 1;
  std::string innerImage;  // else a sprite of imageSheet / sheetData / innerImageName, else a black circle
  platform::SheetPtr imageSheet;
  std::vector<platform::SpriteSequence> sheetData;
  std::string innerImageName;
  double innerRadius = 24;
  double innerAlpha = 1;
  double ghost = 0;  // alpha of the touch disc's white fill
  std::optional<double> position_x, position_y;
  std::string backgroundImage, backgroundImageName;
  double background_x = 0, background_y = 0, backgroundAlpha = 1;
  double joystickAlpha = 1;
  bool joystickFade = false;
  double joystickFadeDelay = 2000;
  std::function<void(Joystick&, platform::Event&)> onMove;  // every frame while running
};

class Joystick : public platform::Group {
public:
  ~Joystick() override;

  platform::ObjectPtr joystickOuter, joystickInner, joystickBackground;
  std::shared_ptr<platform::CircleShape> joystickTouch;
  bool fadeEffect = false;
  double fadeEffectAlpha = 1, fadeEffectDelay = 2000;
  platform::TransitionHandle tween;
  double joyMax = 0, joyCentreX = 0, joyCentreY = 0;
  // The reading; empty while not dragged.
  std::optional<double> joyVector, joyAngle, joyX, joyY;

  void joystickStop();
  void joystickStart();

private:
  friend std::shared_ptr<Joystick> newJoystick(const JoystickOptions& o);
  std::function<void(Joystick&, platform::Event&)> onMove_;
  platform::ListenerId frameListener_ = 0;
  bool listening_ = false;
  double offX_ = 0, offY_ = 0;
  int touchId_ = -1;
  bool onTouch(platform::Event& e);
  void updateReading();
  void placeKnob();
  void clearReading();
  void fadeTo(double alpha, double ms, double delay = 0);
  void registerFrame();
};
using JoystickPtr = std::shared_ptr<Joystick>;

std::shared_ptr<Joystick> newJoystick(const JoystickOptions& o);

}  // namespace tw::joystick
