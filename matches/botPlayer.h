#pragma once
// The bot's choice of shot and of its ball-in-hand spot, as pure functions over a small description
// of the table. The scene builds a TableView from its bodies and plugs its physics ray cast in.
//
// Stroke timeline (botShotSchedule), times from the start of the bot's turn:
//      0 ms  turnCue      cue group turns from its rotation to `cueRotation` in 1000 ms (ease-out expo,
//                         numerically, not the shortest way)
//   1000 ms  drawBack     cue sprite to x = CUE_MOVE_DIST in 1000 ms (ease-out expo)
//   2000 ms  pushForward  cue sprite to x = 0 in 100 ms
//   2100 ms  strike       hide the ball bounds, apply `force` at the cue ball's centre, hide the cue
//                         group, start the sleep check, explosion at `explosionAt`, cueShotSFX
// Each step starts when the previous one ends, so pausing the match freezes the running step and
// shifts the later ones; leaving the scene cancels the rest and nothing is struck. BotShotTimeline
// runs the schedule against a clock that only advances while not paused.
// `rot` is not touched by the bot: it turns the cue group directly.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "matches/eightBallRules.h"
#include "platform/types.h"

namespace tw::botPlayer {

using platform::Point;

struct ObjectBall {
  int index = 0;  // 1-15
  Point pos;
  bool onTable = true;  // its body is active
};

// First body met by a ray, as the scene's objects name themselves: `name` "bumper", "cueBall",
// "pocket", a ball type ("solid", "stripe", "eightBall") or "" for a ball bound; `index` the ball
// number or pocket index when the object carries one. A ray does not meet a body holding its start.
struct RayHit {
  bool hit = false;
  std::string name;
  std::optional<int> index;
};
using RayCast = std::function<RayHit(Point from, Point to)>;

struct TableView {
  Point cueBall;
  std::vector<ObjectBall> balls;   // the object balls, any order
  std::array<Point, 6> pockets{};  // pocket i at [i - 1]
  double D = 0;                    // ball measure (cue ball's displayed width × s)
  double h = 0;                    // cue ball's displayed height × s
  double tableWidth = 0;
  double tableHeight = 0;
  double powerDistance = 1;        // distance sum that earns full force
  eightBallRules::Group botGroup = eightBallRules::Group::none;
  int botScore = 0;
  RayCast rayCast;                 // empty: nothing is ever hit
};

// Cut angle at ball B between pocket P and the cue ball, in radians above pi/2; none for a cut of
// 90 degrees or more, or when B sits on the pocket or the cue ball.
std::optional<double> cutAngle(const TableView& t, int pocket, int ball);
bool isPocketPathBlocked(const TableView& t, int pocket, int ball);
// Ball on the table nearest the cue ball among first..last, `skip` left out; ties go to the higher number.
std::optional<int> nearestBall(const TableView& t, int first, int last, std::optional<int> skip);
// The same with the 8 left out.
std::optional<int> nearestBall(const TableView& t, int first, int last);
// First ball of the bot's group still on the table, else the 8.
int findFallbackTarget(const TableView& t);

struct Target {
  std::optional<int> ball;
  std::optional<int> pocket;
};
// The widest cut of any of `balls` into a pocket whose path is clear; no ball when none has one.
Target widestCut(const TableView& t, const std::vector<int>& balls);
Target botChooseTarget(const TableView& t);

enum class BotAction { turnCue, drawBack, pushForward, strike };
struct BotStep {
  int atMs = 0;
  int durationMs = 0;
  BotAction action = BotAction::strike;
  double to = 0;  // turnCue: rotation in degrees; drawBack / pushForward: cue x in the cue group
  bool easeOutExpo = false;
};

struct BotShot {
  int ball = 8;
  std::optional<int> pocket;
  double cueRotation = 0;  // getAngle(C, B) - 180: the cue behind C pointing at B
  std::optional<Point> ghost;  // aim point for a pot: 2r beyond B on the line from P
  double force = 0;            // magnitude
  Point forceVector;           // applied at the cue ball's centre
  Point explosionAt;           // half a ball left of the cue ball
  std::vector<std::string> logLines;
};

// The stroke at ball B, toward the ghost point of pocket P when given, else straight at B at full force.
BotShot botShoot(const TableView& t, int ball, std::optional<int> pocket);
// The whole turn: choice, fall-back, stroke, with the turn's log lines.
BotShot botTurn(const TableView& t);
// The turn for a chosen target, or for `fallback` with no pocket when the choice has no ball.
BotShot turnFor(const TableView& t, Target choice, int fallback);
std::vector<BotStep> botShotSchedule(const BotShot& shot);

// Runs a schedule: advance by elapsed frame time; paused time does not count.
struct BotShotTimeline {
  std::vector<BotStep> steps;
  double elapsedMs = 0;
  size_t next = 0;  // first step not started yet
  bool paused = false;
  bool cancelled = false;
};
BotShotTimeline startBotShot(const BotShot& shot);
// Steps that start within this advance, in order.
std::vector<BotStep> advanceBotShot(BotShotTimeline& tl, double ms);
void pauseBotShot(BotShotTimeline& tl);
void resumeBotShot(BotShotTimeline& tl);
void cancelBotShot(BotShotTimeline& tl);

struct Placement {
  Point pos;  // where the cue ball goes
  bool found = false;  // false: the head spot, or the nearest free spot to it (freeSpot)
  std::optional<int> ball;
  std::optional<int> pocket;
  std::vector<std::string> logLines;
};
// The bot's ball in hand: a spot 3.5 D behind a ball on its pocket line.
Placement botPlaceCueBall(const TableView& t);
// The ball-in-hand spot behind the nearest pottable ball among candidates (when none, the head spot or
// the nearest free spot to it).
Placement placeCueBallFor(const TableView& t, const std::vector<int>& candidates);

// The spot nearest `want` where the cue ball lies on the cloth clear of every ball on the table: `want`
// itself when free, else the nearest free point on the vertical through it (the head string for the
// head spot), else the nearest free point of the cloth.
Point freeSpot(const TableView& t, Point want);

}  // namespace tw::botPlayer
