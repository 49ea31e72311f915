#pragma once
// The stage pages: four stages on a strip that the player swipes or steps through with arrows; a tap on
// the centred page chooses the stage and opens its level grid.
#include <array>
#include <memory>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw {

namespace stagePages {
inline constexpr int PAGES = 4;
inline constexpr double DOT_GAP = 40;
inline constexpr double SWIPE = 40;           // a swipe must go further than this
inline constexpr double TAP_BAND = 129.6;     // half the width that takes a tap, from the centre line
inline constexpr double SLIDE_MS = 800;
// The page a released swipe of d points leads to from page p (p itself when it is no swipe).
int pageAfterSwipe(int p, double d);
// The strip's x with page p centred.
inline double stripXFor(int p) { return -568.0 * (p - 1); }
}  // namespace stagePages

class stageScene : public platform::Scene {
public:
  ~stageScene() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  int currentPage = 1;
  std::shared_ptr<platform::ImageObject> background;
  std::shared_ptr<platform::Group> strip;
  std::array<std::shared_ptr<platform::ImageObject>, stagePages::PAGES> pages;
  std::array<std::shared_ptr<platform::Sprite>, stagePages::PAGES> dots;
  std::shared_ptr<platform::Sprite> title, leftArrow, rightArrow, backBtn;
  std::shared_ptr<platform::TextObject> pageNumber;
  platform::TransitionHandle stripSlide;
  platform::TimerHandle arrowPulse;

  void nextStagePage();
  void prevStagePage();
  void changeLevelIndex(int page);
  void arrowStartScaling();
  void arrowStopScaling();

private:
  platform::ListenerId backListener_ = 0;
  double pressX_ = 0, lastX_ = 0;
  bool pressed_ = false;
  bool onBackgroundTouch(platform::Event& e);
  void slideStripTo(double x);
  void step(int from, int to);
};

}  // namespace tw
