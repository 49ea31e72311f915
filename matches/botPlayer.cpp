/*
 * Plans the bot's stroke from a TableView and returns it as data, without moving anything itself.
 * botTurn gets a ball, and if possible a pocket, from botChooseTarget; turnFor puts in a fallback
 * ball when there is none, and botShoot turns the choice into a cue rotation and a force vector.
 * startBotShot lays the shot out as timed steps, which advanceBotShot hands out as time passes.
 * Placing the cue ball is a separate path through botPlaceCueBall and freeSpot.
 */
#include "matches/botPlayer.h"

#include "core/common.h"
#include "core/constants.h"

#include <algorithm>
#include <cmath>

namespace tw::botPlayer {

namespace {

using common::cosineFormula;
using common::getAngle;
using common::getDistance;
using constants::CUE_MOVE_DIST;
using constants::CUEBALL_X;
using constants::CUEBALL_Y;
using constants::MAX_FORCE;
constexpr double kW = constants::_W;
constexpr double kH = constants::_H;
constexpr double kPi = 3.14159265358979323846;

double dist(Point p, Point q) { return getDistance(p.x, p.y, q.x, q.y); }
double angle(Point p, Point q) { return getAngle(p.x, p.y, q.x, q.y); }

// The pointer leads into t.balls, so it holds only as long as that list is unchanged. Potted balls
// are found too; ballOnTable filters them out.
const ObjectBall* findBall(const TableView& t, int index) {
  for (const auto& b : t.balls)
    if (b.index == index) return &b;
  return nullptr;
}

const ObjectBall* ballOnTable(const TableView& t, int index) {
  const ObjectBall* b = findBall(t, index);
  return b && b->onTable ? b : nullptr;
}

bool validPocket(int pocket) { return pocket >= 1 && pocket <= 6; }
// Pockets are numbered from 1, so an unchecked number must pass validPocket before it is used
// here.
Point pocketPos(const TableView& t, int pocket) { return t.pockets[pocket - 1]; }

RayHit cast(const TableView& t, Point from, Point to) { return t.rayCast ? t.rayCast(from, to) : RayHit{}; }

Point unit(Point from, Point to) {
  const double d = dist(from, to);
  if (d == 0) return {-1, 0};  // no direction: toward the rack side
  return {(to.x - from.x) / d, (to.y - from.y) / d};
}

// Balls the bot plays at: its group, or the 8 once the group is cleared; both groups before.
std::vector<int> targetBalls(const TableView& t, bool eightWhenCleared) {
  using eightBallRules::Group;
  std::vector<int> out;
  auto range = [&](int first, int last) {
    for (int i = first; i <= last; ++i)
      if (ballOnTable(t, i)) out.push_back(i);
  };
  // Before the groups are settled both count as targets, but the 8 does not.
  if (t.botGroup == Group::none) {
    range(1, 7);
    range(9, 15);
  } else if (eightWhenCleared && t.botScore >= 7) {
    range(8, 8);
  } else if (t.botGroup == Group::solid) {
    range(1, 7);
  } else {
    range(9, 15);
  }
  return out;
}

}  // namespace

// Gives an angle in radians above pi/2 and up to pi, or nothing for an unknown ball, a bad pocket
// or a cosine that is not negative.
std::optional<double> cutAngle(const TableView& t, int pocket, int ball) {
  const ObjectBall* b = findBall(t, ball);
  if (!b || !validPocket(pocket)) return std::nullopt;
  const Point P = pocketPos(t, pocket), B = b->pos, C = t.cueBall;
  // Sides of the triangle of pocket, ball and cue ball; a and bb meet at the ball, and neither may
  // be zero.
  const double a = dist(P, B), bb = dist(B, C), c = dist(C, P);
  if (a == 0 || bb == 0) return std::nullopt;
  const double cs = cosineFormula(a, bb, c);
  // Written as a negation so that a NaN is refused as well.
  if (!(cs < 0)) return std::nullopt;
  // Rounding can push the cosine just below -1, where acos would give NaN.
  return std::acos(std::max(-1.0, cs));
}

// Casts a ray from the ball to the pocket and looks at the first hit. No hit, a bumper, the cue
// ball or the wanted pocket leave the path open; another ball or another pocket blocks it. An
// unknown ball or pocket counts as blocked.
bool isPocketPathBlocked(const TableView& t, int pocket, int ball) {
  const ObjectBall* b = findBall(t, ball);
  if (!b || !validPocket(pocket)) return true;
  const RayHit hit = cast(t, b->pos, pocketPos(t, pocket));
  if (!hit.hit) return false;
  if (hit.name == "bumper" || hit.name == "cueBall") return false;
  if (hit.name == "pocket" && hit.index == pocket) return false;
  return true;
}

std::optional<int> nearestBall(const TableView& t, int first, int last, std::optional<int> skip) {
  double best = kW * 100;
  std::optional<int> result;
  for (int i = first; i <= last; ++i) {
    // An empty skip equals no index, so then no ball is left out.
    if (i == skip) continue;
    const ObjectBall* b = ballOnTable(t, i);
    if (!b) continue;
    const double d = dist(t.cueBall, b->pos);
    // With equal distances the higher index wins.
    if (d <= best) {
      best = d;
      result = i;
    }
  }
  return result;
}

// Leaves out the 8 whatever the range, so a search from 1 to 15 covers just the two groups.
std::optional<int> nearestBall(const TableView& t, int first, int last) { return nearestBall(t, first, last, 8); }

int findFallbackTarget(const TableView& t) {
  using eightBallRules::Group;
  // This empty range stays in place when the bot has no group, and the result is then 8.
  int first = 0, last = -1;
  if (t.botGroup == Group::solid) first = 1, last = 7;
  if (t.botGroup == Group::stripe) first = 9, last = 15;
  for (int i = first; i <= last; ++i)
    if (ballOnTable(t, i)) return i;
  return 8;
}

Target widestCut(const TableView& t, const std::vector<int>& balls) {
  Target best;
  double bestAngle = 0;
  for (int ball : balls) {
    for (int pocket = 1; pocket <= 6; ++pocket) {
      const auto a = cutAngle(t, pocket, ball);
      if (!a || isPocketPathBlocked(t, pocket, ball)) continue;
      // The first open pair is taken as it is; later ones need a strictly larger angle, so a tie
      // keeps the earlier ball and pocket.
      if (!best.ball || *a > bestAngle) {
        best = {ball, pocket};
        bestAngle = *a;
      }
    }
  }
  return best;
}

Target botChooseTarget(const TableView& t) {
  const Target best = widestCut(t, targetBalls(t, true));
  if (best.ball) return best;

  using eightBallRules::Group;
  // No pair was open, so from here on a ball is chosen without a pocket and botShoot will play it
  // at full force.
  if (t.botGroup == Group::none) return {nearestBall(t, 1, 15), std::nullopt};
  if (t.botScore != 7) {
    return t.botGroup == Group::solid ? Target{nearestBall(t, 1, 7), std::nullopt}
                                      : Target{nearestBall(t, 9, 15), std::nullopt};
  }
  return {nearestBall(t, 8, 8), std::nullopt};
}

BotShot botShoot(const TableView& t, int ball, std::optional<int> pocket) {
  BotShot s;
  s.ball = ball;
  const Point C = t.cueBall;
  const ObjectBall* b = findBall(t, ball);
  // For an unknown ball the aim falls back on the cue ball's own position, and unit then supplies
  // a fixed direction.
  const Point B = b ? b->pos : C;
  s.cueRotation = angle(C, B) - 180;
  s.explosionAt = {C.x - t.h / 2, C.y};

  if (pocket && validPocket(*pocket)) {
    s.pocket = pocket;
    const Point P = pocketPos(t, *pocket);
    const double phi = angle(B, P) * kPi / 180;
    const double twoR = t.D;
    // The ghost is where the cue ball's centre should be at contact: one ball diameter from the
    // target, on the side away from the pocket. With phi 0 and D 14, a ball at x 200 gives a ghost
    // at x 186.
    const Point G{B.x - twoR * std::cos(phi), B.y - twoR * std::sin(phi)};
    s.ghost = G;
    // Force grows with the distances from the cue ball to pocket and ball. With 300 and 200
    // against a powerDistance of 1000 the ratio is 0.5, so half of MAX_FORCE; above 1 it is
    // capped.
    const double ratio = t.powerDistance > 0 ? (dist(C, P) + dist(C, B)) / t.powerDistance : 1;
    s.force = MAX_FORCE * std::min(1.0, ratio);
    const Point u = unit(C, G);
    s.forceVector = {u.x * s.force, u.y * s.force};
  } else {
    s.force = MAX_FORCE;
    const Point u = unit(C, B);
    s.forceVector = {u.x * s.force, u.y * s.force};
  }
  return s;
}

BotShot botTurn(const TableView& t) { return turnFor(t, botChooseTarget(t), findFallbackTarget(t)); }

BotShot turnFor(const TableView& t, Target choice, int fallback) {
  std::vector<std::string> logs{"Bot start shooting"};
  if (!choice.ball) {
    logs.push_back("Warning: target ball not found");
    choice = {fallback, std::nullopt};
  }
  BotShot s = botShoot(t, *choice.ball, choice.pocket);
  s.logLines = std::move(logs);
  return s;
}

// Each step starts when the one before it has run its time: 0 + 1000, 1000 + 1000, then 2000 + 100
// for the strike.
std::vector<BotStep> botShotSchedule(const BotShot& shot) {
  return {
      {0, 1000, BotAction::turnCue, shot.cueRotation, true},
      {1000, 1000, BotAction::drawBack, CUE_MOVE_DIST, true},
      {2000, 100, BotAction::pushForward, 0, false},
      {2100, 0, BotAction::strike, 0, false},
  };
}

BotShotTimeline startBotShot(const BotShot& shot) {
  BotShotTimeline tl;
  tl.steps = botShotSchedule(shot);
  return tl;
}

std::vector<BotStep> advanceBotShot(BotShotTimeline& tl, double ms) {
  std::vector<BotStep> started;
  if (tl.paused || tl.cancelled) return started;
  // Paused time is not counted, and a negative ms adds nothing. One long advance can start several
  // steps: 1500 ms from the start returns turnCue and drawBack, and 600 more returns pushForward
  // and strike.
  tl.elapsedMs += std::max(0.0, ms);
  while (tl.next < tl.steps.size() && tl.steps[tl.next].atMs <= tl.elapsedMs) started.push_back(tl.steps[tl.next++]);
  return started;
}

void pauseBotShot(BotShotTimeline& tl) { tl.paused = true; }
void resumeBotShot(BotShotTimeline& tl) { tl.paused = false; }

void cancelBotShot(BotShotTimeline& tl) {
  // The flag outlasts resumeBotShot, so a cancelled shot cannot be started again.
  tl.cancelled = true;
  tl.steps.clear();
  tl.next = 0;
}

Placement botPlaceCueBall(const TableView& t) { return placeCueBallFor(t, targetBalls(t, true)); }

// Tries the wanted point, then points straight above and below it in half-point steps, then a grid
// over the whole cloth. If no point is free, the wanted one comes back even though it is occupied.
Point freeSpot(const TableView& t, Point want) {
  const double D = t.D, clear = D + 1;  // centre to centre: two radii and a point to spare
  // The limits keep the whole ball on a cloth centred on the screen. With a width of 380 and D 14
  // the centre stays within 183 of the middle, which is 190 less the radius of 7.
  const double xMin = (kW - t.tableWidth + D) / 2, xMax = (kW + t.tableWidth - D) / 2;
  const double yMin = (kH - t.tableHeight + D) / 2, yMax = (kH + t.tableHeight - D) / 2;
  auto free = [&](Point p) {
    if (!(p.x > xMin && p.x < xMax && p.y > yMin && p.y < yMax)) return false;
    return std::none_of(t.balls.begin(), t.balls.end(), [&](const ObjectBall& b) {
      return b.onTable && dist(b.pos, p) < clear;
    });
  };
  if (free(want)) return want;
  constexpr double kStep = 0.5;
  for (double k = kStep; k < t.tableHeight; k += kStep)
    for (double dy : {-k, k})
      if (free({want.x, want.y + dy})) return {want.x, want.y + dy};
  // The grid scan keeps the free point nearest to want, and compares distances first because the
  // free test walks all the balls.
  std::optional<Point> best;
  for (double x = xMin + kStep; x < xMax; x += kStep)
    for (double y = yMin + kStep; y < yMax; y += kStep)
      if ((!best || dist({x, y}, want) < dist(*best, want)) && free({x, y})) best = Point{x, y};
  return best.value_or(want);
}

Placement placeCueBallFor(const TableView& t, const std::vector<int>& candidates) {
  Placement best;
  // This place stands when no candidate passes, with found left as it was.
  best.pos = freeSpot(t, {CUEBALL_X, CUEBALL_Y});
  double bestDist = 0;
  const double D = t.D;
  const double xMin = (kW - t.tableWidth + D) / 2, xMax = (kW + t.tableWidth - D) / 2;
  const double yMin = (kH - t.tableHeight + D) / 2, yMax = (kH + t.tableHeight - D) / 2;

  for (int ball : candidates) {
    const auto* on = ballOnTable(t, ball);
    if (!on) continue;
    const Point B = on->pos;
    for (int pocket = 1; pocket <= 6; ++pocket) {
      const Point P = pocketPos(t, pocket);
      const double phi = angle(B, P) * kPi / 180;
      // The spot lies 3.5 diameters behind the ball on the line from the pocket. The ball itself
      // is therefore outside the 1.5 diameters checked below.
      const Point S{B.x - 3.5 * D * std::cos(phi), B.y - 3.5 * D * std::sin(phi)};

      bool crowded = false;
      for (const auto& o : t.balls)
        if (o.onTable && dist(o.pos, S) <= 1.5 * D) crowded = true;
      if (crowded) continue;
      if (!(S.x > xMin && S.x < xMax && S.y > yMin && S.y < yMax)) continue;

      const RayHit hit = cast(t, P, B);
      if (!hit.hit || hit.name == "bumper" || hit.name == "pocket" || hit.index == ball) continue;

      const double d = dist(B, P);
      // The shortest way from ball to pocket wins, and a tie keeps the earlier pair.
      if (!best.found || d < bestDist) {
        best.found = true;
        best.pos = S;
        best.ball = ball;
        best.pocket = pocket;
        bestDist = d;
      }
    }
  }
  if (best.found)
    best.logLines.push_back("best ball index:" + std::to_string(*best.ball) + " pocket:" + std::to_string(*best.pocket));
  return best;
}

}  // namespace tw::botPlayer
