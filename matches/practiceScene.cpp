/*
 * Runs solo practice by filling in the hooks of the table scene. resetRules prepares a rack,
 * onUserStroke closes aiming while the balls roll, onCollision pots balls or notes a scratch, and
 * onShotEnd counts the stroke and opens aiming again. The last pot skips that wait: potBall calls
 * practiceComplete at once, which stops play and hands the results to the win overlay.
 */
#include "matches/practiceScene.h"

#include <algorithm>
#include <cstdio>

#include "core/common.h"
#include "core/commonEffects.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "matches/gameScene2.h"
#include "platform/audio.h"
#include "platform/timer.h"

namespace tw::practice {

// 15 balls in 20 strokes give "75.00", and 15 in 10 are held at "100.00". Zero strokes give 0
// instead of a division by zero. Results under 10 are padded to five characters, as in " 7.50".
std::string accuracyText(int rackSize, int strokes) {
  const double a = strokes > 0 ? std::min(100.0, rackSize * 100.0 / strokes) : 0.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", a);
  return buf;
}

}  // namespace tw::practice

namespace tw {

using namespace platform;
using constants::_W;

// -------------------------------------------------------------------- life cycle

void practiceScene::create(SceneEvent& e) {
  rackSize = defaultPracticeMode == 9 ? 9 : 15;
  TableScene::create(e);
  lastBallX = rackOffset;
  reshapeHud();
  setRemainingCue(0);
}

void practiceScene::reshapeHud() {
  // No boards, names, icons, "VS", ball icons or achievement bar in practice.
  for (size_t i = 0; i < hudGroup->numChildren(); ++i) {
    // The frame's items are hidden, not removed, so the child count stays fixed during the loop.
    // Sprites are recognised by their sequence name and the "VS" label by its text, so a renamed
    // sequence would show up again here.
    ObjectPtr c = hudGroup->child(i);
    if (auto sp = std::dynamic_pointer_cast<Sprite>(c)) {
      const std::string& seq = sp->sequence();
      if (seq == "playerBoard" || seq == "playerIcon" || seq == "playerIcon2") sp->isVisible = false;
    } else if (auto t = std::dynamic_pointer_cast<TextObject>(c); t && t->text() == "VS") {
      t->isVisible = false;
    }
  }
  if (hudItems.playerText1) hudItems.playerText1->isVisible = false;
  if (hudItems.playerText2) hudItems.playerText2->isVisible = false;
  if (hudItems.achievementBar) hudItems.achievementBar->isVisible = false;
  // The ball-in-hand row has no ball-number button.
  for (size_t i = 0; i < placementGroup->numChildren(); ++i)
    if (placementGroup->child(i)->id == "zoomIn") placementGroup->child(i)->isVisible = false;

  pauseButton->x = _W / 2;
  pauseButton->y = pauseButton->contentHeight() / 2 + 4;

  cueCountText = display::newText(hudGroup.get(), "Cue x0", 8, pauseButton->y, customFont, 14);
  cueCountText->anchorX = 0;
  cueCountText->x = 8;
  cueCountText->fill = constants::PAINT;
  scoreText = display::newText(hudGroup.get(), "Score: 0", 0, pauseButton->y, customFont, 14, 0,
                               TextObject::Align::Center);
  // The position is worked out from the width of "Score: 0", with a right margin of 20, and is not
  // updated when the score gets longer.
  scoreText->x = _W - 20 - scoreText->contentWidth() / 2;
  scoreText->fill = constants::PAINT;
}

void practiceScene::hide(SceneEvent& e) {
  TableScene::hide(e);
  if (e.phase == SceneEvent::Phase::Did) {
    setRemainingCue(0);
    practice::spriteInstance.clear();
    practice::touchIsAvailable = false;
  }
}

void practiceScene::resetRules() {
  rackSize = defaultPracticeMode == 9 ? 9 : 15;
  if (rackSize == 9) rackNineBalls();
  for (auto& b : balls)
    if (b) b->name = "ball";
  // Copied after the nine-ball rack is set up, so the shared list matches the rack in play.
  practice::spriteInstance = balls;
  practice::touchIsAvailable = true;
  fouled = false;
  pottedCount = 0;
  updateScore(0);
  matchResultParams = nlohmann::json::object();
}

void practiceScene::setRemainingCue(int n) {
  strokes_ = n;
  if (cueCountText) cueCountText->setText("Cue x" + std::to_string(n));
}

void practiceScene::updateScore(int n) {
  score = n;
  if (scoreText) scoreText->setText("Score: " + std::to_string(n));
}

void practiceScene::onUserStroke() { practice::touchIsAvailable = false; }

// -------------------------------------------------------------------- contacts

void practiceScene::onCollision(CollisionEvent& e) {
  using K = strokeRules::Contact::Kind;
  // A cue ball touching an object ball has no branch below, because practice has no wrong first
  // contact.
  const auto c = strokeRules::readContact(contactBody(e.object1, e.velocity1), contactBody(e.object2, e.velocity2));
  if (c.kind == K::scratch) {
    pocketCueBall();
    fouled = true;
  } else if (c.kind == K::ballInPocket) {
    // The hasTouched check keeps a ball already marked from scoring another 100.
    if (auto b = ball(c.ball); b && !b->hasTouched) potBall(b, c.speed, pocket(c.pocket));
  } else if (c.kind == K::cushion) {
    runMechanic(strokeRules::Mechanic::cushionRecord, e);
  }
}

void practiceScene::potBall(const BallPtr& b, double speed, const ObjectPtr& pocketObj) {
  pocketObjectBall(b, true);  // taken off the table, pot sound, fade
  ++pottedCount;
  updateScore(score + 100);
  // The flash needs a speed above 18, so exactly 18 shows none.
  if (speed > 18 && pocketObj) common::showFlashEffect(pocketObj->x, pocketObj->y);
  game::displayYeah(1);
  later(800, [] { audio().play(niceShotSFX); });
  // Tested at the pot itself, before the shot end, which is why practiceComplete counts the
  // current stroke on its own.
  if (pottedCount >= rackSize) practiceComplete();
}

// -------------------------------------------------------------------- shot end and completion

void practiceScene::onShotEnd() {
  game::showBallBound(balls);
  setRemainingCue(strokes_ + 1);
  practice::touchIsAvailable = true;
  canAim = true;
  // The foul must be handed over before the next line clears it for the coming stroke.
  userStrokeReady(fouled, [] { game::showFouledInfo("You"); });
  fouled = false;
}

void practiceScene::practiceComplete() {
  // overlayState is set below before the overlay opens, so a repeated call neither counts another
  // stroke nor opens a second overlay.
  if (overlayState == "winOverlay") return;
  if (hudItems.clock) hudItems.clock->pause();
  audio().play(niceShotSFX);
  stopPlay();
  overlayState = "winOverlay";
  setRemainingCue(strokes_ + 1);  // the stroke that pocketed the last ball
  // Built after the count above, as two fields depend on it: 19 finished strokes plus this one
  // give 20, and with 15 balls an accuracy of "75.00".
  matchResultParams = {{"accuracy", practice::accuracyText(rackSize, strokes_)},
                       {"totalCues", strokes_},
                       {"time", hudItems.clock ? hudItems.clock->getCurrTime() : "00:00:00"}};
  composer::showOverlay("winOverlay", {"fade", 300, makeParams(matchResultParams), false});
}

}  // namespace tw
