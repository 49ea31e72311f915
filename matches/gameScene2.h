#pragma once
// The 9-ball match of the user against the bot, on the table-scene frame: a diamond of nine balls,
// the target-ball rule, the bouncing arrow over the user's target and the robot on the bot's board.
#include <functional>
#include <memory>
#include <optional>

#include "matches/botMatchScene.h"
#include "matches/nineBallRules.h"

namespace tw {

class gameScene2 : public BotMatchScene {
public:
  nineBallRules::MatchState rules;
  std::optional<nineBallRules::ShotResolution> lastResolution;  // of the latest shot end

  void create(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;

  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  void resetRules() override;
  void onUserStroke() override;
  void onBotStroke() override;

  void botTurn(std::optional<int> target);
  void botPlaceCueBall(std::optional<int> target);

private:
  bool showsHalos() const override { return false; }  // no groups in this game
  void botTakesBallInHand() override;
  void botTakesTurn() override;
  strokeRules::ResultFields resultFields(const std::string& time) const override;
  void useRobotIcon();
};

}  // namespace tw
