// The physics world: rays, region queries, collision events, queued changes and display hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/log.h"
#include "platform/physics.h"

using namespace platform;

namespace {

// Builds a fresh app and physics world for each test, then drives them with app().step(), which
// advances the world by 1/60 s a frame. Tests put circles and boxes on the display stage, attach
// bodies, and read results back through rays, region queries, listeners or the body itself. Sizes,
// positions and speeds are in points, 60 to the metre. Listeners write into locals captured by
// reference, so they must be gone before those locals are used up.
struct PhysicsTest : ::testing::Test {
  void SetUp() override {
    app().init(AppOptions{});
    physics::start();
    physics::setScale(60);
    // Without gravity a body moves only by what the test gives it, which keeps positions easy to
    // work out: 300 points per second is 5 points a frame.
    physics::setGravity(0, 0);
  }
  // The test body's locals no longer exist here, so the listeners that refer to them go first,
  // before stopping the world could raise an event. The world stops before the app that hosts it.
  void TearDown() override {
    physics::removeCollisionListeners();
    physics::stop();
    app().shutdown();
  }

  // Shape and picture share one radius. The check is EXPECT because ASSERT cannot be used in a
  // function that returns a value, so after a failure the caller still gets an object, but one
  // with no body.
  static ObjectPtr ball(double x, double y, double r, BodyKind kind = BodyKind::Dynamic, bool sensor = false) {
    auto c = display::newCircle(&display::stage(), x, y, r);
    BodyParams p;
    p.radius = r;
    p.density = 0.8;
    p.friction = 0.2;
    p.bounce = 0.7;
    p.isSensor = sensor;
    EXPECT_NE(physics::addBody(c, kind, p), nullptr);
    return c;
  }
  // A static box centred on (x, y).
  static ObjectPtr wall(double x, double y, double w, double h) {
    auto r = display::newRect(&display::stage(), x, y, w, h);
    BodyParams p;
    // Polygon points are relative to the object's centre: a wall at x = 305 with width 10 has its
    // left face at 300.
    p.polygons = {{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}};
    p.bounce = 0.7;
    EXPECT_NE(physics::addBody(r, BodyKind::Static, p), nullptr);
    return r;
  }
};

TEST_F(PhysicsTest, RayCastHitsTheFirstBodyWithItsPointNormalAndReflection) {
  auto target = ball(200, 100, 10);
  target->name = "ball";
  auto cushion = wall(305, 100, 10, 200);  // face at x = 300
  cushion->name = "wall";
  auto sensor = ball(150, 30, 5, BodyKind::Static, true);
  sensor->name = "sensor";
  // Half the chord of a radius 10 circle, 5 points off its centre: sqrt(100 - 25) = 8.66. The
  // glancing ray therefore hits at x = 191.34 with normal (-0.866, -0.5), and d - 2(d·n)n turns
  // (1, 0) into (-0.5, -0.866).
  const double h = std::sqrt(75.0);
  struct Case {
    const char* what;
    double x1, y1, x2, y2;
    const char* hit;  // nullptr: nothing
    double hx, hy, nx, ny, rx, ry;
  };
  const double ir = 1 / std::sqrt(5.0);  // direction (2, 1) normalised
  // A ray that starts at the ball's own centre does not report the ball but the wall behind it,
  // and a sensor counts as a hit like a solid body.
  const Case cases[] = {
      {"head-on at the circle", 100, 100, 400, 100, "ball", 190, 100, -1, 0, -1, 0},
      {"glancing at the circle", 100, 95, 400, 95, "ball", 200 - h, 95, -h / 10, -0.5, 1 - 2 * 0.75, -2 * (h / 10) * 0.5},
      {"slanted at the wall", 250, 150, 350, 200, "wall", 300, 175, -1, 0, -2 * ir, ir},
      {"from inside the circle", 200, 100, 400, 100, "wall", 300, 100, -1, 0, -1, 0},
      {"a sensor first", 100, 30, 400, 30, "sensor", 145, 30, -1, 0, -1, 0},
      {"away from everything", 100, 100, 0, 100, nullptr, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto hit = physics::rayCast(c.x1, c.y1, c.x2, c.y2);
    // A miss is an empty result, so the case must end here before anything dereferences it.
    if (!c.hit) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name, c.hit);
    EXPECT_NEAR(hit->x, c.hx, 1e-3);
    EXPECT_NEAR(hit->y, c.hy, 1e-3);
    EXPECT_NEAR(hit->normalX, c.nx, 1e-4);
    EXPECT_NEAR(hit->normalY, c.ny, 1e-4);
    EXPECT_NEAR(hit->reflectX, c.rx, 1e-4);
    EXPECT_NEAR(hit->reflectY, c.ry, 1e-4);
  }
}

TEST_F(PhysicsTest, RegionQueryUsesExactBoxesAndReportsEachObjectOnce) {
  auto b = ball(200, 100, 10);  // box 190..210 x 90..110
  b->name = "ball";
  // A cushion of two convex parts whose boxes both overlap the region below.
  auto cushion = display::newRect(&display::stage(), 300, 100, 10, 10);
  cushion->name = "cushion";
  BodyParams p;
  // On the stage the halves cover x 280..300 and 300..320, sharing the edge at 300. One object
  // with two shapes must still come back as one entry.
  p.polygons = {{{-20, -5}, {0, -5}, {0, 5}, {-20, 5}}, {{0, -5}, {20, -5}, {20, 5}, {0, 5}}};
  ASSERT_NE(physics::addBody(cushion, BodyKind::Static, p), nullptr);
  struct Case {
    const char* what;
    double x1, y1, x2, y2;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"3 points right of the ball", 213, 80, 230, 120, {}},
      {"3 points above the ball", 180, 70, 220, 87, {}},
      {"touching the ball's right edge", 210, 80, 230, 120, {"ball"}},
      {"corners given the other way round", 230, 120, 210, 80, {"ball"}},
      {"inside the ball", 199, 99, 201, 101, {"ball"}},
      {"both parts of the cushion", 270, 90, 330, 110, {"cushion"}},
      // 0.3 points off the polygon's edge: inside Box2D's polygon skin and fattened box, outside the shape.
      {"just beside the cushion", 320.3, 90, 330, 110, {}},
      {"across both bodies", 0, 0, 568, 320, {"ball", "cushion"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (auto& o : physics::queryRegion(c.x1, c.y1, c.x2, c.y2)) names.push_back(o->name);
    // Comparing whole vectors checks count and order too: a second "cushion" would fail, and so
    // would the cushion listed before the ball.
    EXPECT_EQ(names, c.names);
  }
}

// An event with the step that raised it, so that events can be shown to fall in the same step or
// in different ones. Post-collision entries hold the event name alone, without a phase.
struct Logged {
  std::string what;  // name/phase
  uint64_t step;
};

TEST_F(PhysicsTest, ContactGivesBeganThenOnePostCollisionPerStepThenEnded) {
  auto b = ball(100, 100, 10);
  b->name = "ball";
  auto w = wall(205, 100, 10, 200);
  w->name = "wall";
  b->body->setLinearVelocity(300, 0);
  std::vector<Logged> log;
  CollisionEvent began;
  physics::addCollisionListener([&](CollisionEvent& e) {
    log.push_back({e.name + "/" + e.phase, physics::stepCount()});
    // Copied out so that the contact can be examined after the loop, when the ball has long since
    // bounced away.
    if (e.phase == "began") began = e;
  });
  physics::addPostCollisionListener([&](CollisionEvent& e) {
    log.push_back({e.name, physics::stepCount()});
    EXPECT_GT(e.normalImpulse, 0);
  });
  // The rim starts at x = 110 and the wall's face is at 200, so 90 points at 5 a frame take about
  // 18 frames. The rest leaves time for the bounce and the ended event.
  for (int i = 0; i < 120; ++i) app().step();

  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front().what, "collision/began");
  EXPECT_EQ(log[1].what, "postCollision");
  EXPECT_EQ(log[1].step, log[0].step);
  EXPECT_EQ(log.back().what, "collision/ended");
  // Only neighbouring post-collision entries are compared. The contact may last several steps, but
  // each of them may report it once.
  for (size_t i = 1; i < log.size(); ++i)
    if (log[i].what == "postCollision" && log[i - 1].what == "postCollision") {
      EXPECT_NE(log[i].step, log[i - 1].step) << "two post-collisions of one contact in a step";
    }

  // The began event carries the contact as it started: head-on at 300 points per second.
  EXPECT_NEAR(began.approachSpeed, 300, 1);
  EXPECT_FALSE(began.isSensor);
  EXPECT_TRUE(began.hasPoint);
  EXPECT_NEAR(began.x, 200, 0.5);
  // Which body comes first is not fixed, so the expected sign is derived: the normal points from
  // object1 towards object2, giving +1 if the ball is object1 and -1 if the wall is.
  double dir = began.object2->x - began.object1->x;
  EXPECT_NEAR(began.normalX, dir > 0 ? 1 : -1, 1e-4);
  Point vBall = began.object1 == b ? began.velocity1 : began.velocity2;
  EXPECT_NEAR(vBall.x, 300, 1e-2);
  // It bounced back.
  EXPECT_LT(b->body->getLinearVelocity().x, 0);
  // The centre is at 190 when the rim touches the wall, so anything less means the ball has moved
  // off again.
  EXPECT_LT(b->x, 190);
}

TEST_F(PhysicsTest, SensorContactsReportBeganAndEndedToGlobalAndLocalListeners) {
  auto b = ball(100, 100, 10);
  b->name = "ball";
  auto pocket = ball(150, 100, 12, BodyKind::Static, true);
  pocket->name = "pocket";
  b->body->setLinearVelocity(300, 0);
  std::vector<std::string> global, local;
  physics::addCollisionListener([&](CollisionEvent& e) { global.push_back(e.phase); });
  physics::addPostCollisionListener([&](CollisionEvent&) { global.push_back("post"); });
  // A listener on the object receives a general Event, with the collision details in its data. The
  // target is the object listened on, and other() gives its partner in the contact.
  pocket->addEventListener("collision", [&](Event& ev) {
    auto* ce = static_cast<CollisionEvent*>(ev.data.get());
    EXPECT_EQ(ev.target, pocket);
    EXPECT_TRUE(ce->isSensor);
    EXPECT_EQ(ce->other(pocket.get()), b);
    local.push_back(ev.phase);
    return false;
  });
  for (int i = 0; i < 60; ++i) app().step();
  // The exact list also proves that the sensor raised no post-collision event, since "post" would
  // appear in it.
  EXPECT_EQ(global, (std::vector<std::string>{"began", "ended"}));
  EXPECT_EQ(local, (std::vector<std::string>{"began", "ended"}));
  EXPECT_NEAR(b->body->getLinearVelocity().x, 300, 1e-2);  // a sensor stops nothing
}

// Each change asked for inside a began event: not visible while the step runs, done right after it.
TEST_F(PhysicsTest, ChangesAskedForInsideAStepApplyRightAfterIt) {
  // Objects shared by the two functions of a case. Only the "create" case fills in made.
  struct Ctx {
    ObjectPtr ball, wall, made;
  };
  // The ask function runs inside the began listener. The applied function tells whether the change
  // is in force, and must be false during the step and true once the step is over.
  struct Case {
    const char* what;
    std::function<void(Ctx&)> ask;
    std::function<bool(Ctx&)> applied;
  };
  const Case cases[] = {
      {"disable", [](Ctx& c) { c.ball->body->setActive(false); },
       [](Ctx& c) { return c.ball->body && !c.ball->body->isActive(); }},
      {"velocity", [](Ctx& c) { c.ball->body->setLinearVelocity(-123, 45); },
       [](Ctx& c) {
         Point v = c.ball->body->getLinearVelocity();
         return std::abs(v.x + 123) < 1e-3 && std::abs(v.y - 45) < 1e-3;
       }},
      {"move", [](Ctx& c) { c.ball->setPosition(50, 60); },
       [](Ctx& c) {
         Point p = c.ball->body->position();
         return std::abs(p.x - 50) < 1e-3 && std::abs(p.y - 60) < 1e-3 && c.ball->x == p.x;
       }},
      {"create", [](Ctx& c) {
         c.made = display::newCircle(&display::stage(), 400, 250, 5);
         BodyParams p;
         p.radius = 5;
         physics::addBody(c.made, BodyKind::Dynamic, p);
       },
       [](Ctx& c) { return c.made->body && c.made->body->isActive() && physics::queryRegion(399, 249, 401, 251).size() == 1; }},
      {"remove", [](Ctx& c) { c.ball->removeSelf(); },
       [](Ctx& c) { return !c.ball->body && physics::bodyCount() == 1; }},
      {"stop", [](Ctx&) { physics::stop(); },
       [](Ctx& c) { return !physics::isRunning() && !c.ball->body && !c.wall->body; }},
  };
  // The world, the listeners and the stage are all renewed for each case. The previous listener
  // refers to locals of an iteration that has ended, and leftover bodies would upset the body
  // count and the region query.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    physics::stop();
    physics::removeCollisionListeners();
    display::stage().removeAllChildren();
    physics::start();
    Ctx ctx;
    ctx.ball = ball(100, 100, 10);
    ctx.wall = wall(205, 100, 10, 200);
    ctx.ball->body->setLinearVelocity(300, 0);
    int calls = 0, afterAsk = 0;
    bool asked = false, appliedInside = true;
    // Only the first began event asks for the change. Later ones are just counted, which the
    // "stop" case relies on.
    physics::addCollisionListener([&](CollisionEvent& e) {
      if (asked) {
        ++afterAsk;
        return;
      }
      ++calls;
      tc.ask(ctx);
      asked = true;
      // For "remove" and "stop" the predicate is not evaluated inside the step and counts as
      // false. The other four cases evaluate it while the step is still running.
      appliedInside = tc.what == std::string("remove") || tc.what == std::string("stop") ? false : tc.applied(ctx);
    });
    // Stops after the very step that raised the event, so the check below sees the state right
    // after it. Contact comes after about 18 frames, within the 30 allowed.
    for (int i = 0; i < 30 && !asked; ++i) app().step();
    ASSERT_TRUE(asked);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(appliedInside);
    EXPECT_TRUE(tc.applied(ctx));
    if (tc.what == std::string("stop")) {
      for (int i = 0; i < 5; ++i) app().step();
      EXPECT_EQ(afterAsk, 0);
    }
  }
}

TEST_F(PhysicsTest, BodiesFollowTheirObjectsAndGoWithThem) {
  auto group = display::newGroup(&display::stage());
  auto b = display::newCircle(group.get(), 100, 100, 10);
  BodyParams p;
  p.radius = 10;
  physics::addBody(b, BodyKind::Dynamic, p);
  ASSERT_EQ(physics::bodyCount(), 1u);

  b->setPosition(300, 200);  // through the display hook
  EXPECT_EQ(physics::queryRegion(299, 199, 301, 201).size(), 1u);
  b->x = 50;  // a direct write is picked up before the next query or step
  b->rotation = 90;
  EXPECT_EQ(physics::queryRegion(49, 199, 51, 201).size(), 1u);
  app().step();
  EXPECT_NEAR(b->body->angle(), 90, 1e-4);
  // The object's x is taken from the body after a step, so the two must agree exactly and not just
  // closely.
  EXPECT_DOUBLE_EQ(b->x, b->body->position().x);

  b->body->setLinearVelocity(60, 0);
  app().step();
  EXPECT_NEAR(b->x, 51, 1e-3);  // one point in 1/60 s

  physics::pause();
  for (int i = 0; i < 10; ++i) app().step();
  EXPECT_NEAR(b->x, 51, 1e-3);
  physics::resume();
  app().step();
  // One point further than before the pause: the ten paused frames are not made up for on
  // resuming.
  EXPECT_NEAR(b->x, 52, 1e-3);

  group->removeSelf();  // removing an ancestor removes the body
  // The local pointer keeps the circle alive after its group is gone, so its cleared body can
  // still be read.
  EXPECT_EQ(b->body, nullptr);
  EXPECT_EQ(physics::bodyCount(), 0u);
  EXPECT_TRUE(physics::queryRegion(0, 0, 568, 320).empty());
  app().step();
}

TEST_F(PhysicsTest, ForcesActForOneStepAndSpinOnlyFreeBodies) {
  auto centre = ball(100, 100, 7);
  auto freeBall = ball(100, 200, 7);
  auto fixedBall = ball(300, 200, 7);
  fixedBall->body->setFixedRotation(true);
  centre->body->applyForce(-22, 0, centre->x, centre->y);
  // The push to the left acts 5 points below the centre, since y grows downwards, and so turns the
  // ball clockwise. The same push through the centre gives no turn.
  freeBall->body->applyForce(-22, 0, freeBall->x, freeBall->y + 5);
  fixedBall->body->applyForce(-22, 0, fixedBall->x, fixedBall->y + 5);
  app().step();
  app().step();  // the force is gone after one step: no further gain
  // The mass is 0.8 × π × (7/60)² = 0.0342, so 22 acting for 1/60 s gives 10.72 metres per second,
  // or about 643 points per second.
  double expected = 22.0 / 60.0 / centre->body->mass() * 60.0;  // impulse / mass, in points per second
  EXPECT_NEAR(centre->body->getLinearVelocity().x, -expected, expected * 1e-4);
  EXPECT_NEAR(centre->body->mass(), 0.8 * M_PI * std::pow(7.0 / 60, 2), 1e-6);
  EXPECT_EQ(centre->body->getAngularVelocity(), 0);
  EXPECT_GT(freeBall->body->getAngularVelocity(), 0);  // clockwise on screen
  EXPECT_EQ(fixedBall->body->getAngularVelocity(), 0);
  // Compared exactly: with rotation fixed, a push off the centre must move the ball just as one
  // through the centre does.
  EXPECT_EQ(fixedBall->body->getLinearVelocity().x, centre->body->getLinearVelocity().x);
  EXPECT_EQ(fixedBall->body->getLinearVelocity().y, centre->body->getLinearVelocity().y);
}

TEST_F(PhysicsTest, DampedBodiesFallAsleepUnlessSleepIsDisallowed) {
  auto sleepy = ball(100, 100, 7);
  auto restless = ball(100, 200, 7);
  for (auto& b : {sleepy, restless}) {
    b->body->setLinearDamping(0.7);
    b->body->setLinearVelocity(100, 0);
  }
  restless->body->setSleepingAllowed(false);
  int asleepAt = -1;
  for (int i = 0; i < 900 && asleepAt < 0; ++i) {
    app().step();
    if (!sleepy->body->isAwake()) asleepAt = i;
  }
  // 100 -> 0.6 points per second at damping 0.7 takes 7.3 s, then half a second of stillness.
  EXPECT_GT(asleepAt, 60 * 7);
  // About 7.8 s in all is frame 468, between the limits of 420 and 540.
  EXPECT_LT(asleepAt, 60 * 9);
  EXPECT_TRUE(restless->body->isAwake());
  // Disallowing sleep stops only the automatic kind. An explicit request still works and clears
  // the velocity.
  restless->body->setAwake(false);
  EXPECT_FALSE(restless->body->isAwake());
  EXPECT_EQ(restless->body->getLinearVelocity().x, 0);
}

TEST_F(PhysicsTest, WithARestSpeedSlowBodiesRestAtOnceAndStillMeetWhatTheirGlideReaches) {
  // Each case: a body at 2.5 points per second (it glides about 2.5 / 0.7 = 3.6 points further) with a
  // sensor `gap` points ahead of its rim, or none. With nothing within reach the world rests within a
  // tenth of a second; a sensor within reach is met first, the creep running faster than real time but
  // never moving the body further in a frame than the rest speed would (no slower than half of it).
  struct Case {
    const char* what;
    double gap;  // < 0: nothing ahead
    bool meets;
  } cases[] = {{"open cloth", -1, false}, {"sensor out of reach", 6, false}, {"sensor within reach", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    physics::stop();
    // Set between stop and start, because stopping a world discards the setting.
    physics::setRestSpeed(3, 30);
    physics::start();
    auto b = ball(100, 100, 7);
    b->body->setLinearDamping(0.7);
    std::shared_ptr<DisplayObject> sensor;
    // With a gap of 2 the sensor's centre is at 119 and its near rim at 109, 2 points from the
    // ball's rim at 107.
    if (c.gap >= 0) sensor = ball(100 + 7 + c.gap + 10, 100, 10, BodyKind::Static, true);
    int touched = 0;
    physics::addCollisionListener([&](CollisionEvent& e) { touched += e.phase == "began"; });
    b->body->setLinearVelocity(2.5, 0);
    int asleepAt = -1;
    double farthest = 0;
    for (int i = 0; i < 600 && asleepAt < 0; ++i) {
      const double x = b->x;
      app().step();
      farthest = std::max(farthest, b->x - x);
      if (!b->body->isAwake()) asleepAt = i;
    }
    // Without this, a body that never slept would leave -1 here and pass the upper limit below.
    ASSERT_GE(asleepAt, 0);
    // The creep runs at no less than 1.5 points per second, half the rest speed, so a gap of 2
    // takes at most 80 frames, plus the 7 needed to fall asleep.
    EXPECT_LE(asleepAt, c.meets ? 7 + 60 * c.gap / 1.5 : 7);
    EXPECT_LE(farthest, 3.0 / 60 + 1e-6);
    EXPECT_EQ(touched, c.meets ? 1 : 0);
    physics::removeCollisionListeners();
  }
  // The setting does not outlive the world.
  physics::stop();
  physics::start();
  auto b = ball(100, 100, 7);
  b->body->setLinearDamping(0.7);
  b->body->setLinearVelocity(2.5, 0);
  for (int i = 0; i < 30; ++i) app().step();
  // After half a second the speed is still about 1.8 points per second, above the 0.6 at which the
  // engine lets bodies sleep. With the rest speed still set it would have slept by now.
  EXPECT_TRUE(b->body->isAwake());
}

TEST_F(PhysicsTest, ARestSpeedDoesNotStopBallsTheSolverStillPushesApart) {
  // Two still balls placed a point into each other: the solver moves them apart without giving them any
  // speed. Resting early must leave them where the engine's own sleep would have.
  auto settle = [&](bool early) {
    physics::stop();
    if (early) physics::setRestSpeed(3, 30);
    physics::start();
    // The centres are 13 apart while the radii add up to 14, which makes the overlap of one point.
    auto a = ball(100, 100, 7), b = ball(113, 100, 7);
    for (auto& o : {a, b}) o->body->setLinearDamping(0.7);
    // Watching one ball is enough, as Box2D puts touching bodies to sleep together.
    for (int i = 0; i < 600 && a->body->isAwake(); ++i) app().step();
    EXPECT_FALSE(a->body->isAwake());
    return std::pair{a->x, b->x};
  };
  const auto [a0, b0] = settle(false);
  const auto [a1, b1] = settle(true);
  // Shows that the solver really did separate them by more than half the overlap. Otherwise the
  // equalities below could hold for balls that never moved.
  EXPECT_GT(b0 - a0, 13.5);
  EXPECT_DOUBLE_EQ(a1, a0);
  EXPECT_DOUBLE_EQ(b1, b0);
}

TEST_F(PhysicsTest, UnusableShapesAreRefused) {
  std::vector<std::string> lines;
  // The sink writes into a local vector, so the old one is kept and put back before the test ends.
  auto old = setLogSink([&](const std::string& l) { lines.push_back(l); });
  struct Case {
    const char* what;
    BodyParams p;
  };
  auto poly = [](std::vector<Point> pts) {
    BodyParams p;
    p.polygons = {std::move(pts)};
    return p;
  };
  // The radius is valid, so the density is the only ground for refusal.
  BodyParams negative;
  negative.radius = 5;
  negative.density = -1;
  // Each entry breaks one rule. Box2D takes at most eight points to a polygon, so nine are too
  // many, and in the "not convex" case (5, 5) lies inside the triangle of the other three.
  const Case cases[] = {
      {"no shape", BodyParams{}},
      {"two points", poly({{0, 0}, {10, 0}})},
      {"nine points", poly({{0, 0}, {10, 0}, {20, 5}, {25, 10}, {25, 20}, {20, 25}, {10, 30}, {0, 30}, {-5, 15}})},
      {"not convex", poly({{0, 0}, {20, 0}, {5, 5}, {0, 20}})},
      {"on a line", poly({{0, 0}, {10, 0}, {20, 0}})},
      {"a repeated point", poly({{0, 0}, {10, 0}, {10, 0}, {0, 10}})},
      {"not a number", poly({{0, 0}, {NAN, 0}, {0, 10}})},
      {"negative density", negative},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = display::newRect(&display::stage(), 100, 100, 10, 10);
    EXPECT_EQ(physics::addBody(r, BodyKind::Static, c.p), nullptr);
    EXPECT_EQ(r->body, nullptr);
  }
  setLogSink(old);
  // Each refusal logs exactly one line.
  EXPECT_EQ(lines.size(), std::size(cases));
  EXPECT_EQ(physics::bodyCount(), 0u);
}

}  // namespace
