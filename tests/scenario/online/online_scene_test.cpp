// The online match scene against a scripted opponent: the finding screen, the start of play and the
// intro, the turn clock, the stroke exchange between shooter and watcher, bad messages, the quit and
// the rematch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "platform/finder.h"
#include "platform/physics.h"
#include "scenario/online/online_rig.h"

using namespace platform;
using tw::test::OnlineRig;
using Player = tw::onlineRules::Player;
namespace C = tw::constants;

namespace {

std::vector<std::string> alertTitles() {
  std::vector<std::string> t;
  for (const auto& a : native::openAlerts()) t.push_back(a.title);
  return t;
}

}  // namespace

// ---------------------------------------------------------------- finding screen, start of play, intro

TEST(OnlineFlow, FindingScreenCountsDotsFromNoneAtEachVisitAndIgnoresTheBackKey) {
  OnlineRig r;
  auto* s = r.scene;
  ASSERT_NE(s, nullptr);
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    EXPECT_EQ(s->overlayState, "loadOverlay");
    EXPECT_DOUBLE_EQ(s->findingLayer->alpha, 1);
    EXPECT_TRUE(r.logged("=== Find New Player ==="));
    ASSERT_TRUE(r.searchAsked(visit));
    EXPECT_NE(r.requests.back().find("type=8"), std::string::npos);
    EXPECT_EQ(s->dotsText->text(), "");
    // Dots: one after 1 s, six after 6 s, none after 7 s, one again after 8 s.
    const struct {
      double ms;
      const char* dots;
    } steps[] = {{1000, "."}, {5000, "......"}, {1000, ""}, {1000, "."}, {3000, "...."}};
    for (const auto& st : steps) {
      r.h.advance(st.ms);
      EXPECT_EQ(s->dotsText->text(), st.dots) << st.ms;
    }
    runtime::dispatchEvent("backToPrevScene");
    r.h.frames(1);
    EXPECT_EQ(s->overlayState, "loadOverlay");
    EXPECT_FALSE(s->isPlaying);
    // Leave with four dots up, and come back.
    ASSERT_TRUE(r.h.tap("close"));
    native::answerAlert(1);
    r.h.advance(700);
    ASSERT_EQ(composer::getSceneName(), "menuScene");
    composer::gotoScene("gameScene4");
    r.h.frames(2);
  }
}

TEST(OnlineFlow, HostShootsFirstAndTheIntroStartsTheTurnClock) {
  OnlineRig r;
  auto* s = r.scene;
  r.foundAsHost();
  EXPECT_EQ(tw::matchPlayerName.value_or(""), "rival");
  EXPECT_EQ(s->rules.turnOwner, Player::local);
  EXPECT_TRUE(s->localShotFirst);
  EXPECT_TRUE(s->canAim);
  EXPECT_TRUE(s->controlGroup->isVisible);
  EXPECT_EQ(s->overlayState, "normal");
  // The player card goes to the opponent at once.
  ASSERT_TRUE(r.waitPublished(C::STATE_GET_PLAYER_STICK_INDEX));
  const auto intro = r.publishedOf(C::STATE_GET_PLAYER_STICK_INDEX)[0]["data"];
  EXPECT_EQ(intro["realName"], "me");
  EXPECT_EQ(intro["stickIndex"], 1);
  r.h.advance(400);
  EXPECT_TRUE(s->isPlaying);
  EXPECT_FALSE(s->closeBtn->isVisible);
  EXPECT_EQ(s->hudItems.playerText2->text(), "rival");
  EXPECT_EQ(s->rivalBoardName->text(), "rival");
  // During the intro the back key opens the pause panel; the clock is still idle.
  EXPECT_EQ(s->hudItems.clock->timer, nullptr);
  runtime::dispatchEvent("backToPrevScene");
  r.h.frames(1);
  EXPECT_EQ(s->overlayState, "pauseScene");
  runtime::dispatchEvent("backToPrevScene");
  r.h.frames(1);
  EXPECT_EQ(s->overlayState, "normal");
  r.h.advance(3000);
  EXPECT_EQ(s->hudItems.clock->ticks, C::PLAYER_SHOT_TIMEOUT);
  r.h.advance(2000);
  EXPECT_EQ(s->hudItems.clock->ticks, C::PLAYER_SHOT_TIMEOUT - 2);
}

TEST(OnlineFlow, GuestWaitsForTheOpponentWhoseNameBlinks) {
  OnlineRig r;
  r.h.frames(1);
  // A second found event, now as the guest of a waiting opponent, runs the start of play again.
  r.foundAsGuest();
  auto* s = r.scene;
  EXPECT_EQ(s->rules.turnOwner, Player::remote);
  EXPECT_FALSE(s->canAim);
  EXPECT_FALSE(s->controlGroup->isVisible);
  EXPECT_FALSE(s->localShotFirst);
  r.h.advance(400);
  EXPECT_LT(s->hudItems.playerText2->alpha, 1);
}

// ---------------------------------------------------------------- turn clock

TEST(OnlineFlow, TurnClockRunningOutEndsTheMatchForBothSides) {
  struct Case {
    bool host;
    const char* title;
    const char* message;
    bool byBackKey;  // the alert closed with the back key still leads to the menu
  };
  for (const Case c : {Case{true, "YOU LOSE", "You didn't strike within 45 seconds!", false},
                       Case{false, "YOU WIN", "rival didn't strike within 45 seconds!", true}}) {
    OnlineRig r;
    if (c.host) {
      r.foundAsHost();
    } else {
      r.foundAsGuest();
    }
    r.throughIntro();
    // The pause panel stops no clock.
    runtime::dispatchEvent("backToPrevScene");
    r.h.advance(35000);
    EXPECT_TRUE(r.scene->clockWarning->isVisible) << c.title;  // ten seconds left
    r.h.advance(10000);
    ASSERT_TRUE(native::isAlertShown()) << c.title;
    const auto a = native::openAlerts().front();
    EXPECT_EQ(a.title, c.title);
    EXPECT_EQ(a.message, c.message);
    EXPECT_TRUE(r.waitPublished(C::STATE_PLAYER_QUIT)) << c.title;
    EXPECT_EQ(r.requestsTo("/api/score.php"), 0) << "nothing is submitted on a time-out";
    if (c.byBackKey) r.h.key("back");
    else native::answerAlert(1);
    r.h.advance(700);
    EXPECT_EQ(composer::getSceneName(), "menuScene") << c.title;
  }
}

// ---------------------------------------------------------------- the stroke exchange

namespace {
// What the rules read of one stroke: the cue ball's first object ball and each pot (ball, pocket) in order.
struct ShotRecord {
  int firstContact = 0;
  std::vector<std::pair<int, int>> pots;
  bool operator==(const ShotRecord&) const = default;
};

std::ostream& operator<<(std::ostream& o, const ShotRecord& r) {
  o << "first " << r.firstContact << ", pots";
  for (auto [b, p] : r.pots) o << " " << b << "@" << p;
  return o;
}

// The host's full-power break along dir, with the table's early rest or with only the engine's sleep.
ShotRecord hostBreak(Point dir, bool earlyRest) {
  OnlineRig r;
  if (!earlyRest) physics::setRestSpeed(0, 0);
  r.foundAsHost();
  r.throughIntro();
  ShotRecord rec;
  const auto isBall = [](const ObjectPtr& o) { return o && o->id == "spriteBall"; };
  const ListenerId id = physics::addCollisionListener([&](CollisionEvent& e) {
    if (e.phase != "began") return;
    for (auto [a, b] : {std::pair{e.object1, e.object2}, std::pair{e.object2, e.object1}}) {
      if (!a || !b) continue;
      if (a == r.scene->cueBall && isBall(b) && !rec.firstContact) rec.firstContact = b->index;
      if (b->name == "pocket" && (isBall(a) || a == r.scene->cueBall)) rec.pots.emplace_back(a->index, b->index);
    }
  });
  r.aimAndStrike(dir, 1);
  EXPECT_TRUE(r.until([&] { return !r.scene->restSnapshots.empty(); }, 60000));
  physics::removeCollisionListener(id);
  return rec;
}
}  // namespace

TEST(OnlineSync, TheEarlyRestKeepsEveryContactAndPotOfABreak) {
  // Resting the rack before the solver has set its balls apart would start every break from another rack.
  int potted = 0;
  for (double dy : {-0.07, -0.02, 0.03, 0.08}) {
    const ShotRecord engineSleep = hostBreak({-1, dy}, false), earlyRest = hostBreak({-1, dy}, true);
    EXPECT_EQ(earlyRest, engineSleep) << "break {-1, " << dy << "}";
    potted += !earlyRest.pots.empty();
  }
  EXPECT_GT(potted, 0) << "some full-power break pots";
}

TEST(OnlineSync, TheCueBallWaitingForTheOpponentsPlacementKeepsOffEveryBall) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  // The cue ball into the nearer right-hand corner pocket, away from the rack: a foul.
  const auto& c0 = *r.scene->cueBall;
  auto corner = r.scene->pocket(1);
  for (int k = 2; k <= 6; ++k)
    if (auto p = r.scene->pocket(k); p->x > corner->x || (p->x == corner->x && p->y < corner->y)) corner = p;
  r.aimAndStrike({corner->x - c0.x, corner->y - c0.y}, 0.6);
  ASSERT_TRUE(r.until([&] { return !r.scene->restSnapshots.empty(); }, 60000));
  ASSERT_TRUE(r.waitPublished(C::STATE_SYNCHRONOUS));
  auto onSpot = r.scene->ball(1);
  onSpot->setPosition(C::CUEBALL_X, C::CUEBALL_Y);
  r.send({{"state", C::STATE_ALL_BALL_SLEEP}});
  ASSERT_EQ(r.scene->rules.turnOwner, Player::remote);
  const auto& cb = *r.scene->cueBall;
  EXPECT_DOUBLE_EQ(cb.x, C::CUEBALL_X) << "along the head string";
  for (auto& b : r.scene->balls)
    EXPECT_GE(std::hypot(b->x - cb.x, b->y - cb.y), r.scene->ballD()) << "ball " << b->index;
}

TEST(OnlineSync, WatcherTableEndsWhereTheShootersDoes) {
  nlohmann::json shot, state;
  std::vector<Point> shooterTable;
  {
    OnlineRig r;
    r.foundAsHost();
    r.throughIntro();
    r.aimAndStrike({-1, 0.01}, 0.9);
    ASSERT_EQ(r.scene->strikes.size(), 1u);
    ASSERT_TRUE(r.waitPublished(C::STATE_PLAYER_SHOT));
    shot = r.publishedOf(C::STATE_PLAYER_SHOT)[0];
    const auto& d = shot["data"];
    EXPECT_EQ(d["ctX"].get<double>(), std::ceil(d["ctX"].get<double>()));
    EXPECT_EQ(d["ctY"].get<double>(), std::ceil(d["ctY"].get<double>()));
    EXPECT_EQ(tw::currCue, 1);
    EXPECT_EQ(r.scene->hudItems.clock->timer, nullptr) << "the stroke stops the clock";
    ASSERT_TRUE(r.until([&] { return !r.scene->restSnapshots.empty(); }, 60000));
    ASSERT_TRUE(r.waitPublished(C::STATE_SYNCHRONOUS));
    state = r.publishedOf(C::STATE_SYNCHRONOUS)[0];
    shooterTable = r.table();
    EXPECT_EQ(state["data"]["currCue"], 1);
    ASSERT_EQ(state["data"]["isPlayerFouled"], false) << "a break without a foul: the watcher keeps its cue ball";
    EXPECT_EQ(state["data"]["ballsPos"].size(), 16u);
    EXPECT_TRUE(r.logged("synchronous complete"));
    // The turn waits for the acknowledgement, then resolves once; a late second one changes nothing.
    EXPECT_NE(r.scene->ackWaitTimer, nullptr);
    r.send({{"state", C::STATE_ALL_BALL_SLEEP}});
    EXPECT_EQ(r.scene->ackWaitTimer, nullptr);
    EXPECT_EQ(r.scene->hudItems.clock->ticks, C::PLAYER_SHOT_TIMEOUT);
    const auto owner = r.scene->rules.turnOwner;
    r.send({{"state", C::STATE_ALL_BALL_SLEEP}});
    EXPECT_EQ(r.scene->rules.turnOwner, owner);
    r.h.frames(2);
    (void)r.h.screenshot("/tmp/tw-online-shooter.png");
  }
  {
    OnlineRig r(15, BackendKind::Offscreen);
    r.foundAsGuest();
    r.throughIntro();
    r.send(shot);
    EXPECT_EQ(tw::currCue, 1);
    EXPECT_EQ(r.scene->cueBall->x, shot["data"]["ctX"].get<double>());
    // The table state comes while the watcher's balls still roll: it stays pending until they rest.
    r.h.advance(3000);
    r.send(state);
    EXPECT_TRUE(r.scene->pendingTableState.has_value());
    ASSERT_TRUE(r.until([&] { return !r.scene->restSnapshots.empty(); }, 60000));
    ASSERT_TRUE(r.waitPublished(C::STATE_ALL_BALL_SLEEP));
    EXPECT_TRUE(r.logged("all balls position has updated"));
    const auto watcherTable = r.table();
    ASSERT_EQ(watcherTable.size(), shooterTable.size());
    double ownDrift = 0;
    for (size_t i = 0; i < watcherTable.size(); ++i) {
      EXPECT_DOUBLE_EQ(watcherTable[i].x, shooterTable[i].x) << i;
      EXPECT_DOUBLE_EQ(watcherTable[i].y, shooterTable[i].y) << i;
      const auto& own = r.scene->restSnapshots[0][i];
      ownDrift = std::max(ownDrift, std::hypot(own.x - shooterTable[i].x, own.y - shooterTable[i].y));
    }
    std::printf("largest gap of the watcher's own simulation to the shooter's table: %.3f points\n", ownDrift);
    r.h.advance(500);
    (void)r.h.screenshot("/tmp/tw-online-watcher.png");
  }
}

TEST(OnlineSync, WatcherWithoutATableStateResolvesAfterTwentySeconds) {
  OnlineRig r;
  r.foundAsGuest();
  r.throughIntro();
  r.opponentStrikes();
  ASSERT_TRUE(r.until([&] { return !r.scene->restSnapshots.empty(); }, 60000));
  EXPECT_NE(r.scene->stateWaitTimer, nullptr);
  r.h.advance(19000);
  EXPECT_TRUE(r.publishedOf(C::STATE_ALL_BALL_SLEEP).empty());
  r.h.advance(1200);
  EXPECT_TRUE(r.waitPublished(C::STATE_ALL_BALL_SLEEP));
  // A table state for an older stroke is dropped and logged at the next rest.
  r.scene->pendingTableState = tw::onlineRules::TableState{};
  r.scene->pendingTableState->currCue = 0;
  r.scene->applyTableState();
  EXPECT_TRUE(r.logged("*** The update data is not for this round ***"));
  EXPECT_FALSE(r.scene->pendingTableState.has_value());
}

TEST(OnlineSync, BadMessagesAreDroppedAndLeaveTheTableAlone) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  const auto before = r.table();
  const std::string good16 = [&] {
    nlohmann::json pos = nlohmann::json::array();
    for (const auto& p : before) pos.push_back({p.x, p.y});
    return pos.dump();
  }();
  const char* bad[] = {
      R"({"state":3,"data":{"r":0,"xForce":"5","yForce":0,"ctX":10,"ctY":10}})",      // text for a number
      R"({"state":3,"data":{"r":0,"xForce":1e300,"yForce":0,"ctX":10,"ctY":10}})",    // force out of range
      R"({"state":3,"data":{"r":0,"xForce":1,"yForce":0,"ctX":9000,"ctY":10}})",      // off the table
      R"({"state":3})",                                                                 // no data
      R"({"state":2,"data":{"currCue":0,"ballsPos":[[1,2]],"ballActive":[],"isPlayerFouled":false,"myBalls":0,"playerBalls":0,"myBallIcons":[],"playerBallIcons":[]}})",
      R"({"state":1,"data":{"cbX":null,"cbY":4}})",
      R"({"state":14,"data":{"r":"left"}})",
      R"({"state":"3"})",
      R"([1,2,3])",
  };
  for (const char* m : bad) {
    const size_t logsBefore = r.logs.size();
    r.sendRaw(m);
    bool dropped = false;
    for (size_t i = logsBefore; i < r.logs.size(); ++i)
      dropped |= r.logs[i].rfind("match message dropped: ", 0) == 0 || r.logs[i] == "match message that does not decode, dropped";
    EXPECT_TRUE(dropped) << m;
  }
  // A table state with a bad icon row, though its positions are fine.
  r.sendRaw(R"({"state":2,"data":{"currCue":0,"ballsPos":)" + good16 +
            R"(,"ballActive":[true,true,true,true,true,true,true,true,true,true,true,true,true,true,true],"isPlayerFouled":false,"myBalls":0,"playerBalls":0,"myBallIcons":[99],"playerBallIcons":[]}})");
  EXPECT_FALSE(r.scene->pendingTableState.has_value());
  // Table states no table at rest can have: every ball on one spot, every ball on the top rail.
  tw::onlineRules::TableState rack;
  rack.ballsPos = before;
  rack.ballActive.assign(15, true);
  auto stateWith = [&](std::function<void(platform::Point&)> move) {
    auto t = rack;
    for (auto& p : t.ballsPos) move(p);
    return tw::onlineRules::tableMessage(t, C::_W, C::_H, tw::getTableXY());
  };
  const double railY = tw::getTableXY().y + 4;
  const std::pair<nlohmann::json, const char*> impossible[] = {
      {stateWith([&](platform::Point& p) { p = before[0]; }), "match message dropped: table state balls overlap"},
      {stateWith([&](platform::Point& p) { p.y = railY; }), "match message dropped: table state ball off the cloth"},
  };
  for (const auto& [m, line] : impossible) {
    r.send(m);
    EXPECT_TRUE(r.logged(line)) << line;
    EXPECT_FALSE(r.scene->pendingTableState.has_value()) << line;
  }
  // The racked table itself is a table state the watcher takes.
  r.send(stateWith([](platform::Point&) {}));
  EXPECT_TRUE(r.scene->pendingTableState.has_value());
  r.scene->pendingTableState.reset();
  r.h.advance(2500);
  const auto after = r.table();
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].x, before[i].x) << i;
    EXPECT_EQ(after[i].y, before[i].y) << i;
  }
  EXPECT_TRUE(r.scene->strikes.empty());
  EXPECT_EQ(tw::currCue, 0);
}

TEST(OnlineSync, PlacementAndAimMessagesMoveTheOpponentsCue) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  r.send({{"state", C::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", 400}, {"cbY", 120}}}});
  EXPECT_EQ(r.scene->cueBall->x, 400);
  EXPECT_EQ(r.scene->cueGroup->x, 400);
  // A spot on a ball or on the rail is no place for the cue ball.
  const auto onBall = r.scene->ball(15);
  const std::pair<platform::Point, const char*> wrong[] = {
      {{onBall->x + 3, onBall->y}, "match message dropped: cue ball over a ball"},
      {{400, tw::getTableXY().y + 4}, "match message dropped: cue-ball placement off the cloth"},
  };
  for (const auto& [spot, line] : wrong) {
    r.send({{"state", C::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", spot.x}, {"cbY", spot.y}}}});
    EXPECT_TRUE(r.logged(line)) << line;
    EXPECT_EQ(r.scene->cueBall->x, 400);
    EXPECT_EQ(r.scene->cueBall->y, 120);
  }
  r.send({{"state", C::STATE_MOVE_STICK}, {"data", {{"r", 45}}}});
  r.h.advance(900);
  EXPECT_NEAR(r.scene->cueGroup->rotation, 45, 1e-6);
  // The opponent's card without a cue index gives cue 1.
  r.send({{"state", C::STATE_GET_PLAYER_STICK_INDEX}, {"data", {{"realName", "rival"}, {"winsLoses", "3/4"}}}});
  EXPECT_EQ(r.scene->opponentStick, 1);
  EXPECT_EQ(tw::matchPlayerInfo["name"], "rival");
  EXPECT_EQ(tw::matchPlayerInfo["winsLoses"], "3/4");
}

TEST(OnlineSync, NineBallTurnBouncesTheArrowOverTheTargetUnderTheVoiceButtons) {
  OnlineRig r(9);
  auto* s = r.scene;
  r.foundAsHost();
  r.throughIntro();
  // The opponent's stroke ends clean: the turn comes here, the lowest ball is the target.
  s->rules.turnOwner = Player::remote;
  s->resolveTurn();
  ASSERT_EQ(s->rules.turnOwner, Player::local);
  const auto target = s->ball(1);
  auto& arrow = *s->targetArrow;
  EXPECT_TRUE(arrow.isVisible);
  EXPECT_DOUBLE_EQ(arrow.x, target->x + 10);
  EXPECT_DOUBLE_EQ(arrow.y, target->y - 8);
  auto place = [&](const ObjectPtr& o) {
    for (size_t i = 0; i < s->hudGroup->numChildren(); ++i)
      if (s->hudGroup->child(i) == o) return i;
    return s->hudGroup->numChildren();
  };
  EXPECT_LT(place(s->targetArrow), place(s->recBtn));
  r.h.advance(2500);  // nine moves of 250 ms
  EXPECT_FALSE(arrow.isVisible);
  EXPECT_DOUBLE_EQ(arrow.y, target->y - 28);  // at the top of its last move
  // A stroke takes it away at once.
  s->showTargetArrow(target->x, target->y, false);
  s->onUserStroke();
  EXPECT_FALSE(arrow.isVisible);
}

// ---------------------------------------------------------------- match end and rematch

TEST(OnlineEnd, OpponentQuitWinsWithTotalsScoreAndTheGameOverPanel) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  r.send({{"state", C::STATE_PLAYER_QUIT}});
  EXPECT_EQ(tw::savedData::existData["totalWin"], 1);
  EXPECT_EQ(r.requestsTo("/api/score.php"), 1);
  EXPECT_NE(r.requests.back().find("score=1"), std::string::npos);
  EXPECT_EQ(r.scene->overlayState, "gameoverScene");
  EXPECT_FALSE(r.scene->isPlaying);
  ASSERT_TRUE(native::isAlertShown());
  EXPECT_EQ(native::openAlerts().front().message, "rival leave table, you win!");
  native::answerAlert(1);
  // A second quit changes nothing.
  r.send({{"state", C::STATE_PLAYER_QUIT}});
  EXPECT_EQ(tw::savedData::existData["totalWin"], 1);
  r.h.advance(400);
  EXPECT_EQ(r.scene->statsText->text(),
            "Your Accuracy: 100.00%\nTotal Cue: 0\nTime: --:--:--\nWINs/LOSEs: 1/0");
  (void)r.h.screenshot("/tmp/tw-online-gameover.png");
}

// The opponent's stroke comes 2.1 s before this table plays it; a quit sent right after it (the opponent
// leaving at once, its stroke having decided the match there) waits until the stroke is played out here.
TEST(OnlineEnd, AQuitDuringTheOpponentsStrokeWaitsForItsEnd) {
  for (const bool potsTheEight : {false, true}) {
    SCOPED_TRACE(potsTheEight ? "the stroke pots the 8 early" : "a gentle stroke");
    OnlineRig r;
    r.foundAsGuest();
    r.throughIntro();
    if (potsTheEight) {
      // The 8 just short of the top-right pocket, the cue ball three diameters behind it on the same line.
      auto corner = r.scene->pocket(1);
      for (int k = 2; k <= 6; ++k)
        if (auto p = r.scene->pocket(k); p->x - p->y > corner->x - corner->y) corner = p;
      const double d = 2 * 17 * r.scene->tableScale;
      const Point u{std::sqrt(0.5), -std::sqrt(0.5)};
      const Point eight{std::round(corner->x - u.x * 2 * d), std::round(corner->y - u.y * 2 * d)};
      r.scene->ball(8)->setPosition(eight.x, eight.y);
      const Point cue{std::round(eight.x - u.x * 3 * d), std::round(eight.y - u.y * 3 * d)};
      const Point aim{eight.x - cue.x, eight.y - cue.y};
      const double f = 22 * 0.8 / std::hypot(aim.x, aim.y);
      r.send({{"state", C::STATE_PLAYER_SHOT},
              {"data", {{"r", std::atan2(-aim.y, -aim.x) * 180 / M_PI}, {"xForce", aim.x * f}, {"yForce", aim.y * f},
                        {"ctX", cue.x}, {"ctY", cue.y}}}});
    } else {
      r.opponentStrikes();
    }
    r.send({{"state", C::STATE_PLAYER_QUIT}});
    EXPECT_FALSE(native::isAlertShown());
    EXPECT_EQ(tw::savedData::existData["totalWin"], 0);
    // The match ends at the pot of the 8, or the quit is taken once the balls rest.
    ASSERT_TRUE(r.until([&] { return r.scene->matchOver || !r.scene->restSnapshots.empty(); }, 60000));
    r.h.frames(2);
    EXPECT_EQ(tw::savedData::existData["totalWin"], 1);
    EXPECT_EQ(r.requestsTo("/api/score.php"), 1);
    if (potsTheEight) {
      EXPECT_TRUE(r.scene->restSnapshots.empty()) << "the match ended at the pot";
      EXPECT_EQ(r.scene->overlayState, "matchAgainScene") << "the pot decided the match, not the quit";
      EXPECT_FALSE(native::isAlertShown());
    } else {
      EXPECT_EQ(r.scene->overlayState, "gameoverScene");
      ASSERT_TRUE(native::isAlertShown());
      EXPECT_EQ(native::openAlerts().front().message, "rival leave table, you win!");
      native::answerAlert(1);
    }
  }
}

TEST(OnlineEnd, YesWithTwelveUnansweredRepliesGivesUp) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  r.scene->declareLoss();
  EXPECT_EQ(tw::savedData::existData["totalLose"], 1);
  EXPECT_EQ(r.scene->overlayState, "matchAgainScene");
  EXPECT_EQ(r.scene->maText->text(), "You lose, Match Him/Her Again?");
  r.h.advance(600);
  ASSERT_TRUE(r.h.tap("text=YES"));
  // The wait shows a spinner that turns until the answer, or the give-up, ends it.
  ASSERT_TRUE(r.h.find("rematchSpinner"));
  EXPECT_TRUE(r.scene->spinner->isSpinning());
  auto ring = r.scene->spinner->child(r.scene->spinner->numChildren() - 1);
  std::set<double> angles;
  for (int i = 0; i < 6; ++i) {
    r.h.advance(150);
    angles.insert(ring->rotation);
  }
  EXPECT_GE(angles.size(), 4u);
  r.h.advance(12 * 600 - 900);
  EXPECT_EQ(r.requestsTo("/api/continue.php"), 12);
  EXPECT_FALSE(r.scene->spinner->isSpinning());
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Rematch"});
  EXPECT_FALSE(tw::client::isSocketOpen());
  native::answerAlert(1);
  r.h.frames(1);
  EXPECT_EQ(r.scene->overlayState, "gameoverScene");
}

TEST(OnlineEnd, AgreedRematchComesBackWithoutASearch) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  r.scene->declareWin(true);
  r.h.advance(600);
  r.rematchReplies = {R"({"res":1,"battle_id":"b9","battle_uid":"rival","xk":0})"};
  ASSERT_TRUE(r.h.tap("text=YES"));
  EXPECT_EQ(tw::battleId.value_or(""), "b9");
  r.h.advance(1500);
  EXPECT_EQ(composer::getSceneName(), "gameScene4");
  EXPECT_TRUE(r.searchAsked(1));
  EXPECT_EQ(r.requestsTo("/api/nbattle.php"), 1) << "no new search";
  EXPECT_EQ(r.scene->overlayState, "loadOverlay");
  r.h.advance(2000);
  EXPECT_EQ(r.scene->overlayState, "normal");
  EXPECT_EQ(r.scene->rules.turnOwner, Player::local) << "xk 0: this device shoots first";
}

// ---------------------------------------------------------------- a lost connection

namespace {
// Frames, letting the peer's thread run between them, until an alert shows; false after maxFrames.
bool untilAlert(OnlineRig& r, int maxFrames = 300) {
  for (int i = 0; i < maxFrames && !native::isAlertShown(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r.h.frames(1);
  }
  return native::isAlertShown();
}
}  // namespace

TEST(OnlineLost, TheServerGoneEndsTheMatchWithTheNetworkAlertAndNoResult) {
  const struct Case {
    const char* name;
    std::function<void(OnlineRig&)> reach;
  } cases[] = {
      {"searching", [](OnlineRig&) {}},
      {"intro", [](OnlineRig& r) {
         r.foundAsHost();
         r.h.advance(1000);
       }},
      {"own turn", [](OnlineRig& r) {
         r.foundAsHost();
         r.throughIntro();
       }},
      {"waiting for the acknowledgement", [](OnlineRig& r) {
         r.foundAsHost();
         r.throughIntro();
         r.aimAndStrike({-1, -0.07}, 1);
         ASSERT_TRUE(r.until([&] { return r.scene->ackWaitTimer != nullptr; }, 60000));
       }},
      {"waiting for the table state", [](OnlineRig& r) {
         r.foundAsGuest();
         r.throughIntro();
         r.opponentStrikes();
         ASSERT_TRUE(r.until([&] { return r.scene->stateWaitTimer != nullptr; }, 60000));
       }},
      {"rematch answer awaited", [](OnlineRig& r) {
         r.foundAsHost();
         r.throughIntro();
         r.scene->declareLoss();
         r.h.advance(600);
         ASSERT_TRUE(r.h.tap("text=YES"));
       }},
  };
  for (const auto& c : cases) {
    OnlineRig r;
    c.reach(r);
    ASSERT_TRUE(tw::client::isSocketOpen()) << c.name;
    const auto totals = std::pair{tw::savedData::existData.value("totalWin", 0), tw::savedData::existData.value("totalLose", 0)};
    const int scores = r.requestsTo("/api/score.php"), rematches = r.requestsTo("/api/continue.php");
    r.peer.hangUp();
    ASSERT_TRUE(untilAlert(r)) << c.name;
    EXPECT_FALSE(tw::client::isSocketOpen()) << c.name;
    EXPECT_TRUE(r.logged("socket has been closed")) << c.name;
    // A minute on: no verdict, nothing running, nothing sent, counted or submitted.
    r.h.advance(60000);
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Network Error"}) << c.name;
    const auto a = native::openAlerts().front();
    EXPECT_EQ(a.message, "Network errors occur. Please check your network.");
    EXPECT_EQ(a.buttons, std::vector<std::string>{"Back to menu"});
    auto* s = r.scene;
    EXPECT_FALSE(s->isPlaying) << c.name;
    EXPECT_FALSE(timer::isActive(s->hudItems.clock->timer)) << c.name;
    EXPECT_EQ(s->ackWaitTimer, nullptr) << c.name;
    EXPECT_EQ(s->stateWaitTimer, nullptr) << c.name;
    EXPECT_EQ(s->sleepCheckTimer, nullptr) << c.name;
    EXPECT_FALSE(s->spinner->isSpinning()) << c.name;
    EXPECT_FALSE(r.logged("ERROR: the socket has been closed!!")) << c.name << ": something was still sent";
    EXPECT_EQ(r.requestsTo("/api/score.php"), scores) << c.name;
    EXPECT_EQ(r.requestsTo("/api/continue.php"), rematches) << c.name << ": the rematch poll went on";
    EXPECT_EQ(totals, std::pair(tw::savedData::existData.value("totalWin", 0), tw::savedData::existData.value("totalLose", 0)))
        << c.name;
    native::answerAlert(1);
    r.h.advance(700);
    EXPECT_EQ(composer::getSceneName(), "menuScene") << c.name;
  }
}

TEST(OnlineLost, TheGameOverPanelStaysAndItsReplaySearchesOnANewConnection) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  r.send({{"state", C::STATE_PLAYER_QUIT}});
  ASSERT_EQ(r.scene->overlayState, "gameoverScene");
  native::answerAlert(1);
  r.h.advance(400);
  r.peer.hangUp();
  for (int i = 0; i < 300 && tw::client::isSocketOpen(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r.h.frames(1);
  }
  ASSERT_FALSE(tw::client::isSocketOpen());
  r.h.advance(1000);
  EXPECT_FALSE(native::isAlertShown()) << "the decided match needs the server no more";
  EXPECT_EQ(r.scene->overlayState, "gameoverScene");
  EXPECT_EQ(tw::savedData::existData["totalWin"], 1);
  ASSERT_TRUE(r.h.tap("replay"));
  r.h.advance(1500);
  EXPECT_EQ(composer::getSceneName(), "gameScene4");
  EXPECT_TRUE(r.searchAsked(2));
  EXPECT_EQ(r.requestsTo("/api/nbattle.php"), 2);
  EXPECT_FALSE(r.logged("Socket has created, no need to create again"));
  EXPECT_TRUE(tw::client::isSocketOpen());
  for (int i = 0; i < 300 && r.peer.connections() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(r.peer.connections(), 2);
}

TEST(OnlineLost, AFailedRematchRequestEndsTheWaitWithTheNetworkAlert) {
  OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  r.scene->declareLoss();
  r.h.advance(600);
  r.httpDown = true;
  ASSERT_TRUE(r.h.tap("text=YES"));
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Network Error"});
  EXPECT_FALSE(r.scene->spinner->isSpinning());
  r.h.advance(10000);
  EXPECT_EQ(r.requestsTo("/api/continue.php"), 1);
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"Network Error"});
  EXPECT_EQ(tw::savedData::existData["totalLose"], 1) << "the decided match keeps its result";
  native::answerAlert(1);
  r.h.advance(700);
  EXPECT_EQ(composer::getSceneName(), "menuScene");
}
