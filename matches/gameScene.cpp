/*
 * Feeds the scene's strokes, contacts and shot ends into the 8-ball rules and passes the answers
 * to the inherited apply and resolveTurn. The bot's stroke and its ball in hand both start from
 * botView.
 */
#include "matches/gameScene.h"

#include "platform/log.h"

namespace tw {

using namespace platform;
namespace rules8 = eightBallRules;

void gameScene::resetRules() {
  rules8::resetMatch(rules);
  lastResolution.reset();
  matchResultParams = nlohmann::json::object();
}

void gameScene::onUserStroke() { rules8::strokeBegins(rules, rules8::Player::user); }
void gameScene::onBotStroke() { rules8::strokeBegins(rules, rules8::Player::bot); }

void gameScene::onCollision(CollisionEvent& e) {
  apply(rules8::onCollision(rules, contactBody(e.object1, e.velocity1), contactBody(e.object2, e.velocity2)), e);
}

void gameScene::onShotEnd() {
  lastResolution = rules8::onShotEnd(rules);
  resolveTurn(*lastResolution);
}

// Group and score are read from the rules at the moment of the call, so a view kept across strokes
// would mislead the bot.
botPlayer::TableView gameScene::botView() const {
  botPlayer::TableView t = tableView();
  t.botGroup = rules.botGroup;
  t.botScore = rules.botScore;
  return t;
}

void gameScene::botTurn() {
  canAim = false;
  controlsShown(false);
  const botPlayer::BotShot shot = botPlayer::botTurn(botView());
  for (const auto& line : shot.logLines) log(line);
  botShoot(shot);
}

void gameScene::botTakesBallInHand() { botPlaceCueBall(botView()); }

strokeRules::ResultFields gameScene::resultFields(const std::string& time) const {
  return rules8::resultFields(rules, time);
}

}  // namespace tw
