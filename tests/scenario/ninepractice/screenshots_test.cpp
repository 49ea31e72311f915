// Offscreen pictures for people to look at: the 9-ball table at a user turn with the target arrow, and
// practice on the 15-ball rack while aiming.
#include <gtest/gtest.h>

#include "scenario/ninepractice/table_driver.h"

using namespace platform;
using tw::test::TableDriver;

TEST(NinePracticeScreens, NineBallArrowAndPracticeAiming) {
  {
    TableDriver d("gameScene2", BackendKind::Offscreen, 4);
    if (!d.h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
    auto* s = d.nine();
    // Play until a user turn after the break, with the arrow bouncing over the target.
    for (int i = 0; i < 40 && !d.nineDecided(); ++i) {
      ASSERT_TRUE(d.waitFor([&] { return d.nineDecided() || d.userToActNine(); }));
      if (s->rules.targetBall && s->targetArrow->isVisible && !s->cueBall->isFindingPlace) break;
      d.playNineShot();
    }
    ASSERT_FALSE(d.nineDecided());
    auto target = s->ball(*s->rules.targetBall);
    d.aim({target->x - d.cuePos().x, target->y - d.cuePos().y});
    d.h.advance(200);
    EXPECT_TRUE(s->targetArrow->isVisible);
    EXPECT_TRUE(d.h.screenshot("/tmp/tw-9ball.png"));
  }
  {
    TableDriver d("practiceScene", BackendKind::Offscreen, 1);
    auto* s = d.practice();
    auto apex = s->ball(15);
    d.aim({apex->x - d.cuePos().x, apex->y - d.cuePos().y + 4});
    d.h.touch("began", s->powerSlider->x, s->powerSlider->y);
    d.h.frames(2);
    EXPECT_GT(s->pathGroup->numChildren(), 0u);
    EXPECT_TRUE(d.h.screenshot("/tmp/tw-practice.png"));
    d.h.touch("ended", s->powerSlider->x, s->sliderTop() - 20);
  }
}
