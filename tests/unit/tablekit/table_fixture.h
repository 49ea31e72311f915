/*
 * Test support that lays out a pool table through the game's own object factories and hands back
 * its pieces. KitTest prepares assets and physics, buildTable then creates the groups, cushions,
 * pockets and cue and returns them in a Table, and the Table's methods add balls afterwards. The
 * playing area's size goes into the globals game::tableWidth and game::tableHeight, which cloth()
 * reads back, so it reflects the table built last.
 */
#pragma once
// A real table built with the factories at the table scale of the generated art, in a fresh world.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/game.h"
#include "core/gameObjects.h"
#include "core/myEffect.h"
#include "core/sheets.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "support/harness.h"

namespace tablekit {

using namespace platform;
using tw::constants::_H;
using tw::constants::_W;
namespace go = tw::gameObjects;
namespace game = tw::game;

// Object balls and the cue ball share this body, so they differ in nothing physical set here. The
// radius follows the table scale: s = 0.5 gives 8.5.
inline BodyParams ballBody(double s) {
  BodyParams b;
  b.radius = 17 * s;
  b.density = tw::constants::BALL_DENSITY;
  b.friction = tw::constants::BALL_FRICTION;
  b.bounce = tw::constants::BALL_BOUNCE;
  return b;
}

struct Table {
  double s = 1;
  std::shared_ptr<Group> tableGroup, ballGroup, pathGroup, cueGroup;
  std::shared_ptr<game::HudGroup> hudGroup;
  ObjectPtr top, cue;
  std::vector<ObjectPtr> bumpers;
  std::vector<std::shared_ptr<CircleShape>> pockets;
  go::BallPtr cueBall;
  std::vector<go::BallPtr> balls;  // by index - 1

  // The new ball is appended whatever its index, so balls[index - 1] finds it only if balls are
  // added in the order 1, 2, 3 and so on.
  go::BallPtr addBall(int index, double x, double y) {
    go::Options o;
    o.x = x;
    o.y = y;
    o.index = index;
    o.scaleX = o.scaleY = s;
    o.body = ballBody(s);
    auto b = go::create("ball", *ballGroup, o).ball();
    balls.push_back(b);
    return b;
  }
  // The cue ball is kept out of balls, so it doesn't shift their numbering. A second call repoints
  // cueBall and leaves the earlier ball in ballGroup.
  go::BallPtr addCueBall(double x, double y) {
    go::Options o;
    o.x = x;
    o.y = y;
    o.scaleX = o.scaleY = s;
    o.body = ballBody(s);
    cueBall = go::create("cueBall", *ballGroup, o).ball();
    return cueBall;
  }
  // The standard rack of fifteen.
  void rack() {
    addCueBall(tw::constants::CUEBALL_X, tw::constants::CUEBALL_Y);
    // Needs the cushions from buildTable; index 2 is a side cushion.
    double rackOffset = bumpers[2]->width() - 40;
    // Columns hold 5, 4, 3, 2 and 1 balls from left to right. The 17 * c term centres each on the
    // same height: the middle ball of column 1 (r = 3) and the lone ball of column 5 both land at
    // 391 * s. Numbering continues from balls.size(), so the indices are 1 to 15 only when balls
    // starts empty.
    for (int c = 1; c <= 5; ++c)
      for (int r = 1; r <= 6 - c; ++r) addBall(int(balls.size()) + 1, _W / 2 - (rackOffset - 29 * c) * s, (272 + 34 * r + 17 * c) * s);
  }
  // Cloth bounds, inside the cushion faces.
  Bounds cloth() const { return {(_W - game::tableWidth) / 2, (_H - game::tableHeight) / 2, (_W + game::tableWidth) / 2, (_H + game::tableHeight) / 2}; }
};

// The table of the match scenes: background, top, fills, six cushions with bodies, six pockets.
inline Table buildTable(Group& root, bool bodies = true) {
  Table t;
  t.tableGroup = display::newGroup(&root);
  t.ballGroup = display::newGroup(&root);
  t.pathGroup = display::newGroup(&root);
  t.cueGroup = display::newGroup(&root);
  t.hudGroup = std::make_shared<game::HudGroup>();
  root.insert(t.hudGroup);

  auto bkg = display::newImage(t.tableGroup.get(), "IMG/table_bkg.jpg", _W / 2, _H / 2);
  // The smaller ratio keeps the whole background on screen: ratios of 0.7 and 0.8 give 0.7.
  t.s = std::min(_W / bkg->width(), _H / bkg->height());
  bkg->xScale = bkg->yScale = t.s;
  double s = t.s;
  go::Options o;
  o.scaleX = o.scaleY = s;
  t.top = go::create("tableTop", *t.tableGroup, o).object;
  double topW = t.top->width() * s;
  for (int side = 0; side < 2; ++side) {
    go::Options f = o;
    f.rotation = side ? 180 : 0;
    auto fill = go::create("fillBkg", *t.tableGroup, f).object;
    // Half of each width, so the fill's edge meets the edge of the table top.
    double off = topW / 2 + fill->width() * s / 2;
    fill->x = _W / 2 + (side ? off : -off);
    fill->y = _H / 2;
  }
  struct Cushion {
    const char* type;
    double x, y, rot;
  } cushions[] = {
      {"End", _W / 2 - topW / 2 + 22, _H / 2, 0},     {"End", _W / 2 + topW / 2 - 22, _H / 2, 180},
      {"Side", _W / 2 - 233 * s, _H / 2 - 229 * s, 0}, {"Side", _W / 2 + 233 * s, _H / 2 - 229 * s, 0},
      {"Side", _W / 2 - 233 * s, _H / 2 + 229 * s, 180}, {"Side", _W / 2 + 233 * s, _H / 2 + 229 * s, 180},
  };
  for (auto& c : cushions) {
    go::Options b = o;
    b.type = c.type;
    b.x = c.x;
    b.y = c.y;
    b.rotation = c.rot;
    t.bumpers.push_back(go::create("bumper", *t.tableGroup, b).object);
  }
  // These indices, and the one in rack(), rely on the order of cushions[]: left end, right end,
  // upper left, upper right, lower left, lower right.
  auto& le = *t.bumpers[0];
  auto& re = *t.bumpers[1];
  auto& tl = *t.bumpers[2];
  auto& bl = *t.bumpers[4];
  game::tableWidth = (re.x - re.width() * s * s / 2) - (le.x + le.width() * s * s / 2);
  game::tableHeight = (bl.y - bl.height() * s * s / 2) - (tl.y + tl.height() * s * s / 2);
  auto pockets = go::create("pockets", *t.tableGroup, o);
  t.pockets = pockets.getPockets();
  if (bodies) {
    for (auto& b : t.bumpers) game::addBumperBody(b, s);
    pockets.addPocketBodies();
  }
  t.cue = go::create("cue", *t.cueGroup, o).object;
  return t;
}

// Boots the app headless with the sheets and sounds loaded and a running world of zero gravity.
class KitTest : public ::testing::Test {
protected:
  explicit KitTest(BackendKind backend = BackendKind::Null) : h(backend) {}
  void SetUp() override {
    tw::test::loadAssets();
    physics::setScale(60);
    physics::start();
    physics::setGravity(0, 0);
    game::rot = 0;
    // Like game::rot, this is state outside the fixture object, so it outlives a test and has to
    // be reset here.
    tw::myEffect::fadeInOutStop();  // the halo fade of an earlier test's run
  }
  void TearDown() override { physics::stop(); }
  Group& root() { return display::sceneLayer(); }
  tw::test::Harness h;
};

}  // namespace tablekit
