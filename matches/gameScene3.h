#pragma once
// One level of the stage challenge: the player alone at the table with a fixed layout of plain balls and
// a budget of cues, on the table-scene frame.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "matches/levelData.h"
#include "matches/tableScene.h"

namespace tw {

namespace stageLevel {
// The accuracy text of a cleared level: balls per stroke with "%5.2f" (no strokes count as one).
std::string accuracyText(int balls, int strokes);
// Whether a cue loss must fail the level: no cue would be left once every loss has landed.
inline bool lossFails(int cuesLeft, int lossesInFlight) { return cuesLeft - lossesInFlight - 1 <= 0; }
}  // namespace stageLevel

class gameScene3 : public TableScene {
public:
  void create(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;

  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  std::vector<std::shared_ptr<platform::DisplayObject>> bottomCentreTexts() const override {
    return {hudItems.clock, levelText};
  }
  void onUserStroke() override;
  void rackTable() override { rackLevelBalls(); }
  void resetRules() override;
  void onShown() override { showLevelBanner(); }
  bool showsHalos() const override { return false; }
  bool showsAchievement() const override { return false; }

  // ---- level state
  int lossesInFlight = 0;
  int levelBallCount = 0;
  int pottedCount = 0;
  bool pottedThisShot = false;
  int shotCount = 0;
  int score = 0;
  bool fouled = false;
  // The player may aim; the frame's aim flag follows it.
  bool touchIsAvailable = true;
  nlohmann::json levelResultParams = nlohmann::json::object();

  // The level's balls, rebuilt at each rack (the frame's ball list).
  const std::vector<BallPtr>& spriteInstance() const { return balls; }
  // The level's six pocket circles (the frame's, evenly spaced), by index 1..6 at [0..5].
  std::vector<std::shared_ptr<platform::CircleShape>> levelPockets;

  // ---- HUD
  std::shared_ptr<platform::TextObject> cueText, scoreText, levelText;
  int getRemainingCue() const { return remainingCue_; }
  void setRemainingCue(int n);  // 0..5
  void updateScore(int n);
  void updateLevelLabel();

  // ---- routines
  void rackLevelBalls();
  void showLevelBanner();
  void setTouchAvailable(bool on);
  // A lost cue at (x, y); true when it failed the level.
  bool loseCue(double x, double y);
  void showCueLost(double x, double y);
  void levelCleared();
  void levelFailed();
  bool levelEnded() const { return levelOver_; }

private:
  int remainingCue_ = levels::CUE_BUDGET;
  double scoreCentreX_ = 0;
  bool levelOver_ = false;
  int run_ = 0;  // one number per visit, so that late landings of an earlier visit change nothing
  std::vector<std::weak_ptr<platform::DisplayObject>> floating_;  // flying texts and the banner
  void stripHud();
  void potLevelBall(const BallPtr& b, const platform::ObjectPtr& pocketObj, double speed);
  void scratch();
};

}  // namespace tw
