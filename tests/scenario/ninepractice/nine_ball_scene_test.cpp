// The 9-ball scene against the bot, headless: its rack and HUD, the target arrow, the 9 on the break,
// and whole matches from the break to the result.
#include <gtest/gtest.h>

#include "platform/events.h"
#include "platform/finder.h"
#include "scenario/ninepractice/table_driver.h"

using namespace platform;
using tw::test::StandIn;
using tw::test::TableDriver;
using Player = tw::nineBallRules::Player;

namespace {

nlohmann::json savedFile(const TableDriver& d) { return nlohmann::json::parse(d.h.readDoc("savedData.json")); }
int savedInt(const nlohmann::json& j, const char* k) { return j.contains(k) ? j[k].get<int>() : 0; }

// Puts ball n on the lip of pocket p, rolling in.
void rollIntoPocket(tw::gameScene2& s, int n, int p) {
  auto b = s.ball(n);
  auto pk = s.pocket(p);
  const double dx = tw::constants::_W / 2 - pk->x, dy = tw::constants::_H / 2 - pk->y, len = std::hypot(dx, dy);
  b->setPosition(pk->x + 12 * dx / len, pk->y + 12 * dy / len);
  b->body->setLinearVelocity(-200 * dx / len, -200 * dy / len);
}

// Takes every ball but n off the table and puts n and the cue ball on the given spots, at rest.
void leaveAlone(TableDriver& d, int n, Point at, Point cueAt) {
  auto* s = d.nine();
  while (!s->allAsleep()) d.h.frames(1);
  for (int i = 1; i <= 9; ++i)
    if (i != n) {
      s->ball(i)->body->setActive(false);
      s->ball(i)->alpha = 0;
    }
  s->ball(n)->setPosition(at.x, at.y);
  s->cueBall->setPosition(cueAt.x, cueAt.y);
  d.h.frames(1);
  tw::game::hideBallBound();
  tw::game::showBallBound(s->balls);
}

// A body's radius as a ray meets it from the left.
double radiusByRay(const DisplayObject& o) {
  auto hit = physics::rayCast(o.x - 40, o.y, o.x, o.y);
  return hit ? o.x - hit->x : 0;
}

}  // namespace

TEST(NineBallScene, TheBotsGhostPointTouchesTheTargetAndAThinCutMakesContact) {
  TableDriver d("gameScene2");
  auto* s = d.nine();
  // Ball 1 near the top cushion, right of the top left pocket; the cue ball below it where the bot's
  // choice is that pocket at a cut of 70 degrees (between the cue ball's path to the ball and the
  // ball's path to the pocket), the only pocket it can cut to from there.
  const auto pk = s->pocket(1);
  const Point P{pk->x, pk->y};
  const Point B{P.x + 90, (tw::constants::_H - tw::game::tableHeight) / 2 + 14};
  const double toPocket = std::atan2(P.y - B.y, P.x - B.x);
  bool placed = false;
  for (double side : {1.0, -1.0})
    for (double len : {60.0, 80.0, 100.0}) {
      if (placed) break;
      const double w = toPocket + side * 70 * M_PI / 180;
      const Point C{B.x - len * std::cos(w), B.y - len * std::sin(w)};
      leaveAlone(d, 1, B, C);
      const auto view = s->tableView();
      const auto t = tw::nineBallRules::botChooseTarget(view, 1);
      const auto a = tw::botPlayer::cutAngle(view, 1, 1);
      placed = t.ball == 1 && t.pocket == 1 && a && std::abs(*a - 110 * M_PI / 180) < 1e-6;
    }
  ASSERT_TRUE(placed);

  // The ghost point lies the two bodies' radii from the target's centre.
  const auto shot = tw::nineBallRules::botTurn(s->tableView(), 1);
  ASSERT_TRUE(shot.ghost);
  tw::game::hideBallBound();
  const double radii = radiusByRay(*s->ball(1)) + radiusByRay(*s->cueBall);
  EXPECT_NEAR(radii, 34 * s->tableScale, 0.1);
  EXPECT_NEAR(std::hypot(shot.ghost->x - B.x, shot.ghost->y - B.y), radii, 0.05);
  tw::game::showBallBound(s->balls);

  // The bot's own stroke meets ball 1 first.
  std::string first;
  const auto id = physics::addCollisionListener([&](CollisionEvent& e) {
    if (!first.empty() || e.phase != "began") return;
    for (const auto& [me, other] : {std::pair{e.object1, e.object2}, std::pair{e.object2, e.object1}})
      if (me == s->cueBall && other)
        first = other->id == "spriteBall" ? "ball " + std::to_string(other->index) : other->name;
  });
  s->botTurn(1);
  d.h.advance(4000);
  physics::removeCollisionListener(id);
  EXPECT_EQ(first, "ball 1");
}

TEST(NineBallScene, DiamondRackRobotAndNineNumbers) {
  TableDriver d("gameScene2");
  auto* s = d.nine();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->balls.size(), 9u);
  EXPECT_DOUBLE_EQ(tw::lastBallX, s->rackOffset);
  for (int n = 1; n <= 9; ++n) {
    const auto p = tw::nineBallRules::rackSpot(n, s->tableScale, tw::lastBallX);
    EXPECT_NEAR(s->ball(n)->x, p.x, 3) << n;
    EXPECT_NEAR(s->ball(n)->y, p.y, 3) << n;
    EXPECT_NE(s->ball(n)->body, nullptr);
  }
  EXPECT_EQ(tw::game::ballBoundArray.size(), 9u);
  EXPECT_EQ(s->hudGroup->haloGroup, nullptr);  // no halos
  EXPECT_EQ(s->ballNumbers->numChildren(), 9u);
  EXPECT_FALSE(s->targetArrow->isVisible);     // never for the break
  EXPECT_FALSE(s->rules.targetBall);
  bool robot = false, other = false;
  for (size_t i = 0; i < s->hudGroup->numChildren(); ++i)
    if (auto sp = std::dynamic_pointer_cast<Sprite>(s->hudGroup->child(i))) {
      robot |= sp->sequence() == "robotIcon";
      other |= sp->sequence() == "playerIcon2";
    }
  EXPECT_TRUE(robot);
  EXPECT_FALSE(other);
  EXPECT_TRUE(d.h.shown("text=Bot"));

  // The ball numbers drop over the nine balls; leaving within 3 s leaves none on the next screen.
  d.h.tap("id=zoomIn");
  d.h.advance(1200);
  int dropped = 0;
  for (size_t i = 0; i < s->ballNumbers->numChildren(); ++i) dropped += s->ballNumbers->child(i)->y > 0;
  EXPECT_EQ(dropped, 9);
  d.go("modeScene");
  d.h.advance(3500);
  for (size_t i = 0; i < s->ballNumbers->numChildren(); ++i) EXPECT_EQ(s->ballNumbers->child(i)->y, -50);
}

TEST(NineBallScene, TargetArrowBouncesNineMovesAndHides) {
  TableDriver d("gameScene2");
  auto* s = d.nine();
  s->showTargetArrow(200, 150);
  EXPECT_TRUE(s->targetArrow->isVisible);
  EXPECT_DOUBLE_EQ(s->targetArrow->x, 210);
  EXPECT_DOUBLE_EQ(s->targetArrow->y, 142);
  d.h.advance(260);  // the first move is up
  EXPECT_NEAR(s->targetArrow->y, 122, 1.5);
  d.h.advance(250);
  EXPECT_NEAR(s->targetArrow->y, 142, 1.5);
  d.h.advance(1600);  // 2110 ms: still in the ninth move
  EXPECT_TRUE(s->targetArrow->isVisible);
  d.h.advance(200);
  EXPECT_FALSE(s->targetArrow->isVisible);
  EXPECT_EQ(s->arrowCount, 5);
  EXPECT_DOUBLE_EQ(s->targetArrow->y, 122);  // ends 20 above the start
  // A new call starts afresh.
  s->showTargetArrow(300, 100);
  EXPECT_TRUE(s->targetArrow->isVisible);
  EXPECT_EQ(s->arrowCount, 0);
}

TEST(NineBallScene, NineOnTheBreakWinsForTheUserAtOnce) {
  TableDriver d("gameScene2");
  auto* s = d.nine();
  const int wins = savedInt(savedFile(d), "totalWin");
  d.aim({1, 0.05});  // a soft stroke away from the rack
  d.strike(0.1);
  rollIntoPocket(*s, 9, 1);
  ASSERT_TRUE(d.waitFor([&] { return d.nineDecided(); }, 5000));
  EXPECT_EQ(s->rules.decided->outcome, tw::nineBallRules::Outcome::userWins);
  EXPECT_EQ(s->rules.decided->reason, tw::nineBallRules::EndReason::nineOnBreak);
  EXPECT_EQ(s->overlayState, "winOverlay");
  EXPECT_FALSE(s->isPlaying);
  EXPECT_EQ(savedInt(savedFile(d), "totalWin"), wins + 1);
  d.h.frames(2);
  ASSERT_FALSE(StandIn::opened.empty());
  EXPECT_EQ(StandIn::opened.back().first, "winOverlay");
  EXPECT_EQ(StandIn::opened.back().second["accuracy"], "100.00");  // (0 + 1) × 100 / 1
  EXPECT_EQ(StandIn::opened.back().second["totalCues"], 1);
  EXPECT_EQ(s->hudItems.ballIconMgr->userIcons->size(), 1u);

  // The back key leaves for the mode choice; a replay starts with counts at zero.
  runtime::dispatchEvent("backToPrevScene");
  d.h.advance(600);
  EXPECT_EQ(composer::getSceneName(), "modeScene");
  d.go("gameScene2");
  EXPECT_EQ(s->rules.userScore + s->rules.botScore, 0);
  EXPECT_FALSE(s->rules.decided);
  EXPECT_EQ(s->hudItems.ballIconMgr->userIcons->size(), 0u);
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(s->ballOnTable(n)) << n;
}

TEST(NineBallScene, WholeMatchesFromBreakToResult) {
  int wins = 0, losses = 0;
  for (uint64_t seed : {1u, 4u, 5u, 6u}) {  // seeds with wins and losses
    TableDriver d("gameScene2", BackendKind::Null, seed);
    auto* s = d.nine();
    const auto before = savedFile(d);
    ASSERT_TRUE(d.playNineMatch()) << "seed " << seed << ": " << s->shotEnds.size() << " shot ends";
    d.h.frames(2);
    const bool won = s->rules.decided->outcome == tw::nineBallRules::Outcome::userWins;
    (won ? wins : losses) += 1;
    const auto after = savedFile(d);
    EXPECT_EQ(savedInt(after, "totalWin"), savedInt(before, "totalWin") + (won ? 1 : 0)) << seed;
    EXPECT_EQ(savedInt(after, "totalLose"), savedInt(before, "totalLose") + (won ? 0 : 1)) << seed;
    ASSERT_FALSE(StandIn::opened.empty());
    const auto& [overlay, params] = StandIn::opened.back();
    EXPECT_EQ(overlay, won ? "winOverlay" : "loseOverlay") << seed;
    EXPECT_EQ(params["totalCues"], s->rules.userShots) << seed;
    EXPECT_EQ(params["time"].get<std::string>().size(), 8u) << seed;
    EXPECT_GE(params["accuracy"].get<std::string>().size(), 5u) << seed;
    EXPECT_EQ(s->overlayState, won ? "winOverlay" : "loseOverlay");
    // Whatever happened on the way: the target always named a ball on the table, a new bounce of the
    // arrow began at every user turn, and both counts add up to the balls taken.
    ASSERT_FALSE(s->shotEnds.empty());
    for (const auto& e : s->shotEnds) {
      EXPECT_TRUE(e.targetOnTable) << seed;
      EXPECT_TRUE(e.arrowShown || e.resolution.nextPlayer != Player::user) << seed;
    }
    int taken = 0;
    for (int n = 1; n <= 9; ++n) taken += s->ball(n)->hasTouched;
    EXPECT_EQ(s->rules.userScore + s->rules.botScore, taken) << seed;
    std::printf("seed %d: %s after %zu strokes, %d user shots, user %d bot %d\n", int(seed), won ? "won" : "lost",
                s->shotEnds.size(), s->rules.userShots, s->rules.userScore, s->rules.botScore);
  }
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
}
