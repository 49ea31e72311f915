/*
 * Runs a match on the pool table, from laying out the picture, cushions, pockets and controls to
 * noticing that a shot is over. create builds what lasts as long as the view; show racks the balls
 * and then adds the listeners, and hide takes both away again, so a match starts from resetMatch.
 * A stroke comes from the power slider or from the bot's chain of tweens; both push the cue ball
 * through applyForce and start the sleep check, which calls onShotEnd when bodies and pot fades
 * are at rest. During the shot contactBody translates physics objects into what the rules read,
 * and runMechanic carries out the step they ask for. The flags isPlaying, canAim and the cue
 * ball's isFindingPlace decide which input and which contacts count.
 */
#include "matches/tableScene.h"

#include "platform/timer.h"

#include "core/catalogue.h"

#include <algorithm>
#include <cmath>

#include "core/commonEffects.h"
#include "core/common.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "matches/eightBallRules.h"
#include "matches/nineBallRules.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/widgets.h"

namespace tw::tableScene {

using constants::_W;
using constants::_H;

// The order is relied on by index: 0 and 1 are the left and right ends, 2 and 3 the top pair, 4
// and 5 the bottom pair. clothWidth reads 0 and 1, clothHeight reads 2 and 4. The 180 degree turns
// make one shape per type serve opposite sides.
std::array<CushionPlace, 6> cushionPlaces(double s, double tw) {
  return {{
      {"End", _W / 2 - tw / 2 + 22, _H / 2, 0},
      {"End", _W / 2 + tw / 2 - 22, _H / 2, 180},
      {"Side", _W / 2 - 233 * s, _H / 2 - 229 * s, 0},
      {"Side", _W / 2 + 233 * s, _H / 2 - 229 * s, 0},
      {"Side", _W / 2 - 233 * s, _H / 2 + 229 * s, 180},
      {"Side", _W / 2 + 233 * s, _H / 2 + 229 * s, 180},
  }};
}

// A trapezoid around the cushion's centre: the back edge at -18 spans 414 units, the playing edge
// at 2 only 370, which leaves slanted jaws at the pockets. The points are for the unrotated left
// end; the right end gets the same shape turned by 180 degrees.
std::vector<Point> endCushionShape(double s) {
  return {{-18 * s, -207 * s}, {2 * s, -185 * s}, {2 * s, 185 * s}, {-18 * s, 207 * s}};
}

// Drawn for the top side, with the longer edge at -18 facing away from the cloth; the bottom pair
// uses it turned by 180 degrees.
std::vector<Point> sideCushionShape(double s) {
  return {{-212 * s, -18 * s}, {212 * s, -18 * s}, {190 * s, 2 * s}, {-190 * s, 2 * s}};
}

// Measures between the facing edges of the left and right end cushions: each centre is moved
// inwards by half a cushion before subtracting.
double clothWidth(const std::array<CushionPlace, 6>& c, double endImageWidth, double s) {
  const double half = endImageWidth * s * s / 2;
  return (c[1].x - half) - (c[0].x + half);
}

double clothHeight(const std::array<CushionPlace, 6>& c, double sideImageHeight, double s) {
  const double half = sideImageHeight * s * s / 2;
  return (c[4].y - half) - (c[2].y + half);
}

// Counts through columns of 5, 4, 3, 2 and 1 balls until it reaches n, so balls 1 to 5 form the
// left column and ball 15 is the tip on the right. Each column starts 17 lower than the one
// before, half the 34 between rows: ball 3 is at 272 + 102 + 17 = 391 and ball 15 at 272 + 34 + 85
// = 391, which puts the tip level with the middle of the first column.
Point rackSpot(int n, double s, double rackOffset) {
  int k = 0;
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 6 - c; ++r)
      if (++k == n) return {_W / 2 - (rackOffset - 29 * c) * s, (272 + 34 * r + 17 * c) * s};
  // A number outside 1 to 15 matches no place and gets the centre of the screen.
  return {_W / 2, _H / 2};
}

// Gives 0 at the slider's top edge and 1 at its bottom edge. With a height of 200 centred on 160
// the top is 60, so y = 110 gives 0.25. The result is not clamped: a y beyond the slider gives a
// value below 0 or above 1, which callers have to expect.
double powerAt(double y, double centreY, double sliderHeight) {
  if (sliderHeight <= 0) return 0;
  const double top = centreY - sliderHeight / 2;
  return (y - top) / sliderHeight;
}

// With no offset the force acts through the ball's centre and has no lever arm to turn it.
// Otherwise the offset is built in the cue's own axes and turned by the cue's angle before it is
// added to the centre.
Point strikePoint(Point c, double rotDeg, double xo, double D, double h) {
  if (xo == 0) return c;
  const auto m = platform::Affine::rotateDeg(rotDeg);
  const Point d = m.apply(xo * D, -h / 2);
  return {c.x + d.x, c.y + d.y};
}

// True when the ball meets a pocket, or when the cue ball and an object ball meet, whichever of
// them is the mover. Two object balls, or a ball and a cushion, give false. Object balls are known
// by their id, the cue ball and pockets by their name.
bool restHeldBy(const platform::DisplayObject& mover, const platform::DisplayObject& met) {
  const auto ball = [](const platform::DisplayObject& o) { return o.id == "spriteBall"; };
  return met.name == "pocket" || (mover.name == "cueBall" && ball(met)) || (ball(mover) && met.name == "cueBall");
}

void restSoon() { platform::physics::setRestSpeed(kRestSpeed, kRestSpin, restHeldBy); }

// At 0 degrees the stroke goes left, (-1, 0); at 90 degrees it goes up the screen, (0, -1), since
// y grows downwards. The result has length 1, so callers multiply it by the force they want.
Point strokeDirection(double rotDeg) {
  const double r = rotDeg * M_PI / 180;
  return {-std::cos(r), -std::sin(r)};
}

// Only the straight middle of a cushion mirrors the velocity: within 78 of the centre along a
// side, within 80 along an end. There a side turns (3, -4) into (3, 4). Nearer the jaws it returns
// nothing, and the physics engine's own bounce stands.
std::optional<Point> cushionMirror(const std::string& type, Point cushion, Point ball, Point v) {
  if (type == "Side" && std::abs(ball.x - cushion.x) < 78) return Point{v.x, -v.y};
  if (type == "End" && std::abs(ball.y - cushion.y) < 80) return Point{-v.x, v.y};
  return std::nullopt;
}

const platform::Sound& soundOf(strokeRules::SoundId id) {
  using strokeRules::SoundId;
  switch (id) {
    case SoundId::ballCollsionSFX: return ballCollsionSFX;
    case SoundId::potSFX: return potSFX;
    case SoundId::foulSFX: return foulSFX;
    case SoundId::niceShotSFX: return niceShotSFX;
    // The default answers for crowdSFX, the one id without a case, so a new SoundId would play the
    // crowd until it gets its own line.
    default: return crowdSFX;
  }
}

// Level costs of each shop row, from the catalogue (the cue row has none).
std::vector<std::vector<int>> upgradeCosts() {
  std::vector<std::vector<int>> costs;
  // A row without levels still adds an empty list, so position i in the result stays shop row i.
  for (const auto& row : catalogue::shopData) {
    std::vector<int> levels;
    for (const auto& l : row.levelsData) levels.push_back(l.cost);
    costs.push_back(levels);
  }
  return costs;
}

std::vector<int> purchases() { return savedData::purchasesData(); }

}  // namespace tw::tableScene

// ==================================================================== the frame

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;

namespace {

// The sequence name in the cue sheet is built from the number of the saved cue, so cue 3 shows
// "cue3".
std::string equippedSkin() { return "cue" + std::to_string(savedData::equippedCue()); }

// Gives null for an empty pointer as well as for an object that is not a ball, so one test covers
// both.
gameObjects::Ball* asBall(const ObjectPtr& o) { return dynamic_cast<gameObjects::Ball*>(o.get()); }

// A view taken off the stage and put back may keep its children marked as removed, which would end
// their transitions at once; put each such child back in its place.
void reattach(Group& g) {
  // Putting the child back at its own index keeps the drawing order; subgroups are then treated
  // the same way.
  for (size_t i = 0; i < g.numChildren(); ++i) {
    ObjectPtr c = g.child(i);
    if (c->isRemoved()) g.insert(i, c);
    if (auto* sub = dynamic_cast<Group*>(c.get())) reattach(*sub);
  }
}

}  // namespace

TableScene::TableScene() = default;
TableScene::~TableScene() {
  // A scene dropped without its hide (the end of a run) leaves nothing that calls back into it.
  for (auto id : runtimeListeners_) runtime::removeEventListener(id);
  if (collisionListener_) physics::removeCollisionListener(collisionListener_);
  if (postCollisionListener_) physics::removeCollisionListener(postCollisionListener_);
  timer::cancel(sleepCheckTimer);
  timer::cancel(leftRotTimer);
  timer::cancel(rightRotTimer);
  if (botShotTransition) transition::cancel(botShotTransition);
  if (arrowTransition) transition::cancel(arrowTransition);
  for (auto& t : shortTimers_) timer::cancel(t);
  // hide empties the list of balls after it has destroyed the bounds, so balls still listed here
  // mean that the bounds still exist.
  if (!balls.empty()) game::destroyBallBound();
}

// The ball's size on screen, taken from the cue ball. It is 0 while there is none, so sizes that
// depend on it can only be worked out after racking.
double TableScene::ballD() const { return cueBall ? cueBall->displayedWidth() * tableScale : 0; }
double TableScene::ballH() const { return cueBall ? cueBall->displayedHeight() * tableScale : 0; }

// Pockets are numbered from 1 to 6. The list is asked for afresh on each call because
// placeEvenPockets can replace getPockets.
std::shared_ptr<CircleShape> TableScene::pocket(int index) const {
  if (!getPockets || index < 1 || index > 6) return nullptr;
  auto list = getPockets();
  return size_t(index) <= list.size() ? list[size_t(index - 1)] : nullptr;
}

// Ball n sits at position n - 1. The racks push their balls in rising order for this reason, and
// potted balls keep their place in the list instead of being erased.
TableScene::BallPtr TableScene::ball(int index) const {
  if (index < 1 || size_t(index) > balls.size()) return nullptr;
  return balls[size_t(index - 1)];
}

// A potted ball still exists but has an inactive body, which is what tells it apart. As the body
// is switched off when the fade ends, the ball counts as on the table for those 200 ms.
bool TableScene::ballOnTable(int index) const {
  auto b = ball(index);
  return b && b->body && b->body->isActive();
}

// -------------------------------------------------------------------- life cycle

void TableScene::create(SceneEvent&) {
  physics::setScale(60);
  physics::setGravity(0, 0);
  tableScene::restSoon();
  physics::start();
  // The world is set up but held still until show starts it again with racked balls.
  physics::pause();

  Group& v = viewGroup();
  // The groups must exist before buildTable and buildHud, which put the table, the cue and the
  // controls into them. Their order here is also their stacking order.
  tableGroup = display::newGroup(&v);
  ballGroup = display::newGroup(&v);
  pathGroup = display::newGroup(&v);
  cueGroup = display::newGroup(&v);
  hudGroup = std::make_shared<game::HudGroup>();
  v.insert(hudGroup);
  aimGroup = display::newGroup(&v);
  buildTable();
  forbidden = gameObjects::create("forbidden", v).object;
  buildHud();
  ballNumbers = game::createBallNumber(15);
  v.insert(ballNumbers);
}

void TableScene::buildTable() {
  auto bg = display::newImage(tableGroup.get(), "IMG/table_bkg.jpg", _W / 2, _H / 2);
  background = bg;
  // An image that reports no size is taken to be as large as the screen, which avoids a division
  // by zero and gives scale 1.
  const double bw = bg->width() > 0 ? bg->width() : _W, bh = bg->height() > 0 ? bg->height() : _H;
  // The smaller of the two ratios keeps the whole picture on screen. A 960 by 640 picture on a 480
  // by 320 screen gives 0.5, and the table's own measures are multiplied by this scale from here
  // on.
  const double s = tableScale = std::min(_W / bw, _H / bh);
  bg->xScale = bg->yScale = s;

  gameObjects::Options o;
  o.scaleX = o.scaleY = s;
  tableTop = gameObjects::create("tableTop", *tableGroup, o).object;
  powerDistance = (tableTop->width() + tableTop->height()) * s * constants::POWER_FACTOR;
  const double topW = tableTop->width() * s;

  for (int i = 0; i < 2; ++i) {
    gameObjects::Options f;
    f.scaleX = f.scaleY = s;
    f.rotation = i == 0 ? 0 : 180;
    auto fill = gameObjects::create("fillBkg", *tableGroup, f).object;
    // Half the table top plus half the filler puts the filler's inner edge exactly on the table's
    // outer edge.
    const double off = topW / 2 + fill->width() * s / 2;
    fill->x = i == 0 ? _W / 2 - off : _W / 2 + off;
    fill->y = _H / 2;
    sideFills[size_t(i)] = fill;
  }

  const auto places = tableScene::cushionPlaces(s, topW);
  for (size_t i = 0; i < places.size(); ++i) {
    gameObjects::Options c;
    c.x = places[i].x;
    c.y = places[i].y;
    c.scaleX = c.scaleY = s;
    c.rotation = places[i].rotation;
    c.type = places[i].type;
    cushions[i] = gameObjects::create("bumper", *tableGroup, c).object;
  }
  // Kept unscaled, because rackSpot multiplies it by the scale itself.
  rackOffset = cushions[2]->width() - 40;
  // These shared measures are what tableView later hands to the bot, so they have to be set before
  // a match starts.
  game::tableWidth = tableScene::clothWidth(places, cushions[0]->width() * s, s);
  game::tableHeight = tableScene::clothHeight(places, cushions[2]->height() * s, s);

  gameObjects::Options p;
  p.scaleX = s;
  auto pockets = gameObjects::create("pockets", *tableGroup, p);
  // The pockets are drawn now, but their bodies come from this stored function, which resetMatch
  // calls for each match. getPockets is kept with it, as both refer to the same circles.
  addPocketBodies = pockets.addPocketBodies;
  getPockets = pockets.getPockets;

  cue = gameObjects::create("cue", *cueGroup).object;
  setCueSkin(equippedSkin());

  gameObjects::Options d;
  d.func = [this](Event& e) { return onCueDrag(e); };
  cueDragArea = gameObjects::create("cueDragArea", *tableGroup, d).object;

  gameObjects::Options fb;
  fb.scaleX = fb.scaleY = s;
  // Made after the drag area so that it lies above it and can be grabbed while the cue ball is
  // being placed.
  freeBall = gameObjects::create("freeBall", *tableGroup, fb).object;
}

void TableScene::buildHud() {
  Group& hud = *hudGroup;
  controlGroup = std::make_shared<Group>();
  placementGroup = std::make_shared<Group>();
  auto onButton = [this](Event& e) { return onHudButton(e); };
  // Makes one control whose touches go to onHudButton. Many are made at 0, 0 and moved afterwards,
  // since their distance from a screen edge depends on a width that is known only once they exist.
  auto make = [&](const std::string& kind, Group& parent, double x, double y, double scale = 1) {
    hudObjects::Options o;
    o.x = x;
    o.y = y;
    o.scaleX = o.scaleY = scale;
    o.func = onButton;
    return hudObjects::create(kind, parent, o).object;
  };

  const double boardY = 20;
  auto left = make("playerLeft", hud, _W / 2 - 22, boardY);
  left->x = _W / 2 - 22;
  left->y = boardY;
  auto right = make("playerRight", hud, _W / 2 + 22, boardY);
  right->x = _W / 2 + 22;
  right->y = boardY;
  const double boardW = left->contentWidth();
  {
    hudObjects::Options t;
    t.x = left->x - boardW / 2 + 8;
    t.y = boardY;
    t.text = "Me";
    hudItems.playerText1 = hudObjects::create("playerText", hud, t).as<hudObjects::PlayerText>();
    t.x = right->x + boardW / 2 - 8;
    t.text = opponentName();
    hudItems.playerText2 = hudObjects::create("playerText", hud, t).as<hudObjects::PlayerText>();
  }
  make("playerIconNormal", hud, left->x - boardW + 4, boardY, 0.8);
  make("playerIconAnother", hud, right->x + boardW - 4, boardY, 0.8);
  pauseButton = make("pauseButton", hud, 0, 0);
  pauseButton->x = 8 + pauseButton->contentWidth() / 2;
  pauseButton->y = 8 + pauseButton->contentHeight() / 2;
  {
    hudObjects::Options m;
    m.leftX = left->x - boardW;
    m.rightX = right->x + boardW;
    m.y = boardY;
    m.leftLimit = pauseButton->x + pauseButton->contentWidth() / 2 + 2;  // the user's row keeps off the button
    hudItems.ballIconMgr = hudObjects::create("ballIconManager", hud, m).iconManager;
  }
  make("vsLabel", hud, _W / 2, 20);

  hud.insert(controlGroup);
  hud.insert(placementGroup);

  auto pIcon = make("powerIcon", *controlGroup, _W - 20, _H / 2 - 120, 0.6);
  pIcon->isVisible = false;
  {
    hudObjects::Options o;
    o.x = _W - 20;
    o.y = _H / 2;
    powerSliderBkg = hudObjects::create("powerSliderBkg", *controlGroup, o).as<Sprite>();
    // The slider has to exist before the mask is placed, because sliderHeight measures this sprite
    // and gives 0 without it.
    powerSlider = hudObjects::create("powerSlider", *controlGroup, o).as<Sprite>();
    if (powerSliderBkg) {
      powerSliderBkg->setMask("IMG/powerSliderMask.png");
      powerSliderBkg->maskY = -sliderHeight() - 2;
    }
    if (powerSlider) {
      powerSlider->id = "powerSlider";
      powerSlider->addEventListener("touch", [this](Event& e) { return onPowerSliderTouch(e); });
    }
  }
  // The slider's frame, drawn around it in every turn.
  auto img = display::newImage(&hud, "IMG/power_slider.png", _W - 20, powerSlider ? powerSlider->y : _H / 2);
  powerImage = img;

  auto zoom = make("zoomInBtn", *controlGroup, 0, 0);
  // The left row is chained: each button starts 12 after the right edge of the one before, so a
  // wider image shifts those behind it. The rotation pair is chained the same way from the right
  // edge.
  zoom->x = 8 + zoom->contentWidth() / 2;
  zoom->y = _H - 8 - zoom->contentHeight() / 2;
  auto contact = make("contactPointBtn", *controlGroup, 0, 0);
  contact->x = zoom->x + zoom->contentWidth() / 2 + 12 + contact->contentWidth() / 2;
  contact->y = zoom->y;
  auto hint = make("hintButton", *controlGroup, 0, 0);
  hint->x = contact->x + contact->contentWidth() / 2 + 12 + hint->contentWidth() / 2;
  hint->y = zoom->y;
  auto rr = make("rightRotBtn", *controlGroup, 0, 0);
  rr->x = _W - 8 - rr->contentWidth() / 2;
  rr->y = _H - 8 - rr->contentHeight() / 2;
  auto lr = make("leftRotBtn", *controlGroup, 0, 0);
  lr->x = rr->x - rr->contentWidth() / 2 - 10 - lr->contentWidth() / 2;
  lr->y = rr->y;

  {
    hudObjects::Options c;
    c.x = _W / 2;
    c.y = _H - 12;
    hudItems.clock = hudObjects::create("clock", hud, c).as<clock::Clock>();
  }

  // The placement buttons take the same bottom corners as the aiming controls, so only one of the
  // two groups should be visible at a time; placementShown and controlsShown switch them.
  confirmButton = make("confirmCBPosBtn", *placementGroup, 0, 0, 0.5);
  confirmButton->x = _W - 8 - confirmButton->contentWidth() / 2;
  confirmButton->y = _H - 8 - confirmButton->contentHeight() / 2;
  double ax = 8;
  // ax is the left edge of the next button. With buttons 40 wide the centres fall at 28 and 74: 8
  // + 20, then 8 + 40 + 6 + 20.
  for (const char* kind : {"leftMoveBtn", "rightMoveBtn", "upMoveBtn", "downMoveBtn"}) {
    auto a = make(kind, *placementGroup, 0, 0);
    a->x = ax + a->contentWidth() / 2;
    a->y = _H - 8 - a->contentHeight() / 2;
    ax += a->contentWidth() + 6;
  }
  auto zoom2 = make("zoomInBtn", *placementGroup, 0, 0, 0.7);
  zoom2->x = ax + 6 + zoom2->contentWidth() / 2;
  zoom2->y = _H - 8 - zoom2->contentHeight() / 2;
  placementGroup->isVisible = false;

  hudItems.achievementBar = hudObjects::create("achievementBar", viewGroup()).as<hudObjects::AchievementBar>();
}

Point TableScene::cueBallSpot() const {
  return botPlayer::freeSpot(tableView(), {constants::CUEBALL_X, constants::CUEBALL_Y});
}

// Brings a pocketed cue ball back into play. The reset comes before the search for a free spot,
// because tableView reads the ball's position and size. The body must be stilled and switched on
// again, since the pocket left it moving at (1, 1) and then inactive.
void TableScene::putBackCueBall() {
  if (!cueBall) return;
  game::resetCueball(*cueBall);
  const Point spot = cueBallSpot();
  cueBall->setPosition(spot.x, spot.y);
  if (cueBall->body) {
    cueBall->body->setLinearVelocity(0, 0);
    cueBall->body->setAngularVelocity(0);
    cueBall->body->setActive(true);
  }
}

// The ids are kept because hide has to remove exactly these listeners; adding them again without
// that would run each frame and contact twice.
void TableScene::addPlayListeners() {
  runtimeListeners_.push_back(runtime::addEventListener("enterFrame", [this](Event&) {
    onFrame();
    afterFrame();
    return false;
  }));
  runtimeListeners_.push_back(runtime::addEventListener("backToPrevScene", [this](Event&) {
    onPlayBackKey();
    return false;
  }));
  runtimeListeners_.push_back(runtime::addEventListener("continue", [this](Event&) {
    onPlayContinue();
    return false;
  }));
  collisionListener_ = physics::addCollisionListener([this](CollisionEvent& c) {
    // Only the start of a contact counts. Its end would otherwise reach the rules as a second hit.
    if (c.phase == "began") onCollision(c);
  });
  postCollisionListener_ = physics::addPostCollisionListener([this](CollisionEvent& c) { onPostCollision(c); });
  if (freeBall) freeBallListener_ = freeBall->addEventListener("touch", [this](Event& t) { return freeBallTouch(t); });
}

void TableScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    reattach(viewGroup());
    physics::setScale(60);
    physics::setGravity(0, 0);
    tableScene::restSoon();
    physics::start();
    resetMatch();
    // The bounds and halos are built from the racked balls, so they have to follow resetMatch.
    game::createBallBound(balls, tableScale);
    if (showsHalos()) game::createHalo(*hudGroup, balls, tableScale);
    return;
  }
  // Input, contacts and the clock start only in this second phase, so nothing is judged while the
  // scene is still coming on.
  isPlaying = true;
  addPlayListeners();
  if (hudItems.clock) {
    hudItems.clock->reset();
    hudItems.clock->start();
  }
  if (showsAchievement()) showPendingAchievement();
  onShown();
}

// The first phase cuts off events and stops the rolling while the table is still in view. The
// second takes the match apart, when no listener can reach the balls any more.
void TableScene::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    for (auto id : runtimeListeners_) runtime::removeEventListener(id);
    runtimeListeners_.clear();
    if (collisionListener_) physics::removeCollisionListener(collisionListener_);
    if (postCollisionListener_) physics::removeCollisionListener(postCollisionListener_);
    collisionListener_ = postCollisionListener_ = 0;
    if (freeBall && freeBallListener_) freeBall->removeEventListener(freeBallListener_);
    freeBallListener_ = 0;
    for (auto& b : balls)
      if (b) b->stopRolling();
    if (cueBall) cueBall->stopRolling();
    overlayState = "normal";
    return;
  }
  game::destroyHalo(*hudGroup);
  game::destroyBallBound();
  // The numbers are hidden with the help of the balls, so this has to happen before removeBalls
  // empties the list.
  game::hideBallNumber(balls, *ballNumbers);
  removeBalls();
  removeBumperBodies();
  physics::stop();
  if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
  stopSleepCheck();
  cancelBotShot();
  // These callbacks work on this scene and its balls, so none may fire after the match has been
  // taken apart.
  for (auto& t : shortTimers_) timer::cancel(t);
  shortTimers_.clear();
  leftRotStop();
  rightRotStop();
  if (hudItems.clock) hudItems.clock->reset();
  placementGroup->isVisible = false;
  if (forbidden) forbidden->isVisible = false;
  if (freeBall) freeBall->isVisible = false;
  display::setFocus(nullptr);
  isPlaying = false;
}

void TableScene::destroy(SceneEvent&) { common::removeAll(viewGroup()); }

void TableScene::showPendingAchievement() {
  auto& d = savedData::existData;
  // Checks for presence and type first: reading a missing key would insert it, and converting a
  // value that is not a boolean would throw.
  if (d.contains("achievementShow") && d["achievementShow"].is_boolean() && d["achievementShow"].get<bool>()) {
    // The flag is cleared and saved before the bar appears, so one win shows its achievement once,
    // even if the game is closed meanwhile.
    d["achievementShow"] = false;
    savedData::save();
    if (hudItems.achievementBar) hudItems.achievementBar->showAchievement();
  }
}

// -------------------------------------------------------------------- match reset

void TableScene::resetMatch() {
  rackTable();
  resetCueOnBall();
  leftRotStop();
  rightRotStop();
  isRotating = false;

  placementShown(false);
  controlsShown(true);
  canAim = true;
  if (freeBall) freeBall->isVisible = false;
  if (forbidden) forbidden->isVisible = false;
  showPath = true;
  userShots = 0;
  overlayState = "normal";
  strikes.clear();
  equippedCueSkin();
  sliderRest();
  resetRules();

  game::clearPath(*pathGroup);
  if (hudItems.playerText2) hudItems.playerText2->reset();
  addBumperBodies();
  if (addPocketBodies) addPocketBodies();
  if (hudItems.ballIconMgr && hudItems.ballIconMgr->clearIcons) hudItems.ballIconMgr->clearIcons();
}

// Replaces the cue ball and all fifteen object balls. It relies on rackOffset and tableScale,
// which buildTable sets.
void TableScene::rackBalls() {
  removeBalls();
  const BodyParams body = ballBody();
  newCueBall({constants::CUEBALL_X, constants::CUEBALL_Y}, body);
  balls.clear();
  for (int n = 1; n <= 15; ++n) balls.push_back(newRackBall(n, tableScene::rackSpot(n, tableScale, rackOffset), body));
}

// Replaces the object balls alone and leaves the cue ball where it is, which is why it does not
// use removeBalls. Tweens are cancelled first so that none goes on working on a removed ball.
void TableScene::rackNineBalls() {
  for (auto& b : balls) {
    if (!b) continue;
    b->stopRolling();
    transition::cancel(b.get());
    if (b->outerShadow) b->outerShadow->removeSelf();
    b->removeSelf();
  }
  balls.clear();

  const BodyParams body = ballBody();
  for (int n = 1; n <= nineBallRules::kBalls; ++n)
    balls.push_back(newRackBall(n, nineBallRules::rackSpot(n, tableScale, lastBallX), body));
}

void TableScene::removeBalls() {
  // Takes the pointer by reference, so the reset also empties cueBall itself. The outer shadow is
  // a separate object and has to be removed on its own.
  auto drop = [](BallPtr& b) {
    if (!b) return;
    b->stopRolling();
    transition::cancel(b.get());
    if (b->outerShadow) b->outerShadow->removeSelf();
    b->removeSelf();
    b.reset();
  };
  for (auto& b : balls) drop(b);
  balls.clear();
  drop(cueBall);
  // Forgets the cancelled fades, so the next sleep check does not wait for balls that are gone.
  pocketFades_.clear();
}

void TableScene::addBumperBodies() {
  for (auto& c : cushions) game::addBumperBody(c, tableScale);
}

void TableScene::removeBumperBodies() {
  for (auto& c : cushions)
    if (c) physics::removeBody(*c);
}

void TableScene::resetAimMarker() {
  if (!aimGroup || !cueBall) return;
  aimGroup->x = cueBall->x;
  aimGroup->y = cueBall->y;
  aimGroup->rotation = 0;
}

void TableScene::setCueSkin(const std::string& sequence) {
  if (auto sp = std::dynamic_pointer_cast<Sprite>(cue)) sp->setSequence(sequence);
}

void TableScene::equippedCueSkin() { setCueSkin(equippedSkin()); }

void TableScene::placementShown(bool on) {
  if (placementGroup) placementGroup->isVisible = on;
}

void TableScene::controlsShown(bool on) {
  if (controlGroup) controlGroup->isVisible = on;
}

BodyParams TableScene::ballBody() const {
  BodyParams body;
  // The radius of 17 is tied to rackSpot: rows 34 apart are two radii, so balls in a column just
  // touch, while neighbours in the next column are about 33.6 apart (29 across, 17 down). A change
  // of one needs a change of the other.
  body.radius = 17 * tableScale;
  body.density = constants::BALL_DENSITY;
  body.friction = constants::BALL_FRICTION;
  body.bounce = constants::BALL_BOUNCE;
  return body;
}

TableScene::BallPtr TableScene::newRackBall(int n, Point p, const BodyParams& body) {
  gameObjects::Options o;
  o.x = p.x;
  o.y = p.y;
  o.scaleX = o.scaleY = tableScale;
  // The index set here is the number that contactBody and runMechanic later read back to find the
  // ball in a contact.
  o.index = n;
  o.body = body;
  return gameObjects::create("ball", *ballGroup, o).ball();
}

void TableScene::newCueBall(Point p, const BodyParams& body, double markerGap) {
  gameObjects::Options c;
  c.x = p.x;
  c.y = p.y;
  c.scaleX = c.scaleY = tableScale;
  c.body = body;
  cueBall = gameObjects::create("cueBall", *ballGroup, c).ball();
  // The cue ball is new for each rack, but the two strike markers belong to aimGroup and outlive
  // it, so they are made only once. They sit on both sides of the group's origin: a height of 20
  // and a gap of 2 give -12 and 12. As children of aimGroup they turn with the cue.
  if (firstRackDone_) return;
  firstRackDone_ = true;
  const double h = ballH(), off = h / 2 + markerGap;
  for (int i = 0; i < 2; ++i) {
    auto m = display::newCircle(aimGroup.get(), 0, i == 0 ? -off : off, h / 2);
    m->isVisible = false;
    strikeMarkers[size_t(i)] = m;
  }
}

// Replaces the drawn pockets by six evenly spaced, invisible circles. The shared list is held by
// both new functions, so the circles outlive this call and the bodies are later added to the same
// ones.
void TableScene::placeEvenPockets() {
  if (getPockets)
    for (auto& p : getPockets())
      if (p) p->removeSelf();
  const double s = tableScale;
  auto list = std::make_shared<std::vector<std::shared_ptr<CircleShape>>>(6);
  for (int c = 1; c <= 3; ++c) {
    for (int r = 1; r <= 2; ++r) {
      auto circle = display::newCircle(tableGroup.get(), _W / 2 + (c - 2) * 474 * s, _H / 2 + (r - 1.5) * 498 * s, 24 * s);
      circle->isVisible = false;
      circle->name = "pocket";
      // Numbers run down each column, then across: 1 and 2 on the left, 3 and 4 in the middle, 5
      // and 6 on the right. At scale 0.5 pocket 1 lies 237 left of the centre and 124.5 above it.
      circle->index = r + 2 * (c - 1);
      (*list)[size_t(circle->index - 1)] = circle;
    }
  }
  // Under the drag area and the ball-in-hand sprite, like the frame's.
  for (auto& c : *list) {
    c->removeSelf();
    tableGroup->insert(size_t(std::max(0, tableGroup->indexOf(cueDragArea.get()))), c);
  }
  addPocketBodies = [list, s] {
    BodyParams bp;
    bp.radius = 24 * s;
    // A sensor reports the contact without pushing the ball back, so the ball can enter the
    // pocket.
    bp.isSensor = true;
    for (auto& c : *list)
      if (c && !c->isRemoved()) physics::addBody(c, BodyKind::Static, bp);
  };
  getPockets = [list] { return *list; };
}

// -------------------------------------------------------------------- pause, back key, HUD

void TableScene::pauseGame() {
  isPlaying = false;
  physics::pause();
  if (hudItems.clock) hudItems.clock->pause();
  if (sleepCheckTimer) timer::pause(sleepCheckTimer);
  if (hudItems.playerText2) hudItems.playerText2->pauseBlinking();
  pauseBotShot();
  myEffect::fadeInOutPause();
}

void TableScene::resumeGame() {
  isPlaying = true;
  physics::start();
  if (hudItems.clock) hudItems.clock->resume();
  if (sleepCheckTimer) timer::resume(sleepCheckTimer);
  if (hudItems.playerText2) hudItems.playerText2->resumeBlinking();
  resumeBotShot();
  myEffect::fadeInOutResume();
}

void TableScene::onContinue() {
  overlayState = "normal";
  resumeGame();
}

// What the key does depends on overlayState: it opens the pause overlay, closes it, or leaves a
// finished match for the mode choice. With any other state it does nothing, so whoever opens an
// overlay must set the state.
void TableScene::onBackKey() {
  if (overlayState == "normal") {
    isPlaying = false;
    openPauseOverlay();
  } else if (overlayState == "pauseScene") {
    overlayState = "normal";
    resumeGame();
    composer::hideOverlay("fade", 300);
  } else if (overlayState == "winOverlay" || overlayState == "loseOverlay") {
    composer::gotoScene("modeScene", {"fade", 500, nullptr, false});
  }
}

bool TableScene::onHudButton(Event& e) {
  auto target = e.target;
  if (!target) return true;
  // Plain sprites need the touch focus set by hand, so that a release outside them still arrives
  // here; widget buttons are left to handle it themselves.
  const bool ready = dynamic_cast<widgets::Button*>(target.get()) != nullptr;
  const std::string id = target->id;
  if (e.phase == "began") {
    if (!ready) display::setFocus(target, e.id);
    target->tint = Color::grey(0.5f);
    hudPress(id);
  } else if (e.phase == "moved") {
    if (!target->contentBounds().contains(e.x, e.y)) {
      target->tint = Color::grey(1);
      // Sliding off the button stops the turning at once, without waiting for the release.
      if (id == "leftRotate") leftRotPause();
      if (id == "rightRotate") rightRotPause();
    }
  } else if (e.phase == "ended" || e.phase == "cancelled") {
    if (!ready) display::setFocus(nullptr, e.id);
    target->tint = Color::grey(1);
    // The click sounds only for a release on the button, which is what hudRelease reports.
    if (hudRelease(id, widgets::releasedInside(e, *target))) audio().play(clickSFX);
  }
  return true;
}

void TableScene::hudAction(const std::string& id) {
  if (id == "pause") {
    if (isPlaying) {
      openPauseOverlay();
    } else {
      overlayState = "normal";
      resumeGame();
    }
  } else if (id == "zoomIn") {
    game::showBallNumber(balls, *ballNumbers);
  } else if (id == "hint") {
    showPath = !showPath;
  } else if (id == "contactPoint") {
    composer::showOverlay("pointSelOverlay", {"fade", 300, nullptr, false});
  } else if (id == "leftRotate") {
    leftRotPause();
  } else if (id == "rightRotate") {
    rightRotPause();
  } else if (id == "confirm") {
    confirmPlacement();
  } else if (id == "moveLeft") {
    nudgeCueBall(-0.5, 0);
  } else if (id == "moveRight") {
    nudgeCueBall(0.5, 0);
  } else if (id == "moveUp") {
    nudgeCueBall(0, -0.5);
  } else if (id == "moveDown") {
    nudgeCueBall(0, 0.5);
  }
}

void TableScene::hudPress(const std::string& id) {
  if (id == "leftRotate") leftRotStart();
  if (id == "rightRotate") rightRotStart();
}

bool TableScene::hudRelease(const std::string& id, bool inside) {
  // A rotation button acts even when the finger has left it, because its action is to stop the
  // timer started by the press. The others do nothing then, so a press can be taken back by
  // sliding away.
  if (inside || id == "leftRotate" || id == "rightRotate") hudAction(id);
  return inside;
}

void TableScene::openPauseOverlay() {
  pauseGame();
  overlayState = "pauseScene";
  composer::showOverlay("pauseScene", {"fade", 300, pauseParams(), false});
}

void TableScene::later(double ms, std::function<void()> fn) {
  // Drops the handles of finished timers, so the list stays short during a long match and holds
  // only what hide may need to cancel.
  std::erase_if(shortTimers_, [](const TimerHandle& h) { return !timer::isActive(h); });
  shortTimers_.push_back(timer::performWithDelay(ms, std::move(fn)));
}

// -------------------------------------------------------------------- aiming

void TableScene::setRot(double degrees) {
  game::rot = degrees;
  if (cueGroup) cueGroup->rotation = degrees;
  if (aimGroup) aimGroup->rotation = degrees;
}

bool TableScene::onCueDrag(Event& e) {
  if (!isPlaying || !canAim || !cueBall) return true;
  if (e.phase == "began") {
    display::setFocus(e.target, e.id);
  } else if (e.phase == "moved") {
    // The cue turns around the cue ball to follow the finger, so the distance of the finger from
    // the ball does not set the power.
    setRot(common::getAngle(cueBall->x, cueBall->y, e.x, e.y));
  } else if (e.phase == "ended" || e.phase == "cancelled") {
    display::setFocus(nullptr, e.id);
  }
  return true;
}

void TableScene::rotStart(TimerHandle& t, double step) {
  // The endless timer is made at the first press and only resumed by later ones, with the step it
  // was made with. Half a degree every 100 ms turns the cue by 5 degrees a second.
  if (!t) t = timer::performWithDelay(100, [this, step] { setRot(game::rot + step); }, 0);
  else timer::resume(t);
  isRotating = true;
}

void TableScene::rotPause(TimerHandle& t) {
  // Both directions share isRotating, so a release that follows a slide off the button does
  // nothing more, and a timer that never ran is not paused.
  if (!isRotating) return;
  timer::pause(t);
  isRotating = false;
}

void TableScene::rotStop(TimerHandle& t) {
  timer::cancel(t);
  // The empty handle makes the next press create a new timer instead of resuming a cancelled one.
  t.reset();
  isRotating = false;
}

void TableScene::leftRotStart() { rotStart(leftRotTimer, -0.5); }
void TableScene::leftRotPause() { rotPause(leftRotTimer); }
void TableScene::leftRotStop() { rotStop(leftRotTimer); }
void TableScene::rightRotStart() { rotStart(rightRotTimer, 0.5); }
void TableScene::rightRotPause() { rotPause(rightRotTimer); }
void TableScene::rightRotStop() { rotStop(rightRotTimer); }

void TableScene::onFrame() {
  if (!cueBall) return;
  // The path is drawn anew each frame, so it follows the aim without being told, and it vanishes
  // as soon as canAim or showPath is off.
  game::clearPath(*pathGroup);
  if (canAim && showPath) game::drawPath(*pathGroup, *cueBall, tableScale);
  if (cueBall->isFindingPlace) {
    // While the user holds the cue ball, the area in overlapBox is searched for object balls. The
    // answer is left in canPlace, which confirmPlacement reads, and shown by the forbidden sign
    // over the ball.
    const auto& b = game::overlapBox;
    bool taken = false;
    for (auto& o : physics::queryRegion(b[0], b[1], b[2], b[3]))
      if (o->id == "spriteBall") taken = true;
    cueBall->canPlace = !taken;
    if (forbidden) {
      forbidden->isVisible = taken;
      if (taken) forbidden->setPosition(cueBall->x, cueBall->y);
    }
  }
}

double TableScene::sliderHeight() const { return powerSlider ? powerSlider->contentHeight() : 0; }
double TableScene::sliderTop() const { return powerSlider ? powerSlider->y - sliderHeight() / 2 : 0; }

void TableScene::setSliderLevel(double y) {
  const double p = tableScene::powerAt(y, powerSlider->y, sliderHeight());
  // Moves the mask down with the finger: with a height of 200, the top gives -200, 50 below it
  // gives -150 and the bottom gives 0. The cue is drawn back by the same fraction of its full
  // travel.
  if (powerSliderBkg) powerSliderBkg->maskY = -sliderHeight() + (y - sliderTop());
  if (cue) cue->x = constants::CUE_MOVE_DIST * p;
}

void TableScene::sliderRest() {
  if (cue) cue->x = 6;
  // Two units higher than the mask stands at zero power.
  if (powerSliderBkg) powerSliderBkg->maskY = -sliderHeight() - 2;
}

// Dragging only shows the power; the stroke happens at the release, and only if isStroke accepts
// the value. The slider returns to rest either way, so a release that is no stroke simply cancels
// it.
bool TableScene::onPowerSliderTouch(Event& e) {
  if (!powerSlider) return true;
  const Bounds r = powerSlider->contentBounds();
  if (e.phase == "began") {
    display::setFocus(powerSlider, e.id);
    setSliderLevel(e.y);
  } else if (e.phase == "moved") {
    // Moves outside the slider leave the last level standing instead of pushing mask and cue past
    // their ends.
    if (r.contains(e.x, e.y) && e.y > r.yMin && e.y < r.yMax) setSliderLevel(e.y);
  } else if (e.phase == "ended" || e.phase == "cancelled") {
    display::setFocus(nullptr, e.id);
    const double p = tableScene::powerAt(e.y, powerSlider->y, sliderHeight());
    if (tableScene::isStroke(p)) {
      userShoot(p);
      controlsShown(false);
    }
    sliderRest();
  }
  return true;
}

void TableScene::applyForce(const Point& f, const Point& at, bool byBot) {
  if (!cueBall || !cueBall->body) return;
  cueBall->body->applyForce(f.x, f.y, at.x, at.y);
  // Every stroke that reaches the body passes here and is recorded with its time, force and point,
  // in the order played. resetMatch empties the record.
  strikes.push_back({app().now(), f, at, byBot});
}

// Needs a cue ball. onUserStroke runs before the force is applied, so the rules can open the
// stroke before any contact of it arrives.
void TableScene::userShoot(double p) {
  myEffect::fadeInOutStop();
  if (hudGroup->haloGroup) hudGroup->haloGroup->alpha = 0;
  onUserStroke();

  const Point c{cueBall->x, cueBall->y};
  // Must be worked out before xOffsetPercent is set back to 0 below; the chosen contact point
  // counts for one stroke.
  const Point at = tableScene::strikePoint(c, game::rot, xOffsetPercent, ballD(), ballH());
  const double F = constants::MAX_FORCE * p;
  const Point dir = tableScene::strokeDirection(game::rot);
  applyForce({F * dir.x, F * dir.y}, at, false);

  // This timer is not among those that hide cancels, so it holds the group weakly and does nothing
  // if the group is gone.
  std::weak_ptr<Group> cg = cueGroup;
  timer::performWithDelay(300, [cg] {
    if (auto g = cg.lock()) g->isVisible = false;
  });
  // From here on the cue cannot be dragged and no path is drawn while the balls roll.
  canAim = false;
  game::hideBallBound();
  startSleepCheck();
  audio().play(cueShotSFX);
  if (p == 1) common::explosionEffect(cueGroup->x - ballH() / 2, cueGroup->y);
  xOffsetPercent = 0;
  ++userShots;
}

void TableScene::resetCueOnBall() {
  game::resetCueGroup(cueGroup.get(), cueBall.get(), cue.get());
  resetAimMarker();
}

// The bot's counterpart of userShoot: the force acts at the ball's centre, without a contact
// offset, and starts the same sleep check, so both sides' shots end the same way.
void TableScene::strikeCueBall(const Point& force, bool byBot) {
  if (!cueBall) return;
  game::hideBallBound();
  applyForce(force, {cueBall->x, cueBall->y}, byBot);
  startSleepCheck();
  common::explosionEffect(cueGroup->x - ballH() / 2, cueGroup->y);
  audio().play(cueShotSFX);
}

// -------------------------------------------------------------------- contacts

strokeRules::Body TableScene::contactBody(const ObjectPtr& o, const Point& v) const {
  using K = strokeRules::Body::Kind;
  strokeRules::Body b;
  if (!o) return b;
  // The cue ball is recognised by identity, not by name. While it is being placed inHand is set,
  // which makes readContact pass over it.
  if (o == cueBall) {
    b.kind = K::cueBall;
    b.inHand = cueBall->isFindingPlace;
  } else if (o->id == "spriteBall") {
    b.kind = K::ball;
    b.index = o->index;
    // A ball already potted is reported as taken, so a second contact with the pocket can be told
    // from the first.
    if (auto bb = ball(o->index)) b.taken = bb->hasTouched;
  } else if (o->name == "pocket") {
    b.kind = K::pocket;
    b.index = o->index;
  } else if (o->name == "bumper") {
    b.kind = K::cushion;
  }
  // The speed comes from the velocity passed in, not from the body.
  b.speed = common::getVelocity(v.x, v.y);
  return b;
}

void TableScene::runMechanic(strokeRules::Mechanic m, const CollisionEvent& e) {
  using M = strokeRules::Mechanic;
  auto objectBall = [&]() -> BallPtr {
    for (const auto& o : {e.object1, e.object2})
      if (o && o->id == "spriteBall") return ball(o->index);
    return nullptr;
  };
  switch (m) {
    case M::pocketObjectBall: pocketObjectBall(objectBall(), true); break;
    case M::pocketEightBall: pocketObjectBall(objectBall(), false); break;
    case M::pocketCueBall: pocketCueBall(); break;
    case M::cushionRecord: {
      // The two objects of a contact come in either order, so the cushion is looked for by name
      // and the ball is whichever remains.
      const ObjectPtr bumper = e.object1 && e.object1->name == "bumper" ? e.object1 : e.object2;
      const ObjectPtr other = bumper == e.object1 ? e.object2 : e.object1;
      cushionRecord(bumper, other == cueBall ? cueBall : objectBall());
      break;
    }
    case M::none: break;
  }
}

void TableScene::cushionRecord(const ObjectPtr& bumper, const BallPtr& b) {
  if (!bumper || !b || !b->body) return;
  const Point v = b->body->getLinearVelocity();
  // Only remembers the mirrored velocity taken at the start of the contact; onPostCollision sets
  // it once the engine has computed its own bounce, which would overwrite it here. Near a jaw
  // nothing is stored, and an older record is cleared.
  b->vxvy = tableScene::cushionMirror(bumper->type, {bumper->x, bumper->y}, {b->x, b->y}, v);
}

void TableScene::onPostCollision(CollisionEvent& e) {
  for (const auto& o : {e.object1, e.object2}) {
    auto* b = asBall(o);
    if (!b || !b->vxvy || !b->body) continue;
    b->body->setLinearVelocity(b->vxvy->x, b->vxvy->y);
    // Used once: a record left in place would be set again at the ball's next contact of any kind.
    b->vxvy.reset();
  }
}

// The test handed to the fade is made when the fade ends. A cue ball that is being placed or has
// become fully opaque again by then keeps its body active, so a late fade cannot take a returned
// ball off the table.
void TableScene::pocketCueBall() {
  if (!cueBall) return;
  if (cueBall->body) {
    cueBall->body->setLinearVelocity(1, 1);
    cueBall->body->setAngularVelocity(1);
  }
  // The pocketed cue ball leaves the table until the shot end puts it back, so it cannot meet balls
  // that follow it into the pocket.
  fadeIntoPocket(cueBall, [](const gameObjects::Ball& ball) { return !ball.isFindingPlace && ball.alpha < 1; });
}

void TableScene::pocketObjectBall(const BallPtr& b, bool withSound, bool keepRolling) {
  if (!b) return;
  // Without the sound the ball is not marked as taken either, so later contacts still report it as
  // untouched.
  if (withSound) b->hasTouched = true;
  if (b->body) b->body->setLinearVelocity(1, 1);
  if (!keepRolling) b->stopRolling();
  if (b->outerShadow) b->outerShadow->alpha = 0;
  if (withSound) audio().play(potSFX);
  fadeIntoPocket(b, [](const gameObjects::Ball&) { return true; });
}

void TableScene::fadeIntoPocket(const BallPtr& b, std::function<bool(const gameObjects::Ball&)> leaves) {
  // The weak pointer lets a ball removed during the fade go; the completion then does nothing.
  std::weak_ptr<gameObjects::Ball> wb = b;
  TweenParams t;
  t.time = 200;
  t.alpha = 0;
  t.xScale = 0.3;
  t.yScale = 0.3;
  t.onComplete = [wb, leaves = std::move(leaves)](DisplayObject*) {
    if (auto ball = wb.lock(); ball && ball->body && leaves(*ball)) {
      ball->body->setActive(false);
      ball->body->setAwake(false);
    }
  };
  // Kept so that allAsleep can wait for the tween. A shot therefore does not end before the potted
  // ball's body has been switched off.
  pocketFades_.push_back(transition::to(b, t));
}

// -------------------------------------------------------------------- sleep check

bool TableScene::allAsleep() {
  std::erase_if(pocketFades_, [](const TransitionHandle& t) { return !transition::isActive(t); });
  if (!pocketFades_.empty()) return false;
  // Potted balls have inactive bodies and are passed over; otherwise one could keep the shot from
  // ending.
  auto awake = [](const BallPtr& b) { return b && b->body && b->body->isActive() && b->body->isAwake(); };
  if (awake(cueBall)) return false;
  for (auto& b : balls)
    if (awake(b)) return false;
  return true;
}

// The first look comes a second after the stroke, then one every tenth of a second, so a shot ends
// soon after the world has come to rest.
void TableScene::startSleepCheck() {
  stopSleepCheck();
  sleepCheckTimer = timer::performWithDelay(
      tableScene::kSleepCheckMs,
      [this](const TimerEvent& e) {
        // With a period of 100 ms the ninth call stands for 900 and is skipped; the tenth is the
        // first to look at the balls.
        if (e.count * tableScene::kSleepCheckMs < 1000 || !allAsleep()) return;
        // Stopped before onShotEnd, so a stroke started from there keeps its own new check.
        stopSleepCheck();
        onShotEnd();
      },
      0);
}

void TableScene::stopSleepCheck() {
  timer::cancel(sleepCheckTimer);
  sleepCheckTimer.reset();
}

void TableScene::stopPlay() {
  physics::pause();
  stopSleepCheck();
  isPlaying = false;
}

void TableScene::countWin() {
  auto& d = savedData::existData;
  const int totalWin = savedData::totalWin() + 1;
  // The new total is stored first and then used to look for an achievement. One that is found is
  // only flagged here, for showPendingAchievement to present when a table is next shown; a single
  // save covers both.
  d["totalWin"] = totalWin;
  if (auto index = eightBallRules::achievementAfterWin(totalWin, tableScene::purchases(), tableScene::upgradeCosts())) {
    d["achievementShow"] = true;
    achievementIndex = *index;
  }
  savedData::save();
}

void TableScene::countLoss() {
  savedData::existData["totalLose"] = savedData::totalLose() + 1;
  savedData::save();
}

// -------------------------------------------------------------------- ball in hand

void TableScene::startUserBallInHand() {
  if (!cueBall) return;
  freeBall->setPosition(cueBall->x, cueBall->y);
  freeBall->isVisible = true;
  controlsShown(false);
  cueGroup->isVisible = false;
  showPath = false;
  if (cueBall->body) cueBall->body->setActive(false);
  const double D = ballD(), h = ballH();
  // Left, top, right and bottom of the area that onFrame searches. A ball 20 wide and high at
  // (100, 100) gives 90, 90, 110, 110.
  game::overlapBox = {cueBall->x - D / 2, cueBall->y - h / 2, cueBall->x + D / 2, cueBall->y + h / 2};
  cueBall->isFindingPlace = true;
  forbidden->toFront();
  placementShown(true);
}

bool TableScene::onFreeBallTouch(Event& e) {
  if (e.phase == "began") {
    display::setFocus(freeBall, e.id);
  } else if (e.phase == "moved") {
    if (cueBall && cueBall->isFindingPlace)
      game::moveCueBall0(e.x, e.y, *cueBall, freeBall, forbidden, tableScale);
  } else if (e.phase == "ended" || e.phase == "cancelled") {
    display::setFocus(nullptr, e.id);
  }
  return true;
}

// The arrow buttons move the ball through the same routine as a drag, in steps of half a unit, and
// only while it is in hand.
void TableScene::nudgeCueBall(double dx, double dy) {
  if (!cueBall || !cueBall->isFindingPlace) return;
  game::moveCueBall0(cueBall->x + dx, cueBall->y + dy, *cueBall, freeBall, forbidden, tableScale);
}

void TableScene::confirmPlacement() {
  if (!cueBall || !cueBall->isFindingPlace) return;
  // canPlace is the answer of the latest frame. A refusal changes nothing, so the user can go on
  // moving the ball.
  if (!cueBall->canPlace) {
    native::showAlert("Cannot Place Here", "You cannot place the cue ball here", {"OK"});
    return;
  }
  endUserBallInHand();
  controlsShown(true);
  showPath = true;
}

// Undoes the placement but leaves the aiming controls and the path as they are; confirmPlacement
// switches those on itself.
void TableScene::endUserBallInHand() {
  if (freeBall) freeBall->isVisible = false;
  if (forbidden) forbidden->isVisible = false;
  resetCueOnBall();
  if (cueBall && cueBall->body) cueBall->body->setActive(true);
  if (cueBall) cueBall->isFindingPlace = false;
  placementShown(false);
}

// Prepares the table for the user's next stroke. After a foul the notice comes first, then the cue
// ball returns to a free spot. The controls are shown before the placement starts because
// startUserBallInHand hides them again.
void TableScene::userStrokeReady(bool foul, const std::function<void()>& notice) {
  foul = foul && cueBall;
  if (foul) {
    notice();
    putBackCueBall();
  }
  resetCueOnBall();
  controlsShown(true);
  if (foul) startUserBallInHand();
}

// -------------------------------------------------------------------- the bot's stroke

botPlayer::TableView TableScene::tableView() const {
  botPlayer::TableView t;
  if (cueBall) t.cueBall = {cueBall->x, cueBall->y};
  for (int i = 1; i <= int(balls.size()); ++i) {
    auto b = ball(i);
    if (b) t.balls.push_back({i, {b->x, b->y}, ballOnTable(i)});
  }
  for (int i = 1; i <= 6; ++i)
    if (auto p = pocket(i)) t.pockets[size_t(i - 1)] = {p->x, p->y};
  t.D = ballD();
  t.h = ballH();
  t.tableWidth = game::tableWidth;
  t.tableHeight = game::tableHeight;
  t.powerDistance = powerDistance;
  t.rayCast = [](Point from, Point to) {
    botPlayer::RayHit r;
    auto hit = physics::rayCast(from.x, from.y, to.x, to.y);
    if (!hit || !hit->object) return r;
    r.hit = true;
    r.name = hit->object->name;
    if (hit->object->index > 0) r.index = hit->object->index;
    return r;
  };
  return t;
}

// Plays the schedule as a chain in which the end of each tween starts the next step, until the
// strike step ends it. A schedule of fewer than four steps is not played at all.
void TableScene::botShoot(const botPlayer::BotShot& shot) {
  const auto steps = botPlayer::botShotSchedule(shot);
  if (steps.size() < 4) return;
  auto run = std::make_shared<std::function<void(size_t)>>();
  // The function refers to itself only weakly, as a strong reference would keep it alive for ever.
  // botRun_ is its owner, so cancelBotShot ends the chain by letting it go.
  std::weak_ptr<std::function<void(size_t)>> weakRun = run;
  *run = [this, steps, shot, weakRun](size_t i) {
    if (i >= steps.size()) return;
    const auto& st = steps[i];
    if (st.action == botPlayer::BotAction::strike) {
      botShotTransition.reset();
      botStrike(shot);
      return;
    }
    TweenParams t;
    t.time = st.durationMs;
    if (st.easeOutExpo) t.transition = easing::outExpo;
    if (st.action == botPlayer::BotAction::turnCue) t.rotation = st.to;
    else t.x = st.to;
    auto next = weakRun;
    t.onComplete = [next, i](DisplayObject*) {
      // Locking also holds the function during the call. That matters at the last step, where
      // botStrike empties botRun_ while the shot it reads still belongs to the running function.
      if (auto fn = next.lock()) (*fn)(i + 1);
    };
    // Turning applies to the whole group around the cue ball; the other steps slide the cue along
    // its own axis within the group.
    ObjectPtr target = st.action == botPlayer::BotAction::turnCue ? ObjectPtr(cueGroup) : cue;
    botShotTransition = transition::to(target, t);
  };
  botRun_ = run;
  (*run)(0);
}

void TableScene::botStrike(const botPlayer::BotShot& shot) {
  botRun_.reset();
  if (!cueBall) return;
  // Told before the force is applied, as in userShoot, so the stroke is open when its first
  // contact arrives.
  onBotStroke();
  cueGroup->isVisible = false;
  strikeCueBall(shot.forceVector, true);
}

void TableScene::pauseBotShot() {
  // One handle is enough, because the steps run one after another and each replaces the last.
  if (botShotTransition) transition::pause(botShotTransition);
}

void TableScene::resumeBotShot() {
  if (botShotTransition) transition::resume(botShotTransition);
}

void TableScene::cancelBotShot() {
  if (botShotTransition) transition::cancel(botShotTransition);
  botShotTransition.reset();
  botRun_.reset();
}

void TableScene::botPlaceCueBall(const botPlayer::TableView& view) {
  botPlaceCueBallBy([&view] { return botPlayer::botPlaceCueBall(view); });
}

// The body stays inactive while choose looks for a place, and isFindingPlace marks the ball as in
// hand. Both are undone before the cue is moved to the new position.
void TableScene::botPlaceCueBallBy(const std::function<botPlayer::Placement()>& choose) {
  if (!cueBall) return;
  if (cueBall->body) cueBall->body->setActive(false);
  cueBall->isFindingPlace = true;
  const auto place = choose();
  for (const auto& line : place.logLines) log(line);
  cueBall->setPosition(place.pos.x, place.pos.y);
  if (cueBall->body) cueBall->body->setActive(true);
  cueBall->isFindingPlace = false;
  cueGroup->x = cueBall->x;
  cueGroup->y = cueBall->y;
}

// -------------------------------------------------------------------- the target arrow

void TableScene::makeTargetArrow() {
  targetArrow = newSheetSprite(hudGroup.get(), gameSheet, gameSequenceData, "arrow");
  targetArrow->xScale = targetArrow->yScale = 0.7;
  targetArrow->rotation = -90;
  targetArrow->anchorX = 0.5;
  targetArrow->anchorY = 1;
  targetArrow->alpha = 0.8;
  targetArrow->isVisible = false;
}

void TableScene::showTargetArrow(double x, double y, bool onTop) {
  if (!targetArrow) return;
  if (arrowTransition) transition::cancel(arrowTransition);
  const double restY = y - 8;
  targetArrow->setPosition(x + 10, restY);
  targetArrow->isVisible = true;
  if (onTop) targetArrow->toFront();
  arrowCount = 0;
  moveTargetArrow(true, restY);
}

void TableScene::moveTargetArrow(bool up, double restY) {
  // Counts the end of each rise and hides the arrow at the fifth. That makes five rises and four
  // falls of 250 ms, so it is gone after about 2.25 seconds.
  if (!up && ++arrowCount >= 5) {
    targetArrow->isVisible = false;
    arrowTransition.reset();
    return;
  }
  TweenParams p;
  p.time = 250;
  p.y = up ? restY - 20 : restY;
  p.onComplete = [this, up, restY](DisplayObject*) { moveTargetArrow(!up, restY); };
  arrowTransition = transition::to(targetArrow, p);
}

void TableScene::hideTargetArrow() {
  if (arrowTransition) transition::cancel(arrowTransition);
  arrowTransition.reset();
  if (targetArrow) targetArrow->isVisible = false;
}

}  // namespace tw
