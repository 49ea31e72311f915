#pragma once
// The rigid-body world: bodies attached to display objects, stepped once per frame at 1/60 s.
//
// Units seen by the game: positions in content points, velocities in points per second, angles in
// degrees clockwise on screen (y down), angular velocity in degrees per second. Forces, impulses,
// torques, masses and densities stay in the world's own units (newtons, kilograms, metres); a point
// of application is given in content points.
//
// Body changes asked for while a step runs (from a collision listener) are queued and applied in order
// right after the step: enable/disable, moving, velocities, forces, creating and destroying bodies.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/types.h"

class b2Body;

namespace platform {

enum class BodyKind { Dynamic, Static, Kinematic };

struct CollisionFilter {
  uint16_t categoryBits = 0x0001;
  uint16_t maskBits = 0xFFFF;
  int16_t groupIndex = 0;
};

// One body's shape and material. A circle when radius > 0, otherwise one fixture per polygon.
// Polygon points are content points relative to the object's position, in the object's own
// (unrotated) frame; each polygon is convex with 3 to 8 points.
struct BodyParams {
  double radius = 0;
  std::vector<std::vector<Point>> polygons;
  double density = 1;
  double friction = 0.3;
  double bounce = 0;  // restitution
  bool isSensor = false;
  CollisionFilter filter;
};

struct Body {
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  BodyKind kind() const { return kind_; }
  // The object the body belongs to; empty once the object is gone.
  ObjectPtr object() const { return object_.lock(); }
  bool isSensor() const { return sensor_; }

  Point position() const;  // content points
  double angle() const;    // degrees

  Point getLinearVelocity() const;  // points per second
  void setLinearVelocity(double vx, double vy);
  double getAngularVelocity() const;  // degrees per second
  void setAngularVelocity(double degPerSecond);

  double linearDamping() const;
  void setLinearDamping(double d);
  double angularDamping() const;
  void setAngularDamping(double d);

  bool isBullet() const;
  void setBullet(bool on);
  bool isFixedRotation() const;
  void setFixedRotation(bool on);
  bool isSleepingAllowed() const;
  void setSleepingAllowed(bool on);
  bool isAwake() const;
  void setAwake(bool on);  // false puts the body to sleep
  bool isActive() const;
  void setActive(bool on);  // an inactive body takes no part in contacts, rays or queries

  double mass() const;  // kilograms

  // Force in newtons at a content point, acting during the next step only.
  void applyForce(double fx, double fy, double px, double py);
  // Impulse in newton-seconds at a content point.
  void applyLinearImpulse(double ix, double iy, double px, double py);
  void applyTorque(double t);
  void applyAngularImpulse(double i);

private:
  friend class PhysicsWorld;
  Body() = default;
  b2Body* b_ = nullptr;  // null until created (a body made during a step)
  std::weak_ptr<DisplayObject> object_;
  DisplayObject* raw_ = nullptr;
  BodyKind kind_ = BodyKind::Dynamic;
  bool sensor_ = false;
  bool dead_ = false;
  uint64_t serial_ = 0;
  double lastX_ = 0, lastY_ = 0, lastRot_ = 0;  // what the object held after the last sync
};

// What a collision listener receives. object1 and object2 are the two bodies' objects; the normal
// points from object1 towards object2.
struct CollisionEvent {
  std::string name;   // "collision" or "postCollision"
  std::string phase;  // "began" or "ended" ("postCollision": empty)
  ObjectPtr object1, object2;
  int part1 = 0, part2 = 0;  // which polygon of a multi-part body touched
  bool isSensor = false;     // one of the two is a sensor (no contact point, normal from centre to centre)
  bool hasPoint = false;
  double x = 0, y = 0;              // contact point, content points
  double normalX = 0, normalY = 0;  // unit
  // At the start of the contact: each body's velocity (points per second) and the speed at which
  // they closed along the normal (points per second, positive when approaching).
  Point velocity1, velocity2;
  double approachSpeed = 0;
  // "postCollision" only: impulses of this solve (newton-seconds, largest over the contact points).
  double normalImpulse = 0, tangentImpulse = 0;

  // The object on the other side from self (for listeners on an object).
  ObjectPtr other(const DisplayObject* self) const {
    return object1.get() == self ? object2 : object1;
  }
};

using CollisionListener = std::function<void(CollisionEvent&)>;

struct RayHit {
  ObjectPtr object;
  double x = 0, y = 0;              // hit point, content points
  double normalX = 0, normalY = 0;  // surface normal at the hit (unit)
  double reflectX = 0, reflectY = 0;  // the ray's direction mirrored at the surface (unit)
  double fraction = 0;              // along the segment, 0..1
};

namespace physics {

// Creates the world when there is none and runs it (also resumes a paused world).
void start();
void pause();
void resume();
// Removes every body (each object's body becomes empty) and the world.
void stop();
bool isRunning();  // started and not stopped
bool isPaused();

void setScale(double pointsPerMetre);  // only while no body exists; default 30
double scale();
// How far (points) the solver leaves two touching bodies pressed into each other at rest: it pushes
// apart only what overlaps deeper.
double contactSlop();
void setGravity(double gx, double gy);  // metres per second squared
void setIterations(int velocityIterations, int positionIterations);  // default 8, 3
// Restitution applies to contacts closing faster than this (points per second); set before bodies.
void setRestitutionThreshold(double pointsPerSecond);

// Lets the world fall asleep as soon as every moving body has been slower than these speeds for a tenth
// of a second with nothing within reach of the rest of its glide (its speed over its linear damping)
// that it does not touch already, and none still pressed into another (the solver would move it yet).
// When a body slower than these could still meet another, a sensor included, the rest of that creep
// runs at once within the frame's step, contacts and all.
// `holds` (mover's object, met object) narrows the meetings that count; empty: every one.
// Speeds of 0 (the default) leave only the engine's own, far slower, sleep speeds. stop clears it.
using RestHold = std::function<bool(const DisplayObject& mover, const DisplayObject& met)>;
void setRestSpeed(double pointsPerSecond, double degreesPerSecond, RestHold holds = {});

// One step of 1/60 s now (what the frame loop calls while running and not paused).
void step();
uint64_t stepCount();

// Gives obj a body at its position and rotation; replaces a body it already has. Returns null (and
// logs) when the shape is unusable. While a step runs the body is created right after it.
Body* addBody(const ObjectPtr& obj, BodyKind kind, const BodyParams& params);
void removeBody(DisplayObject& obj);
size_t bodyCount();

// The first body met from (x1, y1) to (x2, y2), sensors included; a body holding the start point is
// passed over.
std::optional<RayHit> rayCast(double x1, double y1, double x2, double y2);
// Objects whose bodies' exact boxes overlap the rectangle (touching counts), each once, in the order
// their bodies were made.
std::vector<ObjectPtr> queryRegion(double x1, double y1, double x2, double y2);

// Global listeners. Each contact gives "collision" with phase "began" when it starts (sensors too)
// and "ended" when it stops, and "postCollision" after the solver has handled it: the first solve of
// each contact in each step (so at most one per contact per step; a touching contact repeats it in
// later steps). Within a step, began comes before the postCollision of the same contact. Bodies being
// removed or a world being stopped report no "ended". Objects with their own "collision" or
// "postCollision" listeners get the same events after the global ones, with Event.data holding the
// CollisionEvent and Event.target the object.
ListenerId addCollisionListener(CollisionListener fn);
ListenerId addPostCollisionListener(CollisionListener fn);
bool removeCollisionListener(ListenerId id);  // either kind
void removeCollisionListeners();

}  // namespace physics
}  // namespace platform
