/*
 * Checks path drawing, the ball-in-hand clamp, the resets and the ball bounds of the game module
 * on a table from buildTable. A path test places the balls, sets game::rot, calls drawPath and
 * reads the result back from the path group through readPath. game::rot is the angle from the
 * target back to the cue ball, so a stroke travels along (-cos rot, -sin rot). The angle, the
 * bounds, the table size and overlapBox are globals, so an expectation depends on the calls made
 * just before it.
 */
#include <cmath>

#include "core/common.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

constexpr double kDeg = M_PI / 180.0;

class MatchRoutines : public KitTest {
protected:
  // The lines and the contact sprite drawPath left in the path group.
  struct Path {
    std::vector<std::shared_ptr<LineShape>> lines;
    std::shared_ptr<Sprite> marker;
  };
  // Sorts the children by dynamic type. Lines keep their drawing order, so lines[0] leads to the
  // marker and lines[1], when there is one, leaves it. Without a sprite marker stays null.
  Path readPath(Group& g) {
    Path p;
    for (auto& c : g.children()) {
      if (auto l = std::dynamic_pointer_cast<LineShape>(c)) p.lines.push_back(l);
      if (auto s = std::dynamic_pointer_cast<Sprite>(c)) p.marker = s;
    }
    return p;
  }
  static Point end(const LineShape& l) { return {l.x + l.points().back().x, l.y + l.points().back().y}; }
  // Unit vector from the first to the last point. Points are relative to the line's own x and y,
  // hence the sums; the two ends must differ, because their distance is the divisor.
  static Point dir(const LineShape& l) {
    Point a{l.x + l.points().front().x, l.y + l.points().front().y}, b = end(l);
    double d = std::hypot(b.x - a.x, b.y - a.y);
    return {(b.x - a.x) / d, (b.y - a.y) / d};
  }
};

TEST_F(MatchRoutines, PathToALoneBallStopsAtContact) {
  auto t = buildTable(root());
  auto cue = t.addCueBall(380, 170);
  auto ball = t.addBall(1, 230, 150);
  // The path meets balls through their bounds, so these have to exist before drawPath runs.
  game::createBallBound(t.balls, t.s);
  game::rot = tw::common::getAngle(ball->x, ball->y, cue->x, cue->y);  // the cue behind the ball
  game::drawPath(*t.pathGroup, *cue, t.s);
  auto p = readPath(*t.pathGroup);
  ASSERT_EQ(p.lines.size(), 2u);
  ASSERT_TRUE(p.marker);
  EXPECT_EQ(p.marker->sequence(), "brokenLineBall");
  EXPECT_DOUBLE_EQ(p.marker->xScale, t.s);
  // The marker sits where the cue ball touches the ball: 34 s short of its centre on the aim line.
  EXPECT_NEAR(std::hypot(p.marker->x - ball->x, p.marker->y - ball->y), 34 * t.s, 0.05);
  EXPECT_NEAR(end(*p.lines[0]).x, p.marker->x, 1e-9);
  double len = std::hypot(end(*p.lines[1]).x - p.marker->x, end(*p.lines[1]).y - p.marker->y);
  EXPECT_NEAR(len, 32, 1e-6);
  // A head-on hit reflects straight back.
  Point d = dir(*p.lines[1]);
  EXPECT_NEAR(d.x, std::cos(game::rot * kDeg), 1e-3);
  EXPECT_NEAR(d.y, std::sin(game::rot * kDeg), 1e-3);
}

TEST_F(MatchRoutines, PathCases) {
  auto t = buildTable(root());
  auto cue = t.addCueBall(_W / 2, _H / 2);
  // A cushion turns round one component of the direction. The slanted stroke runs from 40 right of
  // and below the centre to 40 left of and above it, direction (-0.707, -0.707); the top cushion
  // flips y and gives (-0.707, 0.707).
  struct Case {
    const char* what;
    double cx, cy;       // cue ball
    double aimX, aimY;   // a point the stroke goes towards
    bool reflected;
    double rx, ry;       // expected reflected direction (when reflected)
  } cases[] = {
      {"left end cushion, square", _W / 2, _H / 2, 0, _H / 2, true, 1, 0},
      {"top cushion at a slant", _W / 2 + 40, _H / 2 + 40, _W / 2 - 40, _H / 2 - 40, true, -M_SQRT1_2, M_SQRT1_2},
      {"top-left corner pocket", 0, 0, 0, 0, false, 0, 0},
  };
  for (auto& c : cases) {
    double cx = c.cx, cy = c.cy, ax = c.aimX, ay = c.aimY;
    // Pocket positions are known once the table is built, so the zeros of this row are replaced
    // here: the cue ball stands 120 right of and 60 below the top-left pocket.
    if (std::string(c.what).find("pocket") != std::string::npos) {
      auto pk = t.pockets[0];
      cx = pk->x + 120;
      cy = pk->y + 60;
      ax = pk->x;
      ay = pk->y;
    }
    cue->setPosition(cx, cy);
    h.frames(1);
    game::rot = tw::common::getAngle(ax, ay, cx, cy);
    // Lines left from the previous case would spoil the counts below.
    game::clearPath(*t.pathGroup);
    game::drawPath(*t.pathGroup, *cue, t.s);
    auto p = readPath(*t.pathGroup);
    ASSERT_TRUE(p.marker) << c.what;
    ASSERT_EQ(p.lines.size(), c.reflected ? 2u : 1u) << c.what;
    if (c.reflected) {
      Point d = dir(*p.lines[1]);
      EXPECT_NEAR(d.x, c.rx, 1e-3) << c.what;
      EXPECT_NEAR(d.y, c.ry, 1e-3) << c.what;
    } else {
      // A pocket ends the path with no reflected line, and the marker lies on its rim, one radius
      // from the centre.
      auto pk = t.pockets[0];
      EXPECT_NEAR(std::hypot(p.marker->x - pk->x, p.marker->y - pk->y), pk->radius(), 0.05) << c.what;
    }
  }
  game::clearPath(*t.pathGroup);
  EXPECT_EQ(t.pathGroup->numChildren(), 0u);
}

TEST_F(MatchRoutines, NothingWithinReachDrawsNothing) {
  auto g = display::newGroup(&root());
  go::Options o;
  o.x = 40;
  o.y = 160;
  o.body = ballBody(1);
  auto cue = go::create("cueBall", root(), o).ball();
  o.x = 580;  // its bound begins 506 away: beyond the 500 of the path
  o.index = 2;
  auto far = go::create("ball", root(), o).ball();
  game::createBallBound({far}, 1);
  game::rot = 180;  // stroke to the right
  game::drawPath(*g, *cue, 1);
  EXPECT_EQ(g->numChildren(), 0u);
  game::destroyBallBound();
  EXPECT_TRUE(game::ballBoundArray.empty());
}

TEST_F(MatchRoutines, BallInHandIsClampedInsideTheCushions) {
  auto t = buildTable(root());
  auto cue = t.addCueBall(tw::constants::CUEBALL_X, tw::constants::CUEBALL_Y);
  auto free = go::create("freeBall", *t.tableGroup, {}).object;
  auto forbidden = go::create("forbidden", root(), {}).object;
  // displayedWidth leaves out the table scale, so s is applied here.
  double s = t.s, m = cue->displayedWidth() * s / 2;
  double xMax = (_W + game::tableWidth) / 2 - m, xMin = (_W - game::tableWidth) / 2 + m;
  double yMax = (_H + game::tableHeight) / 2 - m, yMin = (_H - game::tableHeight) / 2 + m;
  EXPECT_NEAR(m, 17 * s, 0.01);  // the margin is the ball's own radius
  // A coordinate beyond a limit lands one point inside it, not on it: yMin - 0.5 becomes yMin + 1.
  // A ball exactly on a limit is left alone, and the last row shows both axes clamped at once.
  struct Case {
    double x, y, ex, ey;
  } cases[] = {
      {_W + 50, _H / 2, xMax - 1, _H / 2},
      {-20, _H / 2, xMin + 1, _H / 2},
      {_W / 2, yMin - 0.5, _W / 2, yMin + 1},
      {_W / 2, _H + 9, _W / 2, yMax - 1},
      {xMax, yMin, xMax, yMin},  // exactly on the bounds stays
      {_W + 50, -40, xMax - 1, yMin + 1},
  };
  for (auto& c : cases) {
    game::moveCueBall0(c.x, c.y, *cue, free, forbidden, s);
    EXPECT_DOUBLE_EQ(cue->x, c.ex) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(cue->y, c.ey) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(free->x, cue->x);
    EXPECT_DOUBLE_EQ(free->y, cue->y);
    double w = cue->displayedWidth() * s / 2, hh = cue->displayedHeight() * s / 2;
    // The box holds the left, top, right and bottom edges of the ball at its clamped position, not
    // at the requested one.
    EXPECT_DOUBLE_EQ(game::overlapBox[0], cue->x - w);
    EXPECT_DOUBLE_EQ(game::overlapBox[1], cue->y - hh);
    EXPECT_DOUBLE_EQ(game::overlapBox[2], cue->x + w);
    EXPECT_DOUBLE_EQ(game::overlapBox[3], cue->y + hh);
  }
  // The forbidden sign follows only while the spot is taken.
  EXPECT_NE(forbidden->x, cue->x);
  cue->canPlace = false;
  game::moveCueBall0(300, 150, *cue, free, forbidden, s);
  EXPECT_DOUBLE_EQ(forbidden->x, 300);
  EXPECT_DOUBLE_EQ(forbidden->y, 150);
  // Without a point only the clamp and the box run.
  cue->setPosition(_W + 100, 150);
  game::moveCueBall0(std::nullopt, std::nullopt, *cue, free, forbidden, s);
  EXPECT_DOUBLE_EQ(cue->x, xMax - 1);
}

TEST_F(MatchRoutines, ResetsOfCueAndCueBall) {
  auto t = buildTable(root());
  auto cue = t.addCueBall(200, 100);
  game::rot = 33;
  t.cueGroup->isVisible = false;
  t.cue->x = 50;
  // A missing cue sprite makes the reset do nothing, so the angle 33 and the hidden group survive.
  game::resetCueGroup(t.cueGroup.get(), cue.get(), nullptr);
  EXPECT_EQ(game::rot, 33);
  EXPECT_FALSE(t.cueGroup->isVisible);
  t.cueGroup->rotation = 12;
  game::resetCueGroup(t.cueGroup.get(), cue.get(), t.cue.get());
  EXPECT_EQ(game::rot, 0);
  EXPECT_TRUE(t.cueGroup->isVisible);
  EXPECT_EQ(t.cueGroup->rotation, 0);
  EXPECT_EQ(t.cueGroup->x, 200);
  EXPECT_EQ(t.cueGroup->y, 100);
  EXPECT_EQ(t.cue->x, 6);

  cue->alpha = 0;
  cue->xScale = cue->yScale = 0.3;
  cue->body->setLinearVelocity(1, 1);
  game::resetCueball(*cue);
  EXPECT_EQ(cue->alpha, 1);
  EXPECT_EQ(cue->xScale, 1);
  EXPECT_EQ(cue->x, tw::constants::CUEBALL_X);
  EXPECT_EQ(cue->y, tw::constants::CUEBALL_Y);
  // The reset leaves the velocity alone, so a caller that needs the ball at rest has to stop it
  // separately.
  EXPECT_NEAR(cue->body->getLinearVelocity().x, 1, 1e-6);
}

TEST_F(MatchRoutines, BallBoundsFollowTheBallsOnTheTable) {
  auto t = buildTable(root());
  t.rack();
  game::createBallBound(t.balls, t.s);
  ASSERT_EQ(game::ballBoundArray.size(), 15u);
  // Bound i belongs to balls[i]; the cue ball is kept outside that vector and gets no bound.
  for (size_t i = 0; i < 15; ++i) {
    auto& b = game::ballBoundArray[i];
    EXPECT_EQ(b->x, t.balls[i]->x);
    EXPECT_TRUE(b->name.empty() && b->id.empty());
    EXPECT_DOUBLE_EQ(b->radius(), 15 * t.s);
    ASSERT_TRUE(b->body && b->body->isSensor());
  }
  game::hideBallBound();
  EXPECT_EQ(game::ballBoundArray[0]->x, -2 * _W);
  EXPECT_EQ(game::ballBoundArray[0]->y, -2 * _H);
  t.balls[4]->body->setActive(false);  // ball 5 pocketed
  t.balls[0]->setPosition(250, 140);
  // A ball with an inactive body is skipped, so its bound stays parked off the table while the
  // others return to their balls.
  game::showBallBound(t.balls);
  EXPECT_EQ(game::ballBoundArray[4]->x, -2 * _W);
  EXPECT_EQ(game::ballBoundArray[0]->x, 250);
  EXPECT_EQ(game::ballBoundArray[0]->y, 140);
  EXPECT_EQ(game::ballBoundArray[14]->x, t.balls[14]->x);
  game::destroyBallBound();
  EXPECT_TRUE(game::ballBoundArray.empty());
}

}  // namespace
}  // namespace tablekit
