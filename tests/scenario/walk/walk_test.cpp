// A walk through every screen and overlay of the game, reached as a player would: each one shows what tells
// it is up, passes the layout checks, and its picture goes into the folder of screens.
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
#include "core/catalogue.h"
#include "scenario/walk/layout_check.h"

using namespace platform;
using tw::test::Walk;

namespace tw::test {
// An entry excuses a fault when its first string begins the look's name and its second occurs in
// the fault's line, so shortening either excuses more. The third string is for the reader;
// lookAtScreen does not consult it. The vector is const, and it is visible to walk_rig.cpp only
// because the header declares it extern first.
const std::vector<AllowedFault> kAllowedFaults = {
    {"menu-settings", "covered control: id=sound",
     "the column slides out from behind the settings button, which covers the sound icon's lower end"},
    {"online-card", "text over a control: text \"PLAYER INFO\"",
     "the card's title sits across the panel's top edge; a tap on it reaches the panel, which closes the card"},
    {"online-card", "across the edge of its panel: text \"PLAYER INFO\"",
     "the card's title sits on the panel's top edge by design: its letters end above the frame, only the room "
     "its line keeps below them reaches 2 points down"},
    {"online-intro", "cut beneath the shade: text \"VS\"",
     "the intro's READY picture passes under the HUD's VS while it slides in; their letters keep apart"},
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
void lookAtOverlay(Walk& w, const std::string& control, const std::string& overlayName, const std::string& name,
                   const std::vector<std::string>& signs) {
  // A failed ASSERT leaves this helper only, not the test that called it: the test goes on with
  // this overlay never looked at.
  ASSERT_TRUE(w.h->tap(control)) << control;
  w.settle(700);
  EXPECT_EQ(overlay(), overlayName);
  w.look(name, signs);
  // The overlay is closed through the composer and not by its own button, so the helper works for
  // overlays whose closing controls differ. The wait after it lets the overlay go before the
  // caller's next tap.
  composer::hideOverlay();
  w.settle(400);
}
// The number of the card that shows this cue's name.
int cardNumber(const std::string& cue) {
  // Cards count from 1 and the names from index 0, so the name at index 4 belongs to card 5. A
  // name on no card fails the test and gives 0, which is no card's number.
  for (int k = 1; k <= tw::catalogue::SHOWN_CUE_COUNT; ++k)
    if (tw::catalogue::cueName[k - 1] == cue) return k;
  ADD_FAILURE() << cue << " is on no card";
  return 0;
}

// Drags the row of cards leftwards by two cards at a time, slowly enough not to fling it, until what the
// query names lies on the screen clear of its edges.
bool scrollUntilShown(Walk& w, const std::string& query) {
  // The limit of 100 drags ends the search when the row never brings the object into view; the
  // caller then gets false instead of an endless loop.
  for (int drag = 0; drag < 100; ++drag) {
    if (auto o = w.h->find(query); o && tw::test::layout::inView(*o)) {
      const Bounds b = o->contentBounds();
      if (b.xMin >= 0 && b.xMax <= display::contentWidth()) return true;
    }
    w.h->touch("began", 400, 210);
    // The finger moves 22 times by 10 points, from 400 to 180, which is where the touch then ends.
    // Resting there for 100 ms before lifting lets the drag's speed die away, so the row stays
    // where it was dragged.
    for (int i = 1; i <= 22; ++i) w.h->touch("moved", 400 - 10 * i, 210);
    w.settle(100);
    w.h->touch("ended", 180, 210);
    w.settle(600);
  }
  return false;
}
}  // namespace

TEST(Walk, MenuAndItsPanels) {
  Walk w;
  ASSERT_EQ(composer::getSceneName(), "menuScene");
  w.look("menu", {"id=online", "id=setting"});
  // The column opened here is closed by the second tap on the same button further down. A tap
  // added between the two would leave it in the opposite state.
  ASSERT_TRUE(w.h->tap("id=setting"));
  w.settle(400);
  w.look("menu-settings", {"id=sound", "id=rename"});

  ASSERT_TRUE(w.h->tap("id=rename"));
  w.settle(100);
  w.look("menu-editinfo-alert", {"text=EDIT INFO", "text=Edit Messages"});
  native::answerAlert(1);  // Edit Name
  w.settle();
  EXPECT_EQ(overlay(), "nameInputOverlay");
  w.look("nickname", {"text=INPUT YOUR NAME", "id=nameField"});
  composer::hideOverlay();
  w.settle(400);

  ASSERT_TRUE(w.h->tap("id=rename"));
  native::answerAlert(2);  // Edit Messages
  w.settle();
  EXPECT_EQ(overlay(), "msgEditOverlay");
  w.look("phrase-editor", {"text=EDIT MESSAGES", "text=Wow~~~"});
  composer::hideOverlay();
  w.settle(400);

  lookAtOverlay(w, "id=leader", "leaderboard", "leaderboard", {"text=LEADERBOARD"});

  ASSERT_TRUE(w.h->tap("id=share"));
  w.settle();
  w.look("share-panel", {"id=shareFacebook", "id=shareBack"});
  ASSERT_TRUE(w.h->tap("id=shareBack"));
  w.settle();
  ASSERT_TRUE(w.h->tap("id=setting"));  // the column closes
  w.settle(400);

  // The panel's rows are given here, so the look does not depend on a list fetched from elsewhere.
  tw::myList->createTable({{"", "http://127.0.0.1/a", "A calm game of cards", "Solitaire Days", ""},
                           {"", "http://127.0.0.1/b", "Words on a grid", "Letter Garden", ""}});
  ASSERT_TRUE(w.h->tap("id=more"));
  w.settle();
  w.look("featured", {"text=FEATURED", "text=Solitaire Days"});
  tw::myList->hide();
  w.settle();

  // The record holds no user name yet, so this tap leads to the login panel and not into a match.
  ASSERT_TRUE(w.h->tap("id=online"));
  w.settle(500);
  w.look("menu-signin", {"text=Login with Facebook"});
  ASSERT_TRUE(w.h->tap("id=close"));
  w.settle(400);

  // The first back key brings up the exit dialog and the second takes it away again; the test then
  // goes on from the menu.
  w.h->key("back");
  w.settle(300);
  w.look("menu-exit-dialog", {"text=EXIT", "text=RATE"});
  w.h->key("back");
  w.settle(300);

  // With a user name in the record, the same tap on id=online opens the choice of ball count. The
  // name is set in memory only, after the game has loaded its record.
  tw::savedData::existData["userName"] = "Walker";
  ASSERT_TRUE(w.h->tap("id=online"));
  w.settle();
  EXPECT_EQ(overlay(), "ballNumOverlay");
  w.look("ballcount-online", {"text=VS MODE", "id=8ball", "id=9ball"});
}

TEST(Walk, StoreStagesAndLevelResult) {
  // The record starts from the full defaults with a few values changed, and goes in as the file
  // the game reads at its start. The 7 wins come back as the store's "Your WINs: 7".
  auto rec = tw::savedData::defaults();
  rec["totalWin"] = 7;
  rec["stage1"] = 4;
  rec["stage1Res"] = {3, 2, 1};
  Walk w(rec.dump());
  ASSERT_TRUE(w.h->tap("id=howto"));
  w.settle();
  ASSERT_EQ(composer::getSceneName(), "storeScene");
  w.look("store", {"id=storeBack", "text=" + tw::catalogue::cueName[0], "text=Your WINs: 7"});
  // A locked card far along the row, reached as a player would: by dragging the row.
  const int k = cardNumber("Thunder Comet");
  ASSERT_TRUE(scrollUntilShown(w, "text=Thunder Comet"));
  ASSERT_TRUE(w.h->tap("text=Thunder Comet"));
  w.settle(100);
  // Card k opens at 3 * (k - 1) wins: card 3 at 6, card 4 at 9. The 7 wins in this record
  // therefore open cards 1 to 3, and the card tapped has to be a later one for the alert to come.
  w.look("store-cannot-equip-alert",
         {"text=CANNOT EQUIP", "text=Win other player (or bot) " + std::to_string(3 * (k - 1)) +
                                   " times to unlock this stick:)"});
  EXPECT_TRUE(native::answerAlert(1));
  EXPECT_FALSE(native::isAlertShown());
  // Every card along the row, five screens at a time.
  auto* store = dynamic_cast<tw::storeScene*>(composer::getScene("storeScene"));
  // The looks start at cards 6, 11, 16 and so on up to 156, as the first five cards were seen when
  // the store opened. Card 6 is reached by shifting the row five card pitches to the left. At 156,
  // 156 + 5 passes 160, so that picture gets the name store-last-cards. The scroll takes no time,
  // and one frame is enough to show it.
  for (int first = 6; first <= 160; first += 5) {
    store->scrollView->scrollTo(-tw::store::CARD_PITCH * (first - 1), 0);
    w.h->frames(1);
    w.look(first + 5 > 160 ? "store-last-cards" : "store-cards-" + std::to_string(first),
           {"text=" + tw::catalogue::cueName[first - 1]});
  }
  ASSERT_TRUE(w.h->tap("id=storeBack"));
  w.settle();

  ASSERT_TRUE(w.h->tap("id=offline"));
  w.settle();
  ASSERT_EQ(composer::getSceneName(), "modeScene");
  w.look("mode", {"id=arcade", "id=practice"});
  ASSERT_TRUE(w.h->tap("id=practice"));
  w.settle();
  w.look("ballcount-practice", {"text=PRACTICE MODE"});
  composer::hideOverlay();
  w.settle();
  ASSERT_TRUE(w.h->tap("id=arcade"));
  w.settle(1000);
  ASSERT_EQ(composer::getSceneName(), "stageScene");
  w.look("stage-page1", {"text=1", "id=nextStage"});
  ASSERT_TRUE(w.h->tap("id=nextStage"));
  w.settle(900);
  w.look("stage-page2", {"text=2", "id=prevStage"});
  w.h->tapAt(284, 160);
  w.settle();
  ASSERT_EQ(composer::getSceneName(), "levelScene");
  w.look("level-grid", {"id=level1", "id=level15"});

  // The result scene is opened directly with made-up results, so no level has to be played
  // through.
  composer::gotoScene("statisticsScene",
                      {"fade", 0, makeParams({{"remainingCue", 3}, {"accuracy", " 0.80"}, {"score", 800}, {"balls", 8}}),
                       false});
  // The wait comes to 800 + 1500 + 600 = 2900 ms. The sign looked for is 1180 and not the 800
  // passed in, so the look must not come before the scene has arrived at its total.
  w.settle(800 + 3 * 500 + 600);
  w.look("level-result", {"text=LEVEL COMPLETE", "text=Score: 1180", "id=continue"});
}

namespace {
// A table scene with its HUD, then its pause panel, strike-point panel and the result overlays over it.
void walkTable(Walk& w, const std::string& scene, const std::string& name, const std::vector<std::string>& results) {
  // The scene is entered without its menus, and with a fade of 0 ms; the ASSERT below stops the
  // helper if another scene is up.
  composer::gotoScene(scene, {"fade", 0, nullptr, false});
  w.settle(1500);
  ASSERT_EQ(composer::getSceneName(), scene);
  w.look(name, {"id=pause", "id=contactPoint"});
  lookAtOverlay(w, "id=pause", "pauseScene", name + "-pause", {"text=BACK TO MENU", "text=REPLAY"});
  ASSERT_TRUE(w.h->tap("id=contactPoint"));
  w.settle(700);
  EXPECT_EQ(overlay(), "pointSelOverlay");
  w.look(name + "-strikepoint", {"text=Select Strike Point", "id=ok"});
  // The check needs the panel still open, with the table's controls shown beneath it, so it comes
  // before hideOverlay.
  for (const char* button : {"id=ok", "id=cancel"})
    tw::test::expectApart(name + "-strikepoint", button, {"id=hint", "id=zoomIn", "id=leftRotate", "id=rightRotate"});
  composer::hideOverlay();
  w.settle(400);
  for (const auto& r : results) {
    // One set of results serves the win and the loss overlay alike; its time is the text by which
    // the look knows that the parameters arrived.
    nlohmann::json params = {{"accuracy", " 5.00"}, {"totalCues", 16}, {"time", "00:04:37"}};
    composer::showOverlay(r, {"fade", 300, makeParams(params), false});
    w.settle(700);
    w.look(name + "-" + r, {"text=Time: 00:04:37", "id=replay", "id=back"});
    composer::hideOverlay();
    w.settle(400);
  }
  // getScene hands back a general scene, so the cast and the check after it make sure that this is
  // a table before it is used as one.
  auto* table = dynamic_cast<tw::TableScene*>(composer::getScene(scene));
  ASSERT_NE(table, nullptr);
  // Ball in hand comes last because it changes the table's state and nothing here puts it back.
  table->startUserBallInHand();
  w.settle(300);
  w.look(name + "-ballinhand", {"id=confirm", "id=moveLeft"});
}
}  // namespace

TEST(Walk, TableScenesAndTheirOverlays) {
  auto rec = tw::savedData::defaults();
  rec["totalWin"] = 123;
  rec["totalLose"] = 45;
  Walk w(rec.dump());
  // The four tables share one game and follow each other. The third argument heads the names of
  // the pictures, as in "eightball-winOverlay", and the list holds the result overlays to walk for
  // that table.
  walkTable(w, "gameScene", "eightball", {"winOverlay", "loseOverlay"});
  walkTable(w, "gameScene2", "nineball", {"winOverlay", "loseOverlay"});
  walkTable(w, "practiceScene", "practice", {"winOverlay"});
  walkTable(w, "gameScene3", "stagelevel", {"loseOverlay"});
}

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
  w.settle(400);
  w.look("tutorial-phrases", {"text=Wow~~~"});
  // Letting go leaves the phrase list open, so the test needs the tap that follows to hide it
  // before the steps begin.
  w.h->release(std::string("id=") + steps::MESSAGE);
  ASSERT_TRUE(w.h->tap(std::string("id=") + steps::MESSAGE));  // a second press hides the list
  w.settle(400);
  int n = 1;
  // Each step is copied into a std::string, so the comparisons in the loop go by text and not by
  // address.
  for (const std::string step :
       {steps::MESSAGE, steps::RECORDING, steps::PLAY_SOUND, steps::HINT, steps::ZOOM, steps::DRAG, steps::LEFT_ROTATE,
        steps::RIGHT_ROTATE, steps::CONTACT_POINT, steps::POWER, steps::FREE_PLAY, steps::REPLACE, steps::MOVE_LEFT,
        steps::MOVE_RIGHT, steps::CONFIRM}) {
    // The ball stays in hand for the steps after this one, so REPLACE must stay ahead of the move
    // and confirm steps in the list.
    if (step == steps::REPLACE) s->startUserBallInHand();  // as after the first foul
    s->showStep(step);
    w.settle(400);
    // The number is padded to two digits so that the pictures sort in the order of the steps. It
    // is also part of the name that kAllowedFaults matches: CONTACT_POINT is ninth, hence
    // "tutorial-09-contactPoint-panel". A step added before it shifts the number, and that entry
    // must change with it.
    const std::string name = "tutorial-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "-" + step;
    ++n;
    w.look(name, {"text=" + steps::stepText(step)});
    if (step == steps::CONTACT_POINT)
      lookAtOverlay(w, "id=contactPoint", "pointSelOverlay", name + "-panel", {"text=Select Strike Point"});
    if (step == steps::RECORDING) {  // the demonstration of the recording panel while the button is held
      // The touch is held while the panel is looked at; after 400 ms the countdown still reads 10.
      ASSERT_TRUE(w.h->press(std::string("id=") + steps::RECORDING));
      w.settle(400);
      w.look(name + "-held", {"text=Remaining Time: 10", "text=Slide To Right To Cancel Sending"});
      w.h->release(std::string("id=") + steps::RECORDING);
      w.settle(400);
    }
  }
  lookAtOverlay(w, "id=pause", "pauseScene", "tutorial-pause", {"text=CONTINUE"});
  // The steps were only shown, not played, so the mark of the ball-in-hand lesson is set by hand
  // before the tutorial is completed.
  s->ballInHandLessonDone = true;
  s->completeTutorial();
  w.settle(1200);
  w.look("tutorial-complete", {"text=Well done! Tutorial complete!", "id=backToMenu"});
}
