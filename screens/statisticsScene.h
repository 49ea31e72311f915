#pragma once
// The result of a cleared stage level: cues left, accuracy and score, a rating of one to three stars
// kept as the level's best, and the way on to the next level, a replay or the main menu.
#include <array>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/particles.h"
#include "platform/scene.h"
#include "platform/timer.h"

namespace tw {

namespace levelResult {
// The result record as the screen uses it, checked and brought into range.
struct Result {
  int remainingCue = 0;      // 0..5
  std::string accuracyText;  // as received (bounded), "0.00" when missing
  double accuracy = 0;       // the text read as a number, finite and at least 0
  int score = 0;
  int balls = 0;
};
Result readResult(const nlohmann::json& params);
inline int baseOf(const Result& r) { return 100 * r.balls; }
int totalOf(const Result& r);
// One to three stars for a total; a total on a boundary gets the higher count.
int starsFor(int base, int total);
// The accuracy as shown: the text's value times 100, up to 14 significant digits, no trailing zeros.
std::string accuracyShown(double accuracy);
// Keeps n stars for the stage and level when it beats the saved best; true when it saved.
bool saveBestStars(int stage, int level, int n);
}  // namespace levelResult

class statisticsScene : public platform::Scene {
public:
  ~statisticsScene() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  void setCue(int n);
  void setAccuracy(const std::string& text, double value);
  void setScore(int n);
  void starsReset();
  void starParticleStart();
  void starParticlePause();
  void computeLevelStars();

  levelResult::Result result;
  int base = 0;
  int starCount = 0;  // the rating of this visit, once computed
  bool rated = false;
  std::shared_ptr<platform::Sprite> panel;
  std::array<std::shared_ptr<platform::Sprite>, 3> stars;
  std::shared_ptr<platform::TextObject> cueLine, accuracyLine, scoreLine;
  std::shared_ptr<platform::Group> buttonRow;
  platform::particles::EmitterPtr emitter;

private:
  struct Line {
    std::shared_ptr<platform::TextObject> text, shade;
  };
  Line cue_, accuracy_, score_;
  double rowY_ = 0;
  double starScale_ = 1;  // the landed stars' scale: they fit between the score line and the buttons
  bool leaving_ = false;
  platform::TimerHandle rateTimer_;
  Line makeLine(platform::Group& g, double x, double y);
  void setLine(Line& l, const std::string& text);
  void landStar(int i);
  void finish();
  void onButton(const std::string& id);
};

}  // namespace tw
