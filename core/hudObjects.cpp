/*
 * Turns a kind name into a finished match control: create picks a branch, and a small builder
 * makes the sprite, button, text or group, places it in the parent and hands it back in Made.
 * Touches reach the caller's func either straight from a sprite's listener or, for framed buttons,
 * rewritten from widget events into the same touch form. The potted-ball rows come back as two
 * functions working on shared lists instead of a display object. The name text and the achievement
 * bar keep the handle of their running transition, so a later call can cancel it.
 */
#include "core/hudObjects.h"

#include <stdexcept>

#include "core/clock.h"
#include "core/constants.h"
#include "core/joystick.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/widgets.h"

namespace tw::hudObjects {

using namespace platform;

// showAchievement takes its upper bound from this list's size, so a message appended here can be
// shown without changing the check.
const std::vector<std::string> achievementMessages = {
    "",
    "Congratulation! New stick is unlocked! Equip it in the STORE!",
    "Amazing! You can extend path length now, upgrade in the STORE!",
    "Well done! You can increase striking power in the STORE now!",
};

// ---------------------------------------------------------------- player text

void PlayerText::reset() { alpha = 1; }

// Runs one 400 ms half of the blink and starts the opposite half when it completes: true fades to
// 0, then false fades back to 1, so a full blink lasts 800 ms. Nothing counts the blinks; the
// chain ends when blinking_ is false or the text is gone.
void PlayerText::blinkStep(bool out) {
  TweenParams p;
  p.time = 400;
  p.alpha = out ? 0 : 1;
  std::weak_ptr<PlayerText> self = std::static_pointer_cast<PlayerText>(shared_from_this());
  p.onComplete = [self, out](DisplayObject*) {
    if (auto t = self.lock(); t && t->blinking_) t->blinkStep(!out);
  };
  // The handle is replaced at every half, so pausing, resuming and cancelling act on the half that
  // is running now.
  blinkTrans = transition::to(shared_from_this(), p);
}

// A second call while blinking cancels the running half first; otherwise two chains would drive
// the same alpha.
void PlayerText::startBlinking() {
  if (blinking_) transition::cancel(blinkTrans);
  blinking_ = true;
  blinkStep(true);
}

// blinking_ stays true during a pause, which is what lets resumeBlinking pass its own check.
void PlayerText::pauseBlinking() {
  if (blinking_ && transition::isActive(blinkTrans)) transition::pause(blinkTrans);
}

void PlayerText::resumeBlinking() {
  if (blinking_ && transition::isActive(blinkTrans)) transition::resume(blinkTrans);
}

// Full alpha is restored at once, so a text stopped halfway through a fade does not stay half
// transparent.
void PlayerText::stopBlinking() {
  reset();
  if (blinking_) transition::cancel(blinkTrans);
  blinking_ = false;
  blinkTrans.reset();
}

// ---------------------------------------------------------------- achievement bar

void AchievementBar::showAchievement() {
  // The flag goes false before the bar moves and whatever the index is, even when no message
  // matches it.
  savedData::existData["achievementShow"] = false;
  int i = tw::achievementIndex;
  // An index outside the list leaves the label's previous text in place, and the bar still slides
  // down.
  if (i >= 1 && i < int(achievementMessages.size())) label->setText(achievementMessages[size_t(i)]);
  // slide_ holds the downward tween and later the upward one, so a new call also cuts short a bar
  // that is waiting to go back up.
  transition::cancel(slide_);
  TweenParams down;
  // Counted from the call, the bar moves down from 200 to 600 ms, rests until 5600 ms and is back
  // up at 6000 ms. At y -4 the lower 20 of its 24 units lie below the parent's top; at -24 none of
  // the rectangle does.
  down.delay = 200;
  down.time = 400;
  down.y = -4;
  down.transition = easing::outExpo;
  std::weak_ptr<AchievementBar> self = std::static_pointer_cast<AchievementBar>(shared_from_this());
  down.onComplete = [self](DisplayObject*) {
    auto b = self.lock();
    if (!b) return;
    TweenParams up;
    up.delay = 5000;
    up.time = 400;
    up.y = -24;
    up.transition = easing::outExpo;
    b->slide_ = transition::to(b, up);
  };
  slide_ = transition::to(shared_from_this(), down);
}

namespace {

// With scaled false the scaleX and scaleY of the options are ignored and the sprite keeps its own
// scale.
std::shared_ptr<Sprite> spriteOf(Group& parent, const SheetPtr& sheet, const std::vector<SpriteSequence>& seqs,
                                 const std::string& seq, const Options& o, bool scaled) {
  auto s = newSheetSprite(&parent, sheet, seqs, seq);
  s->x = o.x;
  s->y = o.y;
  if (scaled) {
    s->xScale = o.scaleX;
    s->yScale = o.scaleY;
  }
  return s;
}

// The listener passes touch events to func unchanged, unlike frameButton, which rewrites the phase
// of a release outside. Without a func the sprite is only drawn.
std::shared_ptr<Sprite> spriteButton(Group& parent, const std::string& seq, const std::string& id, const Options& o,
                                     bool scaled) {
  auto s = spriteOf(parent, buttonSheet, buttonSequenceData, seq, o, scaled);
  s->id = id;
  if (o.func) s->addEventListener("touch", o.func);
  return s;
}

// A ready-made button from one sheet frame; every phase of its touches goes to func.
ObjectPtr frameButton(Group& parent, const SheetPtr& sheet, const sheetInfo& info, const std::string& frame,
                      const std::string& id, const Options& o) {
  widgets::ButtonOptions b;
  b.id = id;
  b.sheet = sheet;
  // A frame name the sheet does not know falls back to frame 1 instead of failing. The sheet and
  // info arguments must belong together, because the index is looked up in one and used in the
  // other.
  b.defaultFrame = info.getFrameIndex(frame).value_or(1);
  b.overFrame = b.defaultFrame;
  b.width = 40;
  b.height = 42;
  // func is copied because the options are only a reference and may be gone by the time a touch
  // arrives.
  auto func = o.func;
  b.onEvent = [func](widgets::ButtonEvent& be) {
    if (!func || !be.target) return;
    // Works on a copy, so the changes below leave the widget's own touch alone. A widget event
    // without a touch starts from a blank event and still gets its name, phase and target.
    Event e = be.touch ? *be.touch : Event{};
    e.name = "touch";
    // A release outside the button is no release of it.
    e.phase = be.phase == "ended" && !be.inside ? "cancelled" : be.phase;
    e.target = be.target->shared_from_this();
    func(e);
  };
  auto btn = widgets::newButton(b, &parent);
  btn->id = id;
  btn->x = o.x;
  btn->y = o.y;
  btn->xScale = o.scaleX;
  btn->yScale = o.scaleY;
  return btn;
}

// The anchor decides which way the board extends from o.x: 1 puts its right edge there, 0 its left
// edge. Only the width is stretched, and the scale in the options is not used.
ObjectPtr board(Group& parent, const Options& o, double anchorX, double stretch) {
  auto s = newSheetSprite(&parent, gameSheet, gameSequenceData, "playerBoard");
  s->anchorX = anchorX;
  s->anchorY = 0.5;
  s->x = o.x;
  s->y = o.y;
  s->xScale = stretch;
  return s;
}

ObjectPtr playerText(Group& parent, const Options& o) {
  std::string a = o.align.value_or("center");
  auto align = a == "left" ? TextObject::Align::Left : a == "right" ? TextObject::Align::Right : TextObject::Align::Center;
  // Built directly as a PlayerText, so that as<PlayerText>() on the result works, and therefore
  // inserted by hand below. Only the presence of w is tested, so even a w of 0 gives the 112-wide
  // box.
  auto t = std::make_shared<PlayerText>(o.text.value_or("Unknown"), tw::customFont, 11, o.w ? 112 : 0, align);
  t->fill = constants::PAINT;
  t->x = o.x;
  t->y = o.y;
  parent.insert(t);
  return t;
}

ObjectPtr achievementBar(Group& parent) {
  auto g = std::make_shared<AchievementBar>();
  parent.insert(g);
  auto r = display::newRect(g.get(), 0, 0, constants::_W, 24);
  r->anchorX = 0;
  r->anchorY = 0;
  r->alpha = 0.9;
  r->strokeWidth = 4;
  r->setStrokeColor(0, 0, 0);
  auto t = display::newText(g.get(), "New achievement!", 6, 12, "native.systemFont", 12);
  t->anchorX = 0;
  t->anchorY = 0.5;
  t->setFillColor(0, 0, 0);
  g->bar = r;
  g->label = t;
  // Starts at the raised position to which showAchievement later returns it.
  g->y = -24;
  return g;
}

// The manager and both functions share the same two lists, so userIcons and botIcons show each
// change at once. The parent is held weakly: once it is gone, addIcon does nothing.
BallIconManagerPtr iconManager(Group& parent, const Options& o) {
  auto m = std::make_shared<BallIconManager>();
  m->userIcons = std::make_shared<std::vector<std::shared_ptr<Sprite>>>();
  m->botIcons = std::make_shared<std::vector<std::shared_ptr<Sprite>>>();
  std::weak_ptr<Group> wp = std::static_pointer_cast<Group>(parent.shared_from_this());
  double leftX = o.leftX.value_or(0), rightX = o.rightX.value_or(display::contentWidth()), y = o.y;
  auto users = m->userIcons, bots = m->botIcons;
  auto leftLimit = o.leftLimit;
  m->addIcon = [wp, users, bots, leftX, rightX, y, leftLimit](const std::string& side, int i) {
    if (side != "user" && side != "bot") return;
    auto p = wp.lock();
    if (!p) return;
    auto icon = newSheetSprite(p.get(), gameSheet, gameSequenceData, "ball" + std::to_string(i));
    icon->index = i;  // the ball's number: the rows are read back as ball lists
    icon->xScale = icon->yScale = 0.4;
    icon->y = y;
    double w = icon->width() * icon->xScale;
    auto& row = side == "user" ? *users : *bots;
    if (side == "user") {
      // The first icon's right edge touches leftX and each next one sits one width further left.
      // With leftX 200, w 20 and leftLimit 155 the centres are 190 and 170; a third at 150 would
      // reach 140, so it goes back to 190, one width lower.
      icon->x = row.empty() ? leftX - w / 2 : row.back()->x - w;
      // Taking the previous icon's y keeps the row on its current line after a wrap.
      if (!row.empty()) icon->y = row.back()->y;
      if (leftLimit && !row.empty() && icon->x - w / 2 < *leftLimit) {
        icon->x = leftX - w / 2;
        icon->y += w;
      }
    } else
      icon->x = row.empty() ? rightX + w / 2 : row.back()->x + w;
    row.push_back(icon);
  };
  // Icons leave the display first, then the lists are emptied, so the next addIcon starts again at
  // leftX or rightX. The list objects themselves stay, and pointers to them remain valid.
  m->clearIcons = [users, bots] {
    for (auto* row : {users.get(), bots.get()}) {
      for (auto it = row->rbegin(); it != row->rend(); ++it) (*it)->removeSelf();
      row->clear();
    }
  };
  return m;
}

ObjectPtr joystickKind(Group& parent, const Options& o) {
  joystick::JoystickOptions j;
  j.outerRadius = 30;
  // The ring is hidden, but its radius still sets the stick's centre and the knob's travel.
  j.outerAlpha = 0;
  j.imageSheet = buttonSheet;
  j.sheetData = buttonSequenceData;
  j.innerImageName = "joystickInner";
  j.backgroundImageName = "joystickDial";
  j.background_x = 0;
  j.background_y = 0;
  j.backgroundAlpha = 1;
  j.innerAlpha = 1;
  j.position_x = 12;
  // The ring is 60 high, so 72 leaves 12 below it, the same gap as on the left.
  j.position_y = display::contentHeight() - 72;
  j.ghost = 155.0 / 255.0;
  j.joystickAlpha = 0.5;
  j.joystickFade = true;
  j.joystickFadeDelay = 2000;
  // Without a func, onMove stays empty and the stick registers no frame listener. The func
  // receives the frame event, not the stick, so it must read the stick through the returned
  // object.
  if (auto f = o.func) {
    j.onMove = [f](joystick::Joystick&, Event& e) { f(e); };
  }
  auto js = joystick::newJoystick(j);
  // newJoystick returns a running stick; it is stopped here and ignores touches until
  // joystickStart is called.
  js->joystickStop();
  parent.insert(js);
  return js;
}

}  // namespace

// Kinds are compared exactly, case included. "ballIconManager" fills iconManager and leaves object
// null; every other known kind does the reverse.
Made create(const std::string& kind, Group& parent, const Options& o) {
  Made m;
  if (kind == "playerLeft") {
    m.object = board(parent, o, 1, 1);
  } else if (kind == "playerRight") {
    m.object = board(parent, o, 0, 1);
  } else if (kind == "playerText") {
    m.object = playerText(parent, o);
  } else if (kind == "playerIconNormal" || kind == "playerIconAnother" || kind == "playerIconBot") {
    std::string seq = kind == "playerIconNormal" ? "playerIcon" : kind == "playerIconAnother" ? "playerIcon2" : "robotIcon";
    auto s = spriteOf(parent, gameSheet, gameSequenceData, seq, o, true);
    s->anchorX = kind == "playerIconNormal" ? 0 : 1;
    m.object = s;
  } else if (kind == "pauseButton") {
    m.object = frameButton(parent, buttonSheet, buttonSheetInfo, "pause@2x", "pause", o);
  } else if (kind == "menuButton") {
    // Has the same id as pauseButton, so a listener that goes by id treats the two alike.
    m.object = frameButton(parent, buttonSheet, buttonSheetInfo, "list@2x", "pause", o);
  } else if (kind == "powerIcon") {
    m.object = spriteOf(parent, gameSheet, gameSequenceData, "powerIcon", o, true);
  } else if (kind == "powerSlider") {
    m.object = spriteOf(parent, gameSheet, gameSequenceData, "powerSlider", o, false);
  } else if (kind == "powerSliderBkg") {
    m.object = spriteOf(parent, gameSheet, gameSequenceData, "powerSliderBack", o, false);
  } else if (kind == "rightRotBtn") {
    m.object = spriteButton(parent, "rightRot", "rightRotate", o, true);
  } else if (kind == "leftRotBtn") {
    m.object = spriteButton(parent, "leftRot", "leftRotate", o, true);
  } else if (kind == "hintButton") {
    m.object = spriteButton(parent, "hint", "hint", o, true);
  } else if (kind == "contactPointBtn") {
    m.object = spriteButton(parent, "whitepool", "contactPoint", o, true);
  } else if (kind == "clock") {
    auto c = clock::newClock(13);
    c->x = o.x;
    c->y = o.y;
    parent.insert(c);
    m.object = c;
  } else if (kind == "joystick") {
    m.object = joystickKind(parent, o);
  } else if (kind == "confirmCBPosBtn") {
    m.object = frameButton(parent, gameSheet, gameSheetInfo, "ok@2x", "confirm", o);
  } else if (kind == "leftMoveBtn") {
    m.object = spriteButton(parent, "leftArrow", "moveLeft", o, false);
  } else if (kind == "rightMoveBtn") {
    m.object = spriteButton(parent, "rightArrow", "moveRight", o, false);
  } else if (kind == "upMoveBtn") {
    m.object = spriteButton(parent, "upArrow", "moveUp", o, false);
  } else if (kind == "downMoveBtn") {
    m.object = spriteButton(parent, "downArrow", "moveDown", o, false);
  } else if (kind == "achievementBar") {
    m.object = achievementBar(parent);
  } else if (kind == "ballIconManager") {
    m.iconManager = iconManager(parent, o);
  } else if (kind == "zoomInBtn") {
    m.object = spriteButton(parent, "zoomIn", "zoomIn", o, true);
  } else if (kind == "recBtn") {
    m.object = spriteButton(parent, "record", "recording", o, true);
  } else if (kind == "rcvSoundBtn") {
    m.object = spriteButton(parent, "rcvSound", "playRcvSound", o, true);
  } else if (kind == "vsLabel") {
    // Position and size are fixed here; the options are not read for this kind.
    auto t = display::newText(&parent, "VS", display::contentWidth() / 2, 20, tw::customFont, 20, 0,
                              TextObject::Align::Center);
    t->fill = constants::PAINT;
    m.object = t;
  } else if (kind == "nameFrameL") {
    m.object = board(parent, o, 1, 1.2);
  } else if (kind == "nameFrameR") {
    m.object = board(parent, o, 0, 1.2);
  } else {
    throw std::runtime_error("ERROR: object type not found");
  }
  return m;
}

}  // namespace tw::hudObjects
