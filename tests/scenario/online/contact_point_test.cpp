// The online match's own contact-point panel: the marker's reach, "ok" only from a touch that began low
// enough, "close" storing the point as "ok" does, the marker kept between openings, and the online
// stroke still acting at the cue ball's centre.
#include <gtest/gtest.h>

#include "core/setupFile.h"
#include "scenario/online/online_rig.h"

using namespace platform;
using tw::test::OnlineRig;
namespace C = tw::constants;

namespace {
Point centreOf(const ObjectPtr& o) {
  const auto b = o->contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}
}  // namespace

TEST(OnlineContactPoint, MarkerOkCloseAndTheStrokeAtTheCentre) {
  OnlineRig r(15, BackendKind::Offscreen);
  r.foundAsHost();
  r.throughIntro();
  auto& panel = *r.scene->contactPointLayer;
  const double cx = C::_W / 2, cy = C::_H / 2;
  ASSERT_TRUE(r.h.tap("contactPoint"));
  r.h.advance(300);
  ASSERT_TRUE(panel.isShown());
  EXPECT_TRUE(r.h.shown("text=Select Contact Point"));
  EXPECT_EQ(composer::getSceneName("overlay"), "") << "the scene's own panel, not the offline overlay";
  EXPECT_DOUBLE_EQ(panel.marker->x, cx);

  // The marker follows touches on the ball while they lie within POOL_RADIUS of the centre.
  r.h.touch("began", cx + 60, cy);
  r.h.touch("moved", cx + 104, cy + 10);
  r.h.touch("ended", cx + 104, cy + 10);
  EXPECT_DOUBLE_EQ(panel.marker->x, cx + 60);
  EXPECT_DOUBLE_EQ(panel.marker->y, cy);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-online-contactpoint.png"));

  // A drag that begins on the ball and ends over "ok" confirms nothing.
  const Point ok = centreOf(panel.okButton), close = centreOf(panel.closeButton);
  ASSERT_GT(ok.y - cy, tw::ContactPointLayer::OK_START_BELOW) << "ok lies low enough to be tapped";
  tw::xOffsetPercent = 0.25;
  r.h.touch("began", cx - 40, cy + 95);
  r.h.touch("moved", ok.x, ok.y);
  r.h.touch("ended", ok.x, ok.y);
  EXPECT_TRUE(panel.isShown());
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0.25);

  // "ok" stores the point and closes; the marker waits where it was for the next opening.
  ASSERT_TRUE(r.h.tapAt(ok.x, ok.y));
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0.6);
  r.h.advance(350);
  EXPECT_FALSE(r.h.shown("text=Select Contact Point"));
  ASSERT_TRUE(r.h.tap("contactPoint"));
  r.h.advance(300);
  EXPECT_DOUBLE_EQ(panel.marker->x, cx + 60);

  // "close" stores the point exactly as "ok" does.
  r.h.touch("began", cx - 50, cy + 20);
  r.h.touch("ended", cx - 50, cy + 20);
  ASSERT_TRUE(r.h.tapAt(close.x, close.y));
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, -0.5);
  r.h.advance(350);
  EXPECT_FALSE(panel.isShown());

  // The online stroke acts at the cue ball's centre whatever the point, and sets it back to 0.
  r.aimAndStrike({-1, 0.02}, 0.5);
  ASSERT_EQ(r.scene->strikes.size(), 1u);
  ASSERT_TRUE(r.waitPublished(C::STATE_PLAYER_SHOT));
  const auto shot = r.publishedOf(C::STATE_PLAYER_SHOT)[0]["data"];
  EXPECT_DOUBLE_EQ(r.scene->strikes[0].point.x, shot["ctX"].get<double>());
  EXPECT_DOUBLE_EQ(r.scene->strikes[0].point.y, shot["ctY"].get<double>());
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0);
}
