// The walk through the online match's screens, against a scripted opponent on the loopback servers.
#include "online/recordOverlay.h"
#include "online/userInfoOverlay.h"
#include "scenario/online/online_rig.h"
#include "scenario/walk/walk_rig.h"

using namespace platform;
using tw::test::lookAtScreen;
using tw::test::OnlineRig;

// Follows one match from the search for an opponent to the NO that ends it, taking a look at each
// stop. The order matters, since each screen is reached from the one before it.
TEST(Walk, OnlineMatchScreens) {
  OnlineRig r(15, BackendKind::Offscreen);
  composer::registerScene("userInfoOverlay", [] { return std::make_unique<tw::userInfoOverlay>(); });
  composer::registerScene("recordOverlay", [] { return std::make_unique<tw::recordOverlay>(); });
  r.h.advance(3100);
  lookAtScreen(r.h, "online-finding");
  r.foundAsHost();
  r.h.advance(1500);
  lookAtScreen(r.h, "online-intro");
  r.throughIntro();
  lookAtScreen(r.h, "online-table");

  // The rival's name is tapped by position, at the centre of its bounds in content points, to open
  // the user's card.
  const Bounds rival = r.scene->hudItems.playerText2->contentBounds();
  r.h.tapAt((rival.xMin + rival.xMax) / 2, (rival.yMin + rival.yMax) / 2);
  r.h.advance(400);
  EXPECT_EQ(composer::getSceneName("overlay"), "userInfoOverlay");
  lookAtScreen(r.h, "online-card");
  // A tap in the middle of the screen closes the card, so that the pause panel is looked at
  // without it.
  r.h.tapAt(284, 160);
  r.h.advance(400);

  r.scene->openPausePanel();
  r.h.advance(400);
  lookAtScreen(r.h, "online-pause");
  r.scene->closePausePanel();
  r.h.advance(400);

  // Ends the match directly instead of playing it out, which brings up the question answered with
  // NO below.
  r.scene->declareWin(true);
  r.h.advance(600);
  lookAtScreen(r.h, "online-match-again");
  r.h.tap("text=NO");
  r.h.advance(400);
  lookAtScreen(r.h, "online-game-over");
}

// Takes the other branch of the question after a match: YES leads to the wait for the rival's
// answer. The ASSERT stops the test if the button is not there, as the last look would then show
// the wrong screen.
TEST(Walk, OnlineNineBallAndTheRematchWait) {
  OnlineRig r(9, BackendKind::Offscreen);
  r.foundAsHost();
  r.throughIntro();
  lookAtScreen(r.h, "online-nineball");
  r.scene->declareWin(true);
  r.h.advance(600);
  ASSERT_TRUE(r.h.tap("text=YES"));
  r.h.advance(500);
  lookAtScreen(r.h, "online-rematch-wait");
}
