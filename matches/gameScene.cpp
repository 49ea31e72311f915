#include "matches/gameScene.h"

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
namespace rules8 = eightBallRules;
using tableScene::playLater;
using tableScene::purchases;
using tableScene::savedInt;
using tableScene::upgradeCosts;

namespace {

const Sound& soundOf(rules8::SoundId id) {
  switch (id) {
    case rules8::SoundId::ballCollsionSFX: return ballCollsionSFX;
    case rules8::SoundId::potSFX: return potSFX;
    case rules8::SoundId::foulSFX: return foulSFX;
    case rules8::SoundId::niceShotSFX: return niceShotSFX;
    default: return crowdSFX;
  }
}

}  // namespace

void gameScene::resetRules() {
  rules8::resetMatch(rules);
  lastResolution.reset();
  matchResultParams = nlohmann::json::object();
}

void gameScene::onUserStroke() { rules8::strokeBegins(rules, rules8::Player::user); }
void gameScene::onBotStroke() { rules8::strokeBegins(rules, rules8::Player::bot); }

rules8::Body gameScene::describe(const ObjectPtr& o, const Point& v) const {
  using K = rules8::Body::Kind;
  rules8::Body b;
  if (!o) return b;
  if (o == cueBall) {
    b.kind = K::cueBall;
    b.inHand = cueBall->isFindingPlace;
  } else if (o->id == "spriteBall") {
    b.kind = K::ball;
    b.index = o->index;
  } else if (o->name == "pocket") {
    b.kind = K::pocket;
    b.index = o->index;
  } else if (o->name == "bumper") {
    b.kind = K::cushion;
  }
  b.speed = common::getVelocity(v.x, v.y);
  return b;
}

void gameScene::onCollision(CollisionEvent& e) {
  const rules8::Body a = describe(e.object1, e.velocity1), b = describe(e.object2, e.velocity2);
  apply(rules8::onCollision(rules, a, b), e);
}

void gameScene::apply(const rules8::Effects& fx, const CollisionEvent& e) {
  auto ballIn = [&]() -> BallPtr {
    for (const auto& o : {e.object1, e.object2})
      if (o && o->id == "spriteBall") return ball(o->index);
    return nullptr;
  };
  switch (fx.mechanic) {
    case rules8::Mechanic::pocketObjectBall: pocketObjectBall(ballIn(), true); break;
    case rules8::Mechanic::pocketEightBall: pocketObjectBall(ballIn(), false); break;
    case rules8::Mechanic::pocketCueBall: pocketCueBall(); break;
    case rules8::Mechanic::cushionRecord: {
      ObjectPtr bumper = e.object1 && e.object1->name == "bumper" ? e.object1 : e.object2;
      ObjectPtr other = bumper == e.object1 ? e.object2 : e.object1;
      BallPtr b = other == cueBall ? cueBall : (other && other->id == "spriteBall" ? ball(other->index) : nullptr);
      cushionRecord(bumper, b);
      break;
    }
    default: break;
  }
  for (const auto& s : fx.sounds) {
    // The pocketing step plays the pot sound itself.
    if (s.id == rules8::SoundId::potSFX) continue;
    playLater(soundOf(s.id), s.delayMs);
  }
  for (const auto& f : fx.feedback) feedback(f);
  for (const auto& line : fx.logLines) log(line);
  if (fx.matchEnd) finishMatch(fx.matchEnd->outcome == rules8::Outcome::userWins);
}

void gameScene::feedback(const rules8::Feedback& f) {
  using FK = rules8::FeedbackKind;
  switch (f.kind) {
    case FK::addIcon:
      if (hudItems.ballIconMgr && hudItems.ballIconMgr->addIcon) hudItems.ballIconMgr->addIcon(f.text, f.value);
      break;
    case FK::showCongratInfo: game::showCongratInfo(); break;
    case FK::displayYeah: {
      const int kind = f.value;
      if (f.delayMs > 0) timer::performWithDelay(f.delayMs, [kind] { game::displayYeah(kind); });
      else game::displayYeah(kind);
      break;
    }
    case FK::showFlashEffect:
      if (auto p = pocket(f.value)) common::showFlashEffect(p->x, p->y);
      break;
    case FK::showFouledInfo: game::showFouledInfo(f.text); break;
    case FK::showHalo: game::showHalo(*hudGroup, balls, f.text); break;
  }
}

void gameScene::onShotEnd() {
  game::showBallBound(balls);
  canAim = true;
  const rules8::ShotResolution r = rules8::onShotEnd(rules);
  lastResolution = r;
  if (r.matchOver) return;

  for (const auto& f : r.feedback)
    if (f.kind == rules8::FeedbackKind::showFouledInfo) feedback(f);
  if (r.fouled && cueBall) {
    putBackCueBall();
  }
  game::resetCueGroup(cueGroup.get(), cueBall.get(), cue.get());
  resetAimMarker();

  const bool userNext = r.nextPlayer == rules8::Player::user;
  if (r.turnPassed) {
    if (!userNext) {
      setCueSkin("cue1");
      if (hudItems.playerText2) hudItems.playerText2->startBlinking();
    } else {
      equippedCueSkin();
      controlsShown(true);
      game::resetCueGroup(cueGroup.get(), cueBall.get(), cue.get());
      if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
    }
  } else if (userNext) {
    controlsShown(true);
  }
  if (userNext)
    for (const auto& f : r.feedback)
      if (f.kind == rules8::FeedbackKind::showHalo) feedback(f);
  if (r.ballInHand) {
    if (*r.ballInHand == rules8::Player::user) startUserBallInHand();
    else botPlaceCueBall(botView());
  }
  if (r.startBotTurn) botTurn();
}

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

void gameScene::finishMatch(bool won) {
  if (won) userWins();
  else userLoses();
}

void gameScene::userWins() {
  if (hudItems.clock) hudItems.clock->pause();
  physics::pause();
  stopSleepCheck();
  cancelBotShot();
  if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
  isPlaying = false;
  overlayState = "winOverlay";

  auto& d = savedData::existData;
  const int totalWin = savedInt("totalWin") + 1;
  d["totalWin"] = totalWin;
  if (auto index = rules8::achievementAfterWin(totalWin, purchases(), upgradeCosts())) {
    d["achievementShow"] = true;
    achievementIndex = *index;
  }
  savedData::save();

  const auto fields = rules8::resultFields(rules, hudItems.clock ? hudItems.clock->getCurrTime() : "00:00:00");
  matchResultParams = {{"accuracy", fields.accuracy}, {"totalCues", fields.totalCues}, {"time", fields.time}};
  composer::showOverlay("winOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

void gameScene::userLoses() {
  if (hudItems.clock) hudItems.clock->pause();
  physics::pause();
  stopSleepCheck();
  cancelBotShot();
  if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
  isPlaying = false;
  overlayState = "loseOverlay";

  savedData::existData["totalLose"] = savedInt("totalLose") + 1;
  savedData::save();

  const auto fields = rules8::resultFields(rules, hudItems.clock ? hudItems.clock->getCurrTime() : "00:00:00");
  matchResultParams = {{"accuracy", fields.accuracy}, {"totalCues", fields.totalCues}, {"time", fields.time}};
  composer::showOverlay("loseOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

}  // namespace tw
