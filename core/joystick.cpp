/*
 * Runs a thumb stick that turns a drag into a strength from 0 to 1, an angle and two axis values.
 * newJoystick builds the group and fixes its centre and travel; onTouch then moves the touch disc,
 * updateReading derives the reading from the disc's offset, and placeKnob draws the knob from that
 * reading. While the stick runs, a frame listener hands it to the onMove callback. joystickStop
 * and joystickStart switch touches and that listener together.
 */
#include "core/joystick.h"

#include <algorithm>
#include <cmath>

#include "core/sheets.h"
#include "platform/log.h"

namespace tw::joystick {

using namespace platform;

namespace {
bool hasSequence(const std::vector<SpriteSequence>& seqs, const std::string& name) {
  return std::any_of(seqs.begin(), seqs.end(), [&](const SpriteSequence& s) { return s.name == name; });
}
}  // namespace

// The listener is registered with the runtime, not with this group, so it has to be removed
// separately. An id of 0 means there is none.
Joystick::~Joystick() {
  if (frameListener_) runtime::removeEventListener(frameListener_);
}

std::shared_ptr<Joystick> newJoystick(const JoystickOptions& o) {
  auto j = std::make_shared<Joystick>();
  double R = o.outerRadius > 0 ? o.outerRadius : 60;

  // Ring.
  ObjectPtr outer;
  if (!o.outerImage.empty()) {
    outer = display::newImage(nullptr, o.outerImage);
    outer->x = R;
    outer->y = R;
  } else {
    outer = display::newCircle(nullptr, R, R, R);
  }
  outer->alpha = o.outerAlpha;
  // The centre comes from the ring's displayed size, so an 80 by 80 image gives 40, 40 whatever
  // outerRadius says.
  double ringW = outer->width() * outer->xScale, ringH = outer->height() * outer->yScale;
  double cx = ringW / 2, cy = ringH / 2;
  if (!o.outerImage.empty()) {
    outer->x = cx;
    outer->y = cy;
  }

  // Knob.
  ObjectPtr inner;
  if (!o.innerImage.empty()) {
    inner = display::newImage(nullptr, o.innerImage);
  } else if (o.imageSheet && !o.innerImageName.empty() && hasSequence(o.sheetData, o.innerImageName)) {
    auto sp = display::newSprite(nullptr, o.imageSheet, o.sheetData);
    sp->setSequence(o.innerImageName);
    inner = sp;
  } else {
    auto c = display::newCircle(nullptr, 0, 0, o.innerRadius > 0 ? o.innerRadius : 24);
    c->setFillColor(0, 0, 0);
    inner = c;
  }
  inner->alpha = o.innerAlpha;
  double knobW = inner->width() * inner->xScale;

  // Background: an image, or a sprite of the sheet.
  ObjectPtr back;
  if (!o.backgroundImage.empty()) {
    back = display::newImage(nullptr, o.backgroundImage);
  } else if (o.imageSheet && hasSequence(o.sheetData, o.backgroundImageName)) {
    auto sp = display::newSprite(nullptr, o.imageSheet, o.sheetData);
    sp->setSequence(o.backgroundImageName);
    back = sp;
  } else {
    log("joystick: no background image");
    back = display::newCircle(nullptr, 0, 0, R);
    back->fill = Paint::none();
  }
  back->x = cx + o.background_x;
  back->y = cy + o.background_y;
  back->alpha = o.backgroundAlpha;

  // Touch disc.
  auto disc = display::newCircle(nullptr, cx, cy, std::max(1.0, knobW / 2));
  disc->setFillColor(1, 1, 1, float(o.ghost));
  // Nearly invisible at rest yet still touchable. The ghost fill shows properly only during a
  // drag, when onTouch raises this alpha to 1.
  disc->alpha = 0.01;
  disc->isHitTestable = true;

  j->insert(back);
  j->insert(outer);
  j->insert(inner);
  j->insert(disc);
  j->joystickBackground = back;
  j->joystickOuter = outer;
  j->joystickInner = inner;
  j->joystickTouch = disc;

  j->fadeEffect = o.joystickFade;
  j->fadeEffectAlpha = o.joystickAlpha;
  j->fadeEffectDelay = o.joystickFadeDelay;
  // Keeps the knob's edge inside the ring: a ring 60 wide and a knob 24 wide leave 18 of travel. A
  // knob as wide as the ring leaves none, and the strength then stays 0.
  j->joyMax = ringW / 2 - knobW / 2;
  j->joyCentreX = cx;
  j->joyCentreY = cy;
  j->alpha = o.joystickAlpha;
  j->x = o.position_x.value_or(15);
  j->y = o.position_y.value_or(display::contentHeight() - 15 - ringH);
  j->onMove_ = o.onMove;

  j->placeKnob();
  // The group owns the disc, so a listener on the disc holding a strong pointer back would keep
  // both alive.
  std::weak_ptr<Joystick> wj = j;
  disc->addEventListener("touch", [wj](Event& e) {
    auto js = wj.lock();
    return js ? js->onTouch(e) : false;
  });
  j->listening_ = true;
  j->registerFrame();
  return j;
}

// Returns early when a listener exists, so calling joystickStart twice does not make onMove run
// twice per frame.
void Joystick::registerFrame() {
  if (!onMove_ || frameListener_) return;
  std::weak_ptr<Joystick> wj = std::static_pointer_cast<Joystick>(shared_from_this());
  frameListener_ = runtime::addEventListener("enterFrame", [wj](Event& e) {
    // Runs between drags too, so the callback must expect an empty reading.
    if (auto js = wj.lock(); js && js->onMove_) js->onMove_(*js, e);
    return false;
  });
}

void Joystick::clearReading() {
  joyVector.reset();
  joyAngle.reset();
  joyX.reset();
  joyY.reset();
}

void Joystick::updateReading() {
  double dx = joystickTouch->x - joyCentreX, dy = joystickTouch->y - joyCentreY;
  double d = std::min(std::sqrt(dx * dx + dy * dy), joyMax);
  // Adding 90 makes up 0, right 90, down 180 and left 270. Up-left gives -135 + 90 = -45, which
  // becomes 315.
  double angle = std::atan2(dy, dx) * 180.0 / M_PI + 90;
  if (angle < 0) angle += 360;
  double r = angle * M_PI / 180.0;
  // With joyMax 18, a disc 9 to the right reads strength 0.5, joyX 0.5 and joyY 0; at 36 the
  // distance is cut to 18 and the strength is 1.
  joyVector = joyMax > 0 ? d / joyMax : 0;
  joyAngle = angle;
  joyX = std::sin(r) * *joyVector;
  joyY = -std::cos(r) * *joyVector;
}

// Uses the limited reading, not the disc, so the knob stops at joyMax while the disc follows the
// finger further.
void Joystick::placeKnob() {
  if (joyX && joyY) {
    joystickInner->x = std::floor(joyCentreX + *joyX * joyMax);
    joystickInner->y = std::floor(joyCentreY + *joyY * joyMax);
  } else {
    joystickInner->x = std::floor(joyCentreX);
    joystickInner->y = std::floor(joyCentreY);
  }
}

void Joystick::fadeTo(double a, double ms, double delay) {
  transition::cancel(tween);
  tween.reset();
  if (ms <= 0 && delay <= 0) {
    alpha = a;
    return;
  }
  TweenParams p;
  p.time = std::max(0.0, ms);
  p.delay = delay;
  p.alpha = a;
  tween = transition::to(shared_from_this(), p);
}

bool Joystick::onTouch(Event& e) {
  if (!listening_) return false;
  // Keeps the stick alive until the return, even if a listener of the events sent below drops it.
  auto self = shared_from_this();
  if (e.phase == "began") {
    display::setFocus(joystickTouch, e.id);
    touchId_ = e.id;
    Point p = contentToLocal(e.x, e.y);
    // Remembers where the disc was grabbed, so it does not jump to the finger on the first move.
    offX_ = p.x - joystickTouch->x;
    offY_ = p.y - joystickTouch->y;
    joystickTouch->alpha = 1;
    // The time shrinks with the distance left: from alpha 0.5 it takes 150 ms.
    if (fadeEffect) fadeTo(1, (1 - alpha) * 300);
    log("joystick touch");
    Event ev;
    ev.name = "joystickEvent";
    ev.type = "joystickTouch";
    ev.params = {{"type", "joystickTouch"}};
    runtime::dispatchEvent(ev);
    return true;
  }
  if (touchId_ != e.id) return true;
  if (e.phase == "moved") {
    Point p = contentToLocal(e.x, e.y);
    joystickTouch->x = p.x - offX_;
    joystickTouch->y = p.y - offY_;
    updateReading();
    placeKnob();
    return true;
  }
  if (e.phase == "ended" || e.phase == "cancelled") {
    display::setFocus(nullptr, e.id);
    touchId_ = -1;
    joystickTouch->x = joyCentreX;
    joystickTouch->y = joyCentreY;
    clearReading();
    placeKnob();
    joystickTouch->alpha = 0.01;
    if (fadeEffect) {
      double ms = (1 - fadeEffectAlpha) * 500;
      // A release before the fade-in has finished fades back at once; a fully visible stick waits
      // for the delay first.
      fadeTo(fadeEffectAlpha, ms, alpha < 1 ? 0 : fadeEffectDelay);
    }
    log("joystick release");
    Event ev;
    ev.name = "joystickEvent";
    ev.type = "joystickRelease";
    ev.params = {{"type", "joystickRelease"}};
    runtime::dispatchEvent(ev);
    return true;
  }
  return true;
}

// Ends a running drag without sending a joystickRelease event. The reading is cleared before
// placeKnob, which is what centres the knob.
void Joystick::joystickStop() {
  if (touchId_ >= 0) display::setFocus(nullptr, touchId_);
  touchId_ = -1;
  joystickTouch->x = joyCentreX;
  joystickTouch->y = joyCentreY;
  joystickTouch->alpha = 0.01;
  listening_ = false;
  clearReading();
  if (frameListener_) runtime::removeEventListener(frameListener_);
  frameListener_ = 0;
  placeKnob();
  if (fadeEffect && alpha != fadeEffectAlpha) fadeTo(fadeEffectAlpha, std::abs(alpha - fadeEffectAlpha) * 500);
}

void Joystick::joystickStart() {
  clearReading();
  registerFrame();
  listening_ = true;
}

}  // namespace tw::joystick
