// Pictures of the stage screens for people to look at (/tmp/tw-stage*.png); the checks are on the tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "scenario/stages/stage_rig.h"

using namespace platform;
using tw::test::StageRig;

TEST(StageScreenshots, PagesGridLevelAndResult) {
  // The save gives the grid one level of each rating from 3 to 1, an open level 4 with none, and
  // locked ones after it.
  StageRig r(BackendKind::Offscreen, {{"stage1", 4}, {"stage1Res", {3, 2, 1}}});
  r.go("stageScene");
  r.h.advance(900);
  ASSERT_TRUE(r.h.screenshot("/tmp/tw-stage-pages.png"));

  r.go("levelScene");
  r.h.advance(700);
  ASSERT_TRUE(r.h.screenshot("/tmp/tw-stage-grid.png"));

  auto* s = r.level(1, 12);
  r.h.advance(1000);  // the banner in the middle
  ASSERT_TRUE(r.h.screenshot("/tmp/tw-stage-level.png"));
  r.stroke();
  ASSERT_TRUE(r.waitShotEnd());
  // Well short of the 1100 ms a loss takes to land, so "-1 Cue" is still in the picture.
  r.h.advance(300);
  ASSERT_TRUE(r.h.screenshot("/tmp/tw-stage-cuelost.png"));
  EXPECT_EQ(s->lossesInFlight, 1);

  composer::gotoScene("statisticsScene",
                      {"fade", 0, makeParams({{"remainingCue", 3}, {"accuracy", " 0.80"}, {"score", 800}, {"balls", 8}}), false});
  // Waits out the count-up and three star steps, 2800 ms in all, so the buttons are in place.
  r.h.advance(800 + 3 * 500 + 500);
  ASSERT_TRUE(r.h.screenshot("/tmp/tw-stage-result.png"));
  // A size check catches empty or cut-off files; the look is left to people.
  for (auto f : {"/tmp/tw-stage-pages.png", "/tmp/tw-stage-grid.png", "/tmp/tw-stage-level.png",
                 "/tmp/tw-stage-cuelost.png", "/tmp/tw-stage-result.png"})
    EXPECT_GT(std::filesystem::file_size(f), 1000u) << f;
}
