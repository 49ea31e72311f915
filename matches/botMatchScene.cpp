/*
 * Applies what the stroke rules decide to the table scene: sounds, feedback and log lines as they
 * arise, then the change of turn at the end of a stroke. resolveTurn settles the table first,
 * hands cue and controls to the next side, and starts the bot's stroke last. userWins and
 * userLoses both begin with finish, because it fills the matchResultParams that their overlay
 * receives.
 */
#include "matches/botMatchScene.h"

#include "core/common.h"
#include "core/commonEffects.h"
#include "core/game.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/timer.h"

namespace tw {

using namespace platform;
using strokeRules::FeedbackKind;
using strokeRules::Player;

void BotMatchScene::play(const std::vector<strokeRules::Sound>& sounds,
                         const std::vector<strokeRules::Feedback>& feedbacks, const std::vector<std::string>& logLines) {
  for (const auto& s : sounds) {
    if (s.id == strokeRules::SoundId::potSFX) continue;  // the pocketing step plays it
    const Sound sound = tableScene::soundOf(s.id);
    // The sound is captured by value, since the loop variable is gone when a delayed call runs.
    if (s.delayMs > 0) later(s.delayMs, [sound] { audio().play(sound); });
    else audio().play(sound);
  }
  for (const auto& f : feedbacks) feedback(f);
  for (const auto& line : logLines) log(line);
}

void BotMatchScene::feedback(const strokeRules::Feedback& f) {
  switch (f.kind) {
    case FeedbackKind::addIcon:
      if (hudItems.ballIconMgr && hudItems.ballIconMgr->addIcon) hudItems.ballIconMgr->addIcon(f.text, f.value);
      break;
    case FeedbackKind::showCongratInfo: game::showCongratInfo(); break;
    case FeedbackKind::displayYeah: {
      const int kind = f.value;
      if (f.delayMs > 0) later(f.delayMs, [kind] { game::displayYeah(kind); });
      else game::displayYeah(kind);
      break;
    }
    case FeedbackKind::showFlashEffect:
      // The value is a pocket number here, and a number without a pocket shows no flash.
      if (auto p = pocket(f.value)) common::showFlashEffect(p->x, p->y);
      break;
    case FeedbackKind::showFouledInfo: game::showFouledInfo(f.text); break;
    case FeedbackKind::showHalo: game::showHalo(*hudGroup, balls, f.text); break;
  }
}

void BotMatchScene::resolveTurn(const strokeRules::StrokeOutcome& r) {
  game::showBallBound(balls);
  canAim = true;
  // Aiming is already enabled again at this point, but a finished match hands out no turn.
  if (r.matchOver) return;

  // Just two kinds of the outcome's feedback are shown in this method: the foul, before the cue
  // ball is put back, and the halo, once the user has the controls.
  for (const auto& f : r.feedback)
    if (f.kind == FeedbackKind::showFouledInfo) feedback(f);
  if (r.resetCueball && cueBall) putBackCueBall();
  resetCueOnBall();

  const bool userNext = r.nextPlayer == Player::user;
  // A passed turn also changes the cue skin and the blinking text. A user who keeps the turn just
  // gets the controls back, and a bot that keeps it needs neither branch.
  if (r.turnPassed) {
    if (!userNext) {
      setCueSkin("cue1");
      if (hudItems.playerText2) hudItems.playerText2->startBlinking();
    } else {
      equippedCueSkin();
      controlsShown(true);
      if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
    }
  } else if (userNext) {
    controlsShown(true);
  }
  if (userNext)
    for (const auto& f : r.feedback)
      if (f.kind == FeedbackKind::showHalo) feedback(f);
  // An empty ballInHand means that neither side places the ball. The bot's placing hook runs
  // before its stroke hook below.
  if (r.ballInHand) {
    if (*r.ballInHand == Player::user) startUserBallInHand();
    else botTakesBallInHand();
  }
  if (r.startBotTurn) botTakesTurn();
}

void BotMatchScene::finish(const std::string& overlay) {
  if (hudItems.clock) hudItems.clock->pause();
  stopPlay();
  cancelBotShot();
  if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
  overlayState = overlay;
  // The clock was paused above, so the time read here is the final one; a scene without a clock
  // reports zero time.
  const auto fields = resultFields(hudItems.clock ? hudItems.clock->getCurrTime() : "00:00:00");
  matchResultParams = {{"accuracy", fields.accuracy}, {"totalCues", fields.totalCues}, {"time", fields.time}};
}

void BotMatchScene::userWins() {
  finish("winOverlay");
  countWin();
  composer::showOverlay("winOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

void BotMatchScene::userLoses() {
  finish("loseOverlay");
  countLoss();
  composer::showOverlay("loseOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

}  // namespace tw
