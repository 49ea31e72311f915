#pragma once
// The strike-point overlay: the player drags a marker across a large cue ball and confirms; the marker's
// horizontal offset goes to `xOffsetPercent`. In tutorial mode two guided sub-steps lead through it.
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/scene.h"

namespace tw {

class pointSelOverlay : public platform::Scene {
public:
  // The marker follows a touch only within this distance of the screen centre.
  static constexpr double MARKER_REACH = 100;
  // OK confirms only for a touch that began this far below the picture's centre.
  static constexpr double OK_START_BELOW = 104;

  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // The spotlight layer of tutorial mode.
  struct HintGroup {
    platform::GroupPtr group;
    std::shared_ptr<platform::RectShape> blackRect;
    std::shared_ptr<platform::TextObject> stepContentText;
    std::shared_ptr<platform::Sprite> hintArrow;
    std::shared_ptr<platform::Sprite> okBtn;
  };

  std::shared_ptr<platform::RectShape> dim;
  std::shared_ptr<platform::TextObject> title;
  std::shared_ptr<platform::Sprite> whitePool, marker, okButton, closeButton;
  HintGroup hintGroup;
  bool isTutorial = false;
  std::string tutorialStep;  // "redCircle" or "ok" in tutorial mode

private:
  bool closing_ = false;
  void onPictureTouch(platform::Event& e);
  void onButtonTouch(platform::Event& e);
  void confirm();
  void stepRedCircle();
  void stepOk();
};

}  // namespace tw
