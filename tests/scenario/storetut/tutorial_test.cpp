// The tutorial table, headless: the guided steps and what each waits for, the foul that teaches ball in
// hand, the completion screen, pause and the way back to the menu.
#include <gtest/gtest.h>

#include <cmath>

#include "core/game.h"
#include "matches/tutorialScene.h"
#include "platform/finder.h"
#include "platform/physics.h"
#include "platform/timer.h"
#include "scenario/storetut/rig.h"

using namespace platform;
using tw::test::Rig;
using tw::test::StandIn;
namespace steps = tw::tutorialSteps;

namespace {

// Opens the real tutorial and plays it through touches. Steps and results are read straight from
// the scene's fields.
struct TutorialRig : Rig {
  tw::tutorialScene* s = nullptr;

  explicit TutorialRig(BackendKind backend = BackendKind::Null) : Rig(backend) {
    composer::registerScene("tutorialScene", [] { return std::make_unique<tw::tutorialScene>(); });
    composer::gotoScene("tutorialScene");
    h.frames(2);
    s = dynamic_cast<tw::tutorialScene*>(composer::getScene("tutorialScene"));
  }

  static Point centre(const ObjectPtr& o) { return finder::centre(*o); }
  void tap(const ObjectPtr& o) {
    auto c = centre(o);
    h.tapAt(c.x, c.y);
  }
  // The clock runs while the finger is down, so repeating actions such as turning the cue get
  // their ticks.
  void hold(const ObjectPtr& o, double ms) {
    auto c = centre(o);
    h.touch("began", c.x, c.y);
    h.advance(ms);
    h.touch("ended", c.x, c.y);
  }
  void dragTable(double dx, double dy) {
    h.touch("began", 200, 250);
    // Five equal moves: for dx = -60 the finger passes x 188, 176, 164, 152 and 140.
    for (int i = 1; i <= 5; ++i) h.touch("moved", 200 + dx * i / 5, 250 + dy * i / 5);
    h.touch("ended", 200 + dx, 250 + dy);
  }
  // Lifts the finger from the slider at power p.
  void strike(double p) {
    h.touch("began", s->powerSlider->x, s->powerSlider->y);
    // The place of the release alone sets the power: p = 0.05 lifts the finger 5 % of the slider's
    // height below its top.
    h.touch("ended", s->powerSlider->x, s->sliderTop() + p * s->sliderHeight());
  }
  bool waitShotEnd(double maxMs = 30000) {
    // A missing sleepCheckTimer counts as the end of the shot, so calling this before a stroke has
    // started returns true at once. Shoot therefore checks first that the timer exists.
    for (const double end = h.now() + maxMs; h.now() < end; h.frames(1))
      if (!s->sleepCheckTimer) return true;
    return false;
  }
  // A weak stroke to the left; `during` runs while the balls roll (to drop a ball into a pocket).
  void shoot(const std::function<void()>& during = {}) {
    s->setRot(0);
    // Just above the 5 % at which a lift still strikes nothing, so the balls hardly move by
    // themselves.
    strike(0.08);
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on.
    ASSERT_TRUE(s->sleepCheckTimer);
    h.frames(2);
    if (during) during();
    ASSERT_TRUE(waitShotEnd());
  }
  void intoPocket(const tw::TableScene::BallPtr& b, int pocket = 1) {
    auto p = s->pocket(pocket);
    b->setPosition(p->x, p->y);
    // A ball that has come to rest may be asleep, and the physics step could then pass over its
    // contact with the pocket. The three frames give that contact time to be handled.
    if (b->body) b->body->setAwake(true);
    h.frames(3);
  }
  void dragBallInHand(double x, double y) {
    // Pressing the exact centre leaves no offset between finger and ball, so the ball should end
    // where the finger does.
    auto c = centre(s->freeBall);
    h.touch("began", c.x, c.y);
    h.touch("moved", (c.x + x) / 2, (c.y + y) / 2);
    h.touch("moved", x, y);
    h.touch("ended", x, y);
  }
  // Alpha has to be exactly 1, so a layer that is still fading counts as not shown.
  bool layerShown() const { return s->hintGroup->isVisible && s->hintGroup->alpha == 1; }
  std::string text() const { return s->stepContentText->text(); }
  bool anyNotice(const std::string& t) const {
    for (auto& o : finder::findAll("text=" + t, false))
      if (!o->isRemoved()) return true;
    return false;
  }
};

}  // namespace

TEST(TutorialSteps, ReactionRule) {
  struct Case {
    const char* step;
    const char* id;
    bool reacts;
  };
  // Pause reacts in any step, even the empty one, which lets nothing else through. Otherwise a
  // control reacts in the step of its own name. The step allButtonEnable opens the others as well,
  // but not the message button.
  for (const Case c : {Case{"messageBtn", "pause", true}, Case{"", "pause", true}, Case{"messageBtn", "messageBtn", true},
                       Case{"messageBtn", "hint", false}, Case{"allButtonEnable", "messageBtn", false},
                       Case{"hint", "hint", true}, Case{"hint", "zoomIn", false}, Case{"allButtonEnable", "zoomIn", true},
                       Case{"allButtonEnable", "moveUp", true}, Case{"moveLeft", "moveUp", false},
                       Case{"moveRight", "moveRight", true}, Case{"", "hint", false},
                       Case{"powerSlider", "powerSlider", true}, Case{"replace", "confirm", false}})
    EXPECT_EQ(steps::reacts(c.step, c.id), c.reacts) << c.step << " / " << c.id;
}

TEST(TutorialScene, ShowsTheOneBallTableAndTheFirstStep) {
  TutorialRig r;
  auto* s = r.s;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->balls.size(), 1u);
  // The red ball's spot is 40 left of and 40 above the middle of the screen; later tests expect it
  // back there.
  EXPECT_NEAR(s->redBall()->x, tw::constants::_W / 2 - 40, 1e-3);
  EXPECT_NEAR(s->redBall()->y, tw::constants::_H / 2 - 40, 1e-3);
  EXPECT_EQ(s->redBall()->face->sequence(), "ball1");
  EXPECT_EQ(s->tutorialStep, "messageBtn");
  EXPECT_FALSE(s->showPath);
  EXPECT_TRUE(r.layerShown());
  EXPECT_EQ(r.text(), "Tap this button to send message to another player!");
  EXPECT_EQ(s->hudItems.playerText2->text(), "Jack");
  for (auto& c : s->cushions) EXPECT_NE(c->body, nullptr);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_NE(s->pocket(i)->body, nullptr);
    // The pockets lie in two rows at the same distance above and below the middle, so the absolute
    // value covers both.
    EXPECT_NEAR(std::abs(s->pocket(i)->y - tw::constants::_H / 2), 249 * s->tableScale, 1e-3);
  }
  // The button for the received sound is there from the start but stays transparent until its
  // step.
  EXPECT_EQ(s->controls.playRcvSoundBtn->alpha, 0);
  EXPECT_FALSE(s->phraseList->isVisible);
  EXPECT_EQ(s->pauseButton->id, "pause");
}

TEST(TutorialScene, InStepOneOtherControlsDarkenButChangeNothing) {
  TutorialRig r;
  auto* s = r.s;
  auto hint = s->controls.hintBtn;
  auto c = r.centre(hint);
  r.h.touch("began", c.x, c.y);
  EXPECT_EQ(hint->tint, Color::grey(0.5f));
  r.h.touch("ended", c.x, c.y);
  EXPECT_EQ(hint->tint, Color::grey(1));
  EXPECT_FALSE(s->showPath);
  const double rot = tw::game::rot;
  // If the step let it through, 500 ms would turn the cue by about 2.5 degrees, at half a degree
  // per 100 ms.
  r.hold(s->controls.leftRotBtn, 500);
  r.dragTable(-80, -60);
  EXPECT_EQ(tw::game::rot, rot);
  // Far above the 5 % limit, so the step is the only thing that can hold this stroke back.
  r.strike(0.8);
  EXPECT_TRUE(s->strikes.empty());
  EXPECT_EQ(s->tutorialStep, "messageBtn");
}

TEST(TutorialScene, TheGuidedStepsAdvanceOnTheActionsTheyWaitFor) {
  TutorialRig r;
  auto* s = r.s;

  // 1: the phrase list, a phrase into the bubble.
  r.tap(s->messageBtn);
  r.h.advance(320);
  EXPECT_TRUE(s->phraseListShown);
  EXPECT_FALSE(r.layerShown());
  // y is 72 + 36 = 108, the middle of the second 24-high row below y 72.
  r.h.tapAt(30 + 60, 72 + 24 * 1.5);
  EXPECT_TRUE(r.logged("Nice shot!!!"));
  EXPECT_EQ(s->chatText->text(), "Nice shot!!!");
  EXPECT_TRUE(s->chatBox->isVisible);
  EXPECT_EQ(s->tutorialStep, "recording");
  EXPECT_TRUE(r.layerShown());
  // Long enough for both the bubble and the phrase list to disappear again.
  r.h.advance(3200);
  EXPECT_FALSE(s->chatBox->isVisible);
  EXPECT_FALSE(s->phraseList->isVisible);

  // 2 and 3: the voice controls only demonstrate.
  r.hold(s->controls.recBtn, 200);
  // No recording takes place: the button logs this line, and the step moves on all the same.
  EXPECT_TRUE(r.logged("recordOverlay is not available"));
  EXPECT_EQ(s->tutorialStep, "playRcvSound");
  EXPECT_EQ(s->controls.playRcvSoundBtn->alpha, 1);
  r.h.advance(1200);
  r.tap(s->controls.playRcvSoundBtn);
  EXPECT_EQ(s->controls.playRcvSoundBtn->alpha, 0);
  EXPECT_EQ(s->tutorialStep, "hint");

  // 4 and 5: the path and the ball number.
  r.tap(s->controls.hintBtn);
  EXPECT_TRUE(s->showPath);
  EXPECT_EQ(s->tutorialStep, "zoomIn");
  r.tap(s->controls.zoomInBtn);
  EXPECT_EQ(s->tutorialStep, "dragStick");
  EXPECT_EQ(r.text(), "Drag stick to adjust direction!");

  // 6: a drag aims; lifting the finger moves on.
  r.dragTable(-60, -80);
  EXPECT_NE(tw::game::rot, 0);
  EXPECT_EQ(s->tutorialStep, "leftRotate");

  // 7 and 8: held rotate buttons turn the cue half a degree every 100 ms.
  const double rot = tw::game::rot;
  r.hold(s->controls.leftRotBtn, 520);
  // 520 ms hold five ticks of half a degree, hence 2.5. The tolerance of 0.6 allows one tick more
  // or less at the edges of the hold.
  EXPECT_NEAR(tw::game::rot, rot - 2.5, 0.6);
  EXPECT_EQ(s->tutorialStep, "rightRotate");
  r.hold(s->controls.rightRotBtn, 520);
  // The same hold on the other side has to bring the cue back to where it started.
  EXPECT_NEAR(tw::game::rot, rot, 0.6);
  EXPECT_EQ(s->tutorialStep, "contactPoint");

  // 9: the strike-point overlay in tutorial mode; its OK leads to the power step 400 ms later.
  StandIn::opened.clear();
  r.tap(s->controls.contactPointBtn);
  r.h.frames(2);
  // Has to be fatal, because the next check reads the last entry of the list.
  ASSERT_EQ(StandIn::count("pointSelOverlay"), 1);
  EXPECT_EQ(StandIn::opened.back().second["mode"], "tutorialMode");
  // Plays the part of the overlay's OK button: the event first, then the fade-out.
  runtime::dispatchEvent("psOverlayHide");
  composer::hideOverlay("fade", 300);
  // The checks at 380 and 420 ms enclose the 400 ms delay from both sides.
  r.h.advance(380);
  EXPECT_EQ(s->tutorialStep, "contactPoint");
  r.h.advance(40);
  EXPECT_EQ(s->tutorialStep, "powerSlider");
  EXPECT_TRUE(s->hand->isVisible);
  const double handTop = s->powerSlider->contentBounds().yMin;
  r.h.advance(600);
  // The hand slides down along the slider to show the pull, so it must be well below its starting
  // point by now.
  EXPECT_GT(s->hand->y, handTop + 20);

  // 10: a lift at 5 % or less strikes nothing and keeps the step; a stroke without a foul opens free play.
  r.strike(0.05);
  EXPECT_TRUE(s->strikes.empty());
  EXPECT_EQ(s->tutorialStep, "powerSlider");
  // Touching the slider has hidden the hint layer, and a lift without a stroke does not bring it
  // back. The hand returns to the top.
  EXPECT_FALSE(r.layerShown());
  EXPECT_NEAR(s->hand->y, handTop, 1e-3);
  r.shoot();
  EXPECT_EQ(s->tutorialStep, "allButtonEnable");
  EXPECT_EQ(r.text(), "Try to pocket the red ball now!");
  EXPECT_TRUE(r.layerShown());
  EXPECT_FALSE(s->hand->isVisible);
  EXPECT_FALSE(s->cueBall->isFindingPlace);
}

TEST(TutorialScene, AFoulTeachesBallInHandAndTheNextPotCompletesTheLesson) {
  TutorialRig r;
  auto* s = r.s;
  // Skips the earlier steps; the stroke is all that matters here.
  s->showStep(steps::POWER);

  // The red ball dropped in the same stroke as a scratch: one foul, both balls back on their spots.
  r.shoot([&] {
    // Both balls drop while the shot is still running, so the scene has to judge them together
    // when it ends.
    r.intoPocket(s->redBall(), 1);
    r.intoPocket(s->cueBall, 6);
  });
  EXPECT_TRUE(r.anyNotice("You fouled!"));
  EXPECT_TRUE(s->cueBall->isFindingPlace);
  EXPECT_TRUE(s->placementGroup->isVisible);
  EXPECT_NEAR(s->cueBall->x, tw::constants::CUEBALL_X, 1e-3);
  auto red = s->redBall();
  EXPECT_TRUE(red->body->isActive());
  // This flag must be cleared, as the same ball is potted again further down.
  EXPECT_FALSE(red->hasTouched);
  EXPECT_EQ(red->alpha, 1);
  EXPECT_NEAR(red->x, tw::constants::_W / 2 - 40, 1e-3);
  // A ball potted in a foul stroke earns the player no icon.
  EXPECT_TRUE(s->hudItems.ballIconMgr->userIcons->empty());
  // The notice is already up, but the step stays until the delay has passed.
  EXPECT_EQ(s->tutorialStep, "powerSlider");

  // Step R 800 ms later; the drag of the ball in hand, then the arrows and the confirm.
  r.h.advance(820);
  EXPECT_EQ(s->tutorialStep, "replace");
  EXPECT_EQ(r.text(), "Drag the white ball to place it to a new position!");
  r.dragBallInHand(400, 220);
  EXPECT_TRUE(s->ballInHandLessonDone);
  EXPECT_EQ(s->tutorialStep, "moveLeft");
  const double x = s->cueBall->x;
  r.tap(s->controls.leftMoveBtn);
  // One tap moves the ball by half a unit, and the tap on the opposite arrow takes it back
  // exactly.
  EXPECT_NEAR(s->cueBall->x, x - 0.5, 1e-3);
  EXPECT_EQ(s->tutorialStep, "moveRight");
  r.tap(s->controls.rightMoveBtn);
  EXPECT_NEAR(s->cueBall->x, x, 1e-3);
  // Confirming and free play share this step name, so only the text tells them apart.
  EXPECT_EQ(s->tutorialStep, "allButtonEnable");
  EXPECT_EQ(r.text(), "Tap this button to confirm white ball position!");
  r.tap(s->controls.confirmBtn);
  EXPECT_FALSE(s->cueBall->isFindingPlace);
  EXPECT_EQ(r.text(), "Try to pocket the red ball now!");

  // The red ball potted now completes at once, with the cue ball still rolling.
  s->setRot(180);
  // Aimed away from the direction that shoot uses and much harder, so the cue ball is still moving
  // when the red one drops.
  r.strike(0.3);
  r.h.frames(2);
  r.intoPocket(s->redBall(), 1);
  // Reached without waiting for the shot to end, unlike the foul above, which is judged after the
  // balls have stopped.
  EXPECT_EQ(s->overlayState, "completeScene");
  EXPECT_FALSE(s->isPlaying);
  EXPECT_TRUE(physics::isPaused());
  EXPECT_TRUE(s->backBtn->isVisible);
  EXPECT_TRUE(s->sunbeam->isVisible);
  EXPECT_FALSE(s->hintArrow->isVisible);
  EXPECT_TRUE(s->completeText->isVisible);
  EXPECT_FALSE(s->stepContentText->isVisible);
  EXPECT_EQ(s->completeText->text(), "Well done! Tutorial complete!");
  // The sunbeam must go on turning even though the physics is paused.
  r.h.frames(10);
  EXPECT_GT(s->sunbeam->rotation, 5);

  // Back key and menu button do nothing here; the back button leads to the menu.
  StandIn::opened.clear();
  runtime::dispatchEvent("backToPrevScene");
  r.tap(s->pauseButton);
  r.h.frames(2);
  // An empty list shows that neither the back key nor the menu button opened the pause screen.
  EXPECT_TRUE(StandIn::opened.empty());
  r.tap(s->backBtn);
  r.h.advance(450);
  EXPECT_EQ(composer::getSceneName(), "menuScene");
}

TEST(TutorialScene, DuringTheWaitBeforeStepRTheBallInHandStartsTheLessonAtOnce) {
  TutorialRig r;
  auto* s = r.s;
  s->showStep(steps::FREE_PLAY);
  // The clock is not advanced after this, so the 800 ms delay before step R is still running when
  // the drag begins.
  r.shoot([&] { r.intoPocket(s->cueBall, 6); });
  ASSERT_TRUE(s->cueBall->isFindingPlace);
  r.dragBallInHand(420, 200);
  EXPECT_TRUE(s->ballInHandLessonDone);
  EXPECT_EQ(s->tutorialStep, "moveLeft");
  // Passes the moment at which step R was due; had it not been called off, it would replace
  // moveLeft.
  r.h.advance(900);
  EXPECT_EQ(s->tutorialStep, "moveLeft");  // step R did not start
}

TEST(TutorialScene, ConfirmingOnTheRedBallRaisesTheAlertAndKeepsTheBallInHand) {
  TutorialRig r;
  auto* s = r.s;
  s->showStep(steps::FREE_PLAY);
  r.shoot([&] { r.intoPocket(s->cueBall, 6); });
  auto red = s->redBall();
  // Only 6 to the right of the red ball's centre, so the two balls overlap.
  r.dragBallInHand(red->x + 6, red->y);
  ASSERT_TRUE(s->ballInHandLessonDone);
  // The arrow steps have to be done before confirm reacts. Left and right cancel out, so the ball
  // stays on the red one.
  r.tap(s->controls.leftMoveBtn);
  r.tap(s->controls.rightMoveBtn);
  ASSERT_EQ(s->tutorialStep, "allButtonEnable");
  r.tap(s->controls.confirmBtn);
  auto alerts = native::openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "PLACE CUE BALL");
  EXPECT_EQ(alerts[0].message, "Cannot place white ball here");
  native::answerAlert(1);
  EXPECT_TRUE(s->cueBall->isFindingPlace);
  EXPECT_EQ(s->tutorialStep, "allButtonEnable");
  // After the refusal the ball can still be dragged, and a free spot is then accepted without an
  // alert.
  r.dragBallInHand(420, 220);
  r.tap(s->controls.confirmBtn);
  EXPECT_TRUE(native::openAlerts().empty());
  EXPECT_FALSE(s->cueBall->isFindingPlace);

  // A scratch after the lesson: ball in hand, but no step R.
  r.shoot([&] { r.intoPocket(s->cueBall, 6); });
  EXPECT_TRUE(s->cueBall->isFindingPlace);
  r.h.advance(900);
  // 900 ms is past the delay, so step R would have shown by now if the lesson were to repeat.
  EXPECT_EQ(s->tutorialStep, "allButtonEnable");
}

// A held control (rotate) ends at a release anywhere and clicks even off itself, unlike a match's; a tapped
// control released off itself does nothing and stays silent.
TEST(TutorialScene, AReleaseOffAControlEndsAHeldOneAndIgnoresATappedOne) {
  TutorialRig r;
  auto* s = r.s;
  s->showStep(steps::FREE_PLAY);
  auto clicks = [] {
    int n = 0;
    // The comparison gives 0 or 1, so the sum is the number of tap sounds played so far.
    for (auto& p : audio().playLog()) n += p.sound.find("tapsound") != std::string::npos;
    return n;
  };
  // The finger rests for 300 ms, then leaves the control 80 upwards and is lifted there.
  auto pressAndSlideOff = [&](const ObjectPtr& o) {
    const auto c = r.centre(o);
    r.h.touch("began", c.x, c.y);
    r.h.advance(300);
    r.h.touch("moved", c.x, c.y - 80);
    r.h.touch("ended", c.x, c.y - 80);
  };

  // The play log is never cleared here, so clicks are judged by how much the count grows.
  const int before = clicks();
  const bool path = s->showPath;
  pressAndSlideOff(s->controls.hintBtn);
  EXPECT_EQ(s->showPath, path);
  EXPECT_EQ(clicks(), before);

  const double rot = tw::game::rot;
  pressAndSlideOff(s->controls.leftRotBtn);
  EXPECT_NE(tw::game::rot, rot);
  EXPECT_FALSE(s->isRotating);
  EXPECT_EQ(clicks(), before + 1);
  const double stopped = tw::game::rot;
  // A rotation still running would add about 2.5 degrees in this time.
  r.h.advance(500);
  EXPECT_EQ(tw::game::rot, stopped);
  EXPECT_EQ(s->tutorialStep, steps::FREE_PLAY);
}

TEST(TutorialScene, BackKeyPausesInTutorialModeAndASecondVisitStartsAfresh) {
  TutorialRig r;
  auto* s = r.s;
  StandIn::opened.clear();
  runtime::dispatchEvent("backToPrevScene");
  r.h.frames(2);
  ASSERT_EQ(StandIn::count("pauseScene"), 1);
  EXPECT_EQ(StandIn::opened.back().second["mode"], "tutorialMode");
  EXPECT_FALSE(s->isPlaying);
  EXPECT_EQ(s->overlayState, "pauseScene");
  // CONTINUE, then the back key pauses again.
  composer::hideOverlay();
  // The event alone resumes the scene; the overlay was closed separately before it, as two
  // independent steps.
  runtime::dispatchEvent("continue");
  EXPECT_TRUE(s->isPlaying);
  runtime::dispatchEvent("backToPrevScene");
  r.h.frames(2);
  // The list was not cleared in between, so 2 means one more showing than before.
  EXPECT_EQ(StandIn::count("pauseScene"), 2);

  // MENU, then a second visit: step 1, path hidden, lesson flag cleared, both balls on their spots.
  composer::hideOverlay();
  // This and the next two lines set what a played lesson leaves behind, so the second visit has
  // something to reset.
  s->ballInHandLessonDone = true;
  s->showPath = true;
  s->showStep(steps::FREE_PLAY);
  composer::gotoScene("menuScene");
  r.h.advance(100);
  EXPECT_TRUE(r.logged("======== 4 ========"));
  composer::gotoScene("tutorialScene");
  r.h.advance(100);
  // Read through the pointer from the first visit: the scene object is reused, so its fields must
  // be reset on showing, not just when it is built.
  EXPECT_EQ(s->tutorialStep, "messageBtn");
  EXPECT_FALSE(s->showPath);
  EXPECT_FALSE(s->ballInHandLessonDone);
  EXPECT_TRUE(s->isPlaying);
  EXPECT_EQ(s->overlayState, "normal");
  EXPECT_NEAR(s->cueBall->x, tw::constants::CUEBALL_X, 1e-3);
  EXPECT_NEAR(s->redBall()->y, tw::constants::_H / 2 - 40, 1e-3);
}

TEST(TutorialScene, StepTextsStayOnScreenAndClearOfTheButtonsThatAlwaysReact) {
  TutorialRig r;
  auto* s = r.s;
  auto apart = [](const Bounds& a, const Bounds& b) {
    // Two boxes are apart when a gap separates them on either axis. Edges that just touch count as
    // apart.
    return a.xMax <= b.xMin || b.xMax <= a.xMin || a.yMax <= b.yMin || b.yMax <= a.yMin;
  };
  for (const char* step : {steps::MESSAGE, steps::RECORDING, steps::PLAY_SOUND, steps::HINT, steps::ZOOM, steps::DRAG,
                           steps::LEFT_ROTATE, steps::RIGHT_ROTATE, steps::CONTACT_POINT, steps::POWER,
                           steps::FREE_PLAY, steps::REPLACE, steps::MOVE_LEFT, steps::MOVE_RIGHT, steps::CONFIRM}) {
    // The placing step needs a ball in hand. It is started once, and the arrow and confirm steps
    // that follow in the list build on it, so their order matters.
    if (std::string(step) == steps::REPLACE) s->startUserBallInHand();
    s->showStep(step);
    const Bounds t = s->stepContentText->contentBounds();
    EXPECT_GE(t.xMin, 0) << step;
    EXPECT_LE(t.xMax, tw::constants::_W) << step;
    EXPECT_GE(t.yMin, 0) << step;
    EXPECT_LE(t.yMax, tw::constants::_H) << step;
    EXPECT_TRUE(apart(t, s->pauseButton->contentBounds())) << step;
    EXPECT_TRUE(apart(t, s->messageBtn->contentBounds())) << step;
    // The arrow moves with the step, so it has to be measured again for each text.
    EXPECT_TRUE(apart(t, s->hintArrow->contentBounds())) << step;
  }
}

TEST(TutorialScene, TheCompletionScreensMenuButtonLeavesTheClockClear) {
  TutorialRig r;
  // The completion is called directly, without the lesson before it, so the flag is set by hand.
  r.s->ballInHandLessonDone = true;
  r.s->completeTutorial();
  r.h.frames(2);
  // y grows downwards, so these two checks place the button between the text above and the clock
  // below, without overlap.
  EXPECT_LE(r.s->backBtn->contentBounds().yMax, r.s->hudItems.clock->contentBounds().yMin);
  EXPECT_GE(r.s->backBtn->contentBounds().yMin, r.s->completeText->contentBounds().yMax);
}

TEST(TutorialScene, Screenshots) {
  TutorialRig r(BackendKind::Offscreen);
  // Without a renderer there is nothing to capture, so the test is skipped instead of failing.
  if (!r.h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  r.h.frames(2);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-tutorial.png"));
  r.s->showStep(steps::POWER);
  // Gives the hand time to move down the slider, so the picture shows it on its way.
  r.h.advance(500);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-tutorial-power.png"));
  r.s->ballInHandLessonDone = true;
  r.s->completeTutorial();
  r.h.advance(1200);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-tutorial-done.png"));
}
