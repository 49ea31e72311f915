// Pictures of the online match's screens on the offscreen backend, for people to look at.
#include <gtest/gtest.h>

#include "scenario/online/online_rig.h"

using tw::test::OnlineRig;

TEST(OnlineScreens, FindingIntroPausePanelsAndNineBallRack) {
  OnlineRig r(15, platform::BackendKind::Offscreen);
  // One dot has been added a second by now, so 3100 ms puts three dots in the picture.
  r.h.advance(3100);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-finding.png"));
  r.foundAsHost();
  r.h.advance(1500);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-intro.png"));
  r.throughIntro();
  r.scene->showMainInfo("Now, wait for rival action");
  r.scene->openPausePanel();
  r.h.advance(400);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-pause.png"));
  r.scene->closePausePanel();
  r.scene->declareWin(true);
  r.h.advance(600);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-matchagain.png"));
  r.h.tap("text=YES");
  r.h.advance(250);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-rematchwait.png"));
  // The YES tap started a wait for the opponent's answer. Ending it by hand lets NO lead on to the
  // game-over panel without the wait running its full length.
  r.scene->hideWaitingState();
  r.h.tap("text=NO");
  r.h.advance(400);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-gameover.png"));
}

TEST(OnlineScreens, NineBallTable) {
  OnlineRig r(9, platform::BackendKind::Offscreen);
  r.foundAsHost();
  r.throughIntro();
  r.h.advance(500);
  // The cue ball is held apart from balls, so a nine-ball rack counts exactly 9.
  ASSERT_EQ(r.scene->balls.size(), 9u);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-nineball.png"));
}
