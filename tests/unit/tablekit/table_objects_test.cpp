/*
 * Checks what go::create returns for balls, pockets and the simpler kinds, and how a ball behaves
 * once frames run. Some tests read the fields of a new object; others give a body a force or a
 * velocity, advance the harness and compare. A ball rolls its pattern from a frame listener, so
 * the test that calls roll by hand stops that listener first.
 */
#include <stdexcept>

#include "core/gameObjects.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

class TableObjects : public KitTest {};

TEST_F(TableObjects, UnknownKindFails) {
  try {
    go::create("sofa", root());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // Compared letter for letter, so a change of wording in the factory breaks this test.
    EXPECT_STREQ(e.what(), "ERROE: object type not found");
  }
}

TEST_F(TableObjects, BallNamesComeFromTheTypeTable) {
  // The rows sit at the borders: no index gives ball 1, 7 is the last solid, 8 stands alone and 9
  // starts the stripes.
  struct Case {
    std::optional<int> index;
    int expectIndex;
    const char* name;
  } cases[] = {{std::nullopt, 1, "solid"}, {7, 7, "solid"}, {8, 8, "eightBall"}, {9, 9, "stripe"}, {15, 15, "stripe"}};
  for (auto& c : cases) {
    go::Options o;
    if (c.index) o.index = *c.index;
    auto b = go::create("ball", root(), o).ball();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, c.name);
    EXPECT_EQ(b->index, c.expectIndex);
    EXPECT_EQ(b->id, "spriteBall");
    EXPECT_EQ(b->face->sequence(), "ball" + std::to_string(c.expectIndex));
    EXPECT_FALSE(b->hasTouched);
    EXPECT_EQ(b->t0, 0);
    ASSERT_TRUE(b->shadow);
  }
  auto cue = go::create("cueBall", root()).ball();
  EXPECT_EQ(cue->name, "cueBall");
  EXPECT_FALSE(cue->isFindingPlace);
  EXPECT_TRUE(cue->canPlace);
  EXPECT_FALSE(cue->shadow);
  EXPECT_EQ(cue->face->sequence(), "whiteBall");
}

TEST_F(TableObjects, BallLayersAndBody) {
  auto t = buildTable(root());
  auto cue = t.addCueBall(300, 150);
  auto b = t.addBall(3, 200, 150);
  // Outer shadow lies in the parent, under its ball; the ball is masked at the table scale.
  EXPECT_EQ(b->outerShadow->parent(), t.ballGroup.get());
  // A lower index is drawn earlier, which puts the shadow beneath its ball.
  EXPECT_LT(t.ballGroup->indexOf(b->outerShadow.get()), t.ballGroup->indexOf(b.get()));
  EXPECT_TRUE(b->hasMask());
  EXPECT_DOUBLE_EQ(b->maskScaleX, t.s);
  ASSERT_TRUE(b->body && cue->body);
  EXPECT_FLOAT_EQ(b->body->linearDamping(), 0.7f);
  EXPECT_FLOAT_EQ(b->body->angularDamping(), 2.f);
  EXPECT_TRUE(b->body->isBullet());
  EXPECT_TRUE(b->body->isFixedRotation());
  EXPECT_FALSE(cue->body->isFixedRotation());
}

TEST_F(TableObjects, OffCentreForceSpinsOnlyTheCueBall) {
  auto t = buildTable(root());
  auto cue = t.addCueBall(300, 160);
  auto ball = t.addBall(2, 200, 100);
  auto twin = t.addBall(3, 200, 220);
  // The push lands 5 points off centre. ball gets the same push and twin a central one; their
  // equal velocities show that fixed rotation drops the spin and loses none of the speed.
  cue->body->applyForce(-5, 0, 300, 160 + 5);
  ball->body->applyForce(-5, 0, 200, 100 + 5);
  twin->body->applyForce(-5, 0, 200, 220);
  h.frames(1);
  EXPECT_NE(cue->body->getAngularVelocity(), 0);
  EXPECT_EQ(ball->body->getAngularVelocity(), 0);
  EXPECT_NEAR(ball->body->getLinearVelocity().x, twin->body->getLinearVelocity().x, 1e-9);
  EXPECT_NEAR(ball->body->getLinearVelocity().y, twin->body->getLinearVelocity().y, 1e-9);
}

TEST_F(TableObjects, PocketsAtHalfScale) {
  auto made = go::create("pockets", root(), [] {
    go::Options o;
    // scaleX alone is enough: it sets both coordinates and the radius.
    o.scaleX = 0.5;
    return o;
  }());
  EXPECT_FALSE(made.object);
  auto p = made.getPockets();
  ASSERT_EQ(p.size(), 6u);
  // Top before bottom, from left to right, so pocket 1 is the top left one. The corners lie 237
  // across and 124 up or down from (284, 160); the middle pockets sit 3 further out, at 127.
  double expect[6][2] = {{47, 36}, {47, 284}, {284, 33}, {284, 287}, {521, 36}, {521, 284}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p[size_t(i)]->index, i + 1);
    EXPECT_EQ(p[size_t(i)]->name, "pocket");
    EXPECT_DOUBLE_EQ(p[size_t(i)]->x, expect[i][0]) << i;
    EXPECT_DOUBLE_EQ(p[size_t(i)]->y, expect[i][1]) << i;
    EXPECT_DOUBLE_EQ(p[size_t(i)]->radius(), 12);
    EXPECT_FALSE(p[size_t(i)]->isVisible);
    EXPECT_FALSE(p[size_t(i)]->body);
  }
  // Bodies come from this separate call. As sensors they report a ball without pushing it back.
  made.addPocketBodies();
  for (auto& c : p) {
    ASSERT_TRUE(c->body);
    EXPECT_TRUE(c->body->isSensor());
    EXPECT_EQ(c->body->kind(), BodyKind::Static);
  }
}

TEST_F(TableObjects, ShadowOffsets) {
  // The offset grows with the distance from the screen centre, by 24 / 1136 for a point: 160
  // points down give about 3.38. The inner shadow moves by the same amount the other way.
  struct Case {
    double x, y, dx, dy;
  } cases[] = {
      {_W / 2, _H / 2, 0, 0},
      {_W, _H / 2, 6, 0},
      {0, _H / 2, -6, 0},
      {_W / 2, _H, 0, 24.0 * 160 / 1136},
      {_W / 2, 0, 0, -24.0 * 160 / 1136},
  };
  for (auto& c : cases) {
    go::Options o;
    o.x = c.x;
    o.y = c.y;
    auto b = go::create("ball", root(), o).ball();
    h.frames(1);
    EXPECT_NEAR(b->outerShadow->x - b->x, c.dx, 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(b->outerShadow->y - b->y, c.dy, 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(b->shadow->x, -c.dx, 1e-9);
    EXPECT_NEAR(b->shadow->y, -c.dy, 1e-9);
  }
  auto cue = go::create("cueBall", root(), [] {
    go::Options o;
    o.x = _W;
    return o;
  }()).ball();
  h.frames(1);
  EXPECT_NEAR(cue->outerShadow->x - cue->x, 6, 1e-9);
}

TEST_F(TableObjects, RollingOffsetsAndTheJumpAtTheBound) {
  const double s = 0.5;
  // The pattern moves by velocity times elapsed time within a bound of 32 * s = 16. Row one: 300 /
  // 60 = 5. Row two: 15.5 + 60 = 75.5 passes 16, so it lands on -16 and the excess is dropped.
  struct Case {
    double startX, vx, dtMs, expectX;
  } cases[] = {
      {0, 300, 1000.0 / 60, 5},              // travels with the ball
      {31 * s, 120 * s, 1000, -32 * s},      // past +32 s jumps to the other bound
      {-31 * s, -120 * s, 1000, 32 * s},     // and the other way
      {32 * s, 0, 1000, 32 * s},             // at rest it stays put, even on the bound
      {10, -300, 1000.0 / 60, 5},
  };
  for (auto& c : cases) {
    go::Options o;
    o.scaleX = o.scaleY = s;
    o.x = 200;
    o.y = 160;
    o.body = ballBody(s);
    auto b = go::create("ball", root(), o).ball();
    b->stopRolling();  // driven by hand below
    b->face->x = c.startX;
    b->body->setLinearVelocity(c.vx, 0);
    // roll measures the time since t0 and then moves t0 on, so this makes dtMs the elapsed time.
    b->t0 = 1000;
    b->roll(1000 + c.dtMs);
    EXPECT_NEAR(b->face->x, c.expectX, 1e-6) << c.startX << " " << c.vx;
    EXPECT_DOUBLE_EQ(b->t0, 1000 + c.dtMs);
  }
}

TEST_F(TableObjects, PatternStandsStillWhileTheWorldIsPaused) {
  go::Options o;
  o.body = ballBody(1);
  auto b = go::create("ball", root(), o).ball();
  b->body->setLinearVelocity(300, 0);
  h.frames(2);
  double moved = b->face->x;
  EXPECT_NE(moved, 0);
  physics::pause();
  h.frames(10);
  EXPECT_EQ(b->face->x, moved);
  physics::resume();
  // If the ten paused frames were counted with this one, the step would be 11 * 5 = 55 before any
  // jump. The tolerance below leaves room for the linear damping of 0.7, about one percent of the
  // speed in a frame.
  h.frames(1);
  EXPECT_NEAR(b->face->x - moved, 5, 0.2);  // one frame's worth, not the paused ones
}

TEST_F(TableObjects, ShadowAndListenerGoWithTheBall) {
  auto t = buildTable(root());
  auto b = t.addBall(4, 200, 150);
  // Held here so that the shadow can still be examined after its removal.
  auto shadow = b->outerShadow;
  b->stopRolling();  // as the scenes do on a pocket
  b->removeSelf();
  h.frames(1);
  EXPECT_TRUE(shadow->isRemoved());
  EXPECT_EQ(t.ballGroup->numChildren(), 0u);

  auto c = t.addBall(5, 220, 150);
  // Copied because removal sets the field to 0. This ball is removed without stopRolling, to show
  // that removal ends the listener by itself.
  ListenerId id = c->onBallRolling;
  ASSERT_NE(id, 0);
  c->removeSelf();
  h.frames(1);
  EXPECT_FALSE(runtime::removeEventListener(id));  // already gone
  EXPECT_EQ(c->onBallRolling, 0);
}

TEST_F(TableObjects, SimpleKinds) {
  go::Options o;
  o.x = 100;
  o.y = 90;
  o.scaleX = o.scaleY = 0.5;
  o.rotation = 45;
  // The kinds share one set of options, which shows what they ignore: the cue takes neither the
  // position nor the scale.
  auto cue = go::create("cue", root(), o).as<Sprite>();
  EXPECT_EQ(cue->sequence(), "cue1");
  EXPECT_EQ(cue->x, 6);
  EXPECT_EQ(cue->y, 0);
  EXPECT_EQ(cue->anchorX, 0);
  EXPECT_EQ(cue->xScale, 1);
  auto forbidden = go::create("forbidden", root(), o).as<Sprite>();
  EXPECT_FALSE(forbidden->isVisible);
  EXPECT_EQ(forbidden->xScale, 1);
  EXPECT_EQ(forbidden->x, 0);
  auto free = go::create("freeBall", root(), o).as<Sprite>();
  EXPECT_FALSE(free->isVisible);
  // The scale counts here, unlike for the forbidden sign.
  EXPECT_EQ(free->xScale, 0.5);
  auto fill = go::create("fillBkg", root(), o).object;
  EXPECT_EQ(fill->x, 0);
  EXPECT_EQ(fill->y, 0);
  EXPECT_EQ(fill->rotation, 45);
  o.type = "Side";
  auto bumper = go::create("bumper", root(), o).object;
  EXPECT_EQ(bumper->name, "bumper");
  EXPECT_EQ(bumper->type, "Side");
  // A cushion is made without a body; buildTable attaches it through addBumperBody.
  EXPECT_FALSE(bumper->body);
  EXPECT_GT(bumper->width(), 0);
  bool touched = false;
  // The assignment is also the result, so the handler sets the flag and returns true.
  o.func = [&](Event&) { return touched = true; };
  auto area = go::create("cueDragArea", root(), o).object;
  EXPECT_EQ(area->contentBounds().xMin, 0);
  EXPECT_EQ(area->contentBounds().xMax, _W);
  EXPECT_DOUBLE_EQ(area->alpha, 0.2);
  EXPECT_EQ(area->fill.kind, Paint::Kind::Radial);
  h.tapAt(10, 10);
  EXPECT_TRUE(touched);
}

}  // namespace
}  // namespace tablekit
