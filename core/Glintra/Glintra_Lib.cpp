/*
 * Builds short-lived visual effects from display objects, tweens and timers. Most helpers create
 * an object, start a tween on it and let the tween's completion remove it, so callers have nothing
 * to clean up. An Emitter sends out one particle per emit() call, while an Exploder creates its
 * image parts once and reuses them until Destroy(). Physics bodies are added only when a world is
 * running. Delayed sprays hold their group weakly and give up if it is gone, but the trails keep a
 * plain pointer to their effect object, so the timers stored in its fxtimers must be cancelled
 * before it dies.
 */
#include "core/Glintra/Glintra_Lib.h"

#include <cmath>

#include "platform/app.h"
#include "platform/log.h"

namespace tw::Glintra {

using namespace platform;

namespace {
constexpr double kDeg = M_PI / 180.0;

Color colourOf(const RGBA& c) { return {float(c.r), float(c.g), float(c.b), float(c.a)}; }

// A dynamic body for a spray pixel when a world runs.
void sprayBody(const ObjectPtr& o, BodyKind kind, double vx, double vy) {
  // Without a world the pixel gets no body, so it stays where it was created and just fades.
  if (!physics::isRunning()) return;
  BodyParams p;
  // A square of 3 by 3 points around the centre, the size of the pixel drawn by sprayPixels().
  p.polygons = {{{-1.5, -1.5}, {1.5, -1.5}, {1.5, 1.5}, {-1.5, 1.5}}};
  p.density = 1;
  p.friction = 0.5;
  p.bounce = 0.3;
  p.filter.categoryBits = 1024;
  // 6282 is 4096 + 2048 + 128 + 8 + 2 and does not contain the pixels' own category, 1024, so by
  // the usual category and mask rule they pass through each other.
  p.filter.maskBits = 6282;
  if (Body* b = physics::addBody(o, kind, p)) b->setLinearVelocity(vx, vy);
}

// Calls `velocity` once per pixel, so each can get its own random value. The body does the moving;
// the tween only fades the pixel out and then removes it.
void sprayPixels(Group& group, double x, double y, int count, double duration, RGBA colour, BodyKind kind,
                 const std::function<Point()>& velocity) {
  auto g = std::static_pointer_cast<Group>(group.shared_from_this());
  for (int i = 0; i < count; ++i) {
    auto px = display::newRect(g.get(), x, y, 3, 3);
    px->fill = Paint::solid(colourOf(colour));
    Point v = velocity();
    sprayBody(px, kind, v.x, v.y);
    TweenParams t;
    t.time = duration;
    t.alpha = 0;
    t.onComplete = [](DisplayObject* o) { o->removeSelf(); };
    transition::to(px, t);
  }
}

// Shared by the pop and smoke effects: grows or shrinks an object to the scale sx, sy while it
// fades. An empty `image` means a circle. `radius` is a real radius for the circle but the full
// width and height of the image, so 20 gives a circle 40 points across and an image 20 points
// wide.
void pop(Group& group, double x, double y, double radius, double time, RGBA colour, double sx, double sy,
         std::function<void()> onComplete, bool outline, double rise, const std::string& image) {
  ObjectPtr o;
  if (!image.empty()) {
    auto img = display::newImageRect(&group, image, radius, radius);
    img->tint = colourOf(colour);
    o = img;
  } else {
    auto c = display::newCircle(&group, x, y, radius);
    c->fill = Paint::solid(colourOf(colour));
    if (outline) {
      // The outline has half the opacity of the fill.
      c->strokeWidth = 20;
      c->strokeColor = colourOf({colour.r, colour.g, colour.b, colour.a / 2});
    }
    o = c;
  }
  // The image was created without a position, so it is set here for both kinds.
  o->x = x;
  o->y = y;
  TweenParams t;
  t.time = time;
  t.alpha = 0;
  t.xScale = sx;
  t.yScale = sy;
  if (rise > 0) t.y = y - rise;
  // The object is removed before the caller's callback runs; an empty callback is allowed.
  t.onComplete = [onComplete](DisplayObject* d) {
    d->removeSelf();
    if (onComplete) onComplete();
  };
  transition::to(o, t);
}
}  // namespace

// A missing red becomes -1, which emit() takes as the order to give each square particle a random
// colour.
void Emitter::setColor(std::optional<double> r, std::optional<double> g, std::optional<double> b) {
  colorR = r.value_or(-1);
  colorG = g.value_or(-1);
  colorB = b.value_or(-1);
}

// Adds 90 degrees, so angle 0 points along positive y: (0, 1) with the default length of 1. Angle
// 90 with length 10 gives (-10, 0).
Point Emitter::VecFromAngleFixed(double angleDeg, std::optional<double> length) {
  double a = (angleDeg + 90) * kDeg;
  double l = length.value_or(1);
  return {std::cos(a) * l, std::sin(a) * l};
}

// Returns null when the emitter is inactive or x is missing; a missing y counts as 0. The particle
// removes itself at the end of its tween, even if the caller keeps the returned pointer.
ObjectPtr Emitter::emit(Group& group, std::optional<double> x, std::optional<double> y) {
  if (!isactive || !x) return nullptr;
  double px = *x, py = y.value_or(0);
  double spread = radiusRange * 0.3;
  double angle = double(random(0, 359));
  // The flight distance varies by 30 percent either way: a radiusRange of 100 gives 70 to 130. The
  // bounds are rounded because random() is given whole numbers.
  double dist = double(random(int64_t(std::lround(radiusRange - spread)), int64_t(std::lround(radiusRange + spread))));
  Point end = VecFromAngleFixed(angle, dist);

  ObjectPtr p;
  if (imageParticles) {
    auto img = display::newImageRect(&group, particleImage, particleImageWidth, particleImageHeight);
    if (colorR) img->tint = {float(*colorR), float(colorG.value_or(1)), float(colorB.value_or(1)), 1};
    p = img;
  } else {
    auto sq = display::newRect(&group, 0, 0, thickness, thickness);
    if (colorR && *colorR == -1) {
      sq->setFillColor(float(random(0, 255)) / 255.f, float(random(0, 255)) / 255.f, float(random(0, 255)) / 255.f);
    } else if (colorR) {
      sq->setFillColor(float(*colorR), float(colorG.value_or(0)), float(colorB.value_or(0)));
    }
    p = sq;
  }
  p->x = px;
  p->y = py;
  p->alpha = initAlpha;
  p->rotation = angle;
  TweenParams t;
  t.time = particleDuration;
  // `end` is an offset from the start, so the start position is added to it.
  t.x = px + end.x;
  t.y = py + end.y;
  t.alpha = endAlpha;
  t.transition = easing::outQuad;
  t.onComplete = [](DisplayObject* o) { o->removeSelf(); };
  transition::to(p, t);
  return p;
}

// ---------------------------------------------------------------- exploder

Exploder::Exploder(Group& group, const ExploderOptions& o) : opts_(o) {
  // The parts are created ahead of time and parked hidden off to the side until Explode() needs
  // them. Their bodies are kinematic, so gravity does not move them while they wait.
  for (auto& file : o.ExplodePartImages) {
    auto img = display::newImageRect(&group, file, o.width, o.height);
    img->x = -200;
    img->y = -200;
    img->isVisible = false;
    if (o.isPhysical && physics::isRunning()) {
      BodyParams p;
      // Half the smaller side, but at least 1: a 10 by 6 image gets a radius of 3. Explode() uses
      // the same formula.
      p.radius = std::max(1.0, std::min(o.width, o.height) / 2);
      p.friction = 2;
      p.bounce = 0.05;
      p.filter = o.collisionFilter;
      physics::addBody(img, BodyKind::Kinematic, p);
    }
    parts_.push_back(img);
  }
}

void Exploder::Explode(double x, double y, std::function<void()> onComplete) {
  for (size_t i = 0; i < parts_.size(); ++i) {
    auto part = parts_[i];
    part->isVisible = true;
    part->alpha = 1;
    part->setPosition(x, y);
    // Parts created while no world was running have no body; they are still shown and faded, but
    // not thrown.
    if (opts_.isPhysical && part->body && physics::isRunning()) {
      BodyParams p;
      p.radius = std::max(1.0, std::min(opts_.width, opts_.height) / 2);
      p.friction = 2;
      p.bounce = 0.05;
      p.filter = opts_.collisionFilter;
      // Asks for a dynamic body in place of the waiting kinematic one, so that the part can be
      // thrown: random sideways speed, fixed speed along negative y, and a little spin.
      if (Body* b = physics::addBody(part, BodyKind::Dynamic, p)) {
        b->setLinearVelocity(double(random(-250, 250)), -250);
        b->applyAngularImpulse(0.05);
      }
    }
    // Only the last part reports completion, so onComplete runs at most once per explosion. With
    // no parts at all it does not run.
    bool last = i + 1 == parts_.size();
    // The timer must not keep a part alive after Destroy() has dropped it; it checks the weak
    // pointer first.
    std::weak_ptr<ImageObject> wp = part;
    // Each part stays for 4 seconds and then fades for 1, so an explosion lasts about 5 seconds.
    lastTimer_ = timer::performWithDelay(4000, [this, wp, last, onComplete] {
      auto pp = wp.lock();
      if (!pp) return;
      TweenParams t;
      t.time = 1000;
      t.alpha = 0;
      t.onComplete = [last, onComplete](DisplayObject* o) {
        // Parks the part again instead of removing it, so the next Explode() can reuse it.
        o->isVisible = false;
        o->setPosition(-200, -200);
        if (last && onComplete) onComplete();
      };
      lastFade_ = transition::to(pp, t);
    });
  }
}

void Exploder::Destroy() {
  log("--Exploder:Destroy()");
  timer::cancel(lastTimer_);
  transition::cancel(lastFade_);
  for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) (*it)->removeSelf();
  // With the list empty, a later Explode() has nothing to show.
  parts_.clear();
}

// ---------------------------------------------------------------- library

GlintraLibPtr New() { return std::make_shared<GlintraLib>(); }

// The image name and its size matter only in image mode, which createImageEmitter() turns on;
// square particles use `thickness` as their side.
EmitterPtr GlintraLib::createEmitter(double radiusRange, double thickness, double particleDuration, double initAlpha,
                                     double endAlpha, const std::string& image, double width, double height) const {
  auto e = std::make_shared<Emitter>();
  e->radiusRange = radiusRange;
  e->thickness = thickness;
  e->particleDuration = particleDuration;
  e->initAlpha = initAlpha;
  e->endAlpha = endAlpha;
  e->particleImage = image;
  e->particleImageWidth = width;
  e->particleImageHeight = height;
  return e;
}

EmitterPtr GlintraLib::createImageEmitter(double radiusRange, double thickness, double particleDuration,
                                          double initAlpha, double endAlpha, const std::string& image, double width,
                                          double height) const {
  auto e = createEmitter(radiusRange, thickness, particleDuration, initAlpha, endAlpha, image, width, height);
  e->imageParticles = true;
  return e;
}

ExploderPtr GlintraLib::CreateExploder(Group& group, const ExploderOptions& o) const {
  return std::make_shared<Exploder>(group, o);
}

void GlintraLib::Spray(Group& group, double x, double y, Point vec, double spread, int count, double duration,
                       RGBA colour) const {
  auto g = std::static_pointer_cast<Group>(group.shared_from_this());
  std::weak_ptr<Group> wg = g;
  // The group may go away during the delay, so it is held weakly and checked again before anything
  // is added to it.
  timer::performWithDelay(10, [wg, x, y, vec, spread, count, duration, colour] {
    auto gg = wg.lock();
    if (!gg || gg->isRemoved()) return;
    sprayPixels(*gg, x, y, count, duration, colour, BodyKind::Dynamic, [vec, spread] {
      // Scales the two axes separately: vec (1, -1) with spread 30 gives x from 20 to 130 and y
      // from -30 to -10. A spread below 10 counts as 10, so the range cannot be reversed.
      return Point{vec.x * double(random(20, 130)), vec.y * double(random(10, std::max<int64_t>(10, int64_t(spread))))};
    });
  });
}

// Ignores the direction vector: each pixel leaves at a random angle from 0 to `spread` degrees at
// a speed of 140 to 160. Kinematic bodies keep that velocity, unaffected by gravity or collisions.
void GlintraLib::Spray2(Group& group, double x, double y, Point, double spread, int count, double duration,
                        RGBA colour) const {
  auto g = std::static_pointer_cast<Group>(group.shared_from_this());
  std::weak_ptr<Group> wg = g;
  timer::performWithDelay(30, [wg, x, y, spread, count, duration, colour] {
    auto gg = wg.lock();
    if (!gg || gg->isRemoved()) return;
    sprayPixels(*gg, x, y, count, duration, colour, BodyKind::Kinematic, [spread] {
      return vectorFromAngle(double(random(0, std::max<int64_t>(0, int64_t(spread)))), double(random(140, 160)));
    });
  });
}

// After the start delay, a 20 ms timer drops a slightly smaller copy of the effect's image at its
// current position. The copies go into the parent group, so they stay behind as the effect moves
// on.
void GlintraLib::trail(EffectObject& fx) const {
  if (!fx.parent) return;
  auto wp = std::weak_ptr<Group>(std::static_pointer_cast<Group>(fx.parent->shared_from_this()));
  EffectObject* f = &fx;
  auto start = timer::performWithDelay(fx.transitionstartdelay, [wp, f] {
    // The inner timer is stored as well as the outer one, so whoever cancels fxtimers can stop the
    // trail before or after the start delay.
    f->fxtimers.push_back(timer::performWithDelay(
        20,
        [wp, f] {
          auto g = wp.lock();
          if (!g || g->isRemoved()) return;
          auto img = display::newImageRect(g.get(), f->imagename, f->width * 0.9, f->height * 0.9);
          img->x = f->x;
          img->y = f->y;
          img->alpha = f->alpha;
          TweenParams t;
          // Leaves 40 ms for the fade that follows: a particleduration of 500 shrinks for 460 and
          // fades for 40. Durations below 40 are held at 0.
          t.time = std::max(0.0, f->particleduration - 40);
          t.xScale = 0.2;
          t.yScale = 0.2;
          t.onComplete = [](DisplayObject* o) { fadeOutAndRemove(o->shared_from_this(), 40); };
          transition::to(img, t);
        },
        0));
  });
  fx.fxtimers.push_back(start);
}

// Sprays two white pixels every 40 ms along oppvec. The parent is checked only here, while the
// timer uses it on each tick, and the callback also needs this library object to be alive.
void GlintraLib::pixeltrail(EffectObject& fx) const {
  if (!fx.parent) return;
  EffectObject* f = &fx;
  const GlintraLib* self = this;
  fx.fxtimers.push_back(timer::performWithDelay(
      40, [self, f] { self->Spray(*f->parent, f->x, f->y, f->oppvec, 30, 2, 500, {1, 1, 1, 1}); }, 0));
}

// Like pixeltrail(), but starts from a point offset by (10, -30) and, with a spread of 359, sprays
// in all directions; the oppvec it passes has no effect in Spray2().
void GlintraLib::pixeltrail2(EffectObject& fx) const {
  if (!fx.parent) return;
  EffectObject* f = &fx;
  const GlintraLib* self = this;
  fx.fxtimers.push_back(timer::performWithDelay(
      40, [self, f] { self->Spray2(*f->parent, f->x + 10, f->y - 30, f->oppvec, 359, 2, 500, {1, 1, 1, 1}); }, 0));
}

void GlintraLib::SimplePop1(Group& group, double x, double y, double radius, double time, RGBA colour, double sx,
                            double sy, std::function<void()> onComplete) const {
  pop(group, x, y, radius, time, colour, sx, sy, std::move(onComplete), true, 0, "");
}

// No outline, and y decreases by a random 30 to 50 points during the fade.
void GlintraLib::SmokePoof1(Group& group, double x, double y, double radius, double time, RGBA colour, double sx,
                            double sy, std::function<void()> onComplete) const {
  pop(group, x, y, radius, time, colour, sx, sy, std::move(onComplete), false, double(random(30, 50)), "");
}

// Uses the smoke image and a larger shift, 50 to 100 points.
void GlintraLib::SmokePoofImage1(Group& group, double x, double y, double radius, double time, RGBA colour,
                                 double sx, double sy, std::function<void()> onComplete) const {
  pop(group, x, y, radius, time, colour, sx, sy, std::move(onComplete), false, double(random(50, 100)),
      lib_path + "Smoke1.png");
}

void GlintraLib::Destroy() const { log("--GlintraLib: Destroy"); }

// Does nothing for a null object. trail() uses it for the last 40 ms of each copy.
void fadeOutAndRemove(const ObjectPtr& o, double ms) {
  if (!o) return;
  TweenParams t;
  t.time = ms;
  t.alpha = 0;
  t.onComplete = [](DisplayObject* d) { d->removeSelf(); };
  transition::to(o, t);
}

// Unlike Emitter::VecFromAngleFixed() this adds no quarter turn: angle 0 with length 150 gives
// (150, 0).
Point vectorFromAngle(double angleDeg, double length) {
  return {std::cos(angleDeg * kDeg) * length, std::sin(angleDeg * kDeg) * length};
}

}  // namespace tw::Glintra
