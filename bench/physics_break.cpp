// A 16-ball break simulated headless until every ball sleeps: through the physics world, and with raw
// Box2D calls on the very same scene (the same numbers reach Box2D on both sides).
//
// Counters: sim_s_per_s (simulated seconds per wall-clock second), steps (per break), overlap_pts (the
// largest overlap of two balls seen at any step, points).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/physics.h"

using namespace platform;

namespace {

constexpr double kW = 568, kH = 320;
constexpr double kS = 160.0 / 391.0;
// About 6.96 points (17 * 160 / 391), so two balls touch when their centres are about 13.9 points
// apart. Body shapes and the overlap measure both use this value.
constexpr double kR = 17 * kS;
constexpr double kScale = 60;  // points per metre
constexpr double kMaxForce = 22;
// The inner faces of the cushions: x from 90 to 478 and y from 59 to 261, centred on the 568 by
// 320 screen.
constexpr double kLeft = kW / 2 - 194, kRight = kW / 2 + 194, kTop = kH / 2 - 101, kBottom = kH / 2 + 101;
// Caps a break that does not settle: 3000 steps of 1/60 s are 50 simulated seconds.
constexpr int kMaxSteps = 3000;

struct Spot {
  double x, y;
};

// Column c holds 6 - c balls, so the loops add 5 + 4 + 3 + 2 + 1 = 15 to the cue ball. The single
// ball of column 5 lands at y = (272 + 34 + 85) * kS = 160, level with the cue ball. Balls within
// a column are 34 units apart, exactly one diameter; neighbours in adjacent columns are sqrt(29² +
// 17²) = 33.6 units apart, so the rack starts pressed together by about 0.16 points. Both
// benchmarks rely on the cue ball being at index 0.
std::vector<Spot> rackSpots() {
  std::vector<Spot> s{{kW * 2 / 3 + 8, kH / 2}};  // the cue ball first
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 6 - c; ++r) s.push_back({kW / 2 - (400 - 29 * c) * kS, (272 + 34 * r + 17 * c) * kS});
  return s;
}

struct Rect {
  double x, y, w, h;
};

// Centres and sizes, not corners. Each 20-point bar is centred 10 points outside its line, so its
// inner face lies on the line. The extra 40 points of length make the bars cross at the corners,
// which closes the table: there are no pockets.
std::vector<Rect> cushionRects() {
  return {{kLeft - 10, kH / 2, 20, kBottom - kTop + 40},
          {kRight + 10, kH / 2, 20, kBottom - kTop + 40},
          {kW / 2, kTop - 10, kRight - kLeft + 40, 20},
          {kW / 2, kBottom + 10, kRight - kLeft + 40, 20}};
}

// Compares each pair once, 120 pairs for 16 balls. `pos` maps an index to a centre in points,
// which lets both benchmarks share the measure. The result starts at 0, so gaps between balls do
// not show up as negative overlap.
template <class Pos>
double largestOverlap(size_t n, Pos pos) {
  double worst = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      Spot a = pos(i), b = pos(j);
      worst = std::max(worst, 2 * kR - std::hypot(a.x - b.x, a.y - b.y));
    }
  return worst;
}

// ------------------------------------------------------------------ through the world

void BM_BreakThroughWorld(benchmark::State& state) {
  app().init(AppOptions{});
  double simulated = 0, worst = 0;
  int64_t steps = 0, contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration drops the previous world and its display objects while the clock is paused,
    // so each break starts from the same table.
    physics::stop();
    display::stage().removeAllChildren();
    physics::start();
    physics::setScale(kScale);
    physics::setGravity(0, 0);
    physics::addCollisionListener([&](CollisionEvent&) { ++contacts; });
    physics::addPostCollisionListener([&](CollisionEvent&) { ++contacts; });
    for (auto& r : cushionRects()) {
      auto o = display::newRect(&display::stage(), r.x, r.y, r.w, r.h);
      BodyParams p;
      // The corners are relative to the centre of the body, hence half sizes on both sides of
      // zero.
      p.polygons = {{{-r.w / 2, -r.h / 2}, {r.w / 2, -r.h / 2}, {r.w / 2, r.h / 2}, {-r.w / 2, r.h / 2}}};
      p.density = 0.3;
      p.friction = 0.4;
      p.bounce = 0.7;
      physics::addBody(o, BodyKind::Static, p);
    }
    std::vector<ObjectPtr> balls;
    for (auto& s : rackSpots()) {
      auto o = display::newCircle(&display::stage(), s.x, s.y, kR);
      BodyParams p;
      p.radius = kR;
      p.density = 0.8;
      p.friction = 0.2;
      p.bounce = 0.7;
      Body* b = physics::addBody(o, BodyKind::Dynamic, p);
      b->setLinearDamping(0.7);
      b->setAngularDamping(2);
      b->setBullet(true);
      // Only the cue ball may rotate. This works because the list is still empty when the first
      // spot is handled, so the push_back has to stay after it.
      b->setFixedRotation(!balls.empty());
      balls.push_back(o);
    }
    state.ResumeTiming();

    // Pushes the cue ball towards the rack, which lies at smaller x. The point of application is 2
    // points off the centre in y, so the push also gives the ball spin.
    balls[0]->body->applyForce(-kMaxForce, 0, balls[0]->x, balls[0]->y + 2);
    int n = 0;
    for (; n < kMaxSteps; ++n) {
      physics::step();
      worst = std::max(worst, largestOverlap(balls.size(), [&](size_t i) { return Spot{balls[i]->x, balls[i]->y}; }));
      bool awake = false;
      for (auto& b : balls) awake = awake || b->body->isAwake();
      if (!awake) break;
    }
    steps += n + 1;
    simulated += (n + 1) / 60.0;
    // The listeners hold references to a local counter, so they are removed before the next
    // iteration adds its own pair and before the function returns.
    physics::removeCollisionListeners();
  }
  physics::stop();
  app().shutdown();
  state.counters["sim_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
  state.counters["events"] = benchmark::Counter(double(contacts), benchmark::Counter::kAvgIterations);
  // The worst value over all iterations, unlike steps and events, which are averages per break.
  state.counters["overlap_pts"] = worst;
}
BENCHMARK(BM_BreakThroughWorld)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ raw Box2D

// The world keeps Box2D lengths at two units per metre; the raw side does the same so that both run
// the identical simulation.
constexpr double kUnit = 2;
// 30 points per Box2D unit; a ball radius of 6.96 points becomes about 0.23 units.
constexpr double kPpu = kScale / kUnit;

// Sums three kinds of callback into one number. PostSolve comes again on each step in which a
// contact is solved, so a lasting contact adds more than its begin and end.
struct Counting : b2ContactListener {
  int64_t n = 0;
  void BeginContact(b2Contact*) override { ++n; }
  void EndContact(b2Contact*) override { ++n; }
  void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++n; }
};

void BM_BreakRawBox2D(benchmark::State& state) {
  double simulated = 0, worst = 0;
  int64_t steps = 0, contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<b2World>(b2Vec2(0, 0));
    Counting listener;
    world->SetContactListener(&listener);
    auto toB2 = [](double x, double y) { return b2Vec2(float(x / kPpu), float(y / kPpu)); };
    for (auto& r : cushionRects()) {
      b2BodyDef def;
      def.position = toB2(r.x, r.y);
      b2Body* b = world->CreateBody(&def);
      b2Vec2 v[4] = {toB2(-r.w / 2, -r.h / 2), toB2(r.w / 2, -r.h / 2), toB2(r.w / 2, r.h / 2), toB2(-r.w / 2, r.h / 2)};
      b2PolygonShape shape;
      shape.Set(v, 4);
      b2FixtureDef fd;
      fd.shape = &shape;
      // One square metre is four square units, so the density is divided by 4 to keep the mass in
      // kilograms: 0.3 becomes 0.075, and 4 * 0.075 = 0.3.
      fd.density = float(0.3 / (kUnit * kUnit));
      fd.friction = 0.4f;
      fd.restitution = 0.7f;
      // 6 points per second is 0.2 units per second; contacts closing more slowly than that do not
      // bounce.
      fd.restitutionThreshold = float(6 / kPpu);
      b->CreateFixture(&fd);
    }
    std::vector<b2Body*> balls;
    for (auto& s : rackSpots()) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position = toB2(s.x, s.y);
      def.linearDamping = 0.7f;
      def.angularDamping = 2;
      def.bullet = true;
      def.fixedRotation = !balls.empty();
      b2Body* b = world->CreateBody(&def);
      b2CircleShape shape;
      shape.m_radius = float(kR / kPpu);
      b2FixtureDef fd;
      fd.shape = &shape;
      fd.density = float(0.8 / (kUnit * kUnit));
      fd.friction = 0.2f;
      fd.restitution = 0.7f;
      fd.restitutionThreshold = float(6 / kPpu);
      b->CreateFixture(&fd);
      balls.push_back(b);
    }
    state.ResumeTiming();

    b2Body* cue = balls[0];
    Spot spot = rackSpots()[0];
    // The mass is unchanged but lengths are doubled, so the force doubles too, from 22 to 44.
    // Box2D clears forces after a step, so the push acts during the first step only.
    cue->ApplyForce(b2Vec2(float(-kMaxForce * kUnit), 0), toB2(spot.x, spot.y + 2), true);
    int quiet = 0;
    int n = 0;
    for (; n < kMaxSteps; ++n) {
      world->Step(1.0f / 60, 8, 3);
      worst = std::max(worst, largestOverlap(balls.size(), [&](size_t i) {
                         b2Vec2 p = balls[i]->GetPosition();
                         return Spot{p.x * kPpu, p.y * kPpu};
                       }));
      // The same settling rule as the world: all slower than 0.01 m/s and 2 degrees/s for half a second.
      bool awake = false, slow = true;
      for (b2Body* b : balls) {
        if (!b->IsAwake()) continue;
        awake = true;
        // The tolerance is per metre and velocities here are in units, so 0.01 becomes 0.02.
        // Speeds are compared squared, which spares a square root.
        float v = float(b2_linearSleepTolerance * kUnit);
        if (b->GetLinearVelocity().LengthSquared() > v * v ||
            b->GetAngularVelocity() * b->GetAngularVelocity() > b2_angularSleepTolerance * b2_angularSleepTolerance)
          slow = false;
      }
      // Counts consecutive slow steps for the table as a whole: one fast ball sets it back to 0
      // for all. At 30, half a second, every ball is put to sleep together.
      quiet = awake && slow ? quiet + 1 : 0;
      if (quiet >= 30) {
        for (b2Body* b : balls) b->SetAwake(false);
        quiet = 0;
      }
      // Read again because the block above may just have put the balls to sleep; the old value
      // would cost one more step.
      awake = false;
      for (b2Body* b : balls) awake = awake || b->IsAwake();
      if (!awake) break;
    }
    steps += n + 1;
    simulated += (n + 1) / 60.0;
    contacts += listener.n;
    state.PauseTiming();
    // Destroyed with the clock paused, and while the listener it points to still exists.
    world.reset();
    state.ResumeTiming();
  }
  state.counters["sim_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
  state.counters["events"] = benchmark::Counter(double(contacts), benchmark::Counter::kAvgIterations);
  state.counters["overlap_pts"] = worst;
}
BENCHMARK(BM_BreakRawBox2D)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
