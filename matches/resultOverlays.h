#pragma once
// The overlays that end an offline match: `winOverlay` and `loseOverlay`, twins that show the match
// statistics with the saved totals and lead to a replay or back to the mode choice.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/widgets.h"

namespace tw {

// The one repeating timer that shakes the "MORE  GAMES" button of whichever screen shows one.
inline platform::TimerHandle shakeTimer;

// The texts of the statistics lines for a parameter record (any field, or the record, may be absent).
struct resultTexts {
  std::string accuracy, cues, time, totals;
};
resultTexts makeResultTexts(const nlohmann::json& params, const std::string& cueLabel);

class resultOverlay : public platform::Scene {
public:
  struct Look {
    float dimAlpha;
    std::string titleSequence, cueLabel;
    double playAgainBottomGap;  // from the bottom of the screen
    double backLeftFromCentre;
  };
  explicit resultOverlay(Look look) : look_(std::move(look)) {}

  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  std::shared_ptr<platform::RectShape> dim;
  std::shared_ptr<platform::Sprite> title, panel, playAgainBtn, backBtn;
  std::shared_ptr<platform::TextObject> statisticsText, accuracyText, cueText, timeText, totalsText;
  platform::widgets::ButtonPtr moreBtn;
  std::string coveredScene;
  bool overPractice = false;

private:
  Look look_;
  bool leaving_ = false;
  std::vector<std::weak_ptr<platform::DisplayObject>> hiddenBelow_;  // the covered HUD's texts, shown again at the end
  bool onPanelButton(platform::Event& e);
  void act(const std::string& id);
};

class winOverlay : public resultOverlay {
public:
  winOverlay();
};

class loseOverlay : public resultOverlay {
public:
  loseOverlay();
};

}  // namespace tw
