// A walk through every screen and overlay of the game: each one's texts lie inside the screen and their
// frames, its controls are not covered, and its picture goes into the folder of screens.
#include "scenario/walk/walk_rig.h"

#include "ads/myAdsLib.h"
#include "core/savedData.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "screens/menuScene.h"
#include "screens/storeScene.h"
#include "matches/tableScene.h"
#include "matches/tutorialScene.h"
#include "matches/tutorialSteps.h"

using namespace platform;
using tw::test::Walk;

namespace tw::test {
// Serves the online walks as well, since lookAtScreen reads it for whatever screen it is given.
// The extern declaration in walk_rig.h gives this const vector external linkage; without it
// walk_rig.cpp could not link to it. Screen names are matched as prefixes, so renaming a screen or
// renumbering the tutorial steps makes its entry stop matching and the fault fail the test. The
// part should stay as narrow as the reason: "under id=phraseList" allows any control covered by
// that list, but nothing covered by something else.
const std::vector<AllowedFault> kAllowedFaults = {
    {"menu-settings", "covered control: id=sound",
     "the column slides out from behind the settings button, which covers the sound icon's lower end"},
    {"online-card", "text over a control: text \"PLAYER INFO\"",
     "the card's title sits across the panel's top edge; a tap on it reaches the panel, which closes the card"},
    {"tutorial-09-contactPoint-panel", "over id=whitePool",
     "the guided strike-point hint hangs under its arrow across the picture's lower rim; touches pass through it "
     "to the picture"},
    {"tutorial-phrases", "under id=phraseList",
     "the tutorial's phrase list opens at its fixed corner over the voice buttons only in the first step, where "
     "they do not react, and closes on a phrase"},
};
}

namespace {
std::string overlay() { return composer::getSceneName("overlay"); }

// Taps the control, looks at the overlay it opens, and closes it again.
void lookAtOverlay(Walk& w, const std::string& control, const std::string& overlayName, const std::string& name) {
  // A failed ASSERT leaves only this helper, and the calling test goes on with its next screen.
  ASSERT_TRUE(w.h->tap(control)) << control;
  w.settle(700);
  // An EXPECT, so that the overlay is still closed below when its name is wrong.
  EXPECT_EQ(overlay(), overlayName);
  w.look(name);
  composer::hideOverlay();
  w.settle(400);
}
}  // namespace

// One long session on the menu: each panel is closed before the next is opened, since a leftover
// one would cover the controls tapped later or show up in their pictures.
TEST(Walk, MenuAndItsPanels) {
  Walk w;
  ASSERT_EQ(composer::getSceneName(), "menuScene");
  w.look("menu");
  // The column stays open through the rename, leader and share steps, until the second tap on the
  // same button closes it.
  ASSERT_TRUE(w.h->tap("id=setting"));
  w.settle(400);
  w.look("menu-settings");

  ASSERT_TRUE(w.h->tap("id=rename"));
  w.settle(100);
  w.look("menu-editinfo-alert");
  native::answerAlert(1);  // Edit Name
  w.settle();
  EXPECT_EQ(overlay(), "nameInputOverlay");
  w.look("nickname");
  composer::hideOverlay();
  w.settle(400);

  // The same button again, for the alert's other choice: answer 1 led to the name, answer 2 leads
  // to the phrases.
  ASSERT_TRUE(w.h->tap("id=rename"));
  native::answerAlert(2);  // Edit Messages
  w.settle();
  EXPECT_EQ(overlay(), "msgEditOverlay");
  w.look("phrase-editor");
  composer::hideOverlay();
  w.settle(400);

  lookAtOverlay(w, "id=leader", "leaderboard", "leaderboard");

  ASSERT_TRUE(w.h->tap("id=share"));
  w.settle();
  w.look("share-panel");
  ASSERT_TRUE(w.h->tap("id=shareBack"));
  w.settle();
  ASSERT_TRUE(w.h->tap("id=setting"));  // the column closes
  w.settle(400);

  // Two made-up entries give the panel rows to lay out without fetching a list.
  tw::myList->createTable({{"", "http://127.0.0.1/a", "A calm game of cards", "Solitaire Days", ""},
                           {"", "http://127.0.0.1/b", "Words on a grid", "Letter Garden", ""}});
  ASSERT_TRUE(w.h->tap("id=more"));
  w.settle();
  w.look("featured");
  tw::myList->hide();
  w.settle();

  // No user name is saved yet, so this tap leads to the sign-in panel. Once userName is set
  // further down, the same button opens ballNumOverlay instead.
  ASSERT_TRUE(w.h->tap("id=online"));
  w.settle(500);
  w.look("menu-signin");
  ASSERT_TRUE(w.h->tap("id=close"));
  w.settle(400);

  w.h->key("back");
  w.settle(300);
  w.look("menu-exit-dialog");
  // A second press of the key dismisses the dialog, which leaves the menu free for the last tap.
  w.h->key("back");
  w.settle(300);

  tw::savedData::existData["userName"] = "Walker";
  ASSERT_TRUE(w.h->tap("id=online"));
  w.settle();
  EXPECT_EQ(overlay(), "ballNumOverlay");
  w.look("ballcount-online");
}

// Goes through the store, then the mode, stage and level screens, from a record with some progress
// in it, so that the screens have results to show.
TEST(Walk, StoreStagesAndLevelResult) {
  auto rec = tw::savedData::defaults();
  rec["totalWin"] = 7;
  rec["stage1"] = 4;
  rec["stage1Res"] = {3, 2, 1};
  Walk w(rec.dump());
  ASSERT_TRUE(w.h->tap("id=howto"));
  w.settle();
  ASSERT_EQ(composer::getSceneName(), "storeScene");
  w.look("store");
  ASSERT_TRUE(w.h->tap("text=Thunder Comet"));
  w.settle(100);
  w.look("store-cannot-equip-alert");
  native::answerAlert(1);
  // Every card along the row, five screens at a time.
  auto* store = dynamic_cast<tw::storeScene*>(composer::getScene("storeScene"));
  // The opening look at the store has the first five cards, so the loop starts at card 6 and moves
  // on by five. For first = 6 the row shifts left by five card pitches. The last round has first =
  // 156, where 156 + 5 is past 160, and gets the name "store-last-cards".
  for (int first = 6; first <= 160; first += 5) {
    store->scrollView->scrollTo(-tw::store::CARD_PITCH * (first - 1), 0);
    // The scroll is given a time of 0, so one frame is enough before the look.
    w.h->frames(1);
    w.look(first + 5 > 160 ? "store-last-cards" : "store-cards-" + std::to_string(first));
  }
  ASSERT_TRUE(w.h->tap("id=storeBack"));
  w.settle();

  ASSERT_TRUE(w.h->tap("id=offline"));
  w.settle();
  ASSERT_EQ(composer::getSceneName(), "modeScene");
  w.look("mode");
  ASSERT_TRUE(w.h->tap("id=practice"));
  w.settle();
  w.look("ballcount-practice");
  composer::hideOverlay();
  w.settle();
  ASSERT_TRUE(w.h->tap("id=arcade"));
  w.settle(1000);
  ASSERT_EQ(composer::getSceneName(), "stageScene");
  w.look("stage-page1");
  ASSERT_TRUE(w.h->tap("id=nextStage"));
  w.settle(900);
  w.look("stage-page2");
  // The middle of the screen falls on the stage shown on page two, and the tap opens its levels.
  w.h->tapAt(284, 160);
  w.settle();
  ASSERT_EQ(composer::getSceneName(), "levelScene");
  w.look("level-grid");

  // The result screen is opened directly with made-up figures instead of playing a level.
  composer::gotoScene("statisticsScene",
                      {"fade", 0, makeParams({{"remainingCue", 3}, {"accuracy", " 0.80"}, {"score", 800}, {"balls", 8}}),
                       false});
  // The wait allows 500 ms for each of the 3 remaining cues passed above, 2900 ms in all; change
  // the two numbers together.
  w.settle(800 + 3 * 500 + 600);
  w.look("level-result");
}

namespace {
// A table scene with its HUD, then its pause panel, strike-point panel and the result overlays over it.
void walkTable(Walk& w, const std::string& scene, const std::string& name, const std::vector<std::string>& results) {
  // Jumps straight to the table, so this works from whatever scene the walk is in and one Walk can
  // visit several tables in turn.
  composer::gotoScene(scene, {"fade", 0, nullptr, false});
  w.settle(1500);
  ASSERT_EQ(composer::getSceneName(), scene);
  w.look(name);
  lookAtOverlay(w, "id=pause", "pauseScene", name + "-pause");
  lookAtOverlay(w, "id=contactPoint", "pointSelOverlay", name + "-strikepoint");
  for (const auto& r : results) {
    // The same figures go to the win and the lose overlay.
    nlohmann::json params = {{"accuracy", " 5.00"}, {"totalCues", 16}, {"time", "00:04:37"}};
    composer::showOverlay(r, {"fade", 300, makeParams(params), false});
    w.settle(700);
    w.look(name + "-" + r);
    composer::hideOverlay();
    w.settle(400);
  }
  auto* table = dynamic_cast<tw::TableScene*>(composer::getScene(scene));
  ASSERT_NE(table, nullptr);
  // Puts the table into ball in hand directly, with no foul played. It comes last, so the earlier
  // looks show the table without it.
  table->startUserBallInHand();
  w.settle(300);
  w.look(name + "-ballinhand");
}
}  // namespace

// The four tables share one started game. The record's win and loss counts have several digits,
// which gives the texts that show them a realistic width.
TEST(Walk, TableScenesAndTheirOverlays) {
  auto rec = tw::savedData::defaults();
  rec["totalWin"] = 123;
  rec["totalLose"] = 45;
  Walk w(rec.dump());
  walkTable(w, "gameScene", "eightball", {"winOverlay", "loseOverlay"});
  walkTable(w, "gameScene2", "nineball", {"winOverlay", "loseOverlay"});
  walkTable(w, "practiceScene", "practice", {"winOverlay"});
  walkTable(w, "gameScene3", "stagelevel", {"loseOverlay"});
}

// Looks first at the phrase list of the opening step, then at each step in turn, and last at the
// pause panel and the completed tutorial.
TEST(Walk, TutorialSteps) {
  Walk w;
  ASSERT_TRUE(w.h->tap("id=tutScene"));
  w.settle(1000);
  ASSERT_EQ(composer::getSceneName(), "tutorialScene");
  auto* s = dynamic_cast<tw::tutorialScene*>(composer::getScene("tutorialScene"));
  ASSERT_NE(s, nullptr);
  namespace steps = tw::tutorialSteps;
  // The first step as the scene opens, with its phrase list.
  ASSERT_TRUE(w.h->press(std::string("id=") + steps::MESSAGE));
  // press sends no end of touch, so the list is looked at while the button is still held.
  w.settle(400);
  w.look("tutorial-phrases");
  w.h->release(std::string("id=") + steps::MESSAGE);
  ASSERT_TRUE(w.h->tap(std::string("id=") + steps::MESSAGE));  // a second press hides the list
  w.settle(400);
  int n = 1;
  // The place in this list becomes the number in the screen's name: CONTACT_POINT is ninth, and
  // its panel is the "tutorial-09-contactPoint-panel" of kAllowedFaults. A step added before it
  // shifts that number, and the entry there must follow.
  for (const std::string step :
       {steps::MESSAGE, steps::RECORDING, steps::PLAY_SOUND, steps::HINT, steps::ZOOM, steps::DRAG, steps::LEFT_ROTATE,
        steps::RIGHT_ROTATE, steps::CONTACT_POINT, steps::POWER, steps::FREE_PLAY, steps::REPLACE, steps::MOVE_LEFT,
        steps::MOVE_RIGHT, steps::CONFIRM}) {
    if (step == steps::REPLACE) s->startUserBallInHand();  // as after the first foul
    // Goes to the step directly, without the player's action that would normally lead to it.
    s->showStep(step);
    w.settle(400);
    const std::string name = "tutorial-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "-" + step;
    ++n;
    w.look(name);
    if (step == steps::CONTACT_POINT) lookAtOverlay(w, "id=contactPoint", "pointSelOverlay", name + "-panel");
    if (step == steps::RECORDING) {  // the demonstration of the recording panel while the button is held
      ASSERT_TRUE(w.h->press(std::string("id=") + steps::RECORDING));
      w.settle(400);
      w.look(name + "-held");
      w.h->release(std::string("id=") + steps::RECORDING);
      w.settle(400);
    }
  }
  lookAtOverlay(w, "id=pause", "pauseScene", "tutorial-pause");
  // The loop showed the steps without playing them, so the lesson is marked as done by hand before
  // the tutorial is completed.
  s->ballInHandLessonDone = true;
  s->completeTutorial();
  w.settle(1200);
  w.look("tutorial-complete");
}
