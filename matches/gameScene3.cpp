/*
 * Runs one solo level: it racks the chosen layout, scores pocketed balls and charges a cue for a
 * scratch or for a stroke that pockets nothing. Contacts go through strokeRules::readContact into
 * potLevelBall or scratch, and onShotEnd settles the stroke. A cue loss is announced first and
 * counted later, so lossesInFlight bridges remainingCue_ and the losses still flying. levelCleared
 * and levelFailed set levelOver_, after which contacts and shot ends are ignored until resetRules
 * starts a new run.
 */
#include "matches/gameScene3.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/common.h"
#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/game.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;

namespace stageLevel {

// Fewer than one stroke counts as one, which avoids a division by zero. The result is a ratio, not
// a percentage: 6 balls in 8 strokes give 0.75, padded to five characters.
std::string accuracyText(int balls, int strokes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", double(balls) / double(std::max(strokes, 1)));
  return buf;
}

}  // namespace stageLevel

namespace {

constexpr int kMusicChannel = 1;

// Looks only at direct children and returns null when none carries the id, so callers test the
// result.
ObjectPtr findById(Group& g, const std::string& id) {
  for (auto& c : g.children())
    if (c->id == id) return c;
  return nullptr;
}

}  // namespace

// -------------------------------------------------------------------- life cycle

void gameScene3::create(SceneEvent& e) {
  // stripHud works on the HUD groups and the pause button, so it follows the frame's create;
  // updateLevelLabel comes last because stripHud makes the label it fills.
  TableScene::create(e);
  stripHud();
  placeEvenPockets();
  levelPockets = getPockets();
  updateLevelLabel();
}

void gameScene3::stripHud() {
  // No boards, names, icons, clock, ball icons, "VS" or achievement bar: the HUD keeps its controls,
  // the pause button and the slider's frame.
  Group& hud = *hudGroup;
  // Gathered first and removed in a second pass, so that the child list does not change while the
  // loop walks it.
  std::vector<ObjectPtr> drop;
  for (auto& c : hud.children())
    if (c != controlGroup && c != placementGroup && c != pauseButton && c != powerImage) drop.push_back(c);
  for (auto& c : drop) c->removeSelf();
  if (hudItems.achievementBar) hudItems.achievementBar->removeSelf();
  hudItems = {};

  // The ball-number control is built hidden and does nothing; the placement row has none.
  if (auto zoom = findById(*controlGroup, "zoomIn")) zoom->isVisible = false;
  if (auto zoom = findById(*placementGroup, "zoomIn")) zoom->removeSelf();

  pauseButton->x = _W / 2;
  pauseButton->y = pauseButton->contentHeight() / 2 + 4;
  const double topY = pauseButton->y;

  cueText = display::newText(&hud, "Cue x" + std::to_string(levels::CUE_BUDGET), 8, topY, customFont, 14);
  cueText->anchorX = 0;
  cueText->x = 8;
  cueText->fill = constants::PAINT;

  scoreText = display::newText(&hud, "Score: 0", 0, topY, customFont, 14);
  scoreText->fill = constants::PAINT;
  // The centre is fixed once, from the width of "Score: 0" with its right edge 20 units from the
  // screen edge: a width of 60 gives _W - 50. updateScore puts later texts back on this centre.
  scoreCentreX_ = _W - 20 - scoreText->contentWidth() / 2;
  scoreText->x = scoreCentreX_;

  auto contact = findById(*controlGroup, "contactPoint");
  levelText = display::newText(&hud, "Level 1-1", _W / 2, contact ? contact->y : _H - 20, customFont, 14);
  levelText->fill = constants::PAINT;
}

void gameScene3::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    // Set before the fade, so that contacts, shot ends and landing cue losses during it change
    // nothing.
    levelOver_ = true;
    TableScene::hide(e);
    return;
  }
  TableScene::hide(e);  // cancels the timers of later()
  // The entries are weak because a text removes itself when its tween is done, and lock skips
  // those already freed. Cancelling before removal keeps a tween from running on a removed object.
  for (auto& w : floating_)
    if (auto o = w.lock()) {
      transition::cancel(o.get());
      o->removeSelf();
    }
  floating_.clear();
  lossesInFlight = 0;
  // The budget and the stroke count are restored here, on leaving; resetRules does not touch them.
  setRemainingCue(levels::CUE_BUDGET);
  shotCount = 0;
}

// -------------------------------------------------------------------- reset and rack

void gameScene3::resetRules() {
  // A loss text still flying from before fails the run check in showCueLost, so it cannot take a
  // cue from the new run or push lossesInFlight below zero.
  ++run_;
  levelOver_ = false;
  lossesInFlight = 0;
  setTouchAvailable(true);
  fouled = false;
  pottedThisShot = false;
  pottedCount = 0;
  levelResultParams = nlohmann::json::object();
  updateScore(0);
  updateLevelLabel();
}

// levelBallCount, set here, is the number of pots that clears the level. Ball i takes entry i - 1
// of the layout.
void gameScene3::rackLevelBalls() {
  removeBalls();
  const levelLayout& layout = layoutOf(currStage, currLevel);
  levelBallCount = layout.count();
  const double s = tableScale;
  const BodyParams body = ballBody();
  // The strike markers stand a little clear of the ball.
  newCueBall(layout.cueBallX ? Point{_W / 2 + *layout.cueBallX, _H / 2 + layout.cueBallY.value_or(0)}
                             : Point{constants::CUEBALL_X, constants::CUEBALL_Y},
             body, 4);

  balls.clear();
  for (int i = 1; i <= levelBallCount; ++i) {
    const levelBall& spot = layout.balls[size_t(i - 1)];
    auto b = std::make_shared<gameObjects::Ball>();
    b->scaleX = b->scaleY = s;
    b->face = newSheetSprite(b.get(), gameSheet, gameSequenceData, "ballColor" + std::to_string(random(4)));
    b->face->xScale = b->face->yScale = s;
    ballGroup->insert(b);
    b->x = _W / 2 + spot.x;
    b->y = _H / 2 + spot.y;
    b->name = "ball";
    b->id = "spriteBall";
    b->index = i;
    b->hasTouched = false;
    // Without running physics the balls are still built and listed, but get no body.
    if (physics::isRunning())
      if (Body* bd = physics::addBody(b, BodyKind::Dynamic, body)) {
        bd->setLinearDamping(0.7);
        bd->setAngularDamping(2);
        bd->setBullet(true);
        bd->setFixedRotation(false);
      }
    balls.push_back(b);
  }
}

void gameScene3::setTouchAvailable(bool on) {
  touchIsAvailable = on;
  canAim = on;
}

// -------------------------------------------------------------------- HUD

void gameScene3::setRemainingCue(int n) {
  // A value outside the budget throws, which is why showCueLost clamps at 0 before calling.
  if (n < 0 || n > levels::CUE_BUDGET) throw std::out_of_range("The number of remaining cue out of bound!");
  remainingCue_ = n;
  if (cueText) cueText->setText("Cue x" + std::to_string(n));
}

void gameScene3::updateScore(int n) {
  score = n;
  if (scoreText) {
    scoreText->setText("Score: " + std::to_string(n));
    scoreText->x = scoreCentreX_;
  }
}

void gameScene3::updateLevelLabel() {
  if (levelText) levelText->setText("Level " + std::to_string(currStage) + "-" + std::to_string(currLevel));
}

void gameScene3::showLevelBanner() {
  auto t = display::newText(&display::overlayTopLayer(), "Level " + std::to_string(currLevel), 0, _H / 2 - 60,
                            customFont, 30, 0, TextObject::Align::Center);
  t->alpha = 0.8;
  const double half = t->contentWidth() / 2;
  // Starts just off the left edge, slides in for 600 ms, waits 800 ms and slides out for 600 ms.
  t->x = -half;
  floating_.push_back(t);
  TweenParams in;
  in.time = 600;
  in.x = _W / 2;
  in.transition = easing::outExpo;
  in.onComplete = [half](DisplayObject* o) {
    TweenParams out;
    out.delay = 800;
    out.time = 600;
    out.x = _W + half;
    out.transition = easing::inExpo;
    out.onComplete = [](DisplayObject* d) { d->removeSelf(); };
    if (o) transition::to(o->shared_from_this(), out);
  };
  transition::to(t, in);
}

// -------------------------------------------------------------------- strokes and contacts

void gameScene3::onUserStroke() {
  ++shotCount;
  setTouchAvailable(false);
}

// Other contact kinds are ignored, as there is no first-hit rule here. The hasTouched flags keep
// repeated pocket contacts of one ball from counting twice.
void gameScene3::onCollision(CollisionEvent& e) {
  if (levelOver_) return;
  using K = strokeRules::Contact::Kind;
  const auto c = strokeRules::readContact(contactBody(e.object1, e.velocity1), contactBody(e.object2, e.velocity2));
  if (c.kind == K::scratch) {
    if (!cueBall->hasTouched) scratch();
  } else if (c.kind == K::ballInPocket) {
    if (auto bl = ball(c.ball); bl && !bl->hasTouched) potLevelBall(bl, pocket(c.pocket), c.speed);
  } else if (c.kind == K::cushion) {
    runMechanic(strokeRules::Mechanic::cushionRecord, e);
  }
}

// The last ball ends the level at once, without waiting for the shot end, and returns before the
// pocketing step.
void gameScene3::potLevelBall(const BallPtr& b, const ObjectPtr& pocketObj, double speed) {
  b->hasTouched = true;
  ++pottedCount;
  pottedThisShot = true;
  updateScore(score + 100);
  if (speed > 18 && pocketObj) common::showFlashEffect(pocketObj->x, pocketObj->y);
  audio().play(potSFX);
  Sound nice = niceShotSFX;
  later(600, [nice] { audio().play(nice); });
  game::displayYeah(2);
  if (pottedCount >= levelBallCount) {
    levelCleared();
    return;
  }
  // The frame's pocketing step: stop, fade and shrink, then the body goes inactive and asleep.
  pocketObjectBall(b, false);
}

// hasTouched stays set until onShotEnd clears it, so a stroke can scratch only once. fouled is set
// only if the level goes on.
void gameScene3::scratch() {
  cueBall->hasTouched = true;
  audio().play(foulSFX);
  pocketCueBall();
  if (loseCue(cueBall->x, cueBall->y)) return;
  fouled = true;
}

void gameScene3::onShotEnd() {
  if (levelOver_) return;
  game::showBallBound(balls);
  if (!pottedThisShot && cueBall) {
    // The text starts at the cue ball's upper edge, since y grows downwards. If this loss fails
    // the level, the early return leaves aiming locked, as onUserStroke set it.
    if (loseCue(cueBall->x, cueBall->y - cueBall->displayedHeight() / 2)) return;
  }
  pottedThisShot = false;
  setTouchAvailable(true);
  // Needs the foul flag before it is cleared below. Resetting the cue ball's hasTouched afterwards
  // lets the next stroke scratch again.
  userStrokeReady(fouled, [] { game::showFouledInfo("You"); });
  if (fouled && cueBall) cueBall->hasTouched = false;
  fouled = false;
}

// -------------------------------------------------------------------- cues, clear and failure

bool gameScene3::loseCue(double x, double y) {
  // With 2 cues left and 1 loss in flight, 2 - 1 - 1 is 0 and the level fails at once; with 3
  // left, 1 would remain and the loss is only shown. From a full budget of 5, the fifth loss
  // fails.
  if (stageLevel::lossFails(remainingCue_, lossesInFlight)) {
    levelFailed();
    return true;
  }
  showCueLost(x, y);
  return false;
}

// The count drops when the text lands, 800 + 400 = 1200 ms after the loss; until then
// lossesInFlight holds it.
void gameScene3::showCueLost(double x, double y) {
  auto t = display::newText(&display::overlayTopLayer(), "-1 Cue", x, y, customFont, 18, 0, TextObject::Align::Center);
  t->fill = constants::PAINT;
  floating_.push_back(t);
  ++lossesInFlight;
  Sound foul = foulSFX;
  later(900, [foul] { audio().play(foul); });
  TweenParams fly;
  fly.delay = 800;
  fly.time = 400;
  fly.x = 32;
  fly.y = 16;
  fly.alpha = 0;
  const int run = run_;
  fly.onComplete = [this, run](DisplayObject* o) {
    if (o) o->removeSelf();
    if (run != run_ || levelOver_) return;  // the level this loss belonged to is over
    --lossesInFlight;
    setRemainingCue(std::max(remainingCue_ - 1, 0));
  };
  transition::to(t, fly);
}

void gameScene3::levelCleared() {
  levelOver_ = true;
  audio().fadeOut(kMusicChannel, 800);
  audio().play(niceShotSFX);
  stopPlay();

  // On the last level next stays at LEVEL_COUNT. Saved progress only rises: replaying level 3 with
  // 7 open gives next 4 and writes nothing.
  const int next = std::min(currLevel + 1, levels::LEVEL_COUNT);
  const std::string key = "stage" + std::to_string(currStage);
  auto& d = savedData::existData;
  const int open = savedData::stageOpen(currStage);
  if (open < next) {
    d[key] = next;
    savedData::save();
  }

  // Losses still flying are taken off too: 4 shown with 1 in flight reports 3.
  levelResultParams = {{"remainingCue", remainingCue_ - lossesInFlight},
                       {"accuracy", stageLevel::accuracyText(levelBallCount, shotCount)},
                       {"score", score},
                       {"balls", levelBallCount}};
  composer::gotoScene("statisticsScene", {"fade", 500, makeParams(levelResultParams), false});
}

void gameScene3::levelFailed() {
  levelOver_ = true;
  audio().play(crowdSFX);
  // Losses in flight no longer land once levelOver_ is set, so the label is brought to 0 directly.
  setRemainingCue(0);
  stopPlay();
  overlayState = "loseOverlay";
  composer::showOverlay("loseOverlay", {"fade", 300, nullptr, false});
}

}  // namespace tw
