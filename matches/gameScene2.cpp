/*
 * Runs the 9-ball match by passing strokes, contacts and shot ends to nineBallRules and acting on
 * the answers. Each shot end is kept in lastResolution, from which the bot's next stroke or
 * placement takes its target and the user's turn takes the ball to mark with the arrow. The
 * frame's HUD is adapted once, in create.
 */
#include "matches/gameScene2.h"

#include "core/catalogue.h"
#include "core/common.h"
#include "core/commonEffects.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/timer.h"

namespace tw {

using namespace platform;
namespace rules9 = nineBallRules;

// -------------------------------------------------------------------- life cycle

void gameScene2::create(SceneEvent& e) {
  TableScene::create(e);
  lastBallX = rackOffset;
  useRobotIcon();

  // Nine ball numbers in place of the frame's fifteen.
  if (ballNumbers) ballNumbers->removeSelf();
  ballNumbers = game::createBallNumber(rules9::kBalls);
  viewGroup().insert(ballNumbers);

  makeTargetArrow();
}

// Replaces the first HUD sprite showing "playerIcon2"; without one the HUD stays as it is.
void gameScene2::useRobotIcon() {
  for (size_t i = 0; i < hudGroup->numChildren(); ++i) {
    auto sp = std::dynamic_pointer_cast<Sprite>(hudGroup->child(i));
    if (!sp || sp->sequence() != "playerIcon2") continue;
    hudObjects::Options o;
    o.x = sp->x;
    o.y = sp->y;
    o.scaleX = sp->xScale;
    o.scaleY = sp->yScale;
    auto bot = hudObjects::create("playerIconBot", *hudGroup, o).object;
    bot->x = sp->x;
    bot->y = sp->y;
    bot->xScale = sp->xScale;
    bot->yScale = sp->yScale;
    sp->removeSelf();
    // Stop here, because the insertion and removal have changed the child list this loop indexes.
    return;
  }
}

void gameScene2::hide(SceneEvent& e) {
  TableScene::hide(e);
  // The arrow stays up through the Will phase and goes once the scene has left the screen.
  if (e.phase == SceneEvent::Phase::Did) hideTargetArrow();
}

void gameScene2::resetRules() {
  rackNineBalls();
  rules9::resetMatch(rules);
  lastResolution.reset();
  matchResultParams = nlohmann::json::object();
  hideTargetArrow();
}

void gameScene2::onUserStroke() { rules9::strokeBegins(rules, rules9::Player::user); }
void gameScene2::onBotStroke() { rules9::strokeBegins(rules, rules9::Player::bot); }

// -------------------------------------------------------------------- contacts, shot end and turns

void gameScene2::onCollision(CollisionEvent& e) {
  apply(rules9::onCollision(rules, contactBody(e.object1, e.velocity1), contactBody(e.object2, e.velocity2)), e);
}

void gameScene2::onShotEnd() {
  lastResolution = rules9::onShotEnd(rules);
  const rules9::ShotResolution& r = *lastResolution;
  resolveTurn(r);
  if (!r.matchOver && r.nextPlayer == rules9::Player::user && r.targetBall)
    if (auto b = ball(*r.targetBall)) showTargetArrow(b->x, b->y);
}

// Before the first shot end there is no resolution, so the rules are given an empty target.
void gameScene2::botTakesBallInHand() { botPlaceCueBall(lastResolution ? lastResolution->targetAtTurn : std::nullopt); }
void gameScene2::botTakesTurn() { botTurn(lastResolution ? lastResolution->targetAtTurn : std::nullopt); }

void gameScene2::botTurn(std::optional<int> target) {
  canAim = false;
  controlsShown(false);
  const botPlayer::BotShot shot = rules9::botTurn(tableView(), target);
  for (const auto& line : shot.logLines) log(line);
  botShoot(shot);
}

void gameScene2::botPlaceCueBall(std::optional<int> target) {
  // The target is fixed now, but the table view is built when the callback runs, so the spot is
  // chosen from the ball positions at that time.
  botPlaceCueBallBy([this, target] { return rules9::botPlaceCueBall(tableView(), target); });
}

strokeRules::ResultFields gameScene2::resultFields(const std::string& time) const {
  return rules9::resultFields(rules, time);
}

}  // namespace tw
