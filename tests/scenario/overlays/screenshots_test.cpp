// Offscreen pictures of each overlay for people to look at (/tmp/tw-overlay-*.png).
#include "scenario/overlays/overlay_rig.h"

using namespace platform;
using tw::test::OverlayRig;

TEST(OverlayScreens, EachOverlayOverTheTable) {
  OverlayRig r(BackendKind::Offscreen);
  // Without a renderer there is nothing to picture, so the test is skipped and not failed.
  if (!r.h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  // Takes the picture and then closes the overlay, with two frames for it to go, so the next open
  // starts over a bare table.
  auto shot = [&](const std::string& name) {
    EXPECT_TRUE(r.h.screenshot("/tmp/tw-overlay-" + name + ".png")) << name;
    composer::hideOverlay();
    r.h.frames(2);
  };
  // Set in memory only, which is enough for the result overlays to show.
  tw::savedData::existData["totalWin"] = 4;
  tw::savedData::existData["totalLose"] = 2;

  r.open("pauseScene");
  shot("pause");
  r.open("pauseScene", {{"mode", "tutorialMode"}});
  shot("pause-tutorial");

  r.open("pointSelOverlay");
  r.h.touch("began", 284 + 45, 160 - 20);
  r.h.touch("ended", 284 + 45, 160 - 20);
  shot("strikepoint");
  r.open("pointSelOverlay", {{"mode", "tutorialMode"}});
  // Taken directly and not through shot, because the overlay must stay open for the touch that
  // leads to the second sub-step.
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-overlay-strikepoint-tutorial1.png"));
  r.h.touch("began", 284 - 30, 160);
  r.h.touch("ended", 284 - 30, 160);
  shot("strikepoint-tutorial2");

  r.open("winOverlay", {{"accuracy", "62.50"}, {"totalCues", 16}, {"time", "00:04:37"}});
  shot("win");
  r.open("loseOverlay");
  shot("lose");
}
