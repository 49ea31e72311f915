// The 9-ball rules as a state machine, the bot's 9-ball choices, the diamond rack and the practice
// accuracy text.
#include <gtest/gtest.h>

#include <algorithm>

#include "matches/nineBallRules.h"
#include "matches/practiceScene.h"

namespace {

using namespace tw::nineBallRules;
using tw::botPlayer::ObjectBall;
using tw::botPlayer::TableView;
using platform::Point;

bool has(const std::vector<Feedback>& fb, FeedbackKind k) {
  return std::any_of(fb.begin(), fb.end(), [&](const Feedback& f) { return f.kind == k; });
}

bool hasSound(const Effects& e, SoundId id, int delay = 0) {
  return std::find(e.sounds.begin(), e.sounds.end(), Sound{id, delay}) != e.sounds.end();
}

// A stroke by `who`: contacts, then pots (0 is the cue ball), then the shot end.
ShotResolution stroke(MatchState& s, Player who, std::vector<int> contacts, std::vector<int> pots = {}) {
  strokeBegins(s, who);
  for (int c : contacts) firstContact(s, c);
  for (int p : pots) ballPotted(s, p, 10, 1);
  return onShotEnd(s);
}

// ---------------------------------------------------------------- the rack

TEST(NineBallRack, DiamondWithTheOneAtTheBackAndTheNineAtTheApex) {
  const double s = 0.5, last = 200;
  auto at = [&](int n) { return rackSpot(n, s, last); };
  for (int n = 1; n <= 8; ++n) {
    EXPECT_LT(at(1).x, at(n + 1).x + 1e-9) << n;
    EXPECT_LT(at(n).x, at(9).x + 1e-9) << n;
  }
  // Columns 27 apart; the single balls at 377 s, the middle of column 3 at 381 s.
  EXPECT_NEAR(at(9).x - at(1).x, 4 * 27 * s, 1e-9);
  EXPECT_NEAR(at(1).y, 377 * s, 1e-9);
  EXPECT_NEAR(at(9).y, 377 * s, 1e-9);
  EXPECT_NEAR(at(5).y, 381 * s, 1e-9);
  EXPECT_NEAR(at(2).x, at(3).x, 1e-9);
  EXPECT_NEAR(at(4).x, at(6).x, 1e-9);
  EXPECT_NEAR(at(7).x, at(8).x, 1e-9);
  EXPECT_NEAR(at(1).x, tw::constants::_W / 2 - (last - 27) * s, 1e-9);
}

// ---------------------------------------------------------------- the break

TEST(NineBallRules, NineOnTheBreakDecidesForTheShooter) {
  struct Case {
    Player shooter;
    Outcome outcome;
  };
  for (const Case c : {Case{Player::user, Outcome::userWins}, Case{Player::bot, Outcome::userLoses}}) {
    MatchState s;
    s.currentPlayer = c.shooter;
    strokeBegins(s, c.shooter);
    const Effects e = ballPotted(s, 9, 10, 3);
    ASSERT_TRUE(e.matchEnd);
    EXPECT_EQ(e.matchEnd->outcome, c.outcome);
    EXPECT_EQ(e.matchEnd->reason, EndReason::nineOnBreak);
    // The later steps still count the ball and add its icon.
    EXPECT_EQ(s.scoreOf(c.shooter), 1);
    EXPECT_TRUE(has(e.feedback, FeedbackKind::addIcon));
    EXPECT_FALSE(s.fouled);
    EXPECT_TRUE(onShotEnd(s).matchOver);
    EXPECT_TRUE(ballPotted(s, 3, 10, 1).feedback.empty());  // nothing after the decision
  }
}

TEST(NineBallRules, BreakThatPotsKeepsTheTableAndTargetsTheLowestBallLeft) {
  MatchState s;
  const auto r = stroke(s, Player::user, {9, 5}, {1, 6});
  EXPECT_FALSE(r.fouled);
  EXPECT_FALSE(r.turnPassed);
  EXPECT_EQ(r.nextPlayer, Player::user);
  EXPECT_FALSE(r.targetAtTurn);
  EXPECT_EQ(r.targetBall, 2);
  EXPECT_EQ(s.shotTargetBall, 2);
  EXPECT_EQ(s.userScore, 2);
  EXPECT_FALSE(s.breakPotted);
}

TEST(NineBallRules, ScratchOnAPottingBreakIsStillAFoul) {
  MatchState s;
  const auto r = stroke(s, Player::user, {9}, {4, 0});
  EXPECT_TRUE(r.fouled);
  EXPECT_TRUE(r.turnPassed);
  EXPECT_EQ(r.ballInHand, Player::bot);
  EXPECT_TRUE(r.startBotTurn);
  EXPECT_FALSE(r.targetAtTurn);  // the bot's placement sees no target yet
  EXPECT_EQ(r.targetBall, 1);
  ASSERT_EQ(r.feedback.size(), 1u);
  EXPECT_EQ(r.feedback[0].text, "You");
  EXPECT_EQ(s.userScore, 1);
}

TEST(NineBallRules, NoFirstContactFoulUntilSomeBallIsPocketed) {
  MatchState s;
  auto r = stroke(s, Player::user, {5});  // a break that pots nothing
  EXPECT_FALSE(r.fouled);
  EXPECT_TRUE(r.turnPassed);
  EXPECT_EQ(r.nextPlayer, Player::bot);
  EXPECT_EQ(r.targetBall, 1);
  r = stroke(s, Player::bot, {});  // no contact at all
  EXPECT_FALSE(r.fouled);
  r = stroke(s, Player::user, {7});  // the wrong ball first
  EXPECT_FALSE(r.fouled);
  EXPECT_FALSE(r.ballInHand);

  // Once a ball is down, the first contact is judged.
  r = stroke(s, Player::bot, {1}, {1});
  EXPECT_FALSE(r.fouled);
  EXPECT_EQ(r.targetBall, 2);
  r = stroke(s, Player::bot, {3});
  EXPECT_TRUE(r.wrongFirstHit);
  EXPECT_EQ(r.ballInHand, Player::user);
  r = stroke(s, Player::user, {});
  EXPECT_TRUE(r.wrongFirstHit);
  r = stroke(s, Player::bot, {2, 3});  // right ball, nothing down: the turn passes without a foul
  EXPECT_FALSE(r.fouled);
  EXPECT_TRUE(r.turnPassed);
}

TEST(NineBallRules, ReplayStartsWithCountsAtZero) {
  MatchState s;
  stroke(s, Player::user, {1}, {1, 2});
  stroke(s, Player::user, {3});
  resetMatch(s);
  EXPECT_EQ(s.userScore + s.botScore, 0);
  EXPECT_FALSE(s.targetBall);
  EXPECT_FALSE(s.breakPotted);
  EXPECT_FALSE(stroke(s, Player::user, {}).fouled);
}

// ---------------------------------------------------------------- target play

TEST(NineBallRules, PotsDuringTargetPlay) {
  struct Case {
    const char* name;
    std::vector<int> contacts, pots;
    bool fouled;
    int nextTarget;
    int shooterScore;
  };
  const Case cases[] = {
      {"target then the next", {1}, {1, 2}, false, 3, 2},
      {"another ball then the target", {1}, {2, 1}, true, 3, 2},
      {"another ball after a right contact", {1}, {3}, true, 1, 1},
      {"the target after a wrong contact", {4}, {1}, true, 2, 1},
  };
  for (const auto& c : cases) {
    MatchState s;
    stroke(s, Player::user, {5});  // empty break: the bot to play at 1
    strokeBegins(s, Player::bot);
    firstContact(s, 9);  // no ball down yet: free
    onShotEnd(s);
    // A ball must be down for the contact test: the bot pockets nothing, the user plays at 1.
    s.botScore = 1;
    const auto r = stroke(s, Player::user, c.contacts, c.pots);
    EXPECT_EQ(r.fouled, c.fouled) << c.name;
    EXPECT_EQ(r.turnPassed, c.fouled) << c.name;
    EXPECT_EQ(r.ballInHand.has_value(), c.fouled) << c.name;
    EXPECT_EQ(r.targetBall, c.nextTarget) << c.name;
    EXPECT_EQ(s.userScore, c.shooterScore) << c.name;
  }
}

TEST(NineBallRules, TargetPotPraisesTheUserAndCheersTheBot) {
  MatchState s;
  stroke(s, Player::user, {1}, {2});
  strokeBegins(s, Player::user);
  Effects e = ballPotted(s, 1, 30, 4);
  EXPECT_TRUE(has(e.feedback, FeedbackKind::showCongratInfo));
  EXPECT_TRUE(hasSound(e, SoundId::niceShotSFX, 800));
  EXPECT_TRUE(has(e.feedback, FeedbackKind::showFlashEffect));
  EXPECT_EQ(e.logLines, std::vector<std::string>{"user get score, 1 in pocket"});
  EXPECT_EQ(s.targetBall, 3);

  s.currentPlayer = Player::bot;
  strokeBegins(s, Player::bot);
  e = ballPotted(s, 3, 12, 2);
  EXPECT_FALSE(has(e.feedback, FeedbackKind::showCongratInfo));
  EXPECT_FALSE(has(e.feedback, FeedbackKind::showFlashEffect));
  ASSERT_TRUE(has(e.feedback, FeedbackKind::displayYeah));
  EXPECT_EQ(e.feedback[0].value, 2);
  EXPECT_EQ(e.feedback.back().text, "bot");

  e = ballPotted(s, 6, 12, 2);  // not the target (4)
  EXPECT_EQ(e.logLines, std::vector<std::string>{"user or bot fouled"});
  EXPECT_TRUE(s.fouled);
  EXPECT_EQ(s.botScore, 2);
}

TEST(NineBallRules, NineDecidesByTheTargetOfTheMoment) {
  struct Case {
    Player shooter;
    int target;
    Outcome outcome;
    EndReason reason;
    bool scratch = false;  // the cue ball went down first: the 9 still decides by the target
  };
  for (const Case c : {Case{Player::user, 4, Outcome::userLoses, EndReason::nineTooEarly},
                       Case{Player::bot, 4, Outcome::userWins, EndReason::nineTooEarly},
                       Case{Player::user, 9, Outcome::userWins, EndReason::nineAsTarget},
                       Case{Player::bot, 9, Outcome::userLoses, EndReason::nineAsTarget},
                       Case{Player::user, 9, Outcome::userWins, EndReason::nineAsTarget, true},
                       Case{Player::bot, 2, Outcome::userWins, EndReason::nineTooEarly, true}}) {
    MatchState s;
    for (int i = 1; i < c.target; ++i) s.hasTouched[size_t(i)] = true;
    s.targetBall = s.shotTargetBall = c.target;
    s.userScore = c.target - 1;
    strokeBegins(s, c.shooter);
    firstContact(s, c.target);
    if (c.scratch) ballPotted(s, 0, 10, 2);
    const Effects e = ballPotted(s, 9, 10, 1);
    ASSERT_TRUE(e.matchEnd);
    EXPECT_EQ(e.matchEnd->outcome, c.outcome);
    EXPECT_EQ(e.matchEnd->reason, c.reason);
    EXPECT_EQ(e.matchEnd->userScoreAtEnd, c.target - 1);
    EXPECT_EQ(s.fouled, c.target < 9 || c.scratch);
  }
}

TEST(NineBallRules, AccuracyLeavesTheDecidingNineOutOfTheScore) {
  MatchState s;
  stroke(s, Player::user, {1}, {1, 2});  // shot 1: two balls on the break
  for (int n = 3; n <= 8; ++n) stroke(s, Player::user, {n}, {n});
  strokeBegins(s, Player::user);  // shot 8
  firstContact(s, 9);
  ASSERT_TRUE(ballPotted(s, 9, 10, 1).matchEnd);
  const auto f = resultFields(s, "00:01:02");
  EXPECT_EQ(f.accuracy, "100.00");  // (8 + 1) × 100 / 8, capped
  EXPECT_EQ(f.totalCues, 8);
  EXPECT_EQ(f.time, "00:01:02");

  MatchState l;
  stroke(l, Player::user, {1});
  l.hasTouched[1] = l.hasTouched[2] = true;
  l.targetBall = 3;
  l.userScore = 3;
  strokeBegins(l, Player::user);
  strokeBegins(l, Player::user);
  strokeBegins(l, Player::user);
  ASSERT_TRUE(ballPotted(l, 9, 10, 1).matchEnd);  // too early: lost
  EXPECT_EQ(resultFields(l, "").accuracy, "75.00");  // 3 × 100 / 4
}

TEST(NineBallRules, CollisionDispatch) {
  using K = Body::Kind;
  MatchState s;
  strokeBegins(s, Player::user);
  Effects e = onCollision(s, {K::ball, 3}, {K::cueBall, 0});
  EXPECT_EQ(s.userFirstHits, std::vector<int>{3});
  EXPECT_TRUE(hasSound(e, SoundId::ballCollsionSFX));
  e = onCollision(s, {K::cueBall, 0, true}, {K::ball, 4});  // in hand: nothing recorded
  EXPECT_EQ(s.userFirstHits.size(), 1u);
  e = onCollision(s, {K::pocket, 2}, {K::ball, 5, false, 25});
  EXPECT_EQ(e.mechanic, Mechanic::pocketObjectBall);
  EXPECT_TRUE(s.hasTouched[5]);
  EXPECT_EQ(onCollision(s, {K::pocket, 2}, {K::ball, 5}).mechanic, Mechanic::none);  // taken already
  e = onCollision(s, {K::cueBall, 0}, {K::pocket, 6});
  EXPECT_EQ(e.mechanic, Mechanic::pocketCueBall);
  EXPECT_TRUE(hasSound(e, SoundId::foulSFX));
  EXPECT_TRUE(s.fouled);
  EXPECT_EQ(onCollision(s, {K::cushion}, {K::ball, 2}).mechanic, Mechanic::cushionRecord);
}

// ---------------------------------------------------------------- the bot

TableView table(Point cue, std::vector<ObjectBall> balls) {
  TableView t;
  t.cueBall = cue;
  t.balls = std::move(balls);
  t.pockets = {Point{44, 40}, Point{284, 34}, Point{524, 40}, Point{44, 280}, Point{284, 286}, Point{524, 280}};
  t.D = 20;
  t.h = 20;
  t.tableWidth = 480;
  t.tableHeight = 240;
  t.powerDistance = 720;
  return t;
}

TEST(NineBallBot, PlaysOnlyAtTheTarget) {
  // Ball 5 lines up straight into pocket 1, but the target is 3.
  const TableView t = table({300, 160}, {{3, {400, 200}}, {5, {172, 100}}, {9, {250, 250}}});
  auto choice = botChooseTarget(t, 3);
  ASSERT_TRUE(choice.ball);
  EXPECT_EQ(*choice.ball, 3);
  ASSERT_TRUE(choice.pocket);
  // Right after the break the lowest ball on the table is the target.
  EXPECT_EQ(*botChooseTarget(t, std::nullopt).ball, 3);
  // No pocket: the ball itself, straight at full force.
  const TableView blocked = [&] {
    TableView b = t;
    b.rayCast = [](Point, Point) { return tw::botPlayer::RayHit{true, "", std::nullopt}; };
    return b;
  }();
  choice = botChooseTarget(blocked, 3);
  EXPECT_EQ(choice.ball, 3);
  EXPECT_FALSE(choice.pocket);
  const auto shot = botTurn(blocked, 3);
  EXPECT_EQ(shot.ball, 3);
  EXPECT_DOUBLE_EQ(shot.force, tw::constants::MAX_FORCE);
  EXPECT_EQ(shot.logLines, std::vector<std::string>{"Bot start shooting"});
}

TEST(NineBallBot, NearestBallSkipsNoNumberAndFallsBackToTheLowest) {
  const TableView t = table({300, 160}, {{8, {320, 160}}, {6, {280, 160}}, {9, {100, 100}}});
  EXPECT_EQ(tw::nineBallRules::nearestBall(t, 1, 9), 8);  // 6 and 8 tie: the higher wins, and the 8 is not skipped
  EXPECT_EQ(tw::nineBallRules::findFallbackTarget(t), 6);
  EXPECT_EQ(tw::nineBallRules::findFallbackTarget(table({300, 160}, {})), 9);
  // A target that is not on the table gives no choice: the turn falls back.
  const auto shot = botTurn(t, 2);
  EXPECT_EQ(shot.ball, 6);
  EXPECT_EQ(shot.logLines.back(), "Warning: target ball not found");
}

TEST(NineBallBot, BallInHandForTheTargetAlone) {
  TableView t = table({tw::constants::CUEBALL_X, tw::constants::CUEBALL_Y},
                      {{2, {150, 100}}, {7, {400, 240}}});
  // Every ray meets a ball bound first: only the crowding and the cloth limit refuse spots.
  t.rayCast = [](Point, Point) { return tw::botPlayer::RayHit{true, "", std::nullopt}; };
  auto p = botPlaceCueBall(t, 7);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.ball, 7);
  p = botPlaceCueBall(t, std::nullopt);  // no target yet: the ball nearest its pocket wins
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.ball, 2);
  EXPECT_EQ(p.logLines.size(), 1u);
  p = botPlaceCueBall(t, 4);  // not on the table: the head spot
  EXPECT_FALSE(p.found);
  EXPECT_DOUBLE_EQ(p.pos.x, tw::constants::CUEBALL_X);
}

// ---------------------------------------------------------------- practice

TEST(PracticeAccuracy, RackOverStrokesCappedAtAHundred) {
  struct Case {
    int rack, strokes;
    const char* text;
  };
  for (const Case c : {Case{15, 15, "100.00"}, Case{15, 20, "75.00"}, Case{9, 12, "75.00"}, Case{15, 9, "100.00"},
                       Case{9, 40, "22.50"}, Case{15, 200, " 7.50"}})
    EXPECT_EQ(tw::practice::accuracyText(c.rack, c.strokes), c.text) << c.rack << "/" << c.strokes;
}

}  // namespace
