#pragma once
// The 8-ball match of the user against the bot, on the table-scene frame.
#include <optional>

#include <nlohmann/json.hpp>

#include "matches/eightBallRules.h"
#include "matches/tableScene.h"

namespace tw {

class gameScene : public TableScene {
public:
  eightBallRules::MatchState rules;
  nlohmann::json matchResultParams = nlohmann::json::object();
  std::optional<eightBallRules::ShotResolution> lastResolution;  // of the latest shot end

  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  void resetRules() override;
  void onUserStroke() override;
  void onBotStroke() override;

  // The bot's turn: choice, fall-back and the stroke animation.
  void botTurn();
  void userWins();
  void userLoses();
  // The table as the bot sees it, with its group and score.
  botPlayer::TableView botView() const;

private:
  eightBallRules::Body describe(const platform::ObjectPtr& o, const platform::Point& v) const;
  void apply(const eightBallRules::Effects& fx, const platform::CollisionEvent& e);
  void feedback(const eightBallRules::Feedback& f);
  void finishMatch(bool won);
};

}  // namespace tw
