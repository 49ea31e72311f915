/*
 * Supplies the steps a table scene combines around a shot: aiming, placing the cue ball, and
 * feedback. Lists are matched by position: ball i belongs to bound i, number i and halo i, so a
 * ball list must keep its order and its empty entries between the create and show calls. The aim,
 * the bounds and the number timers are shared state, so they serve one table at a time. Delayed
 * steps reach their group through weak pointers, as the scene may be gone by then.
 */
#include "core/game.h"

#include <cmath>

#include "core/constants.h"
#include "core/main.h"
#include "core/myEffect.h"
#include "core/sheets.h"
#include "platform/app.h"
#include "platform/audio.h"

namespace tw::game {

using namespace platform;
using constants::_H;
using constants::_W;
using gameObjects::Ball;

namespace {
constexpr double kDeg = M_PI / 180.0;

// Tests the body as well as the display, so a ball that is still drawn but has been switched off
// counts as out.
bool bodyActive(const Ball& b) { return b.body && b.body->isActive() && !b.isRemoved(); }

std::shared_ptr<LineShape> pathLine(Group& g, double x1, double y1, double x2, double y2) {
  auto l = display::newLine(&g, x1, y1, x2, y2);
  l->strokeWidth = 1.5;
  l->setStrokeColor(1, 1, 1, 0.85f);
  return l;
}

// Timers and transitions of ball numbers still under way.
std::vector<TimerHandle> numberTimers;
std::vector<TransitionHandle> numberDrops;
TimerHandle numberReturn;

// Stops both the drops still waiting and those already moving; either would carry a number back
// down after it was put away.
void cancelNumbers() {
  for (auto& t : numberTimers) timer::cancel(t);
  for (auto& t : numberDrops) transition::cancel(t);
  numberTimers.clear();
  numberDrops.clear();
  timer::cancel(numberReturn);
  numberReturn.reset();
}
}  // namespace

Group& noticeLayer() { return display::overlayTopLayer(); }

// ---------------------------------------------------------------- aiming

void clearPath(Group& group) {
  while (group.numChildren() > 0) group.child(group.numChildren() - 1)->removeSelf();
}

void drawPath(Group& group, const Ball& cueBall, double scale) {
  double x = cueBall.x, y = cueBall.y;
  double r = rot * kDeg;
  // rot points at the cue, so the ray goes the opposite way: with rot 0 it ends 500 to the left of
  // the ball. Nothing is cleared here, so clearPath comes first or old lines stay.
  double fx = x - constants::CUE_PATH_LEN * std::cos(r), fy = y - constants::CUE_PATH_LEN * std::sin(r);
  auto hit = physics::rayCast(x, y, fx, fy);
  if (!hit) return;
  pathLine(group, x, y, hit->x, hit->y);
  auto marker = newSheetSprite(&group, gameSheet, gameSequenceData, "brokenLineBall");
  marker->xScale = scale;
  marker->yScale = scale;
  marker->x = hit->x;
  marker->y = hit->y;
  // A pocket ends the path; anything else, also a hit without an object, gets a short line in the
  // reflected direction.
  if (!hit->object || hit->object->name != "pocket")
    pathLine(group, hit->x, hit->y, hit->x + 32 * hit->reflectX, hit->y + 32 * hit->reflectY);
}

void moveCueBall0(std::optional<double> x, std::optional<double> y, Ball& cueBall, const ObjectPtr& freeBall,
                  const ObjectPtr& forbidden, double scale) {
  auto place = [&](double nx, double ny) {
    if (freeBall) freeBall->setPosition(nx, ny);
    cueBall.setPosition(nx, ny);
  };
  // Without both coordinates the ball stays where it is and is only brought back inside the
  // limits.
  if (x && y) place(*x, *y);
  double w = cueBall.displayedWidth(), h = cueBall.displayedHeight();
  // Keeps the ball's edge off the cushions and puts a ball beyond a limit 1 inside it. With
  // tableWidth 400 and w * scale 20, m is 10 and x may run from 94 to 474; 480 becomes 473.
  double m = w * scale / 2;
  double xMax = (_W + tableWidth) / 2 - m, xMin = (_W - tableWidth) / 2 + m;
  if (cueBall.x > xMax) place(xMax - 1, cueBall.y);
  else if (cueBall.x < xMin) place(xMin + 1, cueBall.y);
  double yMax = (_H + tableHeight) / 2 - m, yMin = (_H - tableHeight) / 2 + m;
  if (cueBall.y > yMax) place(cueBall.x, yMax - 1);
  else if (cueBall.y < yMin) place(cueBall.x, yMin + 1);
  if (!cueBall.canPlace && forbidden) forbidden->setPosition(cueBall.x, cueBall.y);
  // Taken after the limits, so the box matches the final place.
  overlapBox = {cueBall.x - w * scale / 2, cueBall.y - h * scale / 2, cueBall.x + w * scale / 2,
                cueBall.y + h * scale / 2};
}

void resetCueGroup(Group* cueGroup, Ball* cueBall, DisplayObject* cue) {
  // With one of them missing nothing changes, rot included, so the drawn cue and the aim stay in
  // step.
  if (!cueGroup || !cueBall || !cue) return;
  cueGroup->isVisible = true;
  cueGroup->rotation = 0;
  cueGroup->x = cueBall->x;
  cueGroup->y = cueBall->y;
  rot = 0;
  cue->x = 6;
}

void resetCueball(Ball& cueBall) {
  cueBall.alpha = 1;
  cueBall.xScale = 1;
  cueBall.yScale = 1;
  cueBall.setPosition(constants::CUEBALL_X, constants::CUEBALL_Y);
}

void createBallBound(const std::vector<BallPtr>& balls, double scale) {
  destroyBallBound();
  for (auto& b : balls) {
    Group* parent = b && b->parent() ? b->parent() : &display::stage();
    // An empty entry still gets a circle, parked at (-1136, -640), so that positions in the two
    // lists agree.
    auto c = display::newCircle(parent, b ? b->x : -2 * _W, b ? b->y : -2 * _H, 15 * scale);
    c->isVisible = false;
    BodyParams p;
    p.radius = 34 * scale;
    p.isSensor = true;
    if (physics::isRunning()) physics::addBody(c, BodyKind::Static, p);
    ballBoundArray.push_back(c);
  }
}

void destroyBallBound() {
  for (auto it = ballBoundArray.rbegin(); it != ballBoundArray.rend(); ++it) {
    if ((*it)->body) physics::removeBody(**it);
    (*it)->removeSelf();
  }
  ballBoundArray.clear();
}

void hideBallBound() {
  for (auto& c : ballBoundArray) c->setPosition(-2 * _W, -2 * _H);
}

// Balls out of play are skipped, so their bounds stay where hideBallBound parked them; call that
// first.
void showBallBound(const std::vector<BallPtr>& balls) {
  for (size_t i = 0; i < balls.size() && i < ballBoundArray.size(); ++i)
    if (balls[i] && bodyActive(*balls[i])) ballBoundArray[i]->setPosition(balls[i]->x, balls[i]->y);
}

// ---------------------------------------------------------------- cushions

std::vector<Point> bumperPolygon(const std::string& type, double s) {
  // The long edge lies at -18 and tapers by 22 at each end to the edge at 2. With s 0.5 a side
  // cushion's two edges are 212 and 190 long. A type other than "Side" gets the upright shape.
  if (type == "Side") return {{-212 * s, -18 * s}, {212 * s, -18 * s}, {190 * s, 2 * s}, {-190 * s, 2 * s}};
  return {{-18 * s, -207 * s}, {2 * s, -185 * s}, {2 * s, 185 * s}, {-18 * s, 207 * s}};
}

Body* addBumperBody(const ObjectPtr& bumper, double s) {
  if (!bumper || !physics::isRunning()) return nullptr;
  BodyParams p;
  p.polygons = {bumperPolygon(bumper->type, s)};
  p.density = constants::BUMPER_DENSITY;
  p.friction = constants::BUMPER_FRICTION;
  p.bounce = constants::BUMPER_BOUNCE;
  return physics::addBody(bumper, BodyKind::Static, p);
}

// ---------------------------------------------------------------- feedback

void displayYeah(int kind) {
  const auto& list = kind == 1 ? yeahs : yeahs2;
  if (list.empty()) return;
  audio().play(list[size_t(random(int64_t(list.size())) - 1)]);
}

void showFouledInfo(const std::string& who) {
  auto t = display::newText(&noticeLayer(), who + " fouled!", _W / 2, _H / 2, tw::customFont, 18, 0,
                            TextObject::Align::Center);
  t->fill = constants::PAINT;
  t->alpha = 0;
  TweenParams in;
  // Fades in for 1 s, holds 0.5 s and fades out for 0.5 s; the last step removes the text, which
  // nothing else here does.
  in.time = 1000;
  in.alpha = 1;
  in.onComplete = [](DisplayObject* o) {
    TweenParams out;
    out.delay = 500;
    out.time = 500;
    out.alpha = 0;
    out.onComplete = [](DisplayObject* d) { d->removeSelf(); };
    transition::to(o->shared_from_this(), out);
  };
  transition::to(t, in);
}

void showCongratInfo() {
  static const char* words[] = {"Great!", "Nice!", "Well Done!", "Good Job!"};
  auto t = display::newText(&noticeLayer(), words[random(4) - 1], _W / 2, 2 * _H / 3, tw::customFont, 16, 0,
                            TextObject::Align::Center);
  t->fill = constants::PAINT;
  t->alpha = 0;
  // Floats up from 213 through 160 to 107 in 1.6 s, then removes itself.
  TweenParams up;
  up.time = 800;
  up.y = _H / 2;
  up.alpha = 1;
  up.onComplete = [](DisplayObject* o) {
    TweenParams out;
    out.time = 800;
    out.y = _H / 3;
    out.alpha = 0;
    out.onComplete = [](DisplayObject* d) { d->removeSelf(); };
    transition::to(o->shared_from_this(), out);
  };
  transition::to(t, up);
}

std::shared_ptr<Group> createBallNumber(int n) {
  // Made without a parent, so the caller has to insert it.
  auto g = display::newGroup(nullptr);
  for (int i = 1; i <= n; ++i) {
    auto t = display::newText(g.get(), std::to_string(i), 0, -50, tw::customFont, 12, 0, TextObject::Align::Center);
    t->name = "ballNumber";
    t->index = i;
  }
  canShowNum = true;
  return g;
}

void showBallNumber(const std::vector<BallPtr>& balls, Group& numbers) {
  if (!canShowNum) return;
  canShowNum = false;
  cancelNumbers();
  for (size_t i = 0; i < balls.size() && i < numbers.numChildren(); ++i) {
    auto& b = balls[i];
    if (!b || !bodyActive(*b)) continue;
    ObjectPtr num = numbers.child(i);
    num->x = b->x;
    // Onto the ball itself: the ball's displayed height is its whole rolling face, far larger than the
    // disc, and half of it would land the number on a neighbour in the rack.
    double targetY = b->y;
    std::weak_ptr<DisplayObject> wn = num;
    // The latest drop starts at 500 ms and lasts 600, so all have landed well before the return at
    // 3000.
    numberTimers.push_back(timer::performWithDelay(double(random(1, 5)) * 100, [wn, targetY] {
      auto n = wn.lock();
      if (!n) return;
      TweenParams p;
      p.time = 600;
      p.y = targetY;
      p.transition = easing::outExpo;
      numberDrops.push_back(transition::to(n, p));
    }));
  }
  auto group = std::static_pointer_cast<Group>(numbers.shared_from_this());
  std::weak_ptr<Group> wg = group;
  size_t count = balls.size();
  numberReturn = timer::performWithDelay(3000, [wg, count] {
    // Set before the group is looked up, so a group that is gone does not leave later numbers
    // blocked.
    canShowNum = true;
    auto g = wg.lock();
    if (!g) return;
    for (size_t i = 0; i < count && i < g->numChildren(); ++i) {
      transition::cancel(g->child(i).get());
      g->child(i)->y = -50;
    }
    numberTimers.clear();
    numberDrops.clear();
  });
}

void hideBallNumber(const std::vector<BallPtr>& balls, Group& numbers) {
  cancelNumbers();
  canShowNum = true;
  for (size_t i = 0; i < balls.size() && i < numbers.numChildren(); ++i) numbers.child(i)->y = -50;
}

void createHalo(HudGroup& hud, const std::vector<BallPtr>& balls, double scale) {
  auto g = display::newGroup(&hud);
  g->alpha = 0;
  hud.haloGroup = g;
  for (auto& b : balls) {
    // Also made for empty entries, to keep halo i with ball i.
    auto h = newSheetSprite(g.get(), gameSheet, gameSequenceData, "halo");
    h->xScale = scale;
    h->yScale = scale;
    if (b) {
      h->x = b->x;
      h->y = b->y;
    }
    h->alpha = 0;
  }
}

void destroyHalo(HudGroup& hud) {
  if (!hud.haloGroup) return;
  auto& g = *hud.haloGroup;
  while (g.numChildren() > 0) g.child(g.numChildren() - 1)->removeSelf();
  if (myEffect::fadeTrans && transition::isActive(myEffect::fadeTrans)) transition::cancel(hud.haloGroup.get());
  hud.haloGroup->removeSelf();
  hud.haloGroup.reset();
}

void hideHalo(HudGroup* hud) {
  if (hud && hud->haloGroup) hud->haloGroup->alpha = 0;
}

void showHalo(HudGroup& hud, const std::vector<BallPtr>& balls, const std::optional<std::string>& groupName) {
  if (!groupName || !hud.haloGroup) return;
  auto& g = *hud.haloGroup;
  auto light = [&](size_t i) -> bool {  // ball index i, 1-based
    if (i > balls.size() || i > g.numChildren() || !balls[i - 1]) return false;
    auto& b = *balls[i - 1];
    auto h = g.child(i - 1);
    h->x = b.x;
    h->y = b.y;
    bool on = bodyActive(b);
    h->alpha = on ? 1 : 0;
    return on;
  };
  // light(i) stands before || any below, so every ball of the group is visited; the other way
  // round, the first lit halo would end the lighting.
  bool any = false;
  if (*groupName == "solid")
    for (size_t i = 1; i <= 7; ++i) any = light(i) || any;
  else if (*groupName == "stripe")
    for (size_t i = 9; i <= 15; ++i) any = light(i) || any;
  // With no ball of the group left, or another group name, the eight ball is marked, at position 7
  // counting from 0.
  if (!any && balls.size() >= 8 && g.numChildren() >= 8 && balls[7]) {
    auto h = g.child(7);
    h->x = balls[7]->x;
    h->y = balls[7]->y;
    h->alpha = 1;
  }
  myEffect::fadeInOut(hud.haloGroup, 2);
  // The weak pointer lets the HUD go before the 5 s are over.
  std::weak_ptr<Group> wh = std::static_pointer_cast<Group>(hud.shared_from_this());
  timer::performWithDelay(5000, [wh] {
    if (auto h = wh.lock()) hideHalo(static_cast<HudGroup*>(h.get()));
  });
}

}  // namespace tw::game
