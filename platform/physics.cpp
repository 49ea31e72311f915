/*
 * Wraps one Box2D world for display objects: bodies are made from, and write back to, an object's
 * position and rotation in points and degrees. Each step first carries outside moves into the
 * bodies, runs the solver, applies the changes that were queued meanwhile, copies positions back,
 * decides whether the world may fall asleep, and drops dead wrappers. Box2D forbids changes while
 * it is stepping, so creation, removal and setters called from a collision listener wait in a
 * queue, and a stop takes effect only after Box2D has returned. Lengths, forces and impulses are
 * converted at this boundary in both directions.
 */
#include "platform/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "platform/app.h"
#include "platform/log.h"

namespace platform {

namespace {
// Each step advances the same time whatever the frame took.
constexpr float kStep = 1.0f / 60.0f;
constexpr double kDegPerRad = 180.0 / M_PI;
constexpr double kBoxSlack = 1e-4;  // points: keeps "touching" a touch despite float positions

bool finite(double v) { return std::isfinite(v); }
}  // namespace

// Holds all the state of the engine and receives Box2D's contact callbacks. It owns the Body
// wrappers, while the b2World owns the bodies they point to; a wrapper has to outlive its b2Body,
// whose user data points back to it.
class PhysicsWorld : public b2ContactListener {
public:
  using Op = std::function<void()>;

  // ---- settings
  double scale = 30;  // points per metre
  // Box2D lengths per metre of the game. Box2D's fixed tolerances (contact slop, the overlap left by
  // continuous collision, sleep speeds) are tuned for bodies of 0.1 to 10 of its units; a ball of
  // seven points at 60 points per metre is 0.12 m, so lengths are scaled up inside and every quantity
  // is converted to keep the game's motion the same (masses, forces in newtons, times unchanged).
  double unit = 2;
  int quietSteps = 0;  // steps every moving body has crept below the sleep speeds
  // A world may rest sooner: once every moving body is slower than restSpeed (points per second) and
  // restSpin (degrees per second), with nothing within reach of its remaining glide, for restTime.
  double restSpeed = 0, restSpin = 0, restTime = 0.1;
  physics::RestHold restHolds;  // which meetings keep a body rolling; empty: all
  int restSteps = 0;
  // Set by settle and read by step, which may then run extra steps in the same frame.
  bool creepOnly = false;  // every moving body is below the rest speeds, but some may still meet a body
  bool belowRest(const b2Body* b) const;
  bool resting(b2Body* b) const;
  static bool pressed(b2Body* b);
  // With the defaults 30 / 2 = 15, so 300 points are 20 Box2D lengths.
  double ppu() const { return scale / unit; }  // points per Box2D length
  // Kept in the game's metres; the factor unit is applied when it is handed to Box2D.
  b2Vec2 gravity{0, 0};
  int velocityIterations = 8, positionIterations = 3;
  double restitutionThreshold = 6;  // points per second

  // ---- state
  std::unique_ptr<b2World> world;
  bool paused = false;
  // Both keep step from being entered again, but only inStep makes changes wait: queued work
  // itself runs with the world unlocked.
  bool inStep = false, flushing = false;
  // While above zero a requested stop must wait, since a Box2D call is still using the world.
  int depth = 0;             // direct Box2D calls that may call back into us
  bool destroying = false;   // events from destroyed bodies are not reported
  // A start that arrives while a stop is waiting is remembered in restartPending and carried out
  // right after the teardown.
  bool stopPending = false, restartPending = false;
  uint64_t steps = 0;
  uint64_t serials = 0;
  // Dead wrappers still held in bodies; at zero reap can skip its sweep.
  size_t dead = 0;
  std::vector<std::unique_ptr<Body>> bodies;  // creation order
  // The closures hold raw Body pointers, so no wrapper may be erased while its work is still
  // queued. That holds because reap runs after flush.
  std::vector<Op> ops;

  // Velocities as the contact began, in points per second. By the time PostSolve reports, the
  // solver has already changed the bodies' own.
  struct ContactInfo {
    Point v1, v2;
    double approach = 0;
    // The step last reported. Steps are counted from 1, so 0 means not yet.
    uint64_t postStep = 0;
  };
  std::map<const b2Contact*, ContactInfo> contacts;

  struct Entry {
    ListenerId id;
    // Shared, so a function stays alive through its own call even if it removes itself.
    std::shared_ptr<CollisionListener> fn;
  };
  std::vector<Entry> collisionListeners, postListeners;

  bool locked() const { return inStep; }
  bool eventsOff() const { return destroying || stopPending; }

  // Serves velocities as well as positions, as both scale with length alone.
  b2Vec2 toWorld(double x, double y) const { return b2Vec2(float(x / ppu()), float(y / ppu())); }

  static Body* bodyOf(const b2Body* b) {
    return reinterpret_cast<Body*>(const_cast<b2Body*>(b)->GetUserData().pointer);
  }
  // An object can vanish before reap notices, so the dead mark alone is not enough.
  static bool usable(const Body* bd) { return bd && !bd->dead_ && !bd->object_.expired(); }
  static uint64_t serial(const Body* bd) { return bd->serial_; }
  static void onMove(DisplayObject& o);
  Body* add(const ObjectPtr& obj, BodyKind kind, const BodyParams& params, bool circle);

  void createWorld() {
    world = std::make_unique<b2World>(b2Vec2(float(gravity.x * unit), float(gravity.y * unit)));
    world->SetContactListener(this);
    world->SetAllowSleeping(true);
    world->SetContinuousPhysics(true);
    world->SetAutoClearForces(true);
    paused = false;
    quietSteps = 0;
    restSteps = 0;
  }

  void destroyWorld() {
    for (auto& bd : bodies) {
      if (!bd->dead_) {
        // The object may carry a different body by now, and only a link to this one is cut.
        if (auto o = bd->object_.lock(); o && o->body == bd.get()) o->body = nullptr;
      }
    }
    ops.clear();
    contacts.clear();
    // Mutes contact callbacks during the teardown. The wrappers go after the world because its
    // bodies point to them.
    destroying = true;
    world.reset();
    destroying = false;
    bodies.clear();
    dead = 0;
    stopPending = false;
  }

  // Marks every body gone at once; the world itself goes once Box2D has returned.
  void requestStop() {
    for (auto& bd : bodies) {
      if (bd->dead_) continue;
      if (auto o = bd->object_.lock(); o && o->body == bd.get()) o->body = nullptr;
      bd->dead_ = true;
      ++dead;
    }
    stopPending = true;
  }

  // Tried after a step, after a direct Box2D call and on stop itself; whichever comes last with
  // nothing on the stack does the teardown.
  void finishPending() {
    if (!stopPending || inStep || flushing || depth > 0) return;
    destroyWorld();
    if (restartPending) {
      restartPending = false;
      createWorld();
    }
  }

  // Runs fn on the body now, or after the step when the world is locked or the body not yet made.
  void mutate(Body* bd, std::function<void(b2Body*)> fn) {
    if (bd->dead_ || stopPending) return;
    if (locked() || !bd->b_) {
      ops.push_back([bd, fn = std::move(fn)] {
        // Checked again because the body may have been removed between queuing and running. The
        // creating op was queued earlier, so the Box2D body exists by now unless creation was
        // skipped.
        if (!bd->dead_ && bd->b_) fn(bd->b_);
      });
      return;
    }
    // Some calls, such as disabling a body, end contacts and so reach listeners. If one of them
    // stops the physics, the world has to survive until fn returns.
    ++depth;
    fn(bd->b_);
    --depth;
    finishPending();
  }

  void flush() {
    flushing = true;
    while (!ops.empty() && !stopPending) {
      // The queue is swapped out so that an op may queue more without disturbing the loop; the
      // outer loop runs until nothing is left.
      std::vector<Op> batch;
      batch.swap(ops);
      for (auto& op : batch) {
        if (stopPending) break;
        op();
      }
    }
    // After a stop the rest is worthless, since its bodies are all dead.
    ops.clear();
    flushing = false;
  }

  void destroyB2(Body* bd) {
    if (!bd->b_) return;
    if (world) {
      // Box2D ends the body's contacts from inside this call; the flag keeps those endings from
      // the listeners.
      destroying = true;
      world->DestroyBody(bd->b_);
      destroying = false;
    }
    bd->b_ = nullptr;
  }

  void kill(Body* bd) {
    if (bd->dead_) return;
    // Marked before anything else, so events and queued changes ignore the body at once. The
    // wrapper itself stays until reap.
    bd->dead_ = true;
    ++dead;
    if (locked()) {
      // For a body both added and removed within one step the creating op sees the dead mark and
      // makes nothing, and this one then finds nothing to destroy.
      ops.push_back([this, bd] { destroyB2(bd); });
      return;
    }
    destroyB2(bd);
  }

  // Objects moved by writing x, y or rotation directly take their bodies along.
  void pullMoved() {
    if (locked()) return;
    for (auto& up : bodies) {
      Body* bd = up.get();
      if (bd->dead_ || !bd->b_) continue;
      auto o = bd->object_.lock();
      if (!o) continue;
      // Exact comparison is right here: the last values are plain copies of what was written to
      // the object, so any difference is a move from outside.
      if (o->x != bd->lastX_ || o->y != bd->lastY_ || o->rotation != bd->lastRot_) {
        bd->b_->SetTransform(toWorld(o->x, o->y), float(o->rotation / kDegPerRad));
        bd->lastX_ = o->x;
        bd->lastY_ = o->y;
        bd->lastRot_ = o->rotation;
      }
    }
  }

  void pushPositions() {
    for (auto& up : bodies) {
      Body* bd = up.get();
      // The solver does not move static bodies; writing them back would only round the object's
      // doubles through Box2D's floats.
      if (bd->dead_ || !bd->b_ || bd->kind_ == BodyKind::Static) continue;
      DisplayObject* o = bd->raw_;
      if (bd->object_.expired()) continue;
      const b2Vec2& p = bd->b_->GetPosition();
      o->x = double(p.x) * ppu();
      o->y = double(p.y) * ppu();
      o->rotation = double(bd->b_->GetAngle()) * kDegPerRad;
      // Recorded so that the next pullMoved does not take the engine's own movement for one by the
      // game.
      bd->lastX_ = o->x;
      bd->lastY_ = o->y;
      bd->lastRot_ = o->rotation;
    }
  }

  // Bodies whose objects no longer exist go, and dead wrappers are dropped.
  void reap() {
    for (auto& up : bodies)
      if (!up->dead_ && up->object_.expired()) kill(up.get());
    if (dead == 0) return;
    // A wrapper whose Box2D body still exists is kept, as that body's user data points to it.
    std::erase_if(bodies, [](const std::unique_ptr<Body>& b) { return b->dead_ && !b->b_; });
    dead = 0;
    for (auto& up : bodies)
      if (up->dead_) ++dead;
  }

  // The last creep of a world below its rest speeds, where some body may still meet another, runs faster
  // than real time (at most this many steps in one frame), but only so fast that no body moves or turns
  // further in a frame than one at the rest speeds would: the table need not wait long for the slowest
  // balls, and none of them jumps.
  static constexpr int kCreepSteps = 300;

  void step() {
    if (!world || paused || inStep || flushing) return;
    stepOnce();
    // The ordinary step uses up its share first. If the fastest body stays at 0.3 of the limit,
    // spent goes 0.3, 0.6, 0.9 and a fourth step would make 1.2, so the frame ends with three.
    double spent = creepPace();
    // A listener may stop or pause within any of these steps, hence the full check each time
    // round.
    for (int i = 0; i < kCreepSteps && creepOnly && world && !paused && !stopPending; ++i) {
      const double pace = creepPace();
      if (spent + pace > 1) break;
      stepOnce();
      spent += pace;
    }
    creepOnly = false;
  }

  // The share of a frame's motion at the rest speeds that the fastest moving body covers in one step.
  double creepPace() const {
    // A whole frame's share, which leaves no room for extra steps and also keeps the division
    // below from a zero speed.
    if (!world || restSpeed <= 0) return 1;
    double pace = 0;
    for (auto& up : bodies) {
      const b2Body* b = up->b_;
      if (up->dead_ || !b || b->GetType() == b2_staticBody || !b->IsEnabled() || !b->IsAwake()) continue;
      // Linear and angular motion are compared as fractions of their own limits, and the larger
      // one counts.
      pace = std::max(pace, double(b->GetLinearVelocity().Length()) * ppu() / restSpeed);
      if (restSpin > 0) pace = std::max(pace, std::abs(double(b->GetAngularVelocity())) * kDegPerRad / restSpin);
    }
    return pace;
  }

  void stepOnce() {
    pullMoved();
    // Counted before the solver runs, because PostSolve compares against this number to report a
    // contact once per step.
    ++steps;
    inStep = true;
    world->Step(kStep, velocityIterations, positionIterations);
    inStep = false;
    // Must come after the lock is lifted and before positions are pushed, so bodies added or moved
    // by listeners are included.
    flush();
    // A listener asked for a stop. Box2D has returned, so the world can go now, and the remaining
    // stages have nothing to work on.
    if (stopPending) {
      finishPending();
      return;
    }
    pushPositions();
    settle();
    reap();
  }

  // Box2D's own sleep speeds are in its units and so stricter here by the length factor; a world whose
  // every moving body creeps slower than 0.01 m/s (of the game) and 2 degrees/s for half a second falls
  // asleep, as it would at one unit per metre. With a rest speed set it also falls asleep once every
  // moving body is resting (see resting) for restTime.
  void settle() {
    // Box2D's tolerance times 2 is 0.02 lengths per second, which is 0.01 m/s in the game.
    const float linTol = float(b2_linearSleepTolerance * unit), angTol = b2_angularSleepTolerance;
    // Three verdicts on the moving bodies together: creeping is under the sleep speeds, under is
    // at least below the rest speeds, rest also requires that stopping now changes no contact. One
    // body failing a test fails it for the world.
    bool anyAwake = false, creeping = true, rest = restSpeed > 0, under = restSpeed > 0;
    for (auto& up : bodies) {
      b2Body* b = up->b_;
      if (up->dead_ || !b || b->GetType() == b2_staticBody || !b->IsEnabled() || !b->IsAwake()) continue;
      anyAwake = true;
      const bool slow = b->GetLinearVelocity().LengthSquared() <= linTol * linTol &&
                        b->GetAngularVelocity() * b->GetAngularVelocity() <= angTol * angTol;
      creeping = creeping && slow;
      under = under && (slow || belowRest(b));
      // The cheap tests come first; resting casts rays and is reached only while the whole world
      // may still qualify.
      rest = rest && !pressed(b) && (slow || resting(b));
      if (!creeping && !rest && !under) break;
    }
    // All slow, but some body is still being pushed out of another or may yet meet one: this is
    // the stretch that step hurries through.
    creepOnly = anyAwake && under && !rest;
    if (!anyAwake) {
      quietSteps = restSteps = 0;
      return;
    }
    // Only unbroken runs of steps count; one faster step starts the count anew.
    quietSteps = creeping ? quietSteps + 1 : 0;
    restSteps = rest ? restSteps + 1 : 0;
    // At 60 steps per second Box2D's half second is 30 steps, and the default restTime of 0.1 is
    // 6.
    if (quietSteps < int(std::lround(b2_timeToSleep / kStep)) && (!rest || restSteps < int(std::lround(restTime / kStep))))
      return;
    quietSteps = restSteps = 0;
    // Putting a body to sleep also clears its velocity. Bodies that may not sleep are left awake.
    for (auto& up : bodies)
      if (!up->dead_ && up->b_ && up->b_->GetType() != b2_staticBody && up->b_->IsEnabled() &&
          up->b_->IsSleepingAllowed())
        up->b_->SetAwake(false);
  }

  // ---- events

  void dispatch(CollisionEvent& e) {
    auto& list = e.name == "collision" ? collisionListeners : postListeners;
    if (!list.empty()) {
      // A listener may add or remove others, so the loop walks a copy and checks the live list:
      // one removed by an earlier listener is no longer called, and one just added waits for the
      // next event.
      auto copy = list;
      for (auto& entry : copy) {
        if (eventsOff()) return;
        bool present = std::any_of(list.begin(), list.end(), [&](const Entry& x) { return x.id == entry.id; });
        if (present) (*entry.fn)(e);
      }
    }
    for (const ObjectPtr& o : {e.object1, e.object2}) {
      if (eventsOff()) return;
      if (!o || !o->hasEventListener(e.name)) continue;
      Event ev;
      ev.name = e.name;
      ev.phase = e.phase;
      ev.x = e.x;
      ev.y = e.y;
      ev.time = app().now();
      ev.target = o;
      ev.data = std::make_shared<CollisionEvent>(e);
      o->dispatchEvent(ev, false);
    }
  }

  // Lets the callbacks skip building an event that nobody would hear.
  bool hasListeners(const char* name, const ObjectPtr& a, const ObjectPtr& b) const {
    const auto& list = std::string_view(name) == "collision" ? collisionListeners : postListeners;
    return !list.empty() || a->hasEventListener(name) || b->hasEventListener(name);
  }

  // Fills the two sides of an event; null when either side is gone or being removed.
  bool sides(b2Contact* c, CollisionEvent& e, b2Body*& a, b2Body*& b) {
    a = c->GetFixtureA()->GetBody();
    b = c->GetFixtureB()->GetBody();
    Body* ba = bodyOf(a);
    Body* bb = bodyOf(b);
    if (!ba || !bb || ba->dead_ || bb->dead_) return false;
    // Locking keeps both objects alive for as long as the event exists.
    e.object1 = ba->object_.lock();
    e.object2 = bb->object_.lock();
    if (!e.object1 || !e.object2) return false;
    // The index of the polygon within the body's parameters, as stored by add; a circle leaves it
    // at 0.
    e.part1 = int(c->GetFixtureA()->GetUserData().pointer);
    e.part2 = int(c->GetFixtureB()->GetUserData().pointer);
    e.isSensor = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
    return true;
  }

  void geometry(b2Contact* c, const b2Body* a, const b2Body* b, CollisionEvent& e, b2Vec2& where) {
    b2Vec2 n(0, 0);
    where = 0.5f * (a->GetWorldCenter() + b->GetWorldCenter());
    // Sensors have no contact points. For them the normal is the direction between the two
    // centres, and hasPoint is not set here.
    if (!e.isSensor && c->GetManifold()->pointCount > 0) {
      b2WorldManifold wm;
      c->GetWorldManifold(&wm);
      n = wm.normal;
      // Two points mean an edge lying against an edge, and the middle stands for the contact.
      int count = c->GetManifold()->pointCount;
      where = count == 2 ? 0.5f * (wm.points[0] + wm.points[1]) : wm.points[0];
      e.hasPoint = true;
      e.x = double(where.x) * ppu();
      e.y = double(where.y) * ppu();
    } else {
      n = b->GetWorldCenter() - a->GetWorldCenter();
      // Coinciding centres have no direction, so the normal becomes zero.
      if (n.Normalize() < b2_epsilon) n.SetZero();
    }
    e.normalX = n.x;
    e.normalY = n.y;
  }

  void BeginContact(b2Contact* c) override {
    CollisionEvent e;
    b2Body *a, *b;
    if (eventsOff() || !sides(c, e, a, b)) return;
    b2Vec2 where;
    geometry(c, a, b, e, where);
    b2Vec2 n(float(e.normalX), float(e.normalY));
    // Taken at the contact point rather than the centres, so spin counts too.
    b2Vec2 rel = b->GetLinearVelocityFromWorldPoint(where) - a->GetLinearVelocityFromWorldPoint(where);
    ContactInfo info;
    info.v1 = {double(a->GetLinearVelocity().x) * ppu(), double(a->GetLinearVelocity().y) * ppu()};
    info.v2 = {double(b->GetLinearVelocity().x) * ppu(), double(b->GetLinearVelocity().y) * ppu()};
    // The normal points from a to b, so closing bodies have a negative product and the sign is
    // turned. With a at rest and b coming at 4 lengths per second against the normal, the default
    // 15 points per length gives 60.
    info.approach = -double(b2Dot(rel, n)) * ppu();
    // Stored before asking for listeners, since a postCollision listener may need it even when
    // nobody listens for "collision".
    if (!e.isSensor) contacts[c] = info;  // sensors get no solve
    if (!hasListeners("collision", e.object1, e.object2)) return;
    e.name = "collision";
    e.phase = "began";
    e.velocity1 = info.v1;
    e.velocity2 = info.v2;
    e.approachSpeed = info.approach;
    dispatch(e);
  }

  void EndContact(b2Contact* c) override {
    // Comes before any early return: Box2D may reuse the address for a new contact, which must not
    // inherit these values.
    contacts.erase(c);
    CollisionEvent e;
    b2Body *a, *b;
    if (eventsOff() || !sides(c, e, a, b)) return;
    if (!hasListeners("collision", e.object1, e.object2)) return;
    e.name = "collision";
    e.phase = "ended";
    b2Vec2 where;
    geometry(c, a, b, e, where);
    e.velocity1 = {double(a->GetLinearVelocity().x) * ppu(), double(a->GetLinearVelocity().y) * ppu()};
    e.velocity2 = {double(b->GetLinearVelocity().x) * ppu(), double(b->GetLinearVelocity().y) * ppu()};
    dispatch(e);
  }

  void PostSolve(b2Contact* c, const b2ContactImpulse* impulse) override {
    auto it = contacts.find(c);
    // The contact began while events were off or its objects were gone, so there are no velocities
    // from its start.
    if (it == contacts.end()) {
      it = contacts.emplace(c, ContactInfo{}).first;
      it->second.approach = 0;
    }
    // Continuous collision can solve the same contact again within a step.
    if (it->second.postStep == steps) return;  // only the first solve of the step
    it->second.postStep = steps;
    CollisionEvent e;
    b2Body *a, *b;
    if (eventsOff() || !sides(c, e, a, b)) return;
    if (!hasListeners("postCollision", e.object1, e.object2)) return;
    // For a lasting contact, later steps still report the velocities it began with, while the
    // impulses are those of the current step.
    ContactInfo info = it->second;
    e.name = "postCollision";
    b2Vec2 where;
    geometry(c, a, b, e, where);
    e.velocity1 = info.v1;
    e.velocity2 = info.v2;
    e.approachSpeed = info.approach;
    for (int i = 0; i < impulse->count; ++i) {
      // An impulse is mass times speed; mass is unchanged and speeds are larger by unit inside, so
      // dividing gives the game's value. The strongest point is reported, not the sum.
      e.normalImpulse = std::max(e.normalImpulse, double(impulse->normalImpulses[i]) / unit);
      // The magnitude picks the point, but the sign is kept.
      if (std::abs(impulse->tangentImpulses[i]) / unit > std::abs(e.tangentImpulse))
        e.tangentImpulse = impulse->tangentImpulses[i] / unit;
    }
    dispatch(e);
  }
};

namespace {
// Whether anything lies along a segment, the fixtures of some bodies left out.
struct AnyHitCallback : b2RayCastCallback {
  std::vector<const b2Body*> skip;
  const physics::RestHold* holds = nullptr;
  ObjectPtr mover;
  bool hit = false;
  float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float) override {
    Body* bd = PhysicsWorld::bodyOf(f->GetBody());
    // Returning -1 tells Box2D to carry on as if the fixture were not there; 0 ends the cast, as
    // one hit is enough.
    if (std::find(skip.begin(), skip.end(), f->GetBody()) != skip.end() || !PhysicsWorld::usable(bd)) return -1;
    if (holds && *holds && mover) {
      const ObjectPtr met = bd->object();
      if (met && !(*holds)(*mover, *met)) return -1;
    }
    hit = true;
    return 0;
  }
};

}  // namespace

bool PhysicsWorld::belowRest(const b2Body* b) const {
  // Both comparisons are strict, so a limit of zero is not met even by a body standing still.
  return double(b->GetLinearVelocity().Length()) * ppu() < restSpeed &&
         std::abs(double(b->GetAngularVelocity())) * kDegPerRad < restSpin;
}

// Whether the solver still pushes a body out of another: a touching contact deeper than the slop it
// leaves moves the body without any speed, so stopping it then would leave it where it would not stay.
bool PhysicsWorld::pressed(b2Body* b) {
  for (b2ContactEdge* e = b->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    if (!c->IsTouching() || !c->IsEnabled() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    // Separation is negative where shapes overlap. Box2D leaves up to the slop on purpose, so only
    // a deeper overlap counts as pushing.
    for (int i = 0; i < c->GetManifold()->pointCount; ++i)
      if (m.separations[i] < -b2_linearSlop) return true;
  }
  return false;
}

// A body rests when it is slower than the rest speeds and the rest of its glide under its damping, up
// to where the engine's own sleep would stop it, meets no body, sensors included, that it does not touch
// already: stopping it now starts or misses no contact.
bool PhysicsWorld::resting(b2Body* b) const {
  if (!belowRest(b)) return false;
  const b2Vec2 v = b->GetLinearVelocity();
  const double speed = double(v.Length()) * ppu();
  // A body that merely spins goes nowhere and can meet nothing new.
  if (speed <= 0) return true;
  // Without damping the glide has no end to measure.
  if (b->GetLinearDamping() <= 0) return false;
  float radius = 0;
  for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
    if (f->GetShape()->GetType() == b2Shape::e_circle) radius = std::max(radius, f->GetShape()->m_radius);
  const b2Vec2 u = (1.0f / v.Length()) * v, n(-u.y, u.x);
  // How far it would still go before the engine's own sleep speed stopped it, and half a second at that.
  const double sleepSpeed = b2_linearSleepTolerance * unit * ppu();
  // Under damping k, slowing from v to s covers about (v - s) / k. With the defaults the sleep
  // speed is 0.3 points per second, so 20 at damping 2 gives 19.7 / 2 + 0.3 * 0.5 = 10 points.
  const double glide = std::max(0.0, speed - sleepSpeed) / double(b->GetLinearDamping()) + sleepSpeed * b2_timeToSleep;
  // The rays start level with the centre, so the radius is added for the leading edge to reach the
  // end of the glide.
  const float reach = float(glide / ppu()) + radius;
  const b2Vec2 c = b->GetWorldCenter();
  std::vector<const b2Body*> skip{b};
  for (const b2ContactEdge* e = b->GetContactList(); e; e = e->next)
    if (e->contact->IsTouching()) skip.push_back(e->other);
  // Three parallel rays, along the middle and near both edges, stand for the swept width of the
  // circle.
  for (float side : {0.0f, 0.95f, -0.95f}) {
    AnyHitCallback cb;
    cb.skip = skip;
    cb.holds = &restHolds;
    cb.mover = bodyOf(b)->object();
    const b2Vec2 from = c + (side * radius) * n;
    world->RayCast(&cb, from, from + reach * u);
    if (cb.hit) return false;
  }
  return true;
}

namespace {
PhysicsWorld& W() {
  // Built on first use and shared by the whole program.
  static PhysicsWorld w;
  return w;
}

void onRemoveHook(DisplayObject& o) { physics::removeBody(o); }

// Runs on every start; repeating it sets the same hooks again.
void installHooks() {
  physicsHooks::moveBody = &PhysicsWorld::onMove;
  physicsHooks::removeBody = &onRemoveHook;
  app().setPhysicsStep([] { W().step(); });
}

bool polygonUsable(const std::vector<Point>& pts, double scale) {
  if (pts.size() < 3 || pts.size() > size_t(b2_maxPolygonVertices)) return false;
  for (auto& p : pts)
    if (!finite(p.x) || !finite(p.y)) return false;
  // Box2D welds points closer than half its slop; keep them apart so no point is lost.
  double weld = 2.0 * b2_linearSlop * scale;
  for (size_t i = 0; i < pts.size(); ++i)
    for (size_t j = i + 1; j < pts.size(); ++j)
      if (std::hypot(pts[i].x - pts[j].x, pts[i].y - pts[j].y) <= weld) return false;
  double area = 0;
  int sign = 0;
  size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    const Point &a = pts[i], &b = pts[(i + 1) % n], &c = pts[(i + 2) % n];
    // Summed around the outline this is twice the signed area; its sign depends on the winding,
    // and both windings are accepted.
    area += a.x * b.y - b.x * a.y;
    double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    // A point on a straight edge turns neither way and does not count against the shape.
    if (std::abs(cross) < 1e-12) continue;
    int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;  // not convex
    sign = s;
  }
  // Rejects slivers with next to no area, which Box2D could not use as a polygon.
  return std::abs(area) / 2 > weld * weld;
}
}  // namespace

void PhysicsWorld::onMove(DisplayObject& o) {
  Body* bd = o.body;
  if (!bd) return;
  double x = o.x, y = o.y, rot = o.rotation;
  auto& w = W();
  // The object already holds the new values; the body follows now or after the step.
  w.mutate(bd, [bd, x, y, rot, &w](b2Body* b) {
    b->SetTransform(w.toWorld(x, y), float(rot / kDegPerRad));
    // If the object has moved on since this was queued, the last values stay old, and the next
    // pullMoved notices the difference.
    if (auto ob = bd->object(); ob && ob->x == x && ob->y == y && ob->rotation == rot) {
      bd->lastX_ = x;
      bd->lastY_ = y;
      bd->lastRot_ = rot;
    }
  });
}

Body* PhysicsWorld::add(const ObjectPtr& obj, BodyKind kind, const BodyParams& params, bool circle) {
  auto up = std::unique_ptr<Body>(new Body());
  Body* bd = up.get();
  bd->object_ = obj;
  bd->raw_ = obj.get();
  bd->kind_ = kind;
  bd->sensor_ = params.isSensor;
  bd->serial_ = ++serials;
  bd->lastX_ = obj->x;
  bd->lastY_ = obj->y;
  bd->lastRot_ = obj->rotation;
  bodies.push_back(std::move(up));
  // Linked before the Box2D body exists, so that setters called meanwhile on the new body are
  // queued behind its creation.
  obj->body = bd;

  double x = obj->x, y = obj->y, rot = obj->rotation;
  // Captures the parameters and pose by value, because within a step it runs after the caller's
  // arguments are gone.
  auto create = [bd, kind, params, circle, x, y, rot, this] {
    if (bd->dead_ || !world) return;
    b2BodyDef def;
    def.type = kind == BodyKind::Static ? b2_staticBody
             : kind == BodyKind::Kinematic ? b2_kinematicBody : b2_dynamicBody;
    def.position = toWorld(x, y);
    def.angle = float(rot / kDegPerRad);
    def.userData.pointer = reinterpret_cast<uintptr_t>(bd);
    b2Body* b = world->CreateBody(&def);
    b2FixtureDef fd;
    // Areas are larger inside by unit squared, four times with the default, so the density shrinks
    // by as much and the mass stays the same.
    fd.density = float(params.density / (unit * unit));
    fd.friction = float(params.friction);
    fd.restitution = float(params.bounce);
    fd.restitutionThreshold = float(restitutionThreshold / ppu());
    fd.isSensor = params.isSensor;
    fd.filter.categoryBits = params.filter.categoryBits;
    fd.filter.maskBits = params.filter.maskBits;
    fd.filter.groupIndex = params.filter.groupIndex;
    if (circle) {
      b2CircleShape cs;
      cs.m_radius = float(params.radius / ppu());
      fd.shape = &cs;
      b->CreateFixture(&fd);
    } else {
      for (size_t i = 0; i < params.polygons.size(); ++i) {
        const auto& poly = params.polygons[i];
        // The array relies on addBody having refused polygons with more points than Box2D's
        // maximum. The points are relative to the body's origin.
        b2Vec2 v[b2_maxPolygonVertices];
        for (size_t k = 0; k < poly.size(); ++k) v[k] = toWorld(poly[k].x, poly[k].y);
        b2PolygonShape ps;
        ps.Set(v, int32(poly.size()));
        fd.shape = &ps;
        // Comes back as part1 or part2 in collision events.
        fd.userData.pointer = i;
        b->CreateFixture(&fd);
      }
    }
    bd->b_ = b;
  };
  if (locked()) ops.push_back(create);
  else create();
  return bd;
}

// ---------------------------------------------------------------- Body

Point Body::position() const {
  // Until the body is made, the pose noted when it was added answers instead.
  if (!b_) return {lastX_, lastY_};
  double s = W().ppu();
  return {double(b_->GetPosition().x) * s, double(b_->GetPosition().y) * s};
}

double Body::angle() const { return b_ ? double(b_->GetAngle()) * kDegPerRad : lastRot_; }

Point Body::getLinearVelocity() const {
  if (!b_) return {};
  double s = W().ppu();
  return {double(b_->GetLinearVelocity().x) * s, double(b_->GetLinearVelocity().y) * s};
}

void Body::setLinearVelocity(double vx, double vy) {
  // A NaN or infinity would spread from this body through the solver, so the call is dropped. The
  // other numeric setters do the same.
  if (!finite(vx) || !finite(vy)) return;
  // Called within a step, this takes effect afterwards, so the getter still returns the old value
  // until then.
  W().mutate(this, [vx, vy](b2Body* b) { b->SetLinearVelocity(W().toWorld(vx, vy)); });
}

double Body::getAngularVelocity() const { return b_ ? double(b_->GetAngularVelocity()) * kDegPerRad : 0; }

void Body::setAngularVelocity(double degPerSecond) {
  if (!finite(degPerSecond)) return;
  W().mutate(this, [degPerSecond](b2Body* b) { b->SetAngularVelocity(float(degPerSecond / kDegPerRad)); });
}

double Body::linearDamping() const { return b_ ? b_->GetLinearDamping() : 0; }
void Body::setLinearDamping(double d) {
  if (!finite(d) || d < 0) return;
  W().mutate(this, [d](b2Body* b) { b->SetLinearDamping(float(d)); });
}
double Body::angularDamping() const { return b_ ? b_->GetAngularDamping() : 0; }
void Body::setAngularDamping(double d) {
  if (!finite(d) || d < 0) return;
  W().mutate(this, [d](b2Body* b) { b->SetAngularDamping(float(d)); });
}

bool Body::isBullet() const { return b_ && b_->IsBullet(); }
void Body::setBullet(bool on) { W().mutate(this, [on](b2Body* b) { b->SetBullet(on); }); }
bool Body::isFixedRotation() const { return b_ && b_->IsFixedRotation(); }
void Body::setFixedRotation(bool on) { W().mutate(this, [on](b2Body* b) { b->SetFixedRotation(on); }); }
bool Body::isSleepingAllowed() const { return b_ && b_->IsSleepingAllowed(); }
void Body::setSleepingAllowed(bool on) { W().mutate(this, [on](b2Body* b) { b->SetSleepingAllowed(on); }); }
bool Body::isAwake() const { return b_ && b_->IsAwake(); }
void Body::setAwake(bool on) { W().mutate(this, [on](b2Body* b) { b->SetAwake(on); }); }
bool Body::isActive() const { return b_ && b_->IsEnabled(); }
// Disabling ends the body's contacts at once, which can run listeners from inside this very call;
// mutate's depth count covers that.
void Body::setActive(bool on) { W().mutate(this, [on](b2Body* b) { b->SetEnabled(on); }); }

double Body::mass() const { return b_ ? b_->GetMass() : 0; }

void Body::applyForce(double fx, double fy, double px, double py) {
  if (!finite(fx) || !finite(fy) || !finite(px) || !finite(py)) return;
  W().mutate(this, [fx, fy, px, py](b2Body* b) {
    // Acceleration is larger by unit inside, so the force is too. The point is in world points,
    // not relative to the body, and true wakes a sleeping body.
    b->ApplyForce(b2Vec2(float(fx * W().unit), float(fy * W().unit)), W().toWorld(px, py), true);
  });
}

void Body::applyLinearImpulse(double ix, double iy, double px, double py) {
  if (!finite(ix) || !finite(iy) || !finite(px) || !finite(py)) return;
  W().mutate(this, [ix, iy, px, py](b2Body* b) {
    b->ApplyLinearImpulse(b2Vec2(float(ix * W().unit), float(iy * W().unit)), W().toWorld(px, py), true);
  });
}

void Body::applyTorque(double t) {
  if (!finite(t)) return;
  // Torque is force times arm and both grow by unit, hence the square: 1 becomes 4 with the
  // default.
  W().mutate(this, [t](b2Body* b) { b->ApplyTorque(float(t * W().unit * W().unit), true); });
}

void Body::applyAngularImpulse(double i) {
  if (!finite(i)) return;
  W().mutate(this, [i](b2Body* b) { b->ApplyAngularImpulse(float(i * W().unit * W().unit), true); });
}

// ---------------------------------------------------------------- world

namespace physics {

void start() {
  auto& w = W();
  installHooks();
  // The old world is still in use further up the stack, so the new one has to wait for
  // finishPending.
  if (w.stopPending) {
    w.restartPending = true;
    return;
  }
  if (!w.world) w.createWorld();
  w.paused = false;
}

// Only steps are held back; bodies can still be changed and queries still answer.
void pause() { W().paused = true; }
void resume() { start(); }

void stop() {
  auto& w = W();
  // A stop after a restart in the same step wins. Scale, gravity, iterations and listeners outlive
  // the world, whereas the rest settings do not.
  w.restartPending = false;
  w.restSpeed = w.restSpin = 0;
  w.restHolds = nullptr;
  if (!w.world) return;
  w.requestStop();
  w.finishPending();
}

// A paused world still counts as running.
bool isRunning() { return W().world && !W().stopPending; }
bool isPaused() { return W().paused; }

void setScale(double pointsPerMetre) {
  auto& w = W();
  if (!finite(pointsPerMetre) || pointsPerMetre <= 0) {
    log("physics: scale must be a positive number");
    return;
  }
  if (pointsPerMetre == w.scale) return;
  // Existing fixtures and positions were converted with the old scale and would no longer match
  // their objects.
  if (bodyCount() > 0) {
    log("physics: the scale cannot change while bodies exist");
    return;
  }
  w.scale = pointsPerMetre;
}

double scale() { return W().scale; }
double contactSlop() { return double(b2_linearSlop) * W().ppu(); }

void setGravity(double gx, double gy) {
  if (!finite(gx) || !finite(gy)) return;
  auto& w = W();
  // The unscaled value is kept so that a world created later starts with it too.
  w.gravity = b2Vec2(float(gx), float(gy));
  if (w.world) w.world->SetGravity(b2Vec2(float(gx * w.unit), float(gy * w.unit)));
}

void setIterations(int velocityIterations, int positionIterations) {
  W().velocityIterations = std::max(1, velocityIterations);
  W().positionIterations = std::max(1, positionIterations);
}

void setRestitutionThreshold(double pointsPerSecond) {
  // Applies to bodies added from now on, as each fixture takes the value when it is made.
  if (finite(pointsPerSecond) && pointsPerSecond >= 0) W().restitutionThreshold = pointsPerSecond;
}

void setRestSpeed(double pointsPerSecond, double degreesPerSecond, RestHold holds) {
  auto& w = W();
  w.restHolds = std::move(holds);
  // One bad number turns the whole feature off, because a zero restSpeed disables it in settle.
  const bool ok = finite(pointsPerSecond) && finite(degreesPerSecond) && pointsPerSecond >= 0 && degreesPerSecond >= 0;
  w.restSpeed = ok ? pointsPerSecond : 0;
  w.restSpin = ok ? degreesPerSecond : 0;
  w.restSteps = 0;
}

void step() { W().step(); }
uint64_t stepCount() { return W().steps; }

// All checks come before the old body is removed, so a refused call leaves the object with the
// body it had. Within a step the returned body is not in the world yet, but its setters can
// already be used.
Body* addBody(const ObjectPtr& obj, BodyKind kind, const BodyParams& params) {
  auto& w = W();
  if (!obj) return nullptr;
  if (!w.world || w.stopPending) {
    log("physics: addBody before the world is started");
    return nullptr;
  }
  bool circle = params.radius > 0;
  // An infinite radius is ignored, and the polygons, if there are any, decide.
  if (circle && !finite(params.radius)) circle = false;
  if (!circle) {
    if (params.polygons.empty()) {
      log("physics: a body needs a radius or polygons");
      return nullptr;
    }
    for (auto& poly : params.polygons)
      if (!polygonUsable(poly, w.ppu())) {
        log("physics: a polygon must be convex with 3 to 8 distinct points");
        return nullptr;
      }
  }
  if (!finite(params.density) || params.density < 0 || !finite(params.friction) || params.friction < 0 ||
      !finite(params.bounce) || params.bounce < 0) {
    log("physics: density, friction and bounce must be non-negative numbers");
    return nullptr;
  }
  if (!finite(obj->x) || !finite(obj->y) || !finite(obj->rotation)) {
    log("physics: the object's position is not a number");
    return nullptr;
  }
  if (obj->body) removeBody(*obj);

  return w.add(obj, kind, params, circle);
}

void removeBody(DisplayObject& obj) {
  Body* bd = obj.body;
  if (!bd) return;
  // The link goes first, so the object has no body from here on even if Box2D's part must wait for
  // the step to end.
  obj.body = nullptr;
  W().kill(bd);
}

size_t bodyCount() {
  size_t n = 0;
  for (auto& b : W().bodies)
    if (PhysicsWorld::usable(b.get())) ++n;
  return n;
}

namespace {
// Finds the nearest fixture along a ray, leaving out bodies that contain its start, so a ray can
// be cast from within an object. Sensors count as hits.
struct RayCallback : b2RayCastCallback {
  b2Vec2 start;
  // Remembers the answer for each body, since one with several fixtures may be reported several
  // times.
  std::vector<std::pair<const b2Body*, bool>> holdsStart;
  b2Fixture* best = nullptr;
  b2Vec2 point, normal;
  // Beyond the largest possible fraction of 1.
  float fraction = 2;

  bool containsStart(const b2Body* b) {
    for (auto& [body, inside] : holdsStart)
      if (body == b) return inside;
    bool inside = false;
    for (const b2Fixture* f = b->GetFixtureList(); f && !inside; f = f->GetNext()) inside = f->TestPoint(start);
    holdsStart.emplace_back(b, inside);
    return inside;
  }

  float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
    Body* bd = PhysicsWorld::bodyOf(f->GetBody());
    if (!PhysicsWorld::usable(bd) || containsStart(f->GetBody())) return -1;
    if (best && frac >= fraction) return fraction;
    best = f;
    point = p;
    normal = n;
    fraction = frac;
    // Shortens the ray to this hit, so Box2D can skip whatever lies farther away.
    return frac;
  }
};

struct QueryCallback : b2QueryCallback {
  double x1, y1, x2, y2, scale;
  std::vector<Body*> found;

  bool ReportFixture(b2Fixture* f) override {
    Body* bd = PhysicsWorld::bodyOf(f->GetBody());
    if (!PhysicsWorld::usable(bd)) return true;
    // One matching fixture is enough; the others of the same body are not measured.
    if (std::find(found.begin(), found.end(), bd) != found.end()) return true;
    const b2Transform& xf = f->GetBody()->GetTransform();
    double lx, ly, hx, hy;
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      auto* c = static_cast<const b2CircleShape*>(s);
      b2Vec2 p = b2Mul(xf, c->m_p);
      double r = double(c->m_radius) * scale;
      lx = p.x * scale - r;
      hx = p.x * scale + r;
      ly = p.y * scale - r;
      hy = p.y * scale + r;
    } else if (s->GetType() == b2Shape::e_polygon) {
      // The polygon's own points, without Box2D's skin.
      auto* ps = static_cast<const b2PolygonShape*>(s);
      // An inverted box that the first point replaces.
      lx = ly = INFINITY;
      hx = hy = -INFINITY;
      for (int i = 0; i < ps->m_count; ++i) {
        b2Vec2 p = b2Mul(xf, ps->m_vertices[i]);
        lx = std::min(lx, double(p.x) * scale);
        hx = std::max(hx, double(p.x) * scale);
        ly = std::min(ly, double(p.y) * scale);
        hy = std::max(hy, double(p.y) * scale);
      }
    } else {
      b2AABB box;
      s->ComputeAABB(&box, xf, 0);
      lx = box.lowerBound.x * scale;
      ly = box.lowerBound.y * scale;
      hx = box.upperBound.x * scale;
      hy = box.upperBound.y * scale;
    }
    // Two boxes overlap when they do so on both axes; the slack lets edges that exactly meet count
    // despite rounding.
    if (lx <= x2 + kBoxSlack && hx >= x1 - kBoxSlack && ly <= y2 + kBoxSlack && hy >= y1 - kBoxSlack)
      found.push_back(bd);
    return true;
  }
};
}  // namespace


std::optional<RayHit> rayCast(double x1, double y1, double x2, double y2) {
  auto& w = W();
  if (!w.world || w.stopPending) return std::nullopt;
  if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2)) return std::nullopt;
  double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  if (len <= 0) return std::nullopt;
  // Objects moved since the last step are found where they are now.
  w.pullMoved();
  RayCallback cb;
  cb.start = w.toWorld(x1, y1);
  b2Vec2 end = w.toWorld(x2, y2);
  // Two points that differ as doubles can become the same floats, and Box2D needs a ray with some
  // length.
  if ((end - cb.start).LengthSquared() <= 0) return std::nullopt;
  w.world->RayCast(&cb, cb.start, end);
  if (!cb.best) return std::nullopt;
  RayHit hit;
  hit.object = PhysicsWorld::bodyOf(cb.best->GetBody())->object();
  hit.x = double(cb.point.x) * w.ppu();
  hit.y = double(cb.point.y) * w.ppu();
  hit.normalX = cb.normal.x;
  hit.normalY = cb.normal.y;
  hit.fraction = cb.fraction;
  double ux = dx / len, uy = dy / len;
  double d = ux * hit.normalX + uy * hit.normalY;
  // Mirrors the direction as u - 2(u.n)n: (0.6, 0.8) meeting the normal (0, -1) has d = -0.8 and
  // leaves as (0.6, -0.8).
  double rx = ux - 2 * d * hit.normalX, ry = uy - 2 * d * hit.normalY;
  double rl = std::hypot(rx, ry);
  if (rl > 0) {
    hit.reflectX = rx / rl;
    hit.reflectY = ry / rl;
  }
  return hit;
}

std::vector<ObjectPtr> queryRegion(double x1, double y1, double x2, double y2) {
  auto& w = W();
  if (!w.world || w.stopPending) return {};
  if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2)) return {};
  w.pullMoved();
  QueryCallback cb;
  // The corners may be given in any order.
  cb.x1 = std::min(x1, x2);
  cb.x2 = std::max(x1, x2);
  cb.y1 = std::min(y1, y2);
  cb.y2 = std::max(y1, y2);
  cb.scale = w.ppu();
  b2AABB box;
  // Wider than the slack of the exact test, so that float rounding here loses no candidate.
  double pad = 2 * kBoxSlack;
  box.lowerBound = w.toWorld(cb.x1 - pad, cb.y1 - pad);
  box.upperBound = w.toWorld(cb.x2 + pad, cb.y2 + pad);
  w.world->QueryAABB(&cb, box);
  // Box2D reports in the order of its tree; sorting by serial gives creation order and so a
  // repeatable result.
  std::sort(cb.found.begin(), cb.found.end(), [](Body* a, Body* b) { return PhysicsWorld::serial(a) < PhysicsWorld::serial(b); });
  std::vector<ObjectPtr> out;
  out.reserve(cb.found.size());
  for (Body* b : cb.found)
    if (auto o = b->object()) out.push_back(std::move(o));
  return out;
}

ListenerId addCollisionListener(CollisionListener fn) {
  ListenerId id = nextListenerId();
  W().collisionListeners.push_back({id, std::make_shared<CollisionListener>(std::move(fn))});
  return id;
}

ListenerId addPostCollisionListener(CollisionListener fn) {
  ListenerId id = nextListenerId();
  W().postListeners.push_back({id, std::make_shared<CollisionListener>(std::move(fn))});
  return id;
}

// Searches both lists, so an id from either add function will do; false means it was in neither.
bool removeCollisionListener(ListenerId id) {
  auto& w = W();
  size_t n = std::erase_if(w.collisionListeners, [id](auto& e) { return e.id == id; }) +
             std::erase_if(w.postListeners, [id](auto& e) { return e.id == id; });
  return n > 0;
}

void removeCollisionListeners() {
  W().collisionListeners.clear();
  W().postListeners.clear();
}

}  // namespace physics
}  // namespace platform
