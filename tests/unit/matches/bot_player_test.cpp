#include <gtest/gtest.h>

#include <cmath>

#include "matches/botPlayer.h"

namespace {

using namespace tw::botPlayer;
using tw::eightBallRules::Group;

constexpr double kD = 20;  // ball measure: radius 10, bounds 20
constexpr double kPocketR = 12;

double len(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Cloth 480 x 240 centred on the 568 x 320 screen; pockets at its corners and side middles.
TableView table(Point cue, std::vector<ObjectBall> balls, Group group = Group::none, int score = 0) {
  TableView t;
  t.cueBall = cue;
  t.balls = std::move(balls);
  t.pockets = {Point{44, 40}, Point{284, 34}, Point{524, 40}, Point{44, 280}, Point{284, 286}, Point{524, 280}};
  t.D = kD;
  t.h = kD;
  t.tableWidth = 480;
  t.tableHeight = 240;
  t.powerDistance = 720;
  t.botGroup = group;
  t.botScore = score;
  return t;
}

// First entry parameter t in (0, 1] where the segment meets the circle; none when it starts inside.
std::optional<double> hitCircle(Point a, Point b, Point c, double r) {
  const double dx = b.x - a.x, dy = b.y - a.y, fx = a.x - c.x, fy = a.y - c.y;
  const double A = dx * dx + dy * dy, B = 2 * (fx * dx + fy * dy), C = fx * fx + fy * fy - r * r;
  if (C <= 0 || A == 0) return std::nullopt;
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return std::nullopt;
  const double t = (-B - std::sqrt(disc)) / (2 * A);
  if (t < 0 || t > 1) return std::nullopt;
  return t;
}

std::optional<double> hitSegment(Point a, Point b, Point p, Point q) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = q.x - p.x, sy = q.y - p.y;
  const double den = rx * sy - ry * sx;
  if (den == 0) return std::nullopt;
  const double t = ((p.x - a.x) * sy - (p.y - a.y) * sx) / den;
  const double u = ((p.x - a.x) * ry - (p.y - a.y) * rx) / den;
  if (t <= 0 || t > 1 || u < 0 || u > 1) return std::nullopt;
  return t;
}

// The scene's world in small: cue ball, ball bounds (no name), pockets, cushions along the cloth
// edges stopping short of the pockets.
void plugGeometricRayCast(TableView& t) {
  const TableView snapshot = t;
  t.rayCast = [snapshot](Point a, Point b) {
    RayHit best;
    double bestT = 2;
    auto consider = [&](std::optional<double> at, RayHit hit) {
      if (at && *at < bestT) {
        bestT = *at;
        best = hit;
        best.hit = true;
      }
    };
    consider(hitCircle(a, b, snapshot.cueBall, kD / 2), {true, "cueBall", std::nullopt});
    for (const auto& ball : snapshot.balls)
      if (ball.onTable) consider(hitCircle(a, b, ball.pos, kD), {true, "", std::nullopt});
    for (int i = 0; i < 6; ++i) consider(hitCircle(a, b, snapshot.pockets[i], kPocketR), {true, "pocket", i + 1});
    const double l = 44, r = 524, top = 40, bottom = 280, gap = 20;
    const Point segs[][2] = {{{l + gap, top}, {284 - gap, top}},       {{284 + gap, top}, {r - gap, top}},
                             {{l + gap, bottom}, {284 - gap, bottom}}, {{284 + gap, bottom}, {r - gap, bottom}},
                             {{l, top + gap}, {l, bottom - gap}},      {{r, top + gap}, {r, bottom - gap}}};
    for (const auto& s : segs) consider(hitSegment(a, b, s[0], s[1]), {true, "bumper", std::nullopt});
    return best;
  };
}

TableView world(Point cue, std::vector<ObjectBall> balls, Group group = Group::none, int score = 0) {
  TableView t = table(cue, std::move(balls), group, score);
  plugGeometricRayCast(t);
  return t;
}

TEST(BotPlayer, CutAngle) {
  TableView t = table({300, 160}, {{3, {172, 100}}, {4, {100, 60}}, {5, {44, 40}}});
  EXPECT_NEAR(*cutAngle(t, 1, 3), M_PI, 1e-9);  // straight through 3 into pocket 1
  EXPECT_FALSE(cutAngle(t, 3, 3));              // pocket 3 lies on the cue ball's side
  EXPECT_FALSE(cutAngle(t, 1, 5));              // ball on the pocket: no angle, no fault
  const auto a = cutAngle(t, 1, 4);  // a cut
  ASSERT_TRUE(a);
  EXPECT_GT(*a, M_PI / 2);
  EXPECT_LT(*a, M_PI);
}

TEST(BotPlayer, WidestCutWins) {
  // Ball 1 has only cuts; ball 3 is straight on pocket 1.
  TableView t = world({300, 160}, {{1, {200, 200}}, {3, {172, 100}}, {8, {400, 100}}});
  Target target = botChooseTarget(t);
  EXPECT_EQ(target.ball, 3);
  EXPECT_EQ(target.pocket, 1);
}

TEST(BotPlayer, EqualAnglesKeepTheFirstFound) {
  // Mirror images about the cue ball: both straight into pockets 1 and 3.
  TableView t = world({284, 160}, {{1, {164, 100}}, {2, {404, 100}}});
  EXPECT_NEAR(*cutAngle(t, 1, 1), *cutAngle(t, 3, 2), 1e-12);
  Target target = botChooseTarget(t);
  EXPECT_EQ(target.ball, 1);
  EXPECT_EQ(target.pocket, 1);

  TableView stripes = world({284, 160}, {{10, {404, 100}}, {9, {164, 100}}}, Group::stripe);
  EXPECT_EQ(botChooseTarget(stripes).ball, 9);
}

TEST(BotPlayer, BlockedPocketPathIsRefused) {
  // Ball 5 sits 15 off the line from ball 3 to pocket 1, inside two ball radii.
  TableView t = world({300, 160}, {{3, {172, 100}}, {5, {114.4, 56.4}}}, Group::solid);
  EXPECT_TRUE(isPocketPathBlocked(t, 1, 3));
  EXPECT_FALSE(isPocketPathBlocked(t, 1, 5));
  Target target = botChooseTarget(t);
  ASSERT_TRUE(target.ball);
  EXPECT_FALSE(target.ball == 3 && target.pocket == 1);

  // A ball numbered like the pocket still blocks it.
  TableView same = world({300, 160}, {{3, {172, 100}}, {1, {114.4, 56.4}}}, Group::solid);
  EXPECT_TRUE(isPocketPathBlocked(same, 1, 3));
}

TEST(BotPlayer, NoClearPotFallsBackToNearestBall) {
  auto walled = [](TableView t) {
    t.rayCast = [](Point, Point) { return RayHit{true, "", std::nullopt}; };
    return t;
  };
  // Balls 2 and 4 at the same distance: the higher number is struck, straight and at full force.
  TableView t = walled(table({300, 160}, {{2, {200, 160}}, {4, {400, 160}}, {9, {300, 100}}}, Group::solid));
  BotShot shot = botTurn(t);
  EXPECT_EQ(shot.ball, 4);
  EXPECT_FALSE(shot.pocket);
  EXPECT_FALSE(shot.ghost);
  EXPECT_DOUBLE_EQ(shot.force, 22);
  EXPECT_NEAR(shot.forceVector.x, 22, 1e-9);
  EXPECT_NEAR(shot.forceVector.y, 0, 1e-9);
  EXPECT_NEAR(shot.cueRotation, -180, 1e-9);
  EXPECT_EQ(shot.logLines, std::vector<std::string>{"Bot start shooting"});

  // On the 8 with no clear pot: the warning and a full-force stroke at the 8.
  TableView eight = walled(table({300, 160}, {{8, {300, 220}}, {3, {100, 100}, false}}, Group::solid, 7));
  shot = botTurn(eight);
  EXPECT_EQ(shot.ball, 8);
  EXPECT_FALSE(shot.pocket);
  EXPECT_DOUBLE_EQ(shot.force, 22);
  EXPECT_NEAR(shot.forceVector.y, 22, 1e-9);
  EXPECT_EQ(shot.logLines, (std::vector<std::string>{"Bot start shooting", "Warning: target ball not found"}));

  EXPECT_EQ(findFallbackTarget(table({0, 0}, {{9, {1, 1}, false}, {12, {2, 2}}}, Group::stripe)), 12);
  EXPECT_EQ(findFallbackTarget(table({0, 0}, {{9, {1, 1}, false}}, Group::stripe)), 8);
}

TEST(BotPlayer, ForceScaledByPowerDistance) {
  TableView t = table({300, 160}, {{3, {172, 100}}});
  const Point C = t.cueBall, B{172, 100}, P = t.pockets[0];
  const double sum = len(C, P) + len(C, B);

  t.powerDistance = 2 * sum;
  BotShot shot = botShoot(t, 3, 1);
  EXPECT_NEAR(shot.force, 11, 1e-9);
  // Straight shot: the ghost point is D behind B, and the force points at it.
  ASSERT_TRUE(shot.ghost);
  EXPECT_NEAR(len(*shot.ghost, B), kD, 1e-9);
  EXPECT_NEAR(len(*shot.ghost, P), len(B, P) + kD, 1e-9);
  EXPECT_NEAR(std::hypot(shot.forceVector.x, shot.forceVector.y), 11, 1e-9);
  EXPECT_NEAR(shot.forceVector.x * (B.y - C.y) - shot.forceVector.y * (B.x - C.x), 0, 1e-6);

  for (double pd : {sum, sum / 3}) {
    t.powerDistance = pd;
    EXPECT_DOUBLE_EQ(botShoot(t, 3, 1).force, 22);
  }
  EXPECT_DOUBLE_EQ(shot.explosionAt.x, 290);
  EXPECT_DOUBLE_EQ(shot.explosionAt.y, 160);
}

TEST(BotPlayer, ScheduleStrikesAt2100) {
  BotShot shot = botShoot(table({300, 160}, {{3, {172, 100}}}), 3, 1);
  auto steps = botShotSchedule(shot);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].action, BotAction::turnCue);
  EXPECT_DOUBLE_EQ(steps[0].to, shot.cueRotation);
  EXPECT_EQ(steps[1].action, BotAction::drawBack);
  EXPECT_DOUBLE_EQ(steps[1].to, 80);
  EXPECT_EQ(steps[2].action, BotAction::pushForward);
  EXPECT_EQ(steps[3].action, BotAction::strike);
  EXPECT_EQ(steps[3].atMs, 2100);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i].atMs, steps[i - 1].atMs + steps[i - 1].durationMs);

  // Pausing in the draw-back shifts the rest; the strike still comes after 2100 ms of play.
  BotShotTimeline tl = startBotShot(shot);
  EXPECT_EQ(advanceBotShot(tl, 1500).size(), 2u);
  pauseBotShot(tl);
  EXPECT_TRUE(advanceBotShot(tl, 5000).empty());
  resumeBotShot(tl);
  auto started = advanceBotShot(tl, 599);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].action, BotAction::pushForward);
  started = advanceBotShot(tl, 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].action, BotAction::strike);

  // Leaving during the animation strikes nothing.
  BotShotTimeline left = startBotShot(shot);
  advanceBotShot(left, 1500);
  cancelBotShot(left);
  EXPECT_TRUE(advanceBotShot(left, 5000).empty());
}

TEST(BotPlayer, BallInHandSpot) {
  // Ball 1 lies nearest its pocket: the spot is 3.5 D behind it on the line from pocket 1.
  TableView t = world({402.67, 160}, {{1, {100, 80}}, {2, {284, 160}}, {8, {350, 200}}});
  Placement p = botPlaceCueBall(t);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.ball, 1);
  EXPECT_EQ(p.pocket, 1);
  const Point B{100, 80}, P{44, 40};
  EXPECT_NEAR(p.pos.x, B.x + 3.5 * kD * (B.x - P.x) / len(B, P), 1e-9);
  EXPECT_NEAR(p.pos.y, B.y + 3.5 * kD * (B.y - P.y) / len(B, P), 1e-9);
  EXPECT_EQ(p.logLines, std::vector<std::string>{"best ball index:1 pocket:1"});

  // A ball close to that spot refuses it.
  t = world({402.67, 160}, {{1, {100, 80}}, {2, {284, 160}}, {5, {p.pos.x + 20, p.pos.y}}});
  Placement crowded = botPlaceCueBall(t);
  ASSERT_TRUE(crowded.found);
  EXPECT_FALSE(crowded.ball == 1 && crowded.pocket == 1);

  // Only the 8 counts once the group is cleared.
  t = world({402.67, 160}, {{1, {100, 80}}, {8, {284, 160}}}, Group::solid, 7);
  EXPECT_EQ(botPlaceCueBall(t).ball, 8);
}

TEST(BotPlayer, BallInHandWithEverySpotRefusedStaysOnHeadSpot) {
  TableView t = table({100, 100}, {{1, {100, 80}}, {2, {284, 160}}});  // the ray meets nothing
  Placement p = botPlaceCueBall(t);
  EXPECT_FALSE(p.found);
  EXPECT_NEAR(p.pos.x, 568.0 * 2 / 3 + 8, 1e-9);
  EXPECT_DOUBLE_EQ(p.pos.y, 160);
  EXPECT_TRUE(p.logLines.empty());

  // Ball 9 against the right cushion: its spots for the far pockets fall beyond the cloth, and
  // the two near spots are crowded by solids.
  TableView edge = world({100, 100}, {{9, {510, 160}}, {2, {506.9, 229.5}}, {3, {506.9, 90.5}}}, Group::stripe);
  EXPECT_FALSE(botPlaceCueBall(edge).found);
  edge = world({100, 100}, {{9, {510, 160}}, {2, {506.9, 229.5}}}, Group::stripe);
  EXPECT_EQ(botPlaceCueBall(edge).pocket, 6);
}

}  // namespace
