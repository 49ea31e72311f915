// A full rack struck hard: no tunnelling, and the same shot always plays out the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/physics.h"

using namespace platform;

namespace {

// All lengths here are in points, with y growing downwards. The cloth inside the cushions runs
// from 90 to 478 across and from 59 to 261 down.
constexpr double kW = 568, kH = 320;
constexpr double kS = 160.0 / 391.0;  // table scale
constexpr double kR = 17 * kS;        // ball radius
constexpr double kMaxForce = 22;
// Cloth inside the cushions.
constexpr double kLeft = kW / 2 - 194, kRight = kW / 2 + 194, kTop = kH / 2 - 101, kBottom = kH / 2 + 101;

struct Table {
  std::vector<ObjectPtr> balls;  // [0] is the cue ball
  std::vector<ObjectPtr> cushions;
};

BodyParams ballParams() {
  BodyParams p;
  p.radius = kR;
  p.density = 0.8;
  p.friction = 0.2;
  p.bounce = 0.7;
  return p;
}

Table buildTable() {
  Table t;
  auto& stage = display::stage();
  // Places a static box whose polygon corners are given relative to the centre of the object, so
  // (x, y) must be the middle of the cushion.
  auto cushion = [&](double x, double y, double w, double h) {
    auto r = display::newRect(&stage, x, y, w, h);
    r->name = "bumper";
    BodyParams p;
    p.polygons = {{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}};
    p.density = 0.3;
    p.friction = 0.4;
    p.bounce = 0.7;
    physics::addBody(r, BodyKind::Static, p);
    t.cushions.push_back(r);
  };
  // The inner face lies on the edge of the cloth: centre 80 plus half of 20 gives 90, which is
  // kLeft. The extra 40 of length makes neighbouring cushions overlap at the corners, so no gap is
  // left there for a ball.
  cushion(kLeft - 10, kH / 2, 20, kBottom - kTop + 40);
  cushion(kRight + 10, kH / 2, 20, kBottom - kTop + 40);
  cushion(kW / 2, kTop - 10, kRight - kLeft + 40, 20);
  cushion(kW / 2, kBottom + 10, kRight - kLeft + 40, 20);

  auto addBall = [&](double x, double y, bool cue) {
    auto b = display::newCircle(&stage, x, y, kR);
    // The size is read before the push, so the cue ball takes index 0 and the rack is named ball1
    // to ball15.
    b->name = cue ? "cueBall" : "ball" + std::to_string(t.balls.size());
    Body* body = physics::addBody(b, BodyKind::Dynamic, ballParams());
    body->setLinearDamping(0.7);
    body->setAngularDamping(2);
    // At full power a ball covers about 11 points a step, and at twice that about 22, more than
    // its 13.9 point diameter. Box2D sweeps moving bodies against each other only when one is a
    // bullet.
    body->setBullet(true);
    // Only the cue ball may turn, so an off-centre stroke puts spin on it alone.
    body->setFixedRotation(!cue);
    t.balls.push_back(b);
  };
  // The apex ball lies at (272 + 34 + 85) * 160 / 391 = 160, the same height as the cue ball, so a
  // stroke with no angle meets it head-on.
  addBall(kW * 2 / 3 + 8, kH / 2, true);
  // The rack: five columns, the apex (column 5) nearest the cue ball; neighbours start 0.16 points
  // into each other, as the table scenes lay them.
  const double rackOffset = 400;
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 6 - c; ++r) addBall(kW / 2 - (rackOffset - 29 * c) * kS, (272 + 34 * r + 17 * c) * kS, false);
  return t;
}

// Depth in points of the deepest overlap between two balls, or 0 when none overlap. Cushions are
// not measured here.
double largestOverlap(const Table& t) {
  double worst = 0;
  for (size_t i = 0; i < t.balls.size(); ++i)
    for (size_t j = i + 1; j < t.balls.size(); ++j) {
      double d = std::hypot(t.balls[i]->x - t.balls[j]->x, t.balls[i]->y - t.balls[j]->y);
      worst = std::max(worst, 2 * kR - d);
    }
  return worst;
}

bool allAsleep(const Table& t) {
  for (auto& b : t.balls)
    if (b->body->isAwake()) return false;
  return true;
}

// A stroke towards the rack (to the left), turned by angle degrees, off the centre by offset points.
void strike(const Table& t, double power, double angle = 0, double offset = 0) {
  // The contact point is shifted at right angles to the push, so offset changes the spin and
  // leaves the push itself as it was.
  auto& cue = t.balls[0];
  double a = angle * M_PI / 180, f = kMaxForce * power;
  cue->body->applyForce(-f * std::cos(a), -f * std::sin(a), cue->x - offset * std::sin(a), cue->y + offset * std::cos(a));
}

struct PhysicsBreakTest : ::testing::Test {
  void SetUp() override {
    app().init(AppOptions{});
    fresh();
  }
  void TearDown() override {
    physics::removeCollisionListeners();
    physics::stop();
    app().shutdown();
  }
  // Gives each shot an empty stage and a new world. Listeners go first because they may hold
  // references to locals of a playBreak that has already returned. It is static so that playBreak,
  // a free function, can call it.
  static void fresh() {
    physics::removeCollisionListeners();
    physics::stop();
    display::stage().removeAllChildren();
    physics::start();
    physics::setScale(60);
    physics::setGravity(0, 0);
  }
};

TEST_F(PhysicsBreakTest, HardestBreaksNeverLetBallsPassIntoEachOtherOrTheCushions) {
  struct Case {
    std::string what;
    double power, angle, offset;
  };
  // The slider gives more than full power when released below it; twice full power bounds it.
  std::vector<Case> cases = {{"full power", 1, 0, 0}, {"twice full power", 2, 0, 0},
                             {"twice full power, off centre", 2, 0, 4}};
  // The remainder keeps the sign of a, so the offsets vary between -4 and 4: -12 degrees goes with
  // -2, and 9 degrees with 4.
  for (int a = -12; a <= 12; a += 3)
    cases.push_back({"twice full power at " + std::to_string(a) + " degrees", 2, double(a), double(a % 5)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Table t = buildTable();
    strike(t, c.power, c.angle, c.offset);
    double worst = 0, fastest = 0;
    int steps = 0;
    // The first eleven steps run without asking about sleep; after that the shot ends once the
    // balls all sleep. Overlap and position are checked after every step, so a brief fault in
    // mid-shot is caught too.
    for (; steps < 3000 && !(steps > 10 && allAsleep(t)); ++steps) {
      app().step();
      worst = std::max(worst, largestOverlap(t));
      for (auto& b : t.balls) {
        Point v = b->body->getLinearVelocity();
        fastest = std::max(fastest, std::hypot(v.x, v.y));
        // The limits apply to the centre of the ball. One resting against the left cushion has x
        // near 97, so reaching 89 means it has sunk deep into the cushion.
        ASSERT_GT(b->x, kLeft - 1) << b->name << " left the cloth at step " << steps;
        ASSERT_LT(b->x, kRight + 1) << b->name << " left the cloth at step " << steps;
        ASSERT_GT(b->y, kTop - 1) << b->name << " left the cloth at step " << steps;
        ASSERT_LT(b->y, kBottom + 1) << b->name << " left the cloth at step " << steps;
      }
    }
    // The rack itself starts with 0.16 points of overlap, so the bound cannot be zero.
    EXPECT_LE(worst, 1.0) << "largest overlap, points";
    EXPECT_LT(steps, 3000) << "the balls never came to rest";
    // The stroke gives the cue ball F / 60 / m of speed at once: about 651 points per second at full power.
    if (c.angle == 0) {
      // One step of damping already brings 651 down to about 643, hence a floor of 600.
      EXPECT_GT(fastest, 600 * c.power);
    }
  }
}

struct Play {
  // One line per event with step, event name, phase and both object names, so a change in timing
  // or order shows up as a difference.
  std::vector<std::string> contacts;
  std::vector<Point> finals;
};

// Plays one break to rest; pausedFrames > 0 pauses the world that many frames after step 40.
Play playBreak(int pausedFrames) {
  PhysicsBreakTest::fresh();
  Table t = buildTable();
  Play run;
  // Steps are counted from here, so runs compare equal whatever the counter stood at when they
  // began.
  uint64_t base = physics::stepCount();
  auto record = [&](CollisionEvent& e) {
    run.contacts.push_back(std::to_string(physics::stepCount() - base) + " " + e.name + " " + e.phase + " " +
                           e.object1->name + " " + e.object2->name);
  };
  physics::addCollisionListener(record);
  physics::addPostCollisionListener(record);
  strike(t, 1, 0, 2);
  for (int frame = 0; frame < 4000; ++frame) {
    // The step at the end of this same pass takes the count past 40, so the pause happens once.
    if (pausedFrames > 0 && physics::stepCount() - base == 40 && !physics::isPaused()) {
      physics::pause();
      for (int i = 0; i < pausedFrames; ++i) app().step();
      physics::resume();
    }
    app().step();
    if (physics::stepCount() - base > 10 && allAsleep(t)) break;
  }
  for (auto& b : t.balls) run.finals.push_back({b->x, b->y});
  return run;
}

TEST_F(PhysicsBreakTest, TheSameShotPlaysOutIdenticallyPausedOrNot) {
  Play first = playBreak(0);
  Play second = playBreak(0);
  Play paused = playBreak(300);
  // Guards against two empty or nearly empty logs passing as equal.
  ASSERT_GT(first.contacts.size(), 50u);
  EXPECT_EQ(first.contacts, second.contacts);
  EXPECT_EQ(first.contacts, paused.contacts);
  ASSERT_EQ(first.finals.size(), 16u);
  for (size_t i = 0; i < first.finals.size(); ++i) {
    // Exact equality is intended: a tolerance would hide runs that had begun to drift apart.
    EXPECT_EQ(first.finals[i].x, second.finals[i].x) << i;
    EXPECT_EQ(first.finals[i].y, second.finals[i].y) << i;
    EXPECT_EQ(first.finals[i].x, paused.finals[i].x) << i;
    EXPECT_EQ(first.finals[i].y, paused.finals[i].y) << i;
  }
}

}  // namespace
