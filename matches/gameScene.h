#pragma once
// The 8-ball match of the user against the bot.
#include <optional>

#include "matches/botMatchScene.h"
#include "matches/eightBallRules.h"

namespace tw {

class gameScene : public BotMatchScene {
public:
  eightBallRules::MatchState rules;
  std::optional<eightBallRules::ShotResolution> lastResolution;  // of the latest shot end

  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  void resetRules() override;
  void onUserStroke() override;
  void onBotStroke() override;

  // The bot's turn: choice, fall-back and the stroke animation.
  void botTurn();
  // The table as the bot sees it, with its group and score.
  botPlayer::TableView botView() const;

private:
  void botTakesBallInHand() override;
  void botTakesTurn() override { botTurn(); }
  strokeRules::ResultFields resultFields(const std::string& time) const override;
};

}  // namespace tw
