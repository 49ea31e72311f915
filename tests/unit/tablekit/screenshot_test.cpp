// A racked table with the match controls, the cue and the aiming path, written to /tmp/tw-table.png.
#include "core/clock.h"
#include "core/common.h"
#include "core/hudObjects.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

namespace hud = tw::hudObjects;

class TableShot : public KitTest {
protected:
  // The fixture's default is the null backend; a picture needs one that renders.
  TableShot() : KitTest(BackendKind::Offscreen) {}
};

// Lays out the scene by hand and saves it. Pixels are not compared: the test passes when the path
// has more than one child, the drag area exists and the file is written.
TEST_F(TableShot, RackedTableWithControls) {
  auto t = buildTable(root());
  double s = t.s;
  t.rack();
  auto area = go::create("cueDragArea", *t.tableGroup, {}).object;
  game::createBallBound(t.balls, s);

  // The cue stands on the cue ball, drawn back a little, aimed at the apex of the rack.
  auto apex = t.balls[14];
  // Ball 15 stands alone in the fifth column of the rack, which makes balls[14] the apex. The
  // angle runs from the target back to the cue ball.
  game::rot = tw::common::getAngle(apex->x, apex->y + 2, t.cueBall->x, t.cueBall->y);
  t.cueGroup->x = t.cueBall->x;
  t.cueGroup->y = t.cueBall->y;
  t.cueGroup->rotation = game::rot;
  // x slides the cue along its own axis inside the rotated group; 14 is 8 further back than the 6
  // it is created with.
  t.cue->x = 14;

  auto& H = *t.hudGroup;
  auto control = display::newGroup(&H);
  hud::Options o;
  o.x = _W / 2 - 24;
  o.y = 20;
  hud::create("playerLeft", H, o);
  o.x = _W / 2 + 24;
  hud::create("playerRight", H, o);
  // The two panels are the last children of H at this moment, so they must be picked up before
  // anything else is added.
  auto left = H.child(H.numChildren() - 2), right = H.child(H.numChildren() - 1);
  o.x = left->contentBounds().xMin + 6;
  o.scaleX = o.scaleY = 0.8;
  hud::create("playerIconNormal", H, o);
  o.x = right->contentBounds().xMax - 6;
  hud::create("playerIconAnother", H, o);
  // Cleared so that the 0.8 scale of the icons does not carry over to the texts.
  o = {};
  o.text = "Me";
  o.x = (left->contentBounds().xMin + left->contentBounds().xMax) / 2 + 8;
  o.y = 20;
  hud::create("playerText", H, o);
  o.text = "Bot";
  o.x = (right->contentBounds().xMin + right->contentBounds().xMax) / 2 - 8;
  hud::create("playerText", H, o);
  hud::create("vsLabel", H, {});
  o = {};
  o.leftX = left->contentBounds().xMin;
  o.rightX = right->contentBounds().xMax;
  o.y = 20;
  auto icons = hud::create("ballIconManager", H, o).iconManager;
  icons->addIcon("user", 3);
  icons->addIcon("bot", 12);
  o = {};
  o.x = 8 + 20;
  o.y = 8 + 21;
  hud::create("pauseButton", H, o);

  auto slider = hud::create("powerSlider", *control, {}).object;
  slider->x = _W - 8 - slider->width() / 2;
  slider->y = _H / 2;
  auto fill = hud::create("powerSliderBkg", *control, {}).object;
  fill->x = slider->x;
  fill->y = slider->y;
  // Fill and slider share one centre, so their order in the group decides which covers the other.
  fill->toBack();
  fill->setMask("IMG/powerSliderMask.png");
  fill->maskY = -slider->height() * 0.6;
  slider->toFront();

  double by = _H - 22;
  struct Btn {
    const char* kind;
    double x;
  } row[] = {{"zoomInBtn", 28}, {"contactPointBtn", 72}, {"hintButton", 116}, {"leftRotBtn", _W - 94}, {"rightRotBtn", _W - 50}};
  for (auto& b : row) {
    o = {};
    o.x = b.x;
    o.y = by;
    o.scaleX = o.scaleY = 0.8;
    hud::create(b.kind, *control, o);
  }
  o = {};
  o.x = _W / 2;
  o.y = _H - 12;
  auto clk = hud::create("clock", H, o).as<tw::clock::Clock>();
  clk->setInitTime(83);

  h.frames(2);
  game::clearPath(*t.pathGroup);
  game::drawPath(*t.pathGroup, *t.cueBall, s);
  ASSERT_GT(t.pathGroup->numChildren(), 1u);
  ASSERT_TRUE(area);
  EXPECT_TRUE(h.screenshot("/tmp/tw-table.png"));
}

}  // namespace
}  // namespace tablekit
