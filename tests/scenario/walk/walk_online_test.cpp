// The walk through the online match's screens, against a scripted opponent on the loopback servers.
#include "online/recordOverlay.h"
#include "online/userInfoOverlay.h"
#include "scenario/online/online_rig.h"
#include "scenario/walk/walk_rig.h"

using namespace platform;
using tw::test::expectApart;
using tw::test::lookAtScreen;
using tw::test::OnlineRig;

TEST(Walk, OnlineMatchScreens) {
  OnlineRig r(15, BackendKind::Offscreen);
  // The rival's card is later expected as the overlay of this name, so its factory has to be
  // registered before the match gets that far.
  composer::registerScene("userInfoOverlay", [] { return std::make_unique<tw::userInfoOverlay>(); });
  composer::registerScene("recordOverlay", [] { return std::make_unique<tw::recordOverlay>(); });
  // The search screen has to be looked at before foundAsHost, which moves the match on to its
  // intro.
  r.h.advance(3100);
  lookAtScreen(r.h, "online-finding", {"id=close"});
  r.foundAsHost();
  r.h.advance(1500);
  lookAtScreen(r.h, "online-intro", {"text=rival"});
  r.throughIntro();
  lookAtScreen(r.h, "online-table", {"id=contactPoint", "id=hint", "text=rival"});

  ASSERT_TRUE(r.h.tap("id=contactPoint"));
  r.h.advance(400);
  lookAtScreen(r.h, "online-contact-point", {"text=Select Contact Point", "id=contactOk"});
  // This runs while the panel is still open, because expectApart measures only what is shown;
  // after the tap on contactClose the buttons would not be found.
  for (const char* button : {"id=contactOk", "id=contactClose"})
    expectApart("online-contact-point", button, {"id=hint", "id=contactPoint", "id=zoomIn", "id=leftRotate", "id=rightRotate"});
  ASSERT_TRUE(r.h.tap("id=contactClose"));
  r.h.advance(400);

  // press sends only the beginning of the touch, so the button stays held. After 1400 ms the
  // countdown reads 9; the tutorial walk, which waits 400 ms, still reads 10.
  ASSERT_TRUE(r.h.press("id=recording"));
  r.h.advance(1400);
  lookAtScreen(r.h, "online-recording", {"text=Remaining Time: 9", "text=Slide To Right To Cancel Sending"});
  ASSERT_TRUE(r.h.release("id=recording"));
  r.h.advance(400);

  // The name is tapped by position, at the middle of its bounds, so no lookup fails the test here.
  // The overlay check after it shows whether the tap landed.
  const Bounds rival = r.scene->hudItems.playerText2->contentBounds();
  r.h.tapAt((rival.xMin + rival.xMax) / 2, (rival.yMin + rival.yMax) / 2);
  r.h.advance(400);
  EXPECT_EQ(composer::getSceneName("overlay"), "userInfoOverlay");
  lookAtScreen(r.h, "online-card", {"text=PLAYER INFO", "text=WINs/LOSEs: Unknown"});
  {
    // The gender keeps clear of the panel's frame (about 10 points inside its edge) as the name does.
    const Bounds panel = finder::find("id=cardPanel")->contentBounds(), sex = finder::find("id=cardSex")->contentBounds();
    // The limit is the frame's 10 points plus 2 of clearance: with the panel's right edge at 400,
    // the text may reach 388 at most.
    EXPECT_LE(sex.xMax, panel.xMax - 12) << "the card's right-hand text reaches its frame";
  }
  r.h.tapAt(284, 160);
  r.h.advance(400);

  r.scene->openPausePanel();
  r.h.advance(400);
  lookAtScreen(r.h, "online-pause", {"text=BACK TO MENU"});
  r.scene->closePausePanel();
  r.h.advance(400);

  // The win is declared directly on the scene, so no shot has to be played to reach the question.
  r.scene->declareWin(true);
  r.h.advance(600);
  lookAtScreen(r.h, "online-match-again", {"text=You win, Match Him/Her Again?", "text=YES"});
  ASSERT_TRUE(r.h.tap("text=NO"));
  r.h.advance(400);
  lookAtScreen(r.h, "online-game-over", {"text=STATISTICS", "id=replay", "id=leader"});
  const Bounds title = r.scene->winPic->contentBounds();
  for (const auto& name : {r.scene->hudItems.playerText1, r.scene->hudItems.playerText2}) {
    const Bounds b = name->contentBounds();
    // Vertical coordinates grow downwards here, so the title's top edge must have the larger value
    // to lie below a name's bottom edge.
    EXPECT_GT(title.yMin, b.yMax) << "the title lies below the player boards' names";
  }
}

TEST(Walk, OnlineNineBallAndTheRematchWait) {
  OnlineRig r(9, BackendKind::Offscreen);
  r.foundAsHost();
  r.throughIntro();
  lookAtScreen(r.h, "online-nineball", {"id=contactPoint", "text=rival"});
  r.scene->declareWin(true);
  r.h.advance(600);
  // The other match answers NO and ends at the statistics; YES leads to the wait for the rival,
  // which that match cannot show.
  ASSERT_TRUE(r.h.tap("text=YES"));
  r.h.advance(500);
  lookAtScreen(r.h, "online-rematch-wait", {"id=rematchSpinner"});
}
