/*
 * Drives the lesson from step to step: showStep stores tutorialStep and places the spotlight,
 * arrow and text, and the touch handlers ask reacts whether the current step allows a control
 * before they act. On release, lessonRelease performs the control's action and moves on if that
 * control was the one being taught. The path runs from message, recording and playback through
 * hint, zoom, drag, rotation, contact point and power to free play. A foul inserts a detour of
 * replacing, moving and confirming the cue ball, which leads back to free play.
 */
#include "matches/tutorialSteps.h"

#include <algorithm>
#include <map>

#include "core/game.h"
#include "core/myEffect.h"
#include "core/sheets.h"
#include "matches/pauseScene.h"
#include "matches/tutorialScene.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/widgets.h"

namespace tw::tutorialSteps {

// Pause works in any step, even before the first. The message button works only in its own step
// and the up and down moves only in free play. Other controls work in the step that carries their
// id and in free play: with step HINT, the id HINT gives true and ZOOM false, while FREE_PLAY
// gives true for both.
bool reacts(const std::string& step, const std::string& id) {
  if (id == "pause") return true;
  if (id == MESSAGE) return step == MESSAGE;
  if (id == "moveUp" || id == "moveDown") return step == FREE_PLAY;
  return !step.empty() && (step == id || step == FREE_PLAY);
}

// Returns a reference to a static string, so it stays valid after the call; a step without an
// entry yields the static empty string.
const std::string& stepText(const std::string& step) {
  static const std::string rotate = "Long touch (or tap once) this button to adjust direction slightly!";
  static const std::map<std::string, std::string> texts = {
      {MESSAGE, "Tap this button to send message to another player!"},
      {RECORDING, "Touch this button and HOLD to record voice message, and then release to send it to another player!"},
      {PLAY_SOUND, "Click to play voice message!"},
      {HINT, "Tap to show white ball path!"},
      {ZOOM, "Tap to show ball number, when the ball faces the table!"},
      {DRAG, "Drag stick to adjust direction!"},
      {LEFT_ROTATE, rotate},
      {RIGHT_ROTATE, rotate},
      {CONTACT_POINT, "Tap this button to select striking point!"},
      {POWER, "Slide to adjust striking power, release to strike, and then pocket the red ball!"},
      {FREE_PLAY, "Try to pocket the red ball now!"},
      {REPLACE, "Drag the white ball to place it to a new position!"},
      {MOVE_LEFT, "Tap this button to move white ball to left slightly!"},
      {MOVE_RIGHT, "Tap this button to move white ball to right slightly!"},
      {CONFIRM, "Tap this button to confirm white ball position!"},
  };
  static const std::string none;
  auto it = texts.find(step);
  return it == texts.end() ? none : it->second;
}

}  // namespace tw::tutorialSteps

namespace tw {

using namespace platform;
using namespace tutorialSteps;
using constants::_H;
using constants::_W;

namespace {

// A missing control counts as lying in the middle of the screen, so a step can still be laid out
// without it.
Point centreOf(const ObjectPtr& o) {
  if (!o) return {_W / 2, _H / 2};
  const Bounds b = o->contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// For a missing control this is a box of zero size at the same middle point that centreOf gives.
Bounds boundsOf(const ObjectPtr& o) { return o ? o->contentBounds() : Bounds{_W / 2, _H / 2, _W / 2, _H / 2}; }

// The spotlight: the hole's centre on the screen and its scale against the mask picture.
void spot(RectShape& rect, Point c, std::optional<double> sx = {}, std::optional<double> sy = {}) {
  // Mask offsets count from the rectangle's centre. With the rectangle at (240, 160), a hole at
  // (40, 100) needs maskX = -200 and maskY = -60. A scale that isn't passed keeps its previous
  // value.
  rect.maskX = c.x - rect.x;
  rect.maskY = c.y - rect.y;
  if (sx) rect.maskScaleX = *sx;
  if (sy) rect.maskScaleY = *sy;
}

// The arrow pointing down at x with its lowest point at bottom.
void arrowDown(Sprite& a, double x, double bottom) {
  a.isVisible = true;
  // The rotation is set before contentHeight is read, because the height needed is that of the
  // turned sprite.
  a.rotation = -90;
  a.x = x;
  a.y = bottom - a.contentHeight() / 2;
}

void arrowUp(Sprite& a, double x, double top) {
  a.isVisible = true;
  a.rotation = 90;
  a.x = x;
  a.y = top + a.contentHeight() / 2;
}

// Pointing right, its tip at tipX.
void arrowRight(Sprite& a, double tipX, double y) {
  a.isVisible = true;
  a.rotation = 180;
  a.x = tipX - a.contentWidth() / 2;
  a.y = y;
}

// The anchors decide which point of the text lies at (x, y): 0, 1 makes x the left edge and y the
// bottom, while 0.5, 0.5 centres it.
void place(TextObject& t, const std::string& text, double ax, double ay, double x, double y) {
  t.setText(text);
  t.anchorX = ax;
  t.anchorY = ay;
  t.setPosition(x, y);
}

// An object counts as shown only if it and all its parents are visible with alpha above 0, so a
// button in a hidden group puts no limit on the text.
bool onScreen(const ObjectPtr& o) {
  if (!o) return false;
  for (const DisplayObject* p = o.get(); p; p = p->parent())
    if (!p->isVisible || p->alpha <= 0) return false;
  return true;
}

// Moves the text as little as needed to lie clear of the shown HUD around the table: right of the menu
// and quick-phrase column, left of the power slider, below the menu button and above the bottom row. A
// text that the move would lay over its own arrow goes beside the arrow instead.
void keepClearOfHud(TextObject& t, const Sprite& arrow, const tutorialScene& s) {
  const auto& c = s.controls;
  // Starts from a margin of 4 on each side, and each shown control can only narrow the area from
  // there.
  double left = 4, right = _W - 4, top = 4, bottom = _H - 4;
  for (const ObjectPtr& o : {c.menuBtn, ObjectPtr(s.messageBtn), c.recBtn, c.playRcvSoundBtn})
    if (onScreen(o)) left = std::max(left, o->contentBounds().xMax + 8);
  if (onScreen(c.menuBtn)) top = c.menuBtn->contentBounds().yMax + 4;
  if (onScreen(c.power)) right = c.power->contentBounds().xMin - 4;
  for (const ObjectPtr& o : {c.zoomInBtn, c.contactPointBtn, c.hintBtn, c.leftRotBtn, c.rightRotBtn, c.leftMoveBtn,
                             c.rightMoveBtn, c.confirmBtn})
    if (onScreen(o)) bottom = std::min(bottom, o->contentBounds().yMin - 4);
  auto clampInto = [&] {
    const Bounds b = t.contentBounds();
    double dx = 0, dy = 0;
    if (b.xMin < left) dx = left - b.xMin;
    else if (b.xMax > right) dx = std::max(right - b.xMax, left - b.xMin);
    if (b.yMin < top) dy = top - b.yMin;
    else if (b.yMax > bottom) dy = std::max(bottom - b.yMax, top - b.yMin);
    t.translate(dx, dy);
  };
  const Bounds before = t.contentBounds();
  clampInto();
  const Bounds a = arrow.contentBounds(), b = t.contentBounds();
  // Both boxes must overlap on both axes; edges that merely touch don't count. A hidden arrow, as
  // in free play, never gets in the way.
  const bool overArrow = arrow.isVisible && b.xMin < a.xMax && a.xMin < b.xMax && b.yMin < a.yMax && a.yMin < b.yMax;
  if (!overArrow || (b.xMin == before.xMin && b.yMin == before.yMin)) return;
  const double w = b.width(), gap = 6;
  // The right side is preferred when the text fits. With the arrow ending at 100, a text 120 wide
  // and right = 400, 100 + 6 + 120 = 226 fits and the text starts at 106; otherwise it goes to the
  // left of the arrow.
  const double x = a.xMax + gap + w <= right ? a.xMax + gap : a.xMin - gap - w;
  t.translate(x - b.xMin, (a.yMin + a.yMax) / 2 - (b.yMin + b.yMax) / 2);
  // The place beside the arrow may break the limits again, so they are applied once more.
  clampInto();
}

}  // namespace

// The transition, the timer and the listener hold callbacks that capture this, so none of them may
// outlive the scene.
tutorialScene::~tutorialScene() {
  transition::cancel(handTrans_);
  timer::cancel(chatTimer_);
  if (sunbeamListener_) runtime::removeEventListener(sunbeamListener_);
}

// Hides the layer through alpha alone. The visibility flags of the arrow, hand and other parts are
// left alone, so the layer comes back as it was.
void tutorialScene::setLayerShown(bool on) {
  if (!hintGroup) return;
  hintGroup->isVisible = true;
  hintGroup->alpha = on ? 1 : 0;
}

// Does nothing at all, not even storing the step, until the hint layer exists. Branches that don't
// call setLayerShown leave the layer as the previous step had it; those that follow a press or
// touch which hid it switch it on again.
void tutorialScene::showStep(const std::string& step) {
  if (!hintGroup) return;
  tutorialStep = step;
  RectShape& rect = *blackRect;
  Sprite& arrow = *hintArrow;
  TextObject& text = *stepContentText;
  const std::string& words = stepText(step);
  const bool handStep = step == POWER;
  if (!handStep) {
    stopHand();
    hand->isVisible = false;
  }

  if (step == MESSAGE) {
    const Bounds b = boundsOf(messageBtn);
    spot(rect, centreOf(messageBtn), 0.5, 0.5);
    arrowUp(arrow, centreOf(messageBtn).x, b.yMax + 6);
    place(text, words, 0, 0, 4, arrow.contentBounds().yMax + 8);
    setLayerShown(true);
  } else if (step == RECORDING || step == PLAY_SOUND) {
    const ObjectPtr& btn = step == RECORDING ? controls.recBtn : controls.playRcvSoundBtn;
    if (step == PLAY_SOUND && btn) {
      // The button was transparent until now. It must be made visible before keepClearOfHud runs,
      // which takes only shown controls into account.
      btn->alpha = 1;
      btn->xScale = btn->yScale = 1;
      myEffect::bubble(btn);
    }
    const Bounds b = boundsOf(btn);
    spot(rect, centreOf(btn), 0.5, 0.5);
    arrowDown(arrow, centreOf(btn).x, b.yMin - 2);
    place(text, words, 0, 1, 0, arrow.contentBounds().yMin - 8);
    if (step == RECORDING) setLayerShown(true);
  } else if (step == HINT || step == ZOOM) {
    const ObjectPtr& btn = step == HINT ? controls.hintBtn : controls.zoomInBtn;
    const Bounds b = boundsOf(btn);
    spot(rect, centreOf(btn), 0.7, 0.7);
    arrowDown(arrow, centreOf(btn).x, b.yMin - 6);
    if (step == HINT) {
      place(text, words, 0.5, 1, arrow.x, arrow.contentBounds().yMin - 8);
      setLayerShown(true);
    } else {
      place(text, words, 0, 1, 0, arrow.contentBounds().yMin - 8);
    }
  } else if (step == DRAG) {
    const Point c = cueBall ? Point{cueBall->x, cueBall->y} : Point{constants::CUEBALL_X, constants::CUEBALL_Y};
    // The hole lies 100 units to the right of the cue ball and is wider than it is high. For a
    // ball at (120, 160) its centre is (220, 160) and the arrow ends at y = 142.
    const Point p{c.x + 100, c.y};
    spot(rect, p, 2, 0.6);
    arrowDown(arrow, p.x, c.y - 18);
    place(text, words, 0.5, 1, arrow.x, arrow.contentBounds().yMin - 8);
  } else if (step == LEFT_ROTATE || step == RIGHT_ROTATE || step == CONTACT_POINT) {
    const ObjectPtr& btn = step == LEFT_ROTATE    ? controls.leftRotBtn
                           : step == RIGHT_ROTATE ? controls.rightRotBtn
                                                  : controls.contactPointBtn;
    const Point c = centreOf(btn);
    spot(rect, c, 0.6, 0.6);
    arrowDown(arrow, c.x, c.y - (step == CONTACT_POINT ? 18 : 24));
    place(text, words, 0.5, 1, step == RIGHT_ROTATE ? c.x - 32 : c.x, arrow.contentBounds().yMin - 8);
    setLayerShown(true);
  } else if (step == POWER) {
    const Bounds b = boundsOf(controls.power);
    const Point c = centreOf(controls.power);
    spot(rect, c, 0.5, 1.5);
    // The arrow's tip stays half a slider width away: for a slider starting at 440 and 30 wide it
    // lies at 425.
    arrowRight(arrow, b.xMin - b.width() / 2, c.y);
    place(text, words, 1, 0.5, arrow.contentBounds().xMin - 4, c.y);
    setLayerShown(true);
    startHand();
  } else if (step == FREE_PLAY) {
    auto red = redBall();
    // Lights up the red ball where it now lies, or the middle of the screen if there is none.
    spot(rect, red ? Point{red->x, red->y} : Point{_W / 2, _H / 2}, 0.4, 0.4);
    arrow.isVisible = false;
    place(text, words, 0.5, 0.5, _W / 2, _H / 2);
    setLayerShown(true);
  } else if (step == REPLACE) {
    const Point c = cueBall ? Point{cueBall->x, cueBall->y} : Point{constants::CUEBALL_X, constants::CUEBALL_Y};
    spot(rect, c, 0.6, 0.6);
    arrowDown(arrow, c.x, c.y - 36);
    place(text, words, 0.5, 1, arrow.x + 20, arrow.contentBounds().yMin - 12);
    setLayerShown(true);
  } else if (step == MOVE_LEFT || step == MOVE_RIGHT || step == CONFIRM) {
    const ObjectPtr& btn = step == MOVE_LEFT ? controls.leftMoveBtn : step == MOVE_RIGHT ? controls.rightMoveBtn : controls.confirmBtn;
    const Bounds b = boundsOf(btn);
    // Only the first of these three steps sets a scale; going on from it, the other two keep its
    // 0.5.
    if (step == MOVE_LEFT) spot(rect, centreOf(btn), 0.5, 0.5);
    else spot(rect, centreOf(btn));
    arrowDown(arrow, centreOf(btn).x, b.yMin);
    const double top = arrow.contentBounds().yMin - 12;
    if (step == MOVE_LEFT) place(text, words, 0, 1, 8, top);
    else if (step == MOVE_RIGHT) place(text, words, 0.5, 1, arrow.x + 20, top);
    else place(text, words, 0.5, 1, arrow.x - 36, top);
    if (step == MOVE_LEFT) setLayerShown(true);
  }
  // Comes last because it measures the text and arrow at their final places.
  keepClearOfHud(text, arrow, *this);
}

void tutorialScene::startFreePlay() { showStep(FREE_PLAY); }
void tutorialScene::startReplaceStep() { showStep(REPLACE); }

// -------------------------------------------------------------------- the hand on the power slider

void tutorialScene::startHand() {
  stopHand();
  if (!hand || !powerSlider) return;
  hand->isVisible = true;
  handSlide(0);
}

// Slides down in 1200 ms, jumps back to the top and calls itself with a delay of 1000 ms, which
// makes a cycle of 2200 ms. It has no end of its own: stopHand has to cancel it.
void tutorialScene::handSlide(double delayMs) {
  const Bounds b = powerSlider->contentBounds();
  TweenParams t;
  t.delay = delayMs;
  t.time = 1200;
  t.y = b.yMax;
  t.onComplete = [this, top = b.yMin](DisplayObject*) {
    hand->y = top;
    handSlide(1000);
  };
  handTrans_ = transition::to(hand, t);
}

void tutorialScene::stopHand() {
  transition::cancel(handTrans_);
  handTrans_.reset();
  if (hand && powerSlider) {
    const Bounds b = powerSlider->contentBounds();
    hand->setPosition(b.xMin, b.yMin);
  }
}

// -------------------------------------------------------------------- the controls

void tutorialScene::hudPress(const std::string& id) {
  if (!reacts(tutorialStep, id)) return;
  if (id == "leftRotate") {
    leftRotStart();
    setLayerShown(false);
  } else if (id == "rightRotate") {
    rightRotStart();
    setLayerShown(false);
  } else if (id == "recording") {
    openRecordOverlay();
  }
}

// The result doesn't tell whether the control acted: a release inside a control that the step
// refuses still returns true.
bool tutorialScene::hudRelease(const std::string& id, bool inside) {
  if (id == "pause" && overlayState == "completeScene") return false;
  // Held controls (rotate, recording) end at any release; the others act only on a release inside them.
  const bool held = id == "leftRotate" || id == "rightRotate" || id == "recording";
  if (!held && !inside) return false;
  if (reacts(tutorialStep, id)) lessonRelease(id);
  return true;
}

void tutorialScene::lessonRelease(const std::string& id) {
  // The step is copied first, so the tests below use the step at the moment of release even if an
  // action changes tutorialStep. In free play the copy matches none of the taught controls, so
  // they act without moving the lesson.
  const std::string step = tutorialStep;
  if (id == "pause") {
    hudAction(id);
  } else if (id == "recording") {
    closeRecordOverlay();
    if (step == RECORDING) showStep(PLAY_SOUND);
  } else if (id == "playRcvSound") {
    if (controls.playRcvSoundBtn) {
      // Ends the bubble animation first, so that it can't go on changing the button once it is
      // hidden.
      transition::cancel(controls.playRcvSoundBtn.get());
      controls.playRcvSoundBtn->alpha = 0;
      controls.playRcvSoundBtn->xScale = controls.playRcvSoundBtn->yScale = 1;
    }
    if (step == PLAY_SOUND) showStep(HINT);
  } else if (id == "hint") {
    hudAction(id);
    if (step == HINT) showStep(ZOOM);
  } else if (id == "zoomIn") {
    hudAction(id);
    if (step == ZOOM) showStep(DRAG);
  } else if (id == "leftRotate") {
    hudAction(id);
    if (step == LEFT_ROTATE) showStep(RIGHT_ROTATE);
  } else if (id == "rightRotate") {
    hudAction(id);
    if (step == RIGHT_ROTATE) showStep(CONTACT_POINT);
  } else if (id == "contactPoint") {
    // The tutorial mode is passed only while this control is being taught. The next step isn't
    // started here but in onPsOverlayHide, once the overlay closes.
    SceneParams params = step == CONTACT_POINT ? makeParams({{"mode", tutorialMode}}) : nullptr;
    composer::showOverlay("pointSelOverlay", {"fade", 300, params, false});
    setLayerShown(false);
  } else if (id == "moveLeft") {
    hudAction(id);
    if (step == MOVE_LEFT) showStep(MOVE_RIGHT);
  } else if (id == "moveRight") {
    hudAction(id);
    showStep(CONFIRM);
    // The spotlight now points at the confirm button, but the stored step becomes free play, so
    // reacts also lets the other controls work while the player adjusts the ball.
    if (ballInHandLessonDone) tutorialStep = FREE_PLAY;
  } else if (id == "moveUp" || id == "moveDown") {
    hudAction(id);
  } else if (id == "confirm") {
    // The placement is confirmed only while the cue ball is being placed and its spot is allowed;
    // a forbidden spot brings up an alert instead.
    if (cueBall && cueBall->isFindingPlace) {
      if (cueBall->canPlace) confirmPlacement();
      else native::showAlert("PLACE CUE BALL", "Cannot place white ball here", {"OK"});
    }
    startFreePlay();
  }
}

bool tutorialScene::onLessonSlider(Event& e) {
  if (e.phase == "began") {
    // The decision is made once, when the touch begins, and holds until it ends. A touch begun
    // while canAim is false stays ignored even if aiming becomes possible before the finger lifts.
    sliderTouch_ = isPlaying && canAim && reacts(tutorialStep, POWER);
    if (!sliderTouch_) return true;
    setLayerShown(false);
    stopHand();
  }
  if (!sliderTouch_) return true;
  onPowerSliderTouch(e);
  // Reset only after onPowerSliderTouch has received the final phase, which it would otherwise
  // miss.
  if (e.phase == "ended" || e.phase == "cancelled") sliderTouch_ = false;
  return true;
}

bool tutorialScene::onLessonDrag(Event& e) {
  if (e.phase == "began") {
    dragTouch_ = isPlaying && canAim && reacts(tutorialStep, DRAG);
    if (!dragTouch_) return true;
    // In free play the layer keeps its state; only the drag step hides its hint during the drag.
    if (tutorialStep == DRAG) setLayerShown(false);
  }
  if (!dragTouch_) return true;
  onCueDrag(e);
  if (e.phase == "ended" || e.phase == "cancelled") {
    dragTouch_ = false;
    // A cancelled drag moves the lesson on just as a finished one does.
    if (tutorialStep == DRAG) showStep(LEFT_ROTATE);
  }
  return true;
}

// The touch is announced before the base handles it and the release afterwards, so the ball's
// final move is already done when the next step is laid out.
bool tutorialScene::freeBallTouch(Event& e) {
  if (e.phase == "began") runtime::dispatchEvent("replaceEvent", {{"type", "cueballTouch"}});
  onFreeBallTouch(e);
  if (e.phase == "ended" || e.phase == "cancelled") runtime::dispatchEvent("replaceEvent", {{"type", "cueballRelease"}});
  return true;
}

void tutorialScene::onReplaceEvent(const std::string& type) {
  // Free play is accepted as well, because after a foul there the player can pick up the ball
  // before the delayed replace step appears. Once the lesson is done, later placements change
  // nothing here.
  if ((tutorialStep != REPLACE && tutorialStep != FREE_PLAY) || ballInHandLessonDone) return;
  if (type == "cueballTouch") {
    setLayerShown(false);
  } else if (type == "cueballRelease") {
    // From here on a pocketed red ball completes the tutorial instead of counting as a foul.
    ballInHandLessonDone = true;
    showStep(MOVE_LEFT);
  }
}

// -------------------------------------------------------------------- quick phrases

bool tutorialScene::onMessageButton(Event& e) {
  // Reacts to the start of a touch in the message step only. Other touches return true without any
  // effect.
  if (e.phase != "began" || tutorialStep != MESSAGE || !phraseList) return true;
  // Ends a fade in progress, so that closing and quickly reopening the list doesn't leave two
  // fades competing over its alpha.
  transition::cancel(phraseList.get());
  TweenParams t;
  t.time = 300;
  t.transition = easing::outExpo;
  phraseListShown = !phraseListShown;
  if (phraseListShown) {
    phraseList->isVisible = true;
    t.alpha = 1;
  } else {
    t.alpha = 0;
    t.onComplete = [](DisplayObject* o) { o->isVisible = false; };
  }
  transition::to(phraseList, t);
  setLayerShown(false);
  return true;
}

void tutorialScene::onPhraseRow(int index) {
  // Rejects a row while the list is fading out, since the flag is cleared at once below, and also
  // an index outside 1 to phrases.size().
  if (!phraseListShown || index < 1 || size_t(index) > phrases.size()) return;
  phraseListShown = false;
  transition::cancel(phraseList.get());
  TweenParams t;
  t.time = 300;
  t.alpha = 0;
  t.transition = easing::outExpo;
  t.onComplete = [](DisplayObject* o) { o->isVisible = false; };
  transition::to(phraseList, t);
  const std::string& phrase = phrases[size_t(index - 1)];
  log(phrase);
  showChatBox(phrase, "me");
  // This also brings back the layer that onMessageButton hid.
  showStep(RECORDING);
}

// -------------------------------------------------------------------- overlays

void tutorialScene::onPsOverlayHide() {
  if (tutorialStep != CONTACT_POINT) return;
  // The step is tested again after 400 ms, because a new showing may have reset the lesson in the
  // meantime.
  later(400, [this] {
    if (tutorialStep == CONTACT_POINT) showStep(POWER);
  });
}

void tutorialScene::openRecordOverlay() {
  // Without the overlay scene recordOpen_ stays false, so closing does nothing and the lesson
  // still moves on at the release.
  if (!composer::hasScene("recordOverlay")) {
    log("recordOverlay is not available");
    return;
  }
  recordOpen_ = true;
  composer::showOverlay("recordOverlay", {"fade", 300, nullptr, false});
}

void tutorialScene::closeRecordOverlay() {
  if (!recordOpen_) return;
  recordOpen_ = false;
  // Hides the overlay only if it is the current one, so another overlay that took its place stays
  // open.
  if (composer::getSceneName("overlay") == "recordOverlay") composer::hideOverlay("fade", 300);
}

}  // namespace tw
