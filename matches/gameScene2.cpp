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

namespace {

const Sound& soundOf(rules9::SoundId id) {
  switch (id) {
    case rules9::SoundId::ballCollsionSFX: return ballCollsionSFX;
    case rules9::SoundId::potSFX: return potSFX;
    case rules9::SoundId::foulSFX: return foulSFX;
    case rules9::SoundId::niceShotSFX: return niceShotSFX;
    default: return crowdSFX;
  }
}

}  // namespace

void rackNineBalls(TableScene& scene) {
  for (auto& b : scene.balls) {
    if (!b) continue;
    b->stopRolling();
    transition::cancel(b.get());
    if (b->outerShadow) b->outerShadow->removeSelf();
    b->removeSelf();
  }
  scene.balls.clear();

  const double s = scene.tableScale;
  BodyParams body;
  body.radius = 17 * s;
  body.density = constants::BALL_DENSITY;
  body.friction = constants::BALL_FRICTION;
  body.bounce = constants::BALL_BOUNCE;
  for (int n = 1; n <= rules9::kBalls; ++n) {
    const Point p = rules9::rackSpot(n, s, lastBallX);
    gameObjects::Options o;
    o.x = p.x;
    o.y = p.y;
    o.scaleX = o.scaleY = s;
    o.index = n;
    o.body = body;
    scene.balls.push_back(gameObjects::create("ball", *scene.ballGroup, o).ball());
  }
}

// -------------------------------------------------------------------- life cycle

void gameScene2::create(SceneEvent& e) {
  TableScene::create(e);
  lastBallX = rackOffset;
  useRobotIcon();

  // Nine ball numbers in place of the frame's fifteen.
  if (ballNumbers) ballNumbers->removeSelf();
  ballNumbers = game::createBallNumber(rules9::kBalls);
  viewGroup().insert(ballNumbers);

  targetArrow = newSheetSprite(hudGroup.get(), gameSheet, gameSequenceData, "arrow");
  targetArrow->xScale = targetArrow->yScale = 0.7;
  targetArrow->rotation = -90;
  targetArrow->anchorX = 0.5;
  targetArrow->anchorY = 1;
  targetArrow->alpha = 0.8;
  targetArrow->isVisible = false;
}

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
    return;
  }
}

void gameScene2::show(SceneEvent& e) {
  TableScene::show(e);
  // No halos in this game.
  if (e.phase == SceneEvent::Phase::Will) game::destroyHalo(*hudGroup);
}

void gameScene2::hide(SceneEvent& e) {
  TableScene::hide(e);
  if (e.phase == SceneEvent::Phase::Did) {
    if (arrowTransition) transition::cancel(arrowTransition);
    arrowTransition.reset();
    arrowMoveUp = arrowMoveDown = nullptr;
    if (targetArrow) targetArrow->isVisible = false;
  }
}

void gameScene2::resetRules() {
  rackNineBalls(*this);
  rules9::resetMatch(rules);
  lastResolution.reset();
  matchResultParams = nlohmann::json::object();
  if (arrowTransition) transition::cancel(arrowTransition);
  arrowTransition.reset();
  if (targetArrow) targetArrow->isVisible = false;
}

void gameScene2::onUserStroke() { rules9::strokeBegins(rules, rules9::Player::user); }
void gameScene2::onBotStroke() { rules9::strokeBegins(rules, rules9::Player::bot); }

// -------------------------------------------------------------------- the target arrow

void gameScene2::showTargetArrow(double x, double y) {
  if (!targetArrow) return;
  if (arrowTransition) transition::cancel(arrowTransition);
  const double y0 = y - 8;
  targetArrow->setPosition(x + 10, y0);
  targetArrow->isVisible = true;
  targetArrow->toFront();
  arrowCount = 0;
  auto move = [this](double toY, std::function<void()>* next) {
    TweenParams p;
    p.time = 250;
    p.y = toY;
    p.onComplete = [next](DisplayObject*) {
      if (*next) (*next)();
    };
    arrowTransition = transition::to(targetArrow, p);
  };
  arrowMoveUp = [this, move, y0] { move(y0 - 20, &arrowMoveDown); };
  arrowMoveDown = [this, move, y0] {
    if (++arrowCount >= 5) {
      targetArrow->isVisible = false;
      arrowTransition.reset();
      return;
    }
    move(y0, &arrowMoveUp);
  };
  arrowMoveUp();
}

// -------------------------------------------------------------------- contacts

namespace {

rules9::Body describe(const TableScene& s, const ObjectPtr& o, const Point& v) {
  using K = rules9::Body::Kind;
  rules9::Body b;
  if (!o) return b;
  if (o == s.cueBall) {
    b.kind = K::cueBall;
    b.inHand = s.cueBall->isFindingPlace;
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

}  // namespace

void gameScene2::onCollision(CollisionEvent& e) {
  apply(rules9::onCollision(rules, describe(*this, e.object1, e.velocity1), describe(*this, e.object2, e.velocity2)), e);
}

void gameScene2::apply(const rules9::Effects& fx, const CollisionEvent& e) {
  auto objectBall = [&]() -> BallPtr {
    for (const auto& o : {e.object1, e.object2})
      if (o && o->id == "spriteBall") return ball(o->index);
    return nullptr;
  };
  switch (fx.mechanic) {
    case rules9::Mechanic::pocketObjectBall: pocketObjectBall(objectBall(), true); break;
    case rules9::Mechanic::pocketCueBall: pocketCueBall(); break;
    case rules9::Mechanic::cushionRecord: {
      ObjectPtr bumper = e.object1 && e.object1->name == "bumper" ? e.object1 : e.object2;
      ObjectPtr other = bumper == e.object1 ? e.object2 : e.object1;
      cushionRecord(bumper, other == cueBall ? cueBall : objectBall());
      break;
    }
    default: break;
  }
  for (const auto& s : fx.sounds)
    if (s.id != rules9::SoundId::potSFX) tableScene::playLater(soundOf(s.id), s.delayMs);  // the pocketing step plays it
  for (const auto& f : fx.feedback) feedback(f);
  for (const auto& line : fx.logLines) log(line);
  if (fx.matchEnd) {
    if (fx.matchEnd->outcome == rules9::Outcome::userWins) userWins();
    else userLoses();
  }
}

void gameScene2::feedback(const rules9::Feedback& f) {
  using FK = rules9::FeedbackKind;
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
    default: break;
  }
}

// -------------------------------------------------------------------- shot end and turns

void gameScene2::onShotEnd() {
  game::showBallBound(balls);
  canAim = true;
  const rules9::ShotResolution r = rules9::onShotEnd(rules);
  lastResolution = r;
  if (r.matchOver) return;

  for (const auto& f : r.feedback) feedback(f);
  if (r.fouled && cueBall) {
    putBackCueBall();
  }
  game::resetCueGroup(cueGroup.get(), cueBall.get(), cue.get());
  resetAimMarker();

  const bool userNext = r.nextPlayer == rules9::Player::user;
  if (r.turnPassed) {
    if (!userNext) {
      setCueSkin("cue1");
      if (hudItems.playerText2) hudItems.playerText2->startBlinking();
    } else {
      equippedCueSkin();
      controlsShown(true);
      if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
    }
    if (r.ballInHand) {
      if (*r.ballInHand == rules9::Player::user) startUserBallInHand();
      else botPlaceCueBall(r.targetAtTurn);
    }
  } else if (userNext) {
    controlsShown(true);
  }
  if (r.startBotTurn) botTurn(r.targetAtTurn);

  if (userNext && r.targetBall)
    if (auto b = ball(*r.targetBall)) showTargetArrow(b->x, b->y);
}

void gameScene2::botTurn(std::optional<int> target) {
  canAim = false;
  controlsShown(false);
  const botPlayer::BotShot shot = rules9::botTurn(tableView(), target);
  for (const auto& line : shot.logLines) log(line);
  botShoot(shot);
}

void gameScene2::botPlaceCueBall(std::optional<int> target) {
  if (!cueBall) return;
  if (cueBall->body) cueBall->body->setActive(false);
  cueBall->isFindingPlace = true;
  const auto place = rules9::botPlaceCueBall(tableView(), target);
  for (const auto& line : place.logLines) log(line);
  cueBall->setPosition(place.pos.x, place.pos.y);
  if (cueBall->body) cueBall->body->setActive(true);
  cueBall->isFindingPlace = false;
  cueGroup->x = cueBall->x;
  cueGroup->y = cueBall->y;
}

// -------------------------------------------------------------------- the end of the match

void gameScene2::finish(const std::string& overlay) {
  if (hudItems.clock) hudItems.clock->pause();
  physics::pause();
  stopSleepCheck();
  cancelBotShot();
  if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
  isPlaying = false;
  overlayState = overlay;
  const auto fields = rules9::resultFields(rules, hudItems.clock ? hudItems.clock->getCurrTime() : "00:00:00");
  matchResultParams = {{"accuracy", fields.accuracy}, {"totalCues", fields.totalCues}, {"time", fields.time}};
}

void gameScene2::userWins() {
  finish("winOverlay");
  auto& d = savedData::existData;
  const int totalWin = tableScene::savedInt("totalWin") + 1;
  d["totalWin"] = totalWin;
  if (auto index = eightBallRules::achievementAfterWin(totalWin, tableScene::purchases(), tableScene::upgradeCosts())) {
    d["achievementShow"] = true;
    achievementIndex = *index;
  }
  savedData::save();
  composer::showOverlay("winOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

void gameScene2::userLoses() {
  finish("loseOverlay");
  savedData::existData["totalLose"] = tableScene::savedInt("totalLose") + 1;
  savedData::save();
  composer::showOverlay("loseOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

}  // namespace tw
