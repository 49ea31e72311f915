// The online rules as pure logic: rack, dots, accuracy, collision rules, first-contact foul, turn
// resolution and the checks on incoming messages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "core/constants.h"
#include "online/onlineRules.h"

using namespace tw::onlineRules;
namespace C = tw::constants;
using platform::Point;

namespace {

std::vector<bool> allOn(int n) { return std::vector<bool>(size_t(n + 1), true); }

Body ballBody(int n, double speed = 10) {
  Body b;
  b.kind = Body::Kind::ball;
  b.index = n;
  b.speed = speed;
  return b;
}
Body pocketBody(int n = 1) {
  Body b;
  b.kind = Body::Kind::pocket;
  b.index = n;
  return b;
}
Body cueBody() {
  Body b;
  b.kind = Body::Kind::cueBall;
  return b;
}

Effects pot(MatchState& s, int n, std::vector<bool> on = allOn(15)) { return onCollision(s, ballBody(n), pocketBody(), on); }
void hit(MatchState& s, int n) { onCollision(s, cueBody(), ballBody(n), allOn(15)); }

}  // namespace

TEST(OnlineRack, WholeNumbersAndTheNineBallDiamond) {
  const double s = 0.53, off = 150;
  for (int mode : {15, 9})
    for (int n = 1; n <= ballCount(mode); ++n) {
      const auto p = rackSpot(mode, n, C::_W, s, off);
      EXPECT_EQ(p.x, std::floor(p.x)) << mode << " " << n;
      EXPECT_EQ(p.y, std::floor(p.y)) << mode << " " << n;
    }
  // 9-ball: ball 1 alone farthest from the cue ball, ball 9 alone nearest; columns of 1, 2, 3, 2, 1.
  for (int n = 2; n <= 9; ++n) {
    EXPECT_LT(rackSpot(9, 1, C::_W, s, off).x, rackSpot(9, n, C::_W, s, off).x) << n;
    if (n < 9) {
      EXPECT_LT(rackSpot(9, n, C::_W, s, off).x, rackSpot(9, 9, C::_W, s, off).x) << n;
    }
  }
  EXPECT_EQ(rackSpot(9, 2, C::_W, s, off).x, rackSpot(9, 3, C::_W, s, off).x);
  EXPECT_EQ(rackSpot(9, 4, C::_W, s, off).x, rackSpot(9, 6, C::_W, s, off).x);
  // The vertical half-step of the diamond is 15.
  EXPECT_EQ(rackSpot(9, 1, C::_W, s, off).y, std::ceil(377 * s));
  EXPECT_EQ(rackSpot(9, 5, C::_W, s, off).y, std::ceil(381 * s));
}

TEST(OnlineWholePoints, FloatNoiseIsNoMove) {
  struct Case {
    double v, whole;
  };
  for (const Case c : {Case{174.0000057, 174}, Case{173.9999962, 174}, Case{174, 174}, Case{174.0009, 174},
                       Case{174.002, 175}, Case{174.3, 175}, Case{173.5, 174}, Case{-3.0000001, -3}, Case{-2.5, -2}})
    EXPECT_EQ(wholeUp(c.v), c.whole) << c.v;
}

TEST(OnlineWholePoints, TableRoundedAndSeparated) {
  // The online table's ball and the physics' contact slop, in points.
  const double D = 13.913, slop = 0.15;
  struct Case {
    const char* what;
    std::vector<Point> balls;
    std::vector<bool> inPlay;
    std::optional<Point> cue;
    std::vector<Point> want;
    std::optional<Point> wantCue;
  };
  const Case cases[] = {
      {"resting balls read with float noise stay", {{174.0000057, 100.0000038}, {199.9999962, 120}}, {true, true}, {},
       {{174, 100}, {200, 120}}, {}},
      {"a rolled ball goes up to whole points", {{150.3, 80.7}}, {true}, {}, {{151, 81}}, {}},
      {"a rolled ball pressed into a resting one moves away from it, whatever their numbers",
       {{100.1, 100}, {114, 100}}, {true, true}, {}, {{100, 100}, {114, 100}}, {}},
      {"of two rolled balls pressed together the later number moves", {{100.2, 100.2}, {113.9, 100.5}}, {true, true},
       {}, {{101, 101}, {115, 101}}, {}},
      {"pressed no deeper than the slop stays", {{100, 100}, {111.5, 106.5}}, {true, true}, {}, {{100, 100}, {112, 107}},
       {}},
      {"the cue ball comes last", {{100, 100}}, {true}, Point{112.4, 100.2}, {{100, 100}}, Point{114, 101}},
      {"a pocketed ball is rounded, never moved", {{100, 100}, {100.4, 100.4}}, {true, false}, {},
       {{100, 100}, {101, 101}}, {}},
      {"no room between two resting balls: out to the nearest free spot", {{100, 100}, {127, 100}, {113.4, 100}},
       {true, true, true}, {}, {{100, 100}, {127, 100}, {114, 95}}, {}},
  };
  for (const auto& c : cases) {
    const WholeTable t = wholeTable(c.balls, c.inPlay, c.cue, D, slop);
    ASSERT_EQ(t.balls.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(t.balls[i].x, c.want[i].x) << c.what << ", ball " << i + 1;
      EXPECT_EQ(t.balls[i].y, c.want[i].y) << c.what << ", ball " << i + 1;
    }
    ASSERT_EQ(t.cueBall.has_value(), c.wantCue.has_value()) << c.what;
    if (c.wantCue) {
      EXPECT_EQ(t.cueBall->x, c.wantCue->x) << c.what;
      EXPECT_EQ(t.cueBall->y, c.wantCue->y) << c.what;
    }
  }
}

TEST(OnlineWholePoints, BothSidesGetOneTableThatStaysPut) {
  const double D = 13.913, slop = 0.15, minD = D - slop;
  // A tight cluster of fifteen balls off whole points, and a cue ball pressed against it.
  std::vector<Point> balls;
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < 5 - c; ++r) balls.push_back({300 - 11.9 * c + 0.37 * r, 140 + 13.8 * r + 6.9 * c + 0.11 * c});
  const std::vector<bool> inPlay(balls.size(), true);
  const Point cue = {balls[2].x + 12.9, balls[2].y + 0.4};
  const WholeTable shooter = wholeTable(balls, inPlay, cue, D, slop);
  const WholeTable watcher = wholeTable(balls, inPlay, std::nullopt, D, slop);
  std::vector<Point> all = shooter.balls;
  all.push_back(*shooter.cueBall);
  int separated = 0;
  for (size_t i = 0; i < balls.size(); ++i) separated += all[i].x != wholeUp(balls[i].x) || all[i].y != wholeUp(balls[i].y);
  EXPECT_GT(separated, 0) << "the rounding pressed some together";
  for (size_t i = 0; i < all.size(); ++i) {
    if (i < balls.size()) {
      EXPECT_EQ(watcher.balls[i].x, all[i].x) << "ball " << i + 1;
      EXPECT_EQ(watcher.balls[i].y, all[i].y) << "ball " << i + 1;
    }
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_GE(std::hypot(all[i].x - all[j].x, all[i].y - all[j].y), minD) << i + 1 << " and " << j + 1;
  }
  // The next stroke, nothing having moved but for the float noise: nothing moves.
  std::vector<Point> again;
  for (size_t i = 0; i < balls.size(); ++i) again.push_back({all[i].x + 5.7e-6, all[i].y - 3.8e-6});
  const WholeTable next = wholeTable(again, inPlay, Point{all.back().x - 5.7e-6, all.back().y}, D, slop);
  for (size_t i = 0; i < balls.size(); ++i) {
    EXPECT_EQ(next.balls[i].x, all[i].x) << "ball " << i + 1;
    EXPECT_EQ(next.balls[i].y, all[i].y) << "ball " << i + 1;
  }
  EXPECT_EQ(next.cueBall->x, all.back().x);
  EXPECT_EQ(next.cueBall->y, all.back().y);
}

TEST(OnlineTexts, DotsAndAccuracy) {
  std::string dots;
  for (int t = 1; t <= 8; ++t) {
    dots = ticking(dots, t);
    const size_t want = t == 7 ? 0 : t == 8 ? 1 : size_t(t);
    EXPECT_EQ(dots.size(), want) << t;
  }
  EXPECT_THROW(ticking("", -1), std::invalid_argument);
  struct Case {
    int potted, shots;
    const char* text;
  };
  for (const Case c : {Case{0, 4, "25.00"}, Case{0, 0, "100.00"}, Case{9, 5, "100.00"}, Case{0, 20, " 5.00"}})
    EXPECT_EQ(accuracyText(c.potted, c.shots), c.text) << c.potted << "/" << c.shots;
}

TEST(OnlineEightBall, GroupsWrongPotsAndTheEight) {
  {  // The first pot of the match is the 12 by the local player: stripes, the turn stays, no contact foul.
    MatchState s;
    resetMatch(s, 15);
    hit(s, 3);
    pot(s, 12);
    EXPECT_EQ(s.localGroup, Group::stripe);
    EXPECT_EQ(s.remoteGroup, Group::solid);
    const auto r = resolveTurn(s, allOn(15));
    EXPECT_FALSE(r.fouled);
    EXPECT_FALSE(r.turnPassed);
  }
  {  // The local player pockets an opponent's ball: its count + 1, no icon, foul, ball in hand to the opponent.
    MatchState s;
    resetMatch(s, 15);
    s.localGroup = Group::solid;
    s.remoteGroup = Group::stripe;
    hit(s, 2);
    const auto fx = pot(s, 10);
    EXPECT_EQ(s.remotePotted, 1);
    EXPECT_FALSE(fx.iconTo.has_value());
    const auto r = resolveTurn(s, allOn(15));
    EXPECT_TRUE(r.fouled);
    EXPECT_TRUE(r.ballInHand);
    EXPECT_EQ(r.next, Player::remote);
  }
  struct EightCase {
    Player shooter;
    int count;
    bool cueDropped;
    bool shooterWins;
  };
  for (const EightCase c : {EightCase{Player::local, 6, false, false}, EightCase{Player::local, 7, true, true},
                            EightCase{Player::remote, 7, false, true}, EightCase{Player::remote, 0, false, false}}) {
    MatchState s;
    resetMatch(s, 15);
    s.turnOwner = c.shooter;
    (c.shooter == Player::local ? s.localPotted : s.remotePotted) = c.count;
    if (c.cueDropped) onCollision(s, cueBody(), pocketBody(), allOn(15));
    const auto fx = pot(s, 8);
    ASSERT_TRUE(fx.shooterWins.has_value());
    EXPECT_EQ(*fx.shooterWins, c.shooterWins) << c.count;
    EXPECT_EQ(fx.mechanic, Mechanic::pocketSilently);
  }
}

TEST(OnlineEightBall, FirstContactFoulAndCleanLists) {
  struct Case {
    std::vector<int> hits;
    int count;
    bool foul;
  };
  for (const Case& c : {Case{{}, 3, true}, Case{{}, 7, false}, Case{{8}, 3, true}, Case{{10, 2}, 3, true},
                       Case{{2, 10}, 3, false}}) {
    MatchState s;
    resetMatch(s, 15);
    s.localGroup = Group::solid;
    s.remoteGroup = Group::stripe;
    s.localPotted = c.count;
    for (int h : c.hits) hit(s, h);
    const auto r = resolveTurn(s, allOn(15));
    EXPECT_EQ(r.fouled, c.foul) << c.hits.size() << " " << c.count;
    EXPECT_TRUE(s.localFirstHits.empty());
    EXPECT_TRUE(s.remoteFirstHits.empty());
  }
}

TEST(OnlineNineBall, BreakTargetAndTheNine) {
  {  // The 9 on the break wins for the breaker.
    MatchState s;
    resetMatch(s, 9);
    EXPECT_TRUE(*pot(s, 9, allOn(9)).shooterWins);
  }
  {  // The 1 on the break: the lowest ball left (2) is the first target; the breaker keeps the turn.
    MatchState s;
    resetMatch(s, 9);
    auto on = allOn(9);
    pot(s, 1, on);
    on[1] = false;
    const auto r = resolveTurn(s, on);
    EXPECT_FALSE(r.turnPassed);
    EXPECT_EQ(r.targetBall, 2);
    EXPECT_TRUE(r.showArrow);
  }
  {  // Before any ball has dropped, a miss of the target is no foul.
    MatchState s;
    resetMatch(s, 9);
    resolveTurn(s, allOn(9));
    onCollision(s, cueBody(), ballBody(5), allOn(9));
    const auto r = resolveTurn(s, allOn(9));
    EXPECT_FALSE(r.fouled);
    EXPECT_TRUE(r.turnPassed);
    EXPECT_TRUE(r.showArrow) << "the turn is back with the local player";
  }
  {  // The 9 while the target is 4 loses.
    MatchState s;
    resetMatch(s, 9);
    s.targetBall = s.shotTargetBall = 4;
    EXPECT_FALSE(*pot(s, 9, allOn(9)).shooterWins);
  }
  {  // Ball 2 then the target 1 in one stroke: a foul, and the target moves on to 3.
    MatchState s;
    resetMatch(s, 9);
    s.targetBall = s.shotTargetBall = 1;
    s.localPotted = 1;
    auto on = allOn(9);
    onCollision(s, cueBody(), ballBody(2), on);
    pot(s, 2, on);
    on[2] = false;
    const auto fx = pot(s, 1, on);
    EXPECT_EQ(fx.iconTo, Player::local);
    EXPECT_EQ(s.targetBall, 3);
    EXPECT_TRUE(s.fouled);
    EXPECT_EQ(s.localPotted, 3);
  }
}

// A cloth of 400 x 200 around the screen's centre, for balls 14 across, with its six pockets.
const Cloth kCloth{C::_W / 2, C::_H / 2, 400, 200, 14, {{80, 56}, {284, 52}, {488, 56}, {80, 264}, {284, 268}, {488, 264}}};
Parsed parse(const nlohmann::json& m, int n = 15) { return parseMessage(m, n, C::_W, C::_H, kCloth); }

TEST(OnlineMessages, ChecksOfEveryIncomingMessage) {
  using json = nlohmann::json;
  json positions = json::array();
  for (int i = 0; i < 16; ++i) positions.push_back({100.5 + 20 * (i % 8), 90 + 30 * (i / 8)});
  json table = {{"currCue", 2},         {"ballsPos", positions},     {"ballActive", std::vector<bool>(15, true)},
                {"isPlayerFouled", false}, {"myBalls", 1},           {"playerBalls", 0},
                {"myBallIcons", {3}},   {"playerBallIcons", json::array()}};
  const auto good = parse({{"state", C::STATE_SYNCHRONOUS}, {"data", table}});
  ASSERT_TRUE(good.error.empty()) << good.error;
  EXPECT_EQ(good.table->ballsPos[0].x, 100.5);
  EXPECT_EQ(good.table->myBallIcons, std::vector<int>{3});

  auto with = [&](const char* key, json v) {
    json t = table;
    t[key] = std::move(v);
    return json{{"state", C::STATE_SYNCHRONOUS}, {"data", t}};
  };
  const json bad[] = {
      with("ballsPos", json::array({{1, 2}})),
      with("ballActive", std::vector<bool>(9, true)),
      with("myBalls", 16),
      with("currCue", -1),
      with("playerBallIcons", {0}),
      with("isPlayerFouled", 1),
      {{"state", C::STATE_PLAYER_SHOT}, {"data", {{"r", 0}, {"xForce", 1}, {"yForce", 0}, {"ctX", 10}}}},
      {{"state", C::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", -500}, {"cbY", 10}}}},
      {{"state", C::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", 200}, {"cbY", 50}}}},  // on the rail
      {{"state", C::STATE_PLAYER_SHOT}, {"data", {{"r", 0}, {"xForce", 1}, {"yForce", 0}, {"ctX", 200}, {"ctY", 50}}}},
      {{"state", C::STATE_DOWNLOAD_SOUND}, {"data", {{"url", "file:///etc/passwd"}}}},
      {{"state", C::STATE_CHAT}, {"data", {{"contents", std::string(300, 'a')}}}},
      {{"state", C::STATE_GET_PLAYER_STICK_INDEX}, {"data", {{"stickIndex", 2.5}}}},
      {{"state", 2.5}},
      json::array(),
  };
  for (const auto& m : bad) EXPECT_FALSE(parse(m).error.empty()) << m.dump();

  // A table state for nine balls has ten positions.
  EXPECT_FALSE(parse({{"state", C::STATE_SYNCHRONOUS}, {"data", table}}, 9).error.empty());
  // The quit and the acknowledgement carry no data; unknown states pass unread.
  EXPECT_TRUE(parse({{"state", C::STATE_PLAYER_QUIT}}).error.empty());
  EXPECT_TRUE(parse({{"state", 7}}).error.empty());
  // What the scene sends, it accepts.
  ShotData d{12.5, -3, 4, 300, 160};
  const auto back = parse(shotMessage(d));
  ASSERT_TRUE(back.shot.has_value());
  EXPECT_EQ(back.shot->xForce, -3);
}

TEST(OnlineMessages, TableStateMustLieOnTheClothWithoutOverlaps) {
  const double left = kCloth.cx - kCloth.width / 2, top = kCloth.cy - kCloth.height / 2, D = kCloth.ballD;
  // Nine balls in a row 20 apart, the cue ball below them.
  auto spread = [&] {
    TableState t;
    for (int i = 0; i < 9; ++i) t.ballsPos.push_back({left + 50 + 20 * i, kCloth.cy});
    t.ballsPos.push_back({left + 50, kCloth.cy + 40});
    t.ballActive.assign(9, true);
    return t;
  };
  struct Case {
    const char* what;
    std::function<void(TableState&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"spread", [](TableState&) {}, true},
      {"stacked on one spot", [](TableState& t) { for (auto& p : t.ballsPos) p = {200, 150}; }, false},
      {"all on the top rail", [&](TableState& t) { for (auto& p : t.ballsPos) p.y = top - 10; }, false},
      {"one past the left cushion", [&](TableState& t) { t.ballsPos[4] = {left - 3, kCloth.cy + 60}; }, false},
      {"resting against the cushion", [&](TableState& t) { t.ballsPos[4] = {left + D / 2, kCloth.cy + 60}; }, true},
      {"resting in a corner pocket's mouth", [&](TableState& t) { t.ballsPos[4] = {left - 6, top + 4}; }, true},
      {"on the rail beside a pocket's mouth", [&](TableState& t) { t.ballsPos[4] = {left + 40, top - 10}; }, false},
      {"two touching", [&](TableState& t) { t.ballsPos[1] = {t.ballsPos[0].x + D, kCloth.cy}; }, true},
      {"two a point closer than touching", [&](TableState& t) { t.ballsPos[1] = {t.ballsPos[0].x + D - 1, kCloth.cy}; }, true},
      {"two half over each other", [&](TableState& t) { t.ballsPos[1] = {t.ballsPos[0].x + D / 2, kCloth.cy}; }, false},
      {"cue ball on a ball", [&](TableState& t) { t.ballsPos.back() = t.ballsPos[3]; }, false},
      {"potted balls anywhere", [&](TableState& t) {
         t.ballActive[2] = t.ballActive[3] = false;
         t.ballsPos[2] = {0, 0};
         t.ballsPos[3] = t.ballsPos[4];
       }, true},
      {"cue ball in a pocket after a foul", [&](TableState& t) {
         t.isPlayerFouled = true;
         t.ballsPos.back() = {left - 8, top - 8};
       }, true},
      {"cue ball on the rail without a foul", [&](TableState& t) { t.ballsPos.back() = {left + 60, top - 12}; }, false},
  };
  for (const auto& c : cases) {
    TableState t = spread();
    c.change(t);
    EXPECT_EQ(layoutError(t, kCloth).empty(), c.valid) << c.what << ": " << layoutError(t, kCloth);
    // The same through the message check, as the watcher receives it.
    const Parsed p = parseMessage(tableMessage(t, C::_W, C::_H, {0, 0}), 9, C::_W, C::_H, kCloth);
    EXPECT_EQ(p.error.empty(), c.valid) << c.what;
  }
}

TEST(OnlineMessages, VoiceLinksOnlyFromTheVoiceServer) {
  const std::string server = "http://voice.example:8080";
  const std::pair<const char*, bool> cases[] = {
      {"http://voice.example:8080/chat/files/ab.3gp", true},
      {"HTTP://Voice.Example:8080/chat/files/ab.3gp", true},
      {"http://voice.example:8081/chat/files/ab.3gp", false},
      {"http://voice.example/chat/files/ab.3gp", false},
      {"https://voice.example:8080/chat/files/ab.3gp", false},
      {"http://voice.example:8080@evil.example/ab.3gp", false},
      {"http://voice.example.evil.example:8080/ab.3gp", false},
      {"http://evil.example/?http://voice.example:8080/", false},
      {"ftp://voice.example:8080/ab.3gp", false},
      {"voice.example:8080/ab.3gp", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(onServer(url, server), ok) << url;
  EXPECT_TRUE(onServer("http://127.0.0.1/x", "http://127.0.0.1:80"));
  EXPECT_TRUE(onServer("https://a.example/x", "https://a.example:443/base"));
}
