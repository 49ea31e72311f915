// The strike-point overlay: the marker's reach, confirming with OK or the close button, and the two
// guided sub-steps of tutorial mode.
#include "scenario/overlays/overlay_rig.h"

using namespace platform;
using tw::test::OverlayRig;

namespace {
constexpr double CX = 284, CY = 160;

struct PsRig : OverlayRig {
  int hides = 0;
  ListenerId listener;
  explicit PsRig(nlohmann::json params = nullptr) {
    listener = runtime::addEventListener("psOverlayHide", [this](Event&) {
      ++hides;
      return false;
    });
    open("pointSelOverlay", params);
  }
  tw::pointSelOverlay* ps() const { return overlayAs<tw::pointSelOverlay>(); }
  // A touch on the picture moved to each point in turn and lifted at the last.
  void dragOnPicture(std::vector<Point> pts) {
    h.touch("began", CX, CY);
    for (auto& p : pts) h.touch("moved", p.x, p.y);
    h.touch("ended", pts.back().x, pts.back().y);
  }
};
}  // namespace

TEST(StrikePoint, OkAtOnceStoresTheCentre) {
  PsRig r;
  tw::xOffsetPercent = 0.5;  // left from an earlier stroke
  ASSERT_NE(r.ps(), nullptr);
  EXPECT_TRUE(r.h.shown("text=Select Strike Point"));
  EXPECT_EQ(r.ps()->hintGroup.group->alpha, 0);
  ASSERT_TRUE(r.h.tap("ok"));
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0);
  r.h.advance(350);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_EQ(r.hides, 0);
}

TEST(StrikePoint, MarkerFollowsTouchesWithinItsReach) {
  struct Case {
    double dx, dy;
    double expected;  // xOffsetPercent after the close button
  };
  for (const Case c : {Case{99.9, 0, 0.999}, Case{100, 0, 0}, Case{-60, 30, -0.6}, Case{40, -70, 0.4},
                       Case{40, 70, 0.4}, Case{-71, -71, 0}}) {
    PsRig r;
    auto* p = r.ps();
    ASSERT_NE(p, nullptr);
    r.h.touch("began", CX + c.dx, CY + c.dy);
    r.h.touch("ended", CX + c.dx, CY + c.dy);
    ASSERT_TRUE(r.h.tap("cancel"));
    EXPECT_NEAR(tw::xOffsetPercent, c.expected, 1e-9) << c.dx << "," << c.dy;
    EXPECT_GT(tw::xOffsetPercent, -1);
    EXPECT_LT(tw::xOffsetPercent, 1);
  }
}

TEST(StrikePoint, DragEndingOverOkDoesNotConfirmButOverCloseDoes) {
  PsRig r;
  auto* p = r.ps();
  ASSERT_NE(p, nullptr);
  const Point ok{p->okButton->x, p->okButton->y};
  r.dragOnPicture({{CX - 30, CY + 10}, {ok.x, ok.y}});
  EXPECT_EQ(p->marker->x, CX - 30);
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "pointSelOverlay");
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0);
  EXPECT_FLOAT_EQ(p->okButton->tint.r, 1);

  const Point close{p->closeButton->x, p->closeButton->y};
  r.dragOnPicture({{CX + 50, CY - 20}, {close.x, close.y}});
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0.5);
  r.h.advance(350);
  EXPECT_EQ(r.overlay(), "");
}

TEST(StrikePoint, TutorialLeadsFromTheMarkerToOk) {
  PsRig r(nlohmann::json{{"mode", "tutorialMode"}});
  auto* p = r.ps();
  ASSERT_NE(p, nullptr);
  auto& hg = p->hintGroup;
  EXPECT_EQ(p->tutorialStep, "redCircle");
  EXPECT_EQ(hg.group->alpha, 1);
  EXPECT_EQ(hg.stepContentText->text(), "The red circle is striking point, drag it to anywhere you want!");
  EXPECT_DOUBLE_EQ(hg.blackRect->maskScaleX, 0.4);

  // OK and the close button do nothing yet (OK still tints).
  ASSERT_TRUE(r.h.press("ok"));
  EXPECT_FLOAT_EQ(p->okButton->tint.r, 0.5f);
  ASSERT_TRUE(r.h.release("ok"));
  ASSERT_TRUE(r.h.tap("cancel"));
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "pointSelOverlay");

  // The first touch on the picture hides the spotlight, its end starts the second sub-step.
  r.h.touch("began", CX + 20, CY);
  EXPECT_EQ(hg.group->alpha, 0);
  r.h.touch("moved", CX - 40, CY + 5);
  r.h.touch("ended", CX - 40, CY + 5);
  EXPECT_EQ(p->tutorialStep, "ok");
  EXPECT_EQ(hg.group->alpha, 1);
  EXPECT_EQ(hg.stepContentText->text(), "Tap this button to confirm!");
  EXPECT_DOUBLE_EQ(hg.blackRect->maskScaleX, 0.6);
  EXPECT_NEAR(hg.blackRect->x + hg.blackRect->maskX, p->okButton->x, 1e-9);
  EXPECT_LT(hg.hintArrow->y, p->okButton->y);

  // The picture takes no more touches; the close button still does nothing.
  r.dragOnPicture({{CX + 60, CY}});
  EXPECT_DOUBLE_EQ(p->marker->x, CX - 40);
  ASSERT_TRUE(r.h.tap("cancel"));
  EXPECT_EQ(r.hides, 0);

  ASSERT_TRUE(r.h.tap("ok"));
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, -0.4);
  EXPECT_EQ(r.hides, 1);
  EXPECT_EQ(hg.group->alpha, 0);
  ASSERT_TRUE(r.h.tapAt(p->okButton->x, p->okButton->y));  // during the fade-out
  r.h.advance(350);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_EQ(r.hides, 1);

  // The next normal opening starts clean: no spotlight, and the close button works.
  r.open("pointSelOverlay");
  auto* q = r.ps();
  ASSERT_NE(q, nullptr);
  EXPECT_FALSE(q->isTutorial);
  EXPECT_EQ(q->hintGroup.group->alpha, 0);
  r.h.touch("began", CX + 25, CY);
  r.h.touch("ended", CX + 25, CY);
  ASSERT_TRUE(r.h.tap("cancel"));
  EXPECT_DOUBLE_EQ(tw::xOffsetPercent, 0.25);
  EXPECT_EQ(r.hides, 1);
}
