/*
 * Builds the table's objects by kind name and keeps balls looking as if they rolled. create()
 * picks a branch by the name; for balls it runs buildBall, which layers shadow, face and mask,
 * adds a body if one is asked for and physics runs, and registers a per-frame listener that calls
 * roll(). A second per-frame listener sweeps the watched balls and takes away what a removed ball
 * leaves in its parent. Both hold balls weakly, so the display and the callers decide how long a
 * ball lives.
 */
#include "core/gameObjects.h"

#include <algorithm>
#include <stdexcept>

#include "core/constants.h"
#include "core/sheets.h"
#include "platform/app.h"

namespace tw::gameObjects {

using namespace platform;
using constants::_H;
using constants::_W;

// Entry 0 is a filler, so the ball number is the index.
const std::vector<std::string> ballTypes = {"",     "solid",  "solid",  "solid",  "solid",  "solid",
                                            "solid", "solid", "eightBall", "stripe", "stripe", "stripe",
                                            "stripe", "stripe", "stripe", "stripe"};

// Out-of-range numbers go to the nearest ball: 0 gives ball 1, "solid", and 20 gives ball 15,
// "stripe".
const std::string& ballType(int index) { return ballTypes.at(size_t(std::clamp(index, 1, 15))); }

namespace {

// Balls whose outer shadows and listeners must go when the ball leaves the display.
struct Watched {
  std::weak_ptr<Ball> ball;
  std::weak_ptr<Sprite> outerShadow;
};
std::vector<Watched>& watched() {
  static std::vector<Watched> w;
  return w;
}
ListenerId janitorId = 0;

void sweep() {
  auto& w = watched();
  std::erase_if(w, [](Watched& e) {
    auto b = e.ball.lock();
    if (b && !b->isRemoved()) return false;
    // The outer shadow is a child of the parent, not of the ball, so it does not go with the ball.
    if (auto s = e.outerShadow.lock(); s && !s->isRemoved()) s->removeSelf();
    if (b) b->stopRolling();
    return true;
  });
  if (w.empty() && janitorId) {
    runtime::removeEventListener(janitorId);
    janitorId = 0;
  }
}

void watch(const BallPtr& b) {
  watched().push_back({b, b->outerShadow});
  // Re-registered with each ball so that a reset of the application's listeners cannot lose it.
  if (janitorId) runtime::removeEventListener(janitorId);
  janitorId = runtime::addEventListener("enterFrame", [](Event&) {
    sweep();
    return false;
  });
}

double optX(const Options& o) { return o.x.value_or(_W / 2); }
double optY(const Options& o) { return o.y.value_or(_H / 2); }

BallPtr buildBall(Group& parent, const Options& o, bool cue) {
  auto ball = std::make_shared<Ball>();
  ball->isCueBall = cue;
  ball->scaleX = o.scaleX;
  ball->scaleY = o.scaleY;
  // 2. The outer shadow goes into the parent before the ball, so it lies under it.
  ball->outerShadow = newSheetSprite(&parent, ballSheet, ballSequenceData, "outerShadow");
  ball->outerShadow->xScale = o.scaleX;
  ball->outerShadow->yScale = o.scaleY;
  // 3. The face.
  int index = std::clamp(o.index, 1, 15);
  ball->face = newSheetSprite(ball.get(), ballSheet, ballSequenceData,
                              cue ? std::string("whiteBall") : "ball" + std::to_string(index));
  ball->face->xScale = o.scaleX;
  ball->face->yScale = o.scaleY;
  // 4. Into the parent, masked to a disc.
  parent.insert(ball);
  ball->setMask("IMG/ballMask.png");
  ball->maskScaleX = o.scaleX;
  ball->maskScaleY = o.scaleY;
  // 5. The inner shadow over the face.
  if (!cue) {
    ball->shadow = newSheetSprite(ball.get(), ballSheet, ballSequenceData, "ballShadow");
    ball->shadow->xScale = o.scaleX;
    ball->shadow->yScale = o.scaleY;
  }
  // 6. Place, body, fields.
  ball->x = optX(o);
  ball->y = optY(o);
  if (cue) {
    ball->name = "cueBall";
  } else {
    ball->name = ballType(index);
    ball->id = "spriteBall";
    ball->index = index;
  }
  if (o.body && physics::isRunning()) {
    if (Body* b = physics::addBody(ball, BodyKind::Dynamic, *o.body)) {
      b->setLinearDamping(0.7);
      b->setAngularDamping(2);
      // Continuous collision, to keep a fast ball from skipping through another in one step.
      b->setBullet(true);
      // Object balls do not turn, since their rolling is shown by shifting the face; the cue ball
      // may turn.
      b->setFixedRotation(!cue);
    }
  }
  ball->updateShadows();
  // 7. The per-frame listener.
  std::weak_ptr<Ball> wb = ball;
  // A strong pointer here would keep the ball alive for good, as the destructor that removes this
  // listener could not run.
  ball->onBallRolling = runtime::addEventListener("enterFrame", [wb](Event& e) {
    auto b = wb.lock();
    if (b && !b->isRemoved()) b->roll(e.time);
    return false;
  });
  watch(ball);
  return ball;
}

}  // namespace

// ---------------------------------------------------------------- Ball

Ball::~Ball() {
  if (onBallRolling) runtime::removeEventListener(onBallRolling);
}

void Ball::stopRolling() {
  if (onBallRolling) runtime::removeEventListener(onBallRolling);
  // Zeroed so that a second call, or the destructor, does not remove the id again.
  onBallRolling = 0;
}

double Ball::displayedWidth() const { return face ? face->width() * face->xScale : 0; }
double Ball::displayedHeight() const { return face ? face->height() * face->yScale : 0; }

void Ball::updateShadows() {
  // The offset grows from the screen centre: at x = 568, dx is 24 * 284 / 1136 = 6. Both axes
  // divide by the width, so the shadow points straight away from the centre. The outer shadow is
  // placed in the parent's coordinates, the inner one in the ball's own, moved the opposite way.
  double dx = constants::MAX_OUTER_SHADOW_RAD * (x - _W / 2) / (2 * _W);
  double dy = constants::MAX_OUTER_SHADOW_RAD * (y - _H / 2) / (2 * _W);
  if (outerShadow) {
    outerShadow->x = x + dx;
    outerShadow->y = y + dy;
  }
  if (shadow) {
    shadow->x = -dx;
    shadow->y = -dy;
  }
}

void Ball::roll(double nowMs) {
  // The pattern stands still while the world is paused or gone.
  bool moving = !isCueBall && body && physics::isRunning() && !physics::isPaused();
  if (moving && face) {
    // Moves the face by velocity times seconds and wraps it at 32 * scaleX. With scaleX 0.5 the
    // bound is 16: from 15, at 100 for 0.02 s, it reaches 17 and jumps to -16.
    double dt = (nowMs - t0) / 1000.0;
    Point v = body->getLinearVelocity();
    double bound = 32 * scaleX;
    double fx = face->x + v.x * dt, fy = face->y + v.y * dt;
    if (fx < -bound) fx = bound;
    else if (fx > bound) fx = -bound;
    if (fy < -bound) fy = bound;
    else if (fy > bound) fy = -bound;
    face->x = fx;
    face->y = fy;
  }
  // Also updated while paused, so the pause is not counted as one long step afterwards.
  if (!isCueBall) t0 = nowMs;
  updateShadows();
}

// ---------------------------------------------------------------- pockets

PocketSpot pocketSpot(int c, int r, double s) {
  // The middle pair sits slightly farther out. With s 0.5, c 3 and r 2 give index 6 at (521, 284).
  double D = c == 2 ? 508 : 496;
  return {r + 2 * (c - 1), _W / 2 + (c - 2) * 474 * s, _H / 2 + (r - 1.5) * D * s};
}

// ---------------------------------------------------------------- create

Made create(const std::string& kind, Group& parent, const Options& o) {
  Made m;
  if (kind == "cue") {
    auto cue = newSheetSprite(&parent, cueSheet, cueSequenceData, "cue1");
    // Held by its left end, so turning the group swings the cue around the ball; resetCueGroup
    // returns it to the same 6.
    cue->anchorX = 0;
    cue->anchorY = 0.5;
    cue->x = 6;
    cue->y = 0;
    m.object = cue;
  } else if (kind == "freeBall") {
    auto s = newSheetSprite(&parent, gameSheet, gameSequenceData, "freeball");
    s->xScale = o.scaleX;
    s->yScale = o.scaleY;
    s->isVisible = false;
    m.object = s;
  } else if (kind == "forbidden") {
    auto s = newSheetSprite(&parent, gameSheet, gameSequenceData, "forbidden");
    s->isVisible = false;
    m.object = s;
  } else if (kind == "cueBall") {
    m.object = buildBall(parent, o, true);
  } else if (kind == "ball") {
    m.object = buildBall(parent, o, false);
  } else if (kind == "tableTop") {
    auto img = display::newImage(&parent, "IMG/table1.png", optX(o), optY(o));
    img->xScale = o.scaleX;
    img->yScale = o.scaleY;
    m.object = img;
  } else if (kind == "fillBkg") {
    auto img = std::make_shared<ImageObject>("IMG/fill_bkg.png", 0, 0, true);
    parent.insert(img);
    img->xScale = o.scaleX;
    img->yScale = o.scaleY;
    img->rotation = o.rotation;
    m.object = img;
  } else if (kind == "bumper") {
    auto img = display::newImage(&parent, "IMG/bumper" + o.type + ".png", optX(o), optY(o));
    img->xScale = o.scaleX;
    img->yScale = o.scaleY;
    img->rotation = o.rotation;
    img->name = "bumper";
    img->type = o.type;
    m.object = img;
  } else if (kind == "pockets") {
    double s = o.scaleX;
    // Shared by both functions below, which keep the circles reachable after create() returns;
    // slots are filled by index, so pocket n is at n - 1.
    auto list = std::make_shared<std::vector<std::shared_ptr<CircleShape>>>(6);
    for (int c = 1; c <= 3; ++c) {
      for (int r = 1; r <= 2; ++r) {
        PocketSpot p = pocketSpot(c, r, s);
        auto circle = display::newCircle(&parent, p.x, p.y, 24 * s);
        circle->isVisible = false;
        circle->name = "pocket";
        circle->index = p.index;
        (*list)[size_t(p.index - 1)] = circle;
      }
    }
    // Bodies are added only when the caller runs this; pockets removed by then are skipped.
    m.addPocketBodies = [list, s] {
      BodyParams bp;
      bp.radius = 24 * s;
      bp.isSensor = true;
      for (auto& c : *list)
        if (c && !c->isRemoved()) physics::addBody(c, BodyKind::Static, bp);
    };
    m.getPockets = [list] { return *list; };
  } else if (kind == "cueDragArea") {
    auto r = display::newRect(&parent, 0, 0, _W, _H);
    r->anchorX = 0;
    r->anchorY = 0;
    r->setFill(Paint::radial({1, 1, 1, 1}, {0, 0, 0, 1}, 0.5, 0.5, 0.25, 0.65, 1));
    r->alpha = 0.2;
    if (o.func) r->addEventListener("touch", o.func);
    m.object = r;
  } else {
    throw std::runtime_error("ERROE: object type not found");
  }
  return m;
}

}  // namespace tw::gameObjects
