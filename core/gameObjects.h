#pragma once
// The factory of everything that lies on the pool table: cue, balls, table images, cushions, pockets,
// the aiming surface and the ball-in-hand markers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/physics.h"

namespace tw::gameObjects {

// Ball types by index 1..15 (entry 0 unused).
extern const std::vector<std::string> ballTypes;
const std::string& ballType(int index);  // "solid", "eightBall" or "stripe"

struct Options {
  std::optional<double> x, y;  // default the screen centre
  double scaleX = 1, scaleY = 1;
  double rotation = 0;
  std::string type = "End";  // bumper: "End" or "Side"
  int index = 1;             // ball: 1..15
  std::optional<platform::BodyParams> body;  // ball bodies
  platform::Listener func;                   // cueDragArea
};

// A ball on the table: the cue ball or an object ball. Its group carries the masked face; the outer
// shadow lies in the parent under it.
class Ball : public platform::Group {
public:
  ~Ball() override;

  bool isCueBall = false;
  bool hasTouched = false;
  bool isFindingPlace = false;  // cue ball in hand
  bool canPlace = true;         // the in-hand spot is free
  std::shared_ptr<platform::Sprite> face;
  std::shared_ptr<platform::Sprite> shadow;       // inner shadow (object balls)
  std::shared_ptr<platform::Sprite> outerShadow;  // in the parent group
  double t0 = 0;                                  // previous frame, ms
  double scaleX = 1, scaleY = 1;                  // the table scale it was made with
  platform::ListenerId onBallRolling = 0;
  // A velocity waiting for the post-collision event of a cushion contact.
  std::optional<platform::Point> vxvy;

  // Removes the per-frame listener (pocketed balls, scene hide). Safe to call twice.
  void stopRolling();
  // The per-frame step: rolling texture (object balls) then shadows, at the frame time nowMs.
  void roll(double nowMs);
  void updateShadows();
  // The ball's whole face as displayed (what the placement clamp and the numbers measure).
  double displayedWidth() const;
  double displayedHeight() const;
};
using BallPtr = std::shared_ptr<Ball>;

// What create gives back: the object, or for "pockets" the two functions.
struct Made {
  platform::ObjectPtr object;
  std::function<void()> addPocketBodies;                                           // pockets
  std::function<std::vector<std::shared_ptr<platform::CircleShape>>()> getPockets;  // pockets, by index
  template <class T>
  std::shared_ptr<T> as() const {
    return std::dynamic_pointer_cast<T>(object);
  }
  BallPtr ball() const { return as<Ball>(); }
};

// Builds one object of the named kind in the parent; throws "ERROE: object type not found" for others.
Made create(const std::string& kind, platform::Group& parent, const Options& options = {});

// Pocket centre and index for column c (1..3) and row r (1..2) at table scale s.
struct PocketSpot {
  int index;
  double x, y;
};
PocketSpot pocketSpot(int c, int r, double s);

}  // namespace tw::gameObjects
