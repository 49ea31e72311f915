// The 8-ball scene against the bot, headless: the frame's mechanics, the bot's stroke on the real scene
// and whole matches from the break to the result.
#include <gtest/gtest.h>

#include <fstream>

#include "core/setupFile.h"
#include "matches/tableScene.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/finder.h"
#include "platform/physics.h"
#include "platform/transition.h"
#include "scenario/gamescene/match_driver.h"

using namespace platform;
using tw::test::MatchDriver;
using tw::test::StandIn;
using Player = tw::eightBallRules::Player;

namespace {

nlohmann::json savedFile(const MatchDriver& d) { return nlohmann::json::parse(d.h.readDoc("savedData.json")); }

// Watches every frame of a table: the largest move in one frame of a ball slower than the rest speed at
// both ends of it, in the frames that leave every ball on the table that slow (in the others a faster
// ball may have pushed it within the frame).
struct SlowMoves {
  explicit SlowMoves(const tw::TableScene& scene) : s(scene) {}
  const tw::TableScene& s;
  struct Seen {
    tw::gameObjects::Ball* ball;
    double x, y;
  };
  std::vector<Seen> before;
  double largest = 0;
  int frames = 0;  // such frames in which some ball moved

  static bool onTable(const tw::gameObjects::Ball* b) {
    return b && b->body && b->body->isActive() && b->alpha == 1 && !b->hasTouched;
  }
  static bool slow(const tw::gameObjects::Ball* b) {
    const auto v = b->body->getLinearVelocity();
    return std::hypot(v.x, v.y) < tw::tableScene::kRestSpeed;
  }
  template <class F> void each(F f) const {
    f(s.cueBall.get());
    for (auto& b : s.balls) f(b.get());
  }
  // One frame; a shot end within it (which may put the cue ball back) is not measured.
  void frame(MatchDriver& d) {
    before.clear();
    each([&](tw::gameObjects::Ball* b) {
      if (onTable(b) && slow(b)) before.push_back({b, b->x, b->y});
    });
    const size_t ends = d.scene->shotEnds.size();
    d.h.frames(1);
    bool allSlow = d.scene->shotEnds.size() == ends;
    each([&](tw::gameObjects::Ball* b) { allSlow = allSlow && (!onTable(b) || slow(b)); });
    if (!allSlow) return;
    double most = 0;
    for (auto& seen : before)  // a ball taken by a pocket in this frame counts as well
      if (seen.ball->body->isActive() && slow(seen.ball)) most = std::max(most, std::hypot(seen.ball->x - seen.x, seen.ball->y - seen.y));
    largest = std::max(largest, most);
    frames += most > 0;
  }
};

// What a ball slower than the rest speed may move in one frame.
constexpr double kSlowFrameMove = tw::tableScene::kRestSpeed / 60 + 1e-3;

}  // namespace

// ---------------------------------------------------------------- the rack and the frame

TEST(GameSceneFrame, ShowsAFullRackWithTheUserToBreak) {
  MatchDriver d;
  auto* s = d.scene;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->balls.size(), 15u);
  EXPECT_TRUE(s->isPlaying);
  EXPECT_TRUE(s->canAim);
  EXPECT_EQ(s->rules.currentPlayer, Player::user);
  EXPECT_NEAR(s->cueBall->x, tw::constants::CUEBALL_X, 1e-3);
  // The apex (15) lies nearest the cue ball, the 8 is the third ball of column 2.
  for (int i = 1; i < 15; ++i) EXPECT_LT(s->ball(i)->x, s->ball(15)->x + 0.01) << i;
  EXPECT_NEAR(s->ball(8)->x, s->ball(6)->x, 0.01);
  EXPECT_TRUE(s->controlGroup->isVisible);
  EXPECT_FALSE(s->placementGroup->isVisible);
  EXPECT_GT(tw::game::tableWidth, 300);
  EXPECT_GT(tw::game::tableHeight, 150);
  // Six cushions with bodies, six pocket sensors.
  for (auto& c : s->cushions) EXPECT_NE(c->body, nullptr);
  for (int i = 1; i <= 6; ++i) EXPECT_NE(s->pocket(i)->body, nullptr);
}

TEST(GameSceneFrame, SliderLiftAtFivePerCentOrLessMakesNoStroke) {
  struct Case {
    double p;
    bool strikes;
  };
  for (const Case c : {Case{0.05, false}, Case{-0.2, false}, Case{0.051, true}}) {
    MatchDriver d;
    auto* s = d.scene;
    const double top = s->sliderTop(), height = s->sliderHeight();
    double y = top + height * c.p;
    if (!c.strikes) {
      while (tw::tableScene::powerAt(y, s->powerSlider->y, height) > c.p) y = std::nextafter(y, -1e9);
    }
    d.h.touch("began", s->powerSlider->x, s->powerSlider->y);
    d.h.touch("ended", s->powerSlider->x, y);
    EXPECT_EQ(!s->strikes.empty(), c.strikes) << c.p;
    EXPECT_EQ(s->controlGroup->isVisible, !c.strikes) << c.p;
    EXPECT_EQ(s->userShots, c.strikes ? 1 : 0) << c.p;
    EXPECT_EQ(s->cue->x, 6) << c.p;
    if (c.strikes) {
      const double f = std::hypot(s->strikes[0].force.x, s->strikes[0].force.y);
      EXPECT_GT(f, 0.05 * tw::constants::MAX_FORCE);
      EXPECT_LT(f, 0.06 * tw::constants::MAX_FORCE);
    }
  }
}

TEST(GameSceneFrame, DragOnTheTableTurnsTheCueAndTheStrokeGoesTheOtherWay) {
  MatchDriver d;
  auto* s = d.scene;
  d.aim({0, 1});  // stroke straight down: the finger is above the cue ball
  EXPECT_NEAR(tw::game::rot, 270, 1e-6);
  EXPECT_NEAR(s->cueGroup->rotation, 270, 1e-6);
  EXPECT_NEAR(s->aimGroup->rotation, 270, 1e-6);
  d.strike(0.5);
  ASSERT_EQ(s->strikes.size(), 1u);
  EXPECT_NEAR(s->strikes[0].force.x, 0, 1e-9);
  EXPECT_NEAR(s->strikes[0].force.y, 0.5 * tw::constants::MAX_FORCE, 1e-9);
  EXPECT_FALSE(s->canAim);
  // The cue hides 300 ms after the stroke.
  EXPECT_TRUE(s->cueGroup->isVisible);
  d.h.advance(320);
  EXPECT_FALSE(s->cueGroup->isVisible);
}

TEST(GameSceneFrame, StraightMiddleOfACushionMirrorsExactly) {
  struct Case {
    double offset;  // from the cushion's centre along it
    bool mirrored;
  };
  for (const Case c : {Case{0, true}, Case{40, true}, Case{-77, true}, Case{-82, false}}) {
    MatchDriver d;
    auto* s = d.scene;
    const auto& cushion = *s->cushions[3];  // top right side
    s->cueBall->setPosition(cushion.x + c.offset, tw::constants::_H / 2);
    d.h.frames(1);
    Point before, record;
    bool seen = false, hit = false;
    auto id = physics::addCollisionListener([&](CollisionEvent& e) {
      if (e.phase != "began" || hit) return;
      const bool cueA = e.object1 == s->cueBall, cueB = e.object2 == s->cueBall;
      auto other = cueA ? e.object2 : cueB ? e.object1 : nullptr;
      if (!other || other->name != "bumper") return;
      hit = true;
      before = cueA ? e.velocity1 : e.velocity2;
      if (s->cueBall->vxvy) {
        seen = true;
        record = *s->cueBall->vxvy;
      }
    });
    tw::xOffsetPercent = 0;
    s->setRot(90);  // stroke straight up
    d.strike(0.4);
    for (int i = 0; i < 120 && !hit; ++i) d.h.frames(1);
    physics::removeCollisionListener(id);
    ASSERT_TRUE(hit) << c.offset;
    EXPECT_EQ(seen, c.mirrored) << c.offset;
    const Point after = s->cueBall->body->getLinearVelocity();
    if (c.mirrored) {
      EXPECT_EQ(record.x, before.x);
      EXPECT_EQ(record.y, -before.y);
      EXPECT_NEAR(after.x, before.x, 1e-3) << c.offset;
      EXPECT_NEAR(after.y, -before.y, 1e-3) << c.offset;
      EXPECT_FALSE(s->cueBall->vxvy);
    } else {
      EXPECT_LT(std::abs(after.y), std::abs(before.y) * 0.95) << c.offset;
    }
  }
}

TEST(GameSceneFrame, BallInHandIsRefusedOnATakenSpot) {
  MatchDriver d;
  auto* s = d.scene;
  s->startUserBallInHand();
  d.h.frames(1);
  EXPECT_TRUE(s->placementGroup->isVisible);
  EXPECT_FALSE(s->controlGroup->isVisible);
  EXPECT_FALSE(s->cueBall->body->isActive());
  EXPECT_FALSE(s->forbidden->isVisible);

  // Onto ball 3: the forbidden sign shows and confirm raises the alert.
  auto b3 = s->ball(3);
  EXPECT_FALSE(d.dragBallInHand(b3->x + 4, b3->y));
  EXPECT_TRUE(s->forbidden->isVisible);
  d.h.tap("id=confirm");
  auto alerts = native::openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Cannot Place Here");
  EXPECT_EQ(alerts[0].message, "You cannot place the cue ball here");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  native::answerAlert(1);
  d.h.frames(1);
  EXPECT_TRUE(s->cueBall->isFindingPlace);
  EXPECT_TRUE(s->placementGroup->isVisible);

  // The arrows move it half a unit; a free spot is accepted.
  ASSERT_TRUE(d.dragBallInHand(420, 120));
  const double x0 = s->cueBall->x;
  d.h.tap("id=moveRight");
  EXPECT_NEAR(s->cueBall->x, x0 + 0.5, 1e-4);
  EXPECT_TRUE(d.confirm());
  EXPECT_FALSE(native::isAlertShown());
  EXPECT_TRUE(s->cueBall->body->isActive());
  EXPECT_FALSE(s->placementGroup->isVisible);
  EXPECT_TRUE(s->controlGroup->isVisible);
  EXPECT_FALSE(s->forbidden->isVisible);
  EXPECT_TRUE(s->showPath);
}

TEST(GameSceneFrame, ShotEndsNoSoonerThanOneSecondAfterTheStroke) {
  MatchDriver d;
  auto* s = d.scene;
  // Everything rests already: the first look comes at 1000 ms.
  while (!s->allAsleep()) d.h.frames(1);
  const double t0 = d.h.now();
  s->rules.currentPlayer = Player::user;
  s->startSleepCheck();
  d.h.advance(975);  // the last frame before the first second
  EXPECT_TRUE(s->shotEnds.empty()) << (s->shotEnds.empty() ? 0 : s->shotEnds[0].atMs - t0) << " t0=" << t0;
  d.h.advance(30);
  ASSERT_EQ(s->shotEnds.size(), 1u);
  EXPECT_GE(s->shotEnds[0].atMs - t0, 1000);

  // A real stroke (the break) ends on a tenth of a second after it, within a tenth of the balls' sleep
  // and within half a second of the last ball a player could see move.
  MatchDriver d2;
  d2.aim({-1, 0.02});
  d2.strike(0.8);
  const double struck = d2.scene->strikes.at(0).atMs;
  double asleepAt = -1, lastMotion = struck;
  auto moving = [](const tw::gameObjects::BallPtr& b) {
    if (!b || !b->body || !b->body->isActive()) return false;
    const auto v = b->body->getLinearVelocity();
    return std::hypot(v.x, v.y) >= 3 || (b->alpha > 0 && b->alpha < 1);
  };
  while (d2.scene->shotEnds.empty() && d2.h.now() < struck + 60000) {
    d2.h.frames(1);
    if (asleepAt < 0 && d2.scene->allAsleep()) asleepAt = d2.h.now();
    if (moving(d2.scene->cueBall) || std::any_of(d2.scene->balls.begin(), d2.scene->balls.end(), moving))
      lastMotion = d2.h.now();
  }
  ASSERT_EQ(d2.scene->shotEnds.size(), 1u);
  const double took = d2.scene->shotEnds[0].atMs - struck;
  EXPECT_GE(took, 1000);
  EXPECT_NEAR(std::fmod(took + 50, 100.0), 50, 20);
  EXPECT_LE(d2.scene->shotEnds[0].atMs - asleepAt, 100 + 20);
  EXPECT_LE(d2.scene->shotEnds[0].atMs - lastMotion, 500);
}

TEST(GameSceneFrame, ASlowBallStillDropsAndAFadeStillEndsBeforeTheShotEnd) {
  // A ball creeping toward a pocket, slower than a player can see, still reaches it; the shot ends
  // only after its fade.
  MatchDriver d;
  auto* s = d.scene;
  while (!s->allAsleep()) d.h.frames(1);
  auto b = s->ball(3);
  auto pk = s->pocket(3);  // top middle
  const double r = 24 * s->tableScale;
  b->setPosition(pk->x, pk->y + r + 17 * s->tableScale + 2.5);  // 2.5 points short of the sensor
  d.h.frames(1);
  b->body->setLinearVelocity(0, -2.5);  // glides about 3.5 points under the damping
  s->rules.currentPlayer = Player::user;
  s->startSleepCheck();
  SlowMoves moves{*s};
  while (s->shotEnds.empty() && d.h.now() < 20000) moves.frame(d);
  ASSERT_EQ(s->shotEnds.size(), 1u);
  EXPECT_LE(moves.largest, kSlowFrameMove);
  EXPECT_TRUE(b->hasTouched);
  EXPECT_FALSE(b->body->isActive());
  EXPECT_EQ(b->alpha, 0);
}

TEST(GameSceneFrame, NoBallSlowerThanTheRestSpeedMovesFurtherInAFrameThanThatSpeedCarriesIt) {
  // Seeded matches whose strokes end in a last creep that some ball meets a pocket or a first contact
  // with; the creep runs faster than real time, but no ball jumps.
  for (uint64_t seed : {1, 2, 3, 6, 13}) {
    SCOPED_TRACE(seed);
    MatchDriver d(BackendKind::Null, seed);
    SlowMoves moves{*d.scene};
    for (int stroke = 0; stroke < 12 && !d.decided(); ++stroke) {
      while (!d.decided() && !d.userToAct() && d.h.now() < 600000) moves.frame(d);
      if (d.decided()) break;
      ASSERT_TRUE(d.userToAct());
      d.playUserShot();
    }
    EXPECT_LE(moves.largest, kSlowFrameMove);
    EXPECT_GT(moves.frames, 0);
  }
}

// ---------------------------------------------------------------- the bot on the real scene

namespace {
// A soft stroke into the right end cushion: nothing is touched or potted, so the turn passes.
void passTurnToBot(MatchDriver& d) {
  d.aim({1, 0});
  d.strike(0.15);
  while (d.scene->shotEnds.empty()) d.h.frames(1);
  ASSERT_EQ(d.scene->rules.currentPlayer, Player::bot);
}
}  // namespace

TEST(GameSceneBot, StrikesTwoPointOneSecondsAfterItsTurnBegins) {
  MatchDriver d;
  passTurnToBot(d);
  auto* s = d.scene;
  const double turnAt = s->shotEnds[0].atMs;
  EXPECT_FALSE(s->controlGroup->isVisible);
  EXPECT_FALSE(s->canAim);
  ASSERT_EQ(s->strikes.size(), 1u);
  while (s->strikes.size() < 2 && d.h.now() < turnAt + 4000) d.h.frames(1);
  ASSERT_EQ(s->strikes.size(), 2u);
  EXPECT_TRUE(s->strikes[1].byBot);
  EXPECT_NEAR(s->strikes[1].atMs - turnAt, 2100, 3 * App::kFrameMs);
  EXPECT_FALSE(s->cueGroup->isVisible);
  // Struck at the cue ball's centre, at most with MAX_FORCE.
  EXPECT_LE(std::hypot(s->strikes[1].force.x, s->strikes[1].force.y), tw::constants::MAX_FORCE + 1e-9);
}

TEST(GameSceneBot, PauseShiftsTheStrikeAndKeepsItsForce) {
  Point unpaused;
  {
    MatchDriver d;
    passTurnToBot(d);
    while (d.scene->strikes.size() < 2) d.h.frames(1);
    unpaused = d.scene->strikes[1].force;
  }
  MatchDriver d;
  passTurnToBot(d);
  auto* s = d.scene;
  const double turnAt = s->shotEnds[0].atMs;
  d.h.advance(1300);  // into the draw-back
  ASSERT_TRUE(d.h.tap("id=pause"));
  d.h.frames(2);
  EXPECT_FALSE(s->isPlaying);
  EXPECT_EQ(s->overlayState, "pauseScene");
  ASSERT_FALSE(StandIn::opened.empty());
  EXPECT_EQ(StandIn::opened.back().first, "pauseScene");
  const double cueX = s->cue->x;
  d.h.advance(1500);
  EXPECT_EQ(s->cue->x, cueX);  // frozen
  EXPECT_EQ(s->strikes.size(), 1u);
  composer::hideOverlay();
  runtime::dispatchEvent("continue");
  EXPECT_EQ(s->overlayState, "normal");
  EXPECT_TRUE(s->isPlaying);
  while (s->strikes.size() < 2 && d.h.now() < turnAt + 8000) d.h.frames(1);
  ASSERT_EQ(s->strikes.size(), 2u);
  EXPECT_NEAR(s->strikes[1].atMs - turnAt, 2100 + 1500 + 2 * App::kFrameMs, 4 * App::kFrameMs);
  EXPECT_EQ(s->strikes[1].force.x, unpaused.x);
  EXPECT_EQ(s->strikes[1].force.y, unpaused.y);
}

TEST(GameSceneBot, LeavingTheSceneCancelsTheStroke) {
  MatchDriver d;
  passTurnToBot(d);
  auto* s = d.scene;
  d.h.advance(1500);
  composer::gotoScene("modeScene");
  d.h.frames(2);
  EXPECT_EQ(composer::getSceneName(), "modeScene");
  EXPECT_EQ(s->botShotTransition, nullptr);
  d.h.advance(3000);
  EXPECT_EQ(s->strikes.size(), 1u);
  EXPECT_EQ(s->cueBall, nullptr);
  EXPECT_TRUE(s->balls.empty());
  EXPECT_EQ(physics::bodyCount(), 0u);

  // The next visit starts afresh with the user to break and the equipped cue.
  composer::gotoScene("gameScene");
  d.h.frames(2);
  EXPECT_EQ(s->rules.currentPlayer, Player::user);
  EXPECT_EQ(s->balls.size(), 15u);
  EXPECT_TRUE(s->strikes.empty());
  EXPECT_TRUE(s->controlGroup->isVisible);
  EXPECT_EQ(std::dynamic_pointer_cast<Sprite>(s->cue)->sequence(), "cue1");
}

// ---------------------------------------------------------------- whole matches

TEST(GameSceneMatch, ScriptedUserPlaysTheBotToAResult) {
  int wins = 0, losses = 0;
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    MatchDriver d(BackendKind::Null, seed);
    auto* s = d.scene;
    const auto before = savedFile(d);
    s->afterShotEnd = [&] {
      const auto& e = s->shotEnds.back();
      using G = tw::eightBallRules::Group;
      auto taken = [&](G g) { return g == G::solid ? e.solidsTaken : g == G::stripe ? e.stripesTaken : 0; };
      EXPECT_EQ(e.userScore, taken(e.userGroup)) << "seed " << seed;
      EXPECT_EQ(e.botScore, taken(e.botGroup)) << "seed " << seed;
      const auto& r = e.resolution;
      if (r.fouled) {
        EXPECT_TRUE(r.turnPassed);
        EXPECT_NE(r.nextPlayer, r.shooter);
        ASSERT_TRUE(r.ballInHand.has_value());
        EXPECT_EQ(*r.ballInHand, r.nextPlayer);
        EXPECT_EQ(e.userInHand, r.nextPlayer == Player::user);
      } else {
        EXPECT_FALSE(e.userInHand);
      }
    };
    ASSERT_TRUE(d.playMatch()) << "seed " << seed;
    d.h.frames(30);
    const bool won = s->rules.decided->outcome == tw::eightBallRules::Outcome::userWins;
    (won ? wins : losses)++;
    EXPECT_EQ(s->overlayState, won ? "winOverlay" : "loseOverlay");
    EXPECT_FALSE(s->isPlaying);

    const auto after = savedFile(d);
    EXPECT_EQ(after["totalWin"].get<int>(), before["totalWin"].get<int>() + (won ? 1 : 0));
    EXPECT_EQ(after["totalLose"].get<int>(), before["totalLose"].get<int>() + (won ? 0 : 1));

    ASSERT_FALSE(StandIn::opened.empty());
    const auto& [name, params] = StandIn::opened.back();
    EXPECT_EQ(name, won ? "winOverlay" : "loseOverlay");
    const int shots = s->rules.userShots;
    EXPECT_EQ(params["totalCues"], shots);
    EXPECT_EQ(params["time"], s->hudItems.clock->getCurrTime());
    const double a = won ? tw::eightBallRules::winAccuracy(s->rules.userScore, shots)
                         : tw::eightBallRules::loseAccuracy(s->rules.userScore, shots);
    EXPECT_EQ(params["accuracy"], tw::eightBallRules::accuracyText(a));
    EXPECT_EQ(s->shotEnds.size() + 1, s->strikes.size()) << "every stroke but the last ends in a shot end";
    std::printf("seed %d: %s after %zu strokes (%d by the user), %s\n", int(seed), won ? "won" : "lost",
                s->strikes.size(), shots, params["time"].get<std::string>().c_str());

    // The back key leaves for the mode screen once the match is decided.
    runtime::dispatchEvent("backToPrevScene");
    d.h.frames(3);
    EXPECT_EQ(composer::getSceneName(), "modeScene");
  }
  std::printf("user won %d, lost %d\n", wins, losses);
}

// ---------------------------------------------------------------- controls, back key, re-showing

TEST(GameSceneFrame, StrikePointGivesTheSameSpinEitherSideAndIsUsedOnce) {
  struct Case {
    double offset;
    bool spins;
  };
  double spin[3] = {0, 0, 0};
  int i = 0;
  for (const Case c : {Case{-0.5, true}, Case{0.5, true}, Case{0, false}}) {
    MatchDriver d;
    auto* s = d.scene;
    tw::xOffsetPercent = c.offset;
    d.aim({0, 1});
    d.strike(0.5);
    d.h.frames(1);
    EXPECT_EQ(tw::xOffsetPercent, 0) << c.offset;
    spin[i++] = s->cueBall->body->getAngularVelocity();
    EXPECT_EQ(spin[i - 1] != 0, c.spins) << c.offset;
    const auto& st = s->strikes.at(0);
    const double off = std::hypot(st.point.x - tw::constants::CUEBALL_X, st.point.y - tw::constants::CUEBALL_Y);
    EXPECT_EQ(off > 1, c.spins) << c.offset;
    // The cue meets the ball on its rim: the ball's radius to the side of the stroke line.
    if (c.spins) {
      EXPECT_NEAR(std::abs(st.point.x - tw::constants::CUEBALL_X), 17 * s->tableScale, 0.02) << c.offset;
    }
  }
  EXPECT_NEAR(spin[0], spin[1], 1e-6 * std::abs(spin[0]));
}

TEST(GameSceneFrame, RotateButtonTurnsWhileHeldAndStopsWhenTheFingerSlidesOff) {
  MatchDriver d;
  auto* s = d.scene;
  auto btn = d.h.find("id=leftRotate");
  ASSERT_NE(btn, nullptr);
  const auto c = finder::centre(*btn);
  d.h.touch("began", c.x, c.y);
  d.h.advance(1000);
  EXPECT_NEAR(tw::game::rot, -5, 0.51);
  EXPECT_TRUE(s->isRotating);
  d.h.touch("moved", c.x, c.y - 80);  // off the button
  const double stopped = tw::game::rot;
  d.h.advance(500);
  EXPECT_EQ(tw::game::rot, stopped);
  d.h.touch("moved", c.x, c.y);  // back on: no restart
  d.h.advance(500);
  EXPECT_EQ(tw::game::rot, stopped);
  d.h.touch("ended", c.x, c.y);
  EXPECT_EQ(s->cueGroup->rotation, stopped);
  EXPECT_EQ(btn->tint, Color::grey(1));
}

// In a match a release counts only on the control: off it the hint does nothing and no click sounds,
// while a rotate control still stops.
TEST(GameSceneFrame, AReleaseOffAControlIsSilentAndOnlyStopsARotation) {
  MatchDriver d;
  auto* s = d.scene;
  auto clicks = [] {
    int n = 0;
    for (auto& p : audio().playLog()) n += p.sound.find("tapsound") != std::string::npos;
    return n;
  };
  const int before = clicks();
  for (const char* id : {"id=hint", "id=leftRotate"}) {
    auto btn = d.h.find(id);
    ASSERT_NE(btn, nullptr);
    const auto c = finder::centre(*btn);
    d.h.touch("began", c.x, c.y);
    d.h.advance(300);
    d.h.touch("moved", c.x, c.y - 80);
    d.h.touch("ended", c.x, c.y - 80);
  }
  EXPECT_TRUE(s->showPath);
  EXPECT_FALSE(s->isRotating);
  EXPECT_EQ(clicks(), before);
}

TEST(GameSceneFrame, BackKeyPausesThenResumesAndHintTogglesThePath) {
  MatchDriver d;
  auto* s = d.scene;
  d.h.frames(1);
  EXPECT_GT(s->pathGroup->numChildren(), 0u);
  ASSERT_TRUE(d.h.tap("id=hint"));
  EXPECT_FALSE(s->showPath);
  d.h.frames(1);
  EXPECT_EQ(s->pathGroup->numChildren(), 0u);

  runtime::dispatchEvent("backToPrevScene");
  d.h.frames(2);
  EXPECT_EQ(s->overlayState, "pauseScene");
  EXPECT_FALSE(s->isPlaying);
  EXPECT_TRUE(physics::isPaused());
  EXPECT_EQ(composer::getSceneName("overlay"), "pauseScene");
  runtime::dispatchEvent("backToPrevScene");
  d.h.frames(30);
  EXPECT_EQ(s->overlayState, "normal");
  EXPECT_TRUE(s->isPlaying);
  EXPECT_FALSE(physics::isPaused());
  EXPECT_EQ(composer::currentOverlay(), nullptr);
}

TEST(GameSceneFrame, HudButtonsActOnlyOnAReleaseInsideThem) {
  MatchDriver d;
  auto* s = d.scene;
  d.h.frames(1);
  // Pressed, slid away and lifted: pause (a ready-made button) and hint (a sprite) do nothing.
  for (const char* id : {"pause", "hint"}) {
    auto btn = d.h.find(std::string("id=") + id);
    ASSERT_TRUE(btn) << id;
    const Point c = finder::centre(*btn);
    d.h.touch("began", c.x, c.y);
    d.h.touch("moved", c.x, c.y + 120);
    d.h.touch("ended", c.x, c.y + 120);
    d.h.frames(2);
    EXPECT_EQ(s->overlayState, "normal") << id;
    EXPECT_TRUE(s->isPlaying) << id;
    EXPECT_TRUE(s->showPath) << id;
    EXPECT_EQ(btn->tint, Color::grey(1)) << id;
  }
  ASSERT_TRUE(d.h.tap("id=pause"));
  d.h.frames(2);
  EXPECT_EQ(s->overlayState, "pauseScene");
}

TEST(GameSceneFrame, ShadowsFollowTheBallsOfThisFrame) {
  MatchDriver d;
  auto* s = d.scene;
  d.aim({-1, 0.02});
  d.strike(1);  // the break: the cue ball moves about ten points a frame
  auto shadowAt = [](const tw::gameObjects::Ball& b) {
    const Point p = b.body->position();
    const double k = tw::constants::MAX_OUTER_SHADOW_RAD / (2 * tw::constants::_W);
    return Point{p.x + k * (p.x - tw::constants::_W / 2), p.y + k * (p.y - tw::constants::_H / 2)};
  };
  double fastest = 0;
  for (int f = 0; f < 40; ++f) {
    d.h.frames(1);
    const auto v = s->cueBall->body->getLinearVelocity();
    fastest = std::max(fastest, std::hypot(v.x, v.y) / 60);
    for (const auto* b : {s->cueBall.get(), s->ball(15).get()}) {
      const Point want = shadowAt(*b);
      EXPECT_NEAR(b->outerShadow->x, want.x, 1e-6) << "frame " << f;
      EXPECT_NEAR(b->outerShadow->y, want.y, 1e-6) << "frame " << f;
      EXPECT_NEAR(b->x, b->body->position().x, 1e-6) << "frame " << f;
    }
  }
  EXPECT_GT(fastest, 5);  // points per frame: a lag would show
}

TEST(GameSceneFrame, TheUsersBallIconsStayClearOfThePauseButton) {
  MatchDriver d;
  auto* s = d.scene;
  auto& icons = *s->hudItems.ballIconMgr->userIcons;
  const Bounds pause = s->pauseButton->contentBounds();
  for (int n = 1; n <= 9; ++n) {  // more than a side can pot
    s->hudItems.ballIconMgr->addIcon("user", n);
    const Bounds b = icons.back()->contentBounds();
    const bool overlaps = b.xMin < pause.xMax && b.xMax > pause.xMin && b.yMin < pause.yMax && b.yMax > pause.yMin;
    EXPECT_FALSE(overlaps) << "icon " << n << " at " << b.xMin << ".." << b.xMax << ", " << b.yMin << ".." << b.yMax;
    for (size_t j = 0; j + 1 < icons.size(); ++j) {  // nor over one another
      const Bounds o = icons[j]->contentBounds();
      EXPECT_FALSE(b.xMin < o.xMax - 0.5 && b.xMax > o.xMin + 0.5 && b.yMin < o.yMax - 0.5 && b.yMax > o.yMin + 0.5)
          << "icons " << n << " and " << j + 1;
    }
  }
}

TEST(GameSceneFrame, APutBackCueBallNeverLandsOnABall) {
  // Ball 5 lies on the head spot, and ball 6 just below it; the cue ball goes back after a foul, or
  // where the bot's search for a spot finds none (rays that meet nothing refuse every spot).
  struct Case {
    const char* what;
    std::function<void(tw::TableScene&)> putBack;
  } cases[] = {
      {"after a foul", [](tw::TableScene& s) { s.putBackCueBall(); }},
      {"bot without a spot",
       [](tw::TableScene& s) {
         auto view = s.tableView();
         view.rayCast = {};
         s.botPlaceCueBall(view);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatchDriver d;
    auto* s = d.scene;
    const double X = tw::constants::CUEBALL_X, Y = tw::constants::CUEBALL_Y, r = 17 * s->tableScale;
    s->cueBall->setPosition(X - 60, Y);
    s->ball(5)->setPosition(X, Y);
    s->ball(6)->setPosition(X, Y + 2 * r + 3);
    d.h.frames(1);
    c.putBack(*s);
    d.h.frames(1);
    EXPECT_TRUE(s->cueBall->body->isActive());
    for (int n = 1; n <= 15; ++n)
      EXPECT_GE(std::hypot(s->cueBall->x - s->ball(n)->x, s->cueBall->y - s->ball(n)->y), 2 * r) << n;
    // The nearest free spot on the head string: above ball 5, since below it lies ball 6.
    EXPECT_NEAR(s->cueBall->x, X, 1e-3);
    EXPECT_LT(s->cueBall->y, Y - 2 * r);
    EXPECT_GT(s->cueBall->y, Y - 2 * r - 2);
    EXPECT_NEAR(s->ball(5)->x, X, 1e-3);  // nothing was pushed aside
    EXPECT_NEAR(s->ball(5)->y, Y, 1e-3);
  }
}

TEST(GameSceneFrame, PocketedCueBallLeavesTheTableUntilTheShotEnd) {
  MatchDriver d;
  auto* s = d.scene;
  auto p = s->pocket(6);  // bottom right
  s->cueBall->setPosition(p->x - 30, p->y - 30);
  d.h.frames(1);
  d.aim({1, 1});
  d.strike(0.4);
  d.h.advance(600);
  EXPECT_FALSE(s->cueBall->body->isActive());
  EXPECT_EQ(s->cueBall->alpha, 0);
  EXPECT_TRUE(s->rules.fouled);
  while (s->shotEnds.empty()) d.h.frames(1);
  const auto& r = s->shotEnds[0].resolution;
  EXPECT_TRUE(r.fouled);
  ASSERT_TRUE(r.ballInHand.has_value());
  EXPECT_EQ(*r.ballInHand, Player::bot);
  // The bot has placed it and is playing.
  EXPECT_TRUE(s->cueBall->body->isActive());
  EXPECT_EQ(s->cueBall->alpha, 1);
  EXPECT_FALSE(s->cueBall->isFindingPlace);
  EXPECT_NE(s->botShotTransition, nullptr);
}

TEST(GameSceneFrame, NextShowingStartsCleanAndShowsAWonAchievementOnce) {
  MatchDriver d;
  auto* s = d.scene;
  s->startUserBallInHand();
  auto b1 = s->ball(1);
  d.dragBallInHand(b1->x, b1->y);
  d.h.frames(1);
  ASSERT_TRUE(s->forbidden->isVisible);
  tw::savedData::existData["achievementShow"] = true;
  tw::savedData::save();

  composer::gotoScene("modeScene");
  d.h.frames(2);
  composer::gotoScene("gameScene");
  d.h.frames(2);
  EXPECT_FALSE(s->forbidden->isVisible);
  EXPECT_FALSE(s->placementGroup->isVisible);
  EXPECT_FALSE(s->freeBall->isVisible);
  EXPECT_FALSE(s->cueBall->isFindingPlace);
  EXPECT_TRUE(s->cueBall->body->isActive());
  EXPECT_EQ(savedFile(d)["achievementShow"], false);
  EXPECT_LT(s->hudItems.achievementBar->y, 0);
  d.h.advance(700);
  EXPECT_NEAR(s->hudItems.achievementBar->y, -4, 0.5);

  // The bot's cue animation runs on the second visit too.
  if (s->cueBall->isFindingPlace) {
    ASSERT_TRUE(d.confirm());
  }
  d.aim({1, 0});
  d.strike(0.15);
  while (s->shotEnds.empty()) d.h.frames(1);
  d.h.advance(1500);
  EXPECT_GT(s->cue->x, 40);
  EXPECT_NE(s->cueGroup->rotation, 0);
}

// ---------------------------------------------------------------- delayed praise

// The applause for a pot comes 800 ms after it, and not at all once the player has left the table.
TEST(GameSceneFrame, APotsApplauseStaysWithTheTable) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "left the table" : "stayed");
    MatchDriver d;
    auto* s = d.scene;
    d.aim({1, 0});
    d.strike(0.15);
    auto b = s->ball(1);
    auto pk = s->pocket(1);
    b->setPosition(pk->x + 12, pk->y + 12);
    b->body->setLinearVelocity(-200, -200);
    while (!b->hasTouched && d.h.now() < 5000) d.h.frames(1);
    ASSERT_TRUE(b->hasTouched);
    const auto pottedAt = audio().now();
    if (leave) composer::gotoScene("modeScene");
    d.h.advance(1500);
    int applause = 0;
    for (const auto& r : audio().playLog())
      if (r.sound == tw::niceShotSFX.name() && r.atMs >= pottedAt) ++applause;
    EXPECT_EQ(applause, leave ? 0 : 1);
  }
}
