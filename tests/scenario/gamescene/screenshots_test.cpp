// Offscreen pictures of the 8-ball scene for people to look at: aiming, ball in hand, the bot's stroke.
#include <gtest/gtest.h>

#include "scenario/gamescene/match_driver.h"

using namespace platform;
using tw::test::MatchDriver;

TEST(GameSceneScreens, AimingBallInHandAndTheBotsStroke) {
  MatchDriver d(BackendKind::Offscreen);
  if (!d.h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  auto* s = d.scene;

  // Aiming at ball 15 from the head spot, with the power slider half drawn.
  const auto c = d.cuePos();
  auto apex = s->ball(15);
  d.aim({apex->x - c.x + 3, apex->y - c.y - 9});
  d.h.touch("began", s->powerSlider->x, s->powerSlider->y);
  d.h.frames(1);
  EXPECT_GT(s->pathGroup->numChildren(), 0u);
  EXPECT_TRUE(d.h.screenshot("/tmp/tw-aim.png"));
  d.h.touch("ended", s->powerSlider->x, s->sliderTop() - 20);  // lifted above: no stroke
  EXPECT_TRUE(s->strikes.empty());

  // Ball in hand over ball 2: the forbidden sign and the placement controls.
  s->startUserBallInHand();
  auto b2 = s->ball(2);
  d.dragBallInHand(b2->x + 10, b2->y - 4);
  d.h.frames(1);
  EXPECT_TRUE(s->forbidden->isVisible);
  EXPECT_TRUE(s->placementGroup->isVisible);
  EXPECT_TRUE(d.h.screenshot("/tmp/tw-ballinhand.png"));
  ASSERT_TRUE(d.dragBallInHand(430, 200));
  ASSERT_TRUE(d.confirm());

  // The bot drawing its cue back.
  d.aim({1, 0});
  d.strike(0.15);
  while (s->shotEnds.empty()) d.h.frames(1);
  d.h.advance(1700);
  EXPECT_GT(s->cue->x, 40);
  EXPECT_EQ(s->cueGroup->isVisible, true);
  EXPECT_TRUE(d.h.screenshot("/tmp/tw-botstroke.png"));
}

TEST(GameSceneScreens, TableAtRestAfterTheBreakWithFullIconRows) {
  MatchDriver d(BackendKind::Offscreen);
  if (!d.h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  auto* s = d.scene;
  d.aim({-1, 0.02});
  d.strike(1);
  d.h.frames(20);
  EXPECT_TRUE(d.h.screenshot("/tmp/tw-break.png"));  // shadows under their moving balls
  while (s->shotEnds.empty()) d.h.frames(1);
  for (int n = 1; n <= 8; ++n) s->hudItems.ballIconMgr->addIcon("user", n);
  for (int n = 9; n <= 15; ++n) s->hudItems.ballIconMgr->addIcon("bot", n);
  EXPECT_TRUE(d.h.screenshot("/tmp/tw-rest.png"));  // stripes showing their colours, rows clear of the button
}
