#pragma once
// Solo practice on the table-scene frame: a rack of 15 or 9 balls (defaultPracticeMode), 100 points a
// ball, a scratch gives ball in hand, a stroke counter and the clock; the last ball opens the win
// overlay with the strokes, an accuracy and the time. Nothing is saved.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "matches/tableScene.h"

namespace tw::practice {

// The player may aim (the practice's stand-in for the frame's canAim).
inline bool touchIsAvailable = false;
// The balls of the current rack.
inline std::vector<gameObjects::BallPtr> spriteInstance;

// rackSize × 100 / strokes, at most 100, as "%5.2f".
std::string accuracyText(int rackSize, int strokes);

}  // namespace tw::practice

namespace tw {

class practiceScene : public TableScene {
public:
  int rackSize = 15;
  int pottedCount = 0;
  int score = 0;
  bool fouled = false;
  nlohmann::json matchResultParams = nlohmann::json::object();

  std::shared_ptr<platform::TextObject> cueCountText, scoreText;

  // The stroke counter and its "Cue x" label.
  int getRemainingCue() const { return strokes_; }
  void setRemainingCue(int n);
  // Shows "Score: " and n, and makes n the score.
  void updateScore(int n);

  void create(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;

  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  void resetRules() override;
  void onUserStroke() override;
  // No halos in practice; a pending achievement waits for the next match scene.
  bool showsHalos() const override { return false; }
  bool showsAchievement() const override { return false; }

  void practiceComplete();

private:
  int strokes_ = 0;
  void reshapeHud();
  void potBall(const BallPtr& b, double speed, const platform::ObjectPtr& pocketObj);
};

}  // namespace tw
