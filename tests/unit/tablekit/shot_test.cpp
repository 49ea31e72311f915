// A whole stroke on the real table: aim, path marker, contact, pocket and rest.
#include <cmath>

#include "core/common.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

constexpr double kDeg = M_PI / 180.0;

struct ShotResult {
  Point marker;
  std::optional<Point> contact;  // cue ball centre when it first touched the object ball
  // Pocket indexes start at 1, so 0 means the ball was not potted.
  int pocketOfBall = 0;
  int framesToRest = 0;
  Point cueRest, bystanderRest;
  bool allAsleep = false;
};

class Shot : public KitTest {
protected:
  // Plays one straight stroke at half of MAX_FORCE and records the outcome. It builds on the
  // current world and scene, so a second call needs both renewed first.
  ShotResult play() {
    ShotResult r;
    auto t = buildTable(root());
    auto pocket = t.pockets[0];  // top left
    // The object ball sits 60 points from the pocket on the line through the pocket's mouth; the cue
    // ball 120 behind it.
    double ux = std::cos(45 * kDeg), uy = std::sin(45 * kDeg);
    // ux and uy point from the pocket into the table, which puts the object ball 60 and the cue
    // ball 60 + 120 = 180 points from the pocket's centre on one line.
    Point obj{pocket->x + 60 * ux, pocket->y + 60 * uy};
    Point cuePos{obj.x + 120 * ux, obj.y + 120 * uy};
    auto cue = t.addCueBall(cuePos.x, cuePos.y);
    auto ball = t.addBall(3, obj.x, obj.y);
    auto bystander = t.addBall(11, _W / 2 + 120, _H / 2 + 60);
    game::createBallBound(t.balls, t.s);
    game::rot = tw::common::getAngle(pocket->x, pocket->y, cue->x, cue->y);
    game::drawPath(*t.pathGroup, *cue, t.s);
    for (auto& c : t.pathGroup->children())
      if (auto s = std::dynamic_pointer_cast<Sprite>(c)) r.marker = {s->x, s->y};

    // A pair can arrive in either order, so both are tested. The first touch alone sets contact,
    // and hasTouched keeps a potted ball from being counted again. The lambda refers to locals of
    // play, so it has to be removed before the return.
    auto lid = physics::addCollisionListener([&](CollisionEvent& e) {
      if (e.phase != "began") return;
      auto is = [&](const ObjectPtr& o, const ObjectPtr& want) { return o.get() == want.get(); };
      if (!r.contact && ((is(e.object1, cue) && is(e.object2, ball)) || (is(e.object1, ball) && is(e.object2, cue))))
        r.contact = cue->body->position();
      auto other = is(e.object1, ball) ? e.object2 : is(e.object2, ball) ? e.object1 : nullptr;
      if (other && other->name == "pocket" && !ball->hasTouched) {
        r.pocketOfBall = other->index;
        ball->hasTouched = true;
        ball->stopRolling();
        ball->body->setActive(false);
      }
    });
    game::hideBallBound();
    double F = tw::constants::MAX_FORCE * 0.5;
    // The force acts at the ball's centre and so gives it no spin.
    cue->body->applyForce(-F * std::cos(game::rot * kDeg), -F * std::sin(game::rot * kDeg), cue->x, cue->y);
    // At most 1800 frames, 30 seconds at 60 a second. Sleep is tested from frame 61 on; if it
    // never comes, framesToRest stays 0 and allAsleep false.
    for (int f = 1; f <= 60 * 30; ++f) {
      h.frames(1);
      if (f > 60 && !cue->body->isAwake() && !bystander->body->isAwake()) {
        r.framesToRest = f;
        r.allAsleep = true;
        break;
      }
    }
    physics::removeCollisionListener(lid);
    r.cueRest = {cue->x, cue->y};
    r.bystanderRest = {bystander->x, bystander->y};
    Bounds cloth = t.cloth();
    EXPECT_TRUE(cloth.contains(cue->x, cue->y)) << cue->x << "," << cue->y;
    EXPECT_TRUE(cloth.contains(bystander->x, bystander->y));
    return r;
  }
};

TEST_F(Shot, StraightPotIntoTheCornerMeetsTheMarker) {
  ShotResult r = play();
  ASSERT_TRUE(r.contact);
  EXPECT_NEAR(r.contact->x, r.marker.x, 1.0);
  EXPECT_NEAR(r.contact->y, r.marker.y, 1.0);
  EXPECT_EQ(r.pocketOfBall, 1);
  EXPECT_TRUE(r.allAsleep);

  // The same stroke in a fresh world ends the same way.
  physics::stop();
  // play adds its table to this layer, so the first table has to go before the second is built.
  display::sceneLayer().removeAllChildren();
  physics::start();
  physics::setGravity(0, 0);
  ShotResult again = play();
  // Compared without a tolerance: the same start has to give exactly the same run.
  EXPECT_EQ(again.framesToRest, r.framesToRest);
  EXPECT_EQ(again.cueRest.x, r.cueRest.x);
  EXPECT_EQ(again.cueRest.y, r.cueRest.y);
  EXPECT_EQ(again.bystanderRest.x, r.bystanderRest.x);
  EXPECT_EQ(again.pocketOfBall, 1);
}

}  // namespace
}  // namespace tablekit
