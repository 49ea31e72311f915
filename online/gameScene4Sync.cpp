// The online match's messages, the replay of the opponent's stroke, the table-state exchange after each
// stroke, the collision rules and the turn resolution.
#include <cmath>
#include <sstream>
#include <utility>

#include "core/common.h"
#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/game.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "online/gameScene4.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/physics.h"
#include "platform/storage.h"
#include "platform/transition.h"

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;
using json = nlohmann::json;
namespace rules = onlineRules;

namespace {

std::string userName() {
  return savedData::userName();
}

// Default stream formatting keeps six significant digits, so 123.45678 reads 123.457. That is
// enough for the log lines built here; the strokes themselves are sent as the unrounded doubles.
std::string num(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// The frame's body step for what the online rules asked of a contact.
strokeRules::Mechanic frameStep(rules::Mechanic m) {
  using M = strokeRules::Mechanic;
  // Every enumerator has its own case and there is no default, so a compiler with switch warnings
  // on can point out a newly added mechanic. Until it is mapped, it would fall through to none and
  // the ball would get no body step.
  switch (m) {
    case rules::Mechanic::pocketCueBall: return M::pocketCueBall;
    case rules::Mechanic::pocketBall: return M::pocketObjectBall;
    case rules::Mechanic::pocketSilently: return M::pocketEightBall;
    case rules::Mechanic::cushion: return M::cushionRecord;
    case rules::Mechanic::none: break;
  }
  return M::none;
}

}  // namespace

// ==================================================================== sending

void gameScene4::publishMessage(const json& message) {
  // The channel is named after the sender, so an empty name would publish on the bare "cantrel_"
  // channel. The message is dropped with a log line instead, and callers get no sign of it.
  const std::string me = userName();
  if (me.empty()) {
    log("no player name, match message not sent");
    return;
  }
  client::publish("cantrel_" + me, message);
}

void gameScene4::publishIntro() {
  rules::PlayerIntro p;
  p.stickIndex = savedData::equippedCue();
  p.realName = userName();
  // Sex and fb are optional: each is sent only if myInfo is an object holding it, and idText()
  // still yields none for a value that is neither text nor a whole number.
  if (myInfo.is_object() && myInfo.contains("sex")) p.gender = idText(myInfo["sex"]);
  if (myInfo.is_object() && myInfo.contains("fb")) p.fb = idText(myInfo["fb"]);
  p.winsLoses = winsLoses();
  publishMessage(rules::introMessage(p));
}

void gameScene4::roundTable(bool withCueBall) {
  std::vector<Point> spots;
  std::vector<bool> inPlay;
  for (auto& b : balls) {
    // A missing ball still takes a slot, as the origin with inPlay false, so that index i means
    // the same ball in spots, inPlay and the result t.
    spots.push_back(b ? Point{b->x, b->y} : Point{});
    inPlay.push_back(b && b->body && b->body->isActive());
  }
  std::optional<Point> cue;
  if (withCueBall && cueBall) cue = Point{cueBall->x, cueBall->y};
  // 2 * 17 * tableScale is a ball's diameter on this table: at a scale of 0.5 it is 17 units. An
  // empty cue leaves the cue ball out of the rounding.
  const auto t = rules::wholeTable(spots, inPlay, cue, 2 * 17 * tableScale, physics::contactSlop());
  for (size_t i = 0; i < balls.size(); ++i)
    if (balls[i]) balls[i]->setPosition(t.balls[i].x, t.balls[i].y);
  if (t.cueBall) cueBall->setPosition(t.cueBall->x, t.cueBall->y);
}

// ==================================================================== the shooter's stroke

void gameScene4::onUserStroke() {
  // Both tables start every stroke from whole-point positions; the force acts at the cue ball's centre,
  // and the watcher puts its cue ball where this one ends.
  roundTable(true);
  // The watcher adds one for the same stroke in anotherPlayerShot(), so both counters agree when
  // the table is exchanged. applyTableState() refuses a table whose count differs.
  ++currCue;
  xOffsetPercent = 0;
  if (hudItems.clock) hudItems.clock->stop();
  hideTargetArrow();
  // The number of strikes is noted now and compared in the deferred callback. The message is built
  // from the strike appended in between; if none was appended, strikes.back() would be an older
  // stroke, so nothing is sent.
  const size_t before = strikes.size();
  later(0, [this, before] {
    if (strikes.size() <= before) return;
    const auto& s = strikes.back();
    rules::ShotData d{game::rot, s.force.x, s.force.y, s.point.x, s.point.y};
    log("Sender:  rot=" + num(d.r) + " xForce=" + num(d.xForce) + " yForce=" + num(d.yForce) + " ctX=" + num(d.ctX) +
        " ctY=" + num(d.ctY));
    if (cueBall) log("cb: " + num(d.ctX) + " " + num(d.ctY));
    publishMessage(rules::shotMessage(d));
  });
}

// ==================================================================== the watcher's replay

void gameScene4::anotherPlayerShot(const rules::ShotData& d) {
  log("Receiver:  rot=" + num(d.r) + " xForce=" + num(d.xForce) + " yForce=" + num(d.yForce) + " ctX=" + num(d.ctX) +
      " ctY=" + num(d.ctY));
  if (hudItems.clock) hudItems.clock->stop();
  if (!cueBall) return;
  cueBall->setPosition(d.ctX, d.ctY);
  log("==============");
  log(num(cueBall->x) + "  " + num(cueBall->y));
  log("==============");
  cueGroup->isVisible = true;
  cueGroup->x = cueBall->x;
  cueGroup->y = cueBall->y;
  // An earlier STATE_MOVE_STICK may still be turning the cue group, for up to 800 ms. Its tween
  // has to go before the turn below starts, or two tweens would drive the same rotation.
  transition::cancel(cueGroup.get());
  transition::cancel(cue.get());
  TweenParams turn;
  turn.time = 1000;
  turn.rotation = d.r;
  turn.transition = easing::outExpo;
  // The chained tweens hold the cue weakly: if it is destroyed midway, the next step finds nothing
  // to lock and the chain just ends.
  std::weak_ptr<DisplayObject> wc = cue;
  turn.onComplete = [wc](DisplayObject*) {
    auto c = wc.lock();
    if (!c) return;
    TweenParams back;
    back.time = 1000;
    back.x = constants::CUE_MOVE_DIST;
    back.transition = easing::outExpo;
    back.onComplete = [wc](DisplayObject*) {
      auto c2 = wc.lock();
      if (!c2) return;
      TweenParams strike;
      strike.time = 100;
      strike.x = 0;
      transition::to(c2, strike);
    };
    transition::to(c, back);
  };
  transition::to(cueGroup, turn);
  game::rot = d.r;
  // Set before the cue animation, not at the strike, so that a quit arriving during the 2.1
  // seconds of wind-up is held back too. onShotEnd() clears it.
  replayUnderWay = true;
  roundTable(false);  // the cue ball is at the shooter's spot already
  ++currCue;
  const Point force{d.xForce, d.yForce};
  // 2100 ms is the length of the cue animation: 1000 to turn, 1000 to draw back, 100 to strike.
  // Change those times and this delay together, or the ball will leave before or after the cue
  // reaches it.
  later(2100, [this, force] {
    if (!cueBall || matchOver) return;
    log("cue ball at " + num(cueBall->x) + "  " + num(cueBall->y));
    strikeCueBall(force, false);
  });
}

// ==================================================================== after the roll

void gameScene4::onShotEnd() {
  // Both flags are cleared before any return, so nothing carries over to the next stroke.
  // replayUnderWay must be down before onOpponentQuit() runs, since it is what makes a quit wait.
  // If the stroke already decided the match, matchOver wins over the held quit.
  const bool quitCame = std::exchange(quitPending, false);
  replayUnderWay = false;
  if (matchOver) return;
  if (quitCame) {
    onOpponentQuit();
    return;
  }
  // The shooter does not resolve the turn here. It sends its table and waits for
  // STATE_ALL_BALL_SLEEP, or for the timeout, so that the next turn starts once the watcher has
  // taken the table over.
  if (rules.turnOwner == Player::local) {
    sendTableState();
    if (matchOver) return;  // the connection was lost on the way
    cancelAckWait();
    ackWaitTimer = timer::performWithDelay(constants::WAIT_SYNC_TIMEOUT, [this] { onAckWaitTimeout(); });
    return;
  }
  // The shooter's table came while the balls were still rolling here. The order matters:
  // resolveTurn() reads the foul and the potted lists that applyTableState() copies in, and the
  // acknowledgement goes last because it lets the shooter move on.
  if (pendingTableState) {
    applyTableState();
    resolveTurn();
    publishMessage(rules::bareMessage(constants::STATE_ALL_BALL_SLEEP));
    return;
  }
  cancelStateWait();
  // Shared by the listener and the timer, so whichever comes first does the work and the other
  // finds it done. Without it the turn could be resolved twice for one stroke.
  auto done = std::make_shared<bool>(false);
  auto updateCallback = [this, done] {
    if (*done) return;
    *done = true;
    if (updateListener_) runtime::removeEventListener(updateListener_);
    updateListener_ = 0;
    applyTableState();
    resolveTurn();
    publishMessage(rules::bareMessage(constants::STATE_ALL_BALL_SLEEP));
    timer::cancel(stateWaitTimer);
    stateWaitTimer.reset();
  };
  updateListener_ = runtime::addEventListener(constants::EVENT_UPDATE, [updateCallback](Event&) {
    updateCallback();
    return false;
  });
  // If no table arrives within 20 seconds, the same callback runs with pendingTableState empty:
  // applyTableState() changes nothing and the turn is resolved from what this table saw itself.
  stateWaitTimer = timer::performWithDelay(20000, updateCallback);
}

void gameScene4::sendTableState() {
  rules::TableState t;
  t.currCue = currCue;
  for (auto& b : balls) {
    t.ballsPos.push_back({b ? b->x : 0, b ? b->y : 0});
    t.ballActive.push_back(b && b->body && b->body->isActive());
  }
  // The cue ball goes last and has no flag in ballActive: 15 balls give 16 positions and 15 flags.
  // applyTableState() depends on this when it reads ballsPos.back().
  t.ballsPos.push_back({cueBall ? cueBall->x : constants::CUEBALL_X, cueBall ? cueBall->y : constants::CUEBALL_Y});
  t.isPlayerFouled = rules.fouled;
  // "My" and "player" are from the sender's side; the receiver swaps them in applyTableState().
  t.myBalls = rules.localPotted;
  t.playerBalls = rules.remotePotted;
  t.myBallIcons = iconRow(true);
  t.playerBallIcons = iconRow(false);
  publishMessage(rules::tableMessage(t, _W, _H, getTableXY()));
  log("synchronous complete");
}

void gameScene4::applyTableState() {
  if (!pendingTableState) return;
  // The table is taken out before its round is checked, so a stale one is used up and cannot be
  // applied after a later stroke.
  const rules::TableState t = std::move(*pendingTableState);
  pendingTableState.reset();
  // With currCue at 7 here, a table marked 6 is dropped and this table's own positions, foul and
  // lists stand.
  if (t.currCue != currCue) {
    log("*** The update data is not for this round ***");
    return;
  }
  rules.fouled = t.isPlayerFouled;
  // The lists cross over: the sender's own balls are the remote player's here. The icon rows at
  // the end are swapped in the same way.
  rules.localPotted = t.playerBalls;
  rules.remotePotted = t.myBalls;
  for (size_t i = 0; i < balls.size() && i < t.ballActive.size(); ++i) {
    auto& b = balls[i];
    if (!b || !b->body) continue;
    // A tween still running on the ball, such as one from pocketing, would go on changing it after
    // the correction.
    transition::cancel(b.get());
    b->setPosition(t.ballsPos[i].x, t.ballsPos[i].y);
    b->body->setLinearVelocity(0, 0);
    b->body->setAngularVelocity(0);
    const bool on = t.ballActive[i];
    // Only a ball on which the two tables disagree changes state. One potted here but still on the
    // shooter's cloth is switched on again at full size and opacity; the opposite case is hidden
    // and stops rolling.
    if (b->body->isActive() != on) {
      b->body->setActive(on);
      b->isVisible = on;
      if (on) {
        b->xScale = b->yScale = 1;
        b->alpha = 1;
      } else {
        b->alpha = 0;
        b->stopRolling();
      }
      if (b->outerShadow) b->outerShadow->alpha = on ? 1 : 0;
      // onTableFlags() leaves out a ball with hasTouched set, so a revived ball must have it
      // cleared to count as on the table again.
      b->hasTouched = !on;
    }
  }
  if (cueBall && !t.ballsPos.empty()) {
    transition::cancel(cueBall.get());
    cueBall->setPosition(t.ballsPos.back().x, t.ballsPos.back().y);
    // The shooter's cue ball stayed on the cloth: so does this one, whatever this table did with it.
    if (!t.isPlayerFouled && cueBall->body) {
      cueBall->alpha = 1;
      cueBall->xScale = cueBall->yScale = 1;
      cueBall->body->setActive(true);
      cueBall->body->setLinearVelocity(0, 0);
    }
  }
  cutIconRow(true, t.playerBallIcons.size());
  cutIconRow(false, t.myBallIcons.size());
  log("all balls position has updated");
}

void gameScene4::cancelAckWait() {
  if (!ackWaitTimer) return;
  timer::cancel(ackWaitTimer);
  ackWaitTimer.reset();
  log("cancelWaitShotTimer");
}

void gameScene4::onAckWaitTimeout() {
  // Clearing the handle first makes a late STATE_ALL_BALL_SLEEP find no wait in progress, so it
  // cannot resolve the same turn again.
  cancelAckWait();
  resolveTurn();
  log("========= go to next turn, for not receiving STATE_ALL_BALL_SLEEP =========");
}

void gameScene4::cancelStateWait() {
  timer::cancel(stateWaitTimer);
  stateWaitTimer.reset();
  if (updateListener_) runtime::removeEventListener(updateListener_);
  updateListener_ = 0;
}

// ==================================================================== receiving

void gameScene4::onMatchMessage(const json& contents) {
  const int n = int(balls.size());
  // The balls' bodies are 17 units in radius at table scale; their pictures are a little larger.
  rules::Cloth cloth{_W / 2, _H / 2, game::tableWidth, game::tableHeight, 2 * 17 * tableScale, {}};
  for (int k = 1; k <= 6; ++k)
    if (auto hole = pocket(k)) cloth.pockets.push_back({hole->x, hole->y});
  // The parser needs the number of balls to expect. Before the rack exists it is taken from the
  // mode: 9 in mode 9, otherwise 15.
  const rules::Parsed p = rules::parseMessage(contents, n > 0 ? n : (mode == 9 ? 9 : 15), _W, _H, cloth);
  if (!p.error.empty()) {
    log("match message dropped: " + p.error);
    return;
  }
  using namespace constants;
  switch (p.state) {
    case STATE_PLAYER_SHOT: anotherPlayerShot(*p.shot); break;
    case STATE_SYNCHRONOUS:
      // Store first, then dispatch. If onShotEnd() is already waiting, its listener applies the
      // table at once; if the balls are still rolling, nobody listens and the table stays pending
      // until they stop.
      pendingTableState = *p.table;
      runtime::dispatchEvent(EVENT_UPDATE);
      break;
    case STATE_PLACE_CUE_BALL: {
      std::vector<Point> inPlay;
      for (auto& b : balls)
        if (b && b->body && b->body->isActive()) inPlay.push_back({b->x, b->y});
      // The spot is tested against the balls active on this table; a non-empty text is the reason
      // for refusing it, and the cue ball then stays where it is.
      if (const std::string e = rules::spotError({p.placement->cbX, p.placement->cbY}, inPlay, cloth); !e.empty()) {
        log("match message dropped: " + e);
        break;
      }
      if (cueBall) {
        cueBall->setPosition(p.placement->cbX, p.placement->cbY);
        if (cueBall->body) cueBall->body->setActive(true);
        cueBall->alpha = 1;
        cueBall->xScale = cueBall->yScale = 1;
      }
      resetCueOnBall();
      break;
    }
    case STATE_PLAYER_QUIT: onOpponentQuit(); break;
    case STATE_CHAT:
      log("Chat content: " + *p.text);
      showChatBox(*p.text, "other");
      break;
    case STATE_ALL_BALL_SLEEP:
      // Counts only while this side is waiting. A repeated acknowledgement, or one after the
      // timeout, is ignored.
      if (ackWaitTimer) {
        cancelAckWait();
        resolveTurn();
      }
      break;
    case STATE_GET_PLAYER_STICK_INDEX:
      opponentStick = p.intro->stickIndex;
      // The whole card is replaced, so a previous opponent's sex or fb does not linger when the
      // new intro has none.
      matchPlayerInfo = {{"name", p.intro->realName}, {"winsLoses", p.intro->winsLoses}};
      if (p.intro->gender) matchPlayerInfo["sex"] = *p.intro->gender;
      if (p.intro->fb) matchPlayerInfo["fb"] = *p.intro->fb;
      break;
    case STATE_DOWNLOAD_SOUND: {
      receiveVoice(*p.text);
      break;
    }
    case STATE_MOVE_STICK: {
      TweenParams t;
      t.time = 800;
      t.rotation = *p.stickRot;
      t.transition = easing::outExpo;
      transition::to(cueGroup, t);
      break;
    }
    default: break;
  }
}

// ==================================================================== the rules on the table

std::vector<bool> gameScene4::onTableFlags() const {
  // Indexed by ball number, with slot 0 unused: balls[0] is on[1], and 15 balls give 16 flags. A
  // ball with hasTouched set is off the table even while its body is still active.
  std::vector<bool> on(balls.size() + 1, false);
  for (size_t i = 0; i < balls.size(); ++i) {
    const auto& b = balls[i];
    on[i + 1] = b && b->body && b->body->isActive() && !b->hasTouched;
  }
  return on;
}

std::string gameScene4::rivalName(const char* fallback) const {
  if (matchPlayerName && !matchPlayerName->empty()) return *matchPlayerName;
  return fallback;
}

void gameScene4::onCollision(CollisionEvent& e) {
  if (matchOver) return;
  const Player shooter = rules.turnOwner;
  const rules::Effects fx =
      rules::onCollision(rules, contactBody(e.object1, e.velocity1), contactBody(e.object2, e.velocity2), onTableFlags());
  if (fx.collisionSound) audio().play(ballCollsionSFX);
  runMechanic(frameStep(fx.mechanic), e);
  if (fx.mechanic == rules::Mechanic::pocketCueBall) audio().play(foulSFX);
  if (fx.iconTo && hudItems.ballIconMgr && hudItems.ballIconMgr->addIcon)
    hudItems.ballIconMgr->addIcon(*fx.iconTo == Player::local ? "user" : "bot", fx.ball);
  if (fx.congrat) game::showCongratInfo();
  if (fx.yeah) {
    const int kind = *fx.yeah;
    // The kind is captured by value, since fx is gone by the time the delayed call runs.
    if (fx.yeahDelayMs > 0) later(fx.yeahDelayMs, [kind] { game::displayYeah(kind); });
    else game::displayYeah(kind);
  }
  if (fx.niceShotDelayMs) later(*fx.niceShotDelayMs, [] { audio().play(niceShotSFX); });
  if (fx.flash)
    if (auto p = pocket(fx.pocket)) common::showFlashEffect(p->x, p->y);
  for (const auto& line : fx.logLines) log(line);
  if (fx.shooterWins) {
    // shooterWins is relative to the shooter, so equality gives the local result: if the remote
    // player shot and lost, false == false and the local player wins.
    const bool localWins = *fx.shooterWins == (shooter == Player::local);
    if (localWins) declareWin(true);
    else declareLoss();
  }
}

// Reached once per stroke on each side: on the shooter's by the acknowledgement or its timeout, on
// the watcher's after the table is applied or the wait runs out. Aiming is allowed first and taken
// back in the branches where the opponent plays next.
void gameScene4::resolveTurn() {
  if (matchOver) return;
  game::showBallBound(balls);
  if (hudItems.clock) {
    hudItems.clock->countdown(constants::PLAYER_SHOT_TIMEOUT);
    hudItems.clock->setInitTime(constants::PLAYER_SHOT_TIMEOUT);
  }
  canAim = true;
  const rules::Resolution r = rules::resolveTurn(rules, onTableFlags());
  if (r.fouled) {
    std::string name = "You";
    if (r.shooter == Player::remote) {
      name = rivalName("");
      if (name.empty()) name = rivalBoardName && !rivalBoardName->text().empty() ? rivalBoardName->text() : "Rival";
    }
    game::showFouledInfo(name);
    showMainInfo("Oops! " + name + " fouled!");
    if (cueBall) {
      // The cue ball may still be in its pocketing tween, which would otherwise go on altering it
      // after it is put back.
      transition::cancel(cueBall.get());
      putBackCueBall();
    }
    resetAimMarker();
    controlsShown(false);
  }
  resetCueOnBall();
  auto localTurn = [&] {
    equippedCueSkin();
    controlsShown(true);
    if (rules.localGroup != rules::Group::none) game::showHalo(*hudGroup, balls, std::string(rules::groupName(rules.localGroup)));
  };
  if (r.turnPassed) {
    if (r.next == Player::remote) {
      setCueSkin("cue" + std::to_string(opponentStick));
      if (hudItems.playerText2) hudItems.playerText2->startBlinking();
      canAim = false;
      controlsShown(false);
      showMainInfo("Now, wait for " + rivalName("your rival") + " action");
    } else {
      localTurn();
      resetCueOnBall();
      if (hudItems.playerText2) {
        hudItems.playerText2->stopBlinking();
        hudItems.playerText2->alpha = 1;
      }
      if (hudItems.playerText1) hudItems.playerText1->alpha = 1;
    }
    // Called on every change of turn, even without a ball in hand, because it also ends a placing
    // left over from the turn before.
    giveBallInHand(r.ballInHand);
  } else if (r.next == Player::local) {
    localTurn();
  } else {
    setCueSkin("cue" + std::to_string(opponentStick));
    canAim = false;
    controlsShown(false);
    showMainInfo("Wow! " + rivalName("your rival") + " pocket a ball");
  }
  if (r.showArrow && r.targetBall)
    if (auto b = ball(*r.targetBall)) showTargetArrow(b->x, b->y, false);  // stays under the voice buttons
}

void gameScene4::giveBallInHand(bool fouled) {
  if (freeBall && freeBall->isVisible) {
    endUserBallInHand();
    localPlacing_ = false;
  }
  if (!fouled || !cueBall) return;
  // turnOwner must already name the incoming player, so this has to run after
  // rules::resolveTurn(). Only the local player gets the placing controls; the other side shows a
  // provisional spot.
  if (rules.turnOwner == Player::local) {
    startUserBallInHand();
    localPlacing_ = true;
  } else {
    const Point spot = cueBallSpot();  // the remote's placement replaces it
    cueBall->setPosition(spot.x, spot.y);
    resetCueOnBall();
  }
}

}  // namespace tw
