/*
 * Builds the main menu and keeps its state in step with the back key, the server's events and the
 * banner. The shared control helpers come first: create wires the buttons, settings column and
 * sign-in popup with them, and show and hide switch the per-visit listeners on and off. The string
 * menuState records what lies over the menu; code that opens or closes something sets it, and
 * onBackKey reads it to decide what to close. Online play leads either straight to the ball choice
 * or, without a saved name, through the sign-in popup. The saved name in existData thus decides
 * the route, and onClientEvent can rewrite it when the player's info arrives.
 */
#include "screens/menuScene.h"
#include "online/shareLib.h"
#include "online/fbHelper.h"
#include "online/client.h"
#include "ads/myAdsLib.h"

#include <cmath>
#include <cstdlib>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/customDialog.h"
#include "core/main.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/transition.h"

namespace tw {

using namespace platform;
using savedData::existData;
using menuKit::fitWidth;

namespace {
menuScene* theMenu = nullptr;  // the one menu of the run

// Counted in bytes, not characters. A longer uid from the server is treated like a missing one and
// clears the saved name.
constexpr size_t kMaxNameBytes = 64;

void notAvailable(const std::string& name) { log(name + " is not available"); }

// The menu's own panels (sign-in popup, share panel) lie in its view, under the banner: it gives way.
void coverBanner(bool covered) {
  if (myBanner) myBanner->setCovered(covered);
}

// Opens an overlay that may be missing from this build.
bool openOverlay(const std::string& name, double ms, bool modal, SceneParams params = nullptr) {
  // Asking first turns a missing overlay into a log line and a false result instead of a request
  // for an unknown scene.
  if (!composer::hasScene(name)) {
    notAvailable(name);
    return false;
  }
  SceneOptions o;
  o.effect = "fade";
  o.time = ms;
  o.isModal = modal;
  o.params = std::move(params);
  composer::showOverlay(name, o);
  return true;
}

// Folds an absent and an empty name into one nullopt, so callers have a single test for whether
// somebody is signed in.
std::optional<std::string> savedUserName() {
  std::string s = savedData::userName();
  if (s.empty()) return std::nullopt;
  return s;
}

// The online count as shown: a whole number, or 0 for anything that is none.
long long playerCount(const nlohmann::json& num) {
  // Numbers and numeric strings are accepted and the fraction is cut: 3.7 gives 3, "12" gives 12,
  // while "12x", -5 and null give 0.
  double v = 0;
  if (num.is_number()) {
    v = num.get<double>();
  } else if (num.is_string()) {
    const std::string s = num.get<std::string>();
    char* end = nullptr;
    v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
    // strtod stops at the first character it can't use, so the text counts as a number just when
    // the end pointer has reached the terminator.
    if (s.empty() || !end || *end != '\0') v = 0;
  }
  // Must stay ahead of the cast: converting a NaN or a double beyond the range of long long is
  // undefined behaviour.
  if (!std::isfinite(v) || v < 0 || v > 1e12) return 0;
  return static_cast<long long>(v);
}

TweenParams tween(double ms) {
  TweenParams p;
  p.time = ms;
  return p;
}
}  // namespace

// ---------------------------------------------------------------- shared controls

namespace menuKit {

bool isSoundOn() { return savedData::isSoundOn(); }

void playClick() { audio().play(clickSFX); }

void playMusic(const Sound& music, int fadeinMs) {
  // Volume stays with the channel, so it is set to full first; a lower level set earlier would
  // otherwise carry over to this track.
  audio().setVolume(1, MUSIC_CHANNEL);
  PlayOptions o;
  o.channel = MUSIC_CHANNEL;
  o.loops = -1;
  o.fadein = fadeinMs;
  audio().play(music, o);
}

// Walks a group recursively, so every picture inside darkens with it. Text is left out before the
// tint is set and keeps its own colour.
void setPressedTint(DisplayObject& o, bool pressed) {
  const Color c = pressed ? Color{0.5f, 0.5f, 0.5f, 1} : Color{1, 1, 1, 1};
  if (dynamic_cast<TextObject*>(&o)) return;
  o.tint = c;
  if (auto* g = dynamic_cast<Group*>(&o))
    for (auto& child : g->children()) setPressedTint(*child, pressed);
}

void fitWidth(TextObject& t, double maxWidth) {
  const double w = t.width();
  // A text 200 wide with a limit of 170 gets 0.85. One that fits gets exactly 1, which also undoes
  // the narrowing left by a longer text before it, so call this after every setText.
  const double k = (w > maxWidth && w > 0) ? maxWidth / w : 1.0;
  t.xScale = t.yScale = k;
}

std::shared_ptr<ImageObject> backdrop(Group& g, const std::string& file, double w, double h) {
  auto bg = display::newImageRect(&g, file, w, h);
  bg->x = w / 2;
  bg->y = h / 2;
  return bg;
}

void fadeTo(const std::string& scene, double ms, SceneParams params) {
  SceneOptions o;
  o.effect = "fade";
  o.time = ms;
  o.params = std::move(params);
  composer::gotoScene(scene, o);
}

// Takes the caller's id by reference and drops the listener it names before adding the new one, so
// calling it on each show leaves one listener, not a growing pile.
void listenBackKey(ListenerId& id, std::function<void()> onBack) {
  stopListening(id);
  id = runtime::addEventListener("backToPrevScene", [onBack = std::move(onBack)](Event&) {
    onBack();
    return false;
  });
}

// Zero means no listener. Clearing the id here makes a second call harmless and lets the
// destructor skip it.
void stopListening(ListenerId& id) {
  if (id) runtime::removeEventListener(id);
  id = 0;
}

// There is one shake timer for the whole program, so starting a shake on a new target ends the one
// before.
void stopShake() {
  timer::cancel(shakeTimer);
  shakeTimer.reset();
}

void restartShake(const ObjectPtr& target) {
  stopShake();
  // The timer holds the target weakly: it must not keep a button alive after its scene is gone,
  // and a tick that finds no target does nothing.
  std::weak_ptr<DisplayObject> wt = target;
  shakeTimer = timer::performWithDelay(
      1600,
      [wt] {
        if (auto t = wt.lock(); t && !t->isRemoved()) myEffect::jitter(t);
      },
      0);
}

widgets::ButtonPtr frameButton(Group* parent, const FrameButton& b) {
  widgets::ButtonOptions o;
  o.id = b.id;
  o.sheet = buttonSheet;
  // An unknown frame name falls back to frame 0 rather than failing.
  o.defaultFrame = buttonSheetInfo.getFrameIndex(b.frame).value_or(0);
  // Both states use the same picture; the pressed look comes from the tint set in onEvent.
  o.overFrame = o.defaultFrame;
  o.width = b.width;
  o.height = b.height;
  o.x = b.x;
  o.y = b.y;
  if (!b.label.empty()) {
    o.label = b.label;
    o.font = constants::BOLD_FONT;
    o.fontSize = 16;
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {0, 0, 0, 0.5f};
  }
  o.onEvent = [](widgets::ButtonEvent& e) {
    if (!e.target) return;
    // Sliding off the button clears the tint and sliding back restores it. Phases other than began
    // and moved clear it too.
    setPressedTint(*e.target, (e.phase == "began" || e.phase == "moved") && e.inside);
  };
  // Copied because b is usually a local of the caller and is gone by the time the button is
  // released.
  auto act = b.onRelease;
  o.onRelease = [act](widgets::ButtonEvent&) {
    if (act) act();
  };
  auto btn = widgets::newButton(o, parent);
  btn->x = b.x;
  btn->y = b.y;
  // Width and height describe the unscaled frame: 155 by 32 at scale 0.8 shows as 124 by 25.6, and
  // layout sums must use the scaled size.
  btn->xScale = btn->yScale = b.scale;
  return btn;
}

void tapButton(DisplayObject& o, std::function<void()> onTap) {
  // The listener keeps a raw pointer, since a shared one stored in the object's own listener would
  // keep the object alive for ever. The object must already be owned by a shared_ptr for
  // shared_from_this to work.
  o.addEventListener("touch", [raw = &o, onTap = std::move(onTap)](Event& e) {
    if (e.phase == "began") {
      // With the focus set, later phases of this finger come here even when it leaves the button,
      // so the tint is restored wherever it is lifted.
      display::setFocus(raw->shared_from_this(), e.id);
      raw->tint = Color::grey(0.5f);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      display::setFocus(nullptr, e.id);
      raw->tint = Color::grey(1);
      // A cancelled touch restores the look but doesn't count as a tap, nor does a release outside
      // the bounds.
      if (e.phase == "ended" && raw->contentBounds().contains(e.x, e.y)) onTap();
    }
    return true;
  });
}

// Unlike tapButton, this reports a release anywhere and passes on whether the finger was inside,
// leaving the decision to the callback.
std::shared_ptr<Sprite> holdSprite(Group* parent, const SheetPtr& sheet, const std::vector<SpriteSequence>& seqs,
                                   const std::string& sequence, const std::string& id,
                                   std::function<void(bool inside)> onRelease) {
  auto s = newSheetSprite(parent, sheet, seqs, sequence);
  s->id = id;
  // Shared so that copies of the listener see the same flag.
  auto tracking = std::make_shared<bool>(false);
  DisplayObject* raw = s.get();
  s->addEventListener("touch", [raw, tracking, onRelease = std::move(onRelease)](Event& e) {
    const bool inside = raw->contentBounds().contains(e.x, e.y);
    if (e.phase == "began") {
      *tracking = true;
      display::setFocus(raw->shared_from_this(), e.id);
      setPressedTint(*raw, true);
      return true;
    }
    // A finger that went down elsewhere and slid onto the sprite is not claimed.
    if (!*tracking) return false;
    if (e.phase == "moved") {
      setPressedTint(*raw, inside);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      *tracking = false;
      display::setFocus(nullptr, e.id);
      setPressedTint(*raw, false);
      if (e.phase == "ended" && onRelease) onRelease(inside);
    }
    return true;
  });
  return s;
}

}  // namespace menuKit

// ---------------------------------------------------------------- globals

void offlineBtnReset() {
  // The menu exists from create to its destructor; outside that span the call does nothing.
  if (theMenu) theMenu->offlineUsed = false;
}

void onlineBtnReset() {
  if (theMenu) theMenu->onlineUsed = false;
}

void openOnlinePicker() {
  // Set before the overlay opens, so that the back key closes the choice instead of raising the
  // exit dialog.
  menuState = "ballNumOverlay";
  showBallChoice("online");
}

// ---------------------------------------------------------------- the screen

bool menuScene::isCurrent() const { return composer::currentScene() == this; }

void menuScene::create(SceneEvent&) {
  theMenu = this;
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;
  menuKit::backdrop(g, "IMG/menuBG.jpg", W, H);

  auto logo = newSheetSprite(&g, gameSheet, gameSequenceData, "logo");
  logo->id = "logo";
  logo->xScale = logo->yScale = 0.8;
  logo->x = W / 2;
  logo->y = 50 + logo->contentHeight() / 2;

  // Online, offline and store in the right half, 8 apart, the first at the vertical centre.
  const double rightX = W * 0.75, mainH = 32 * 0.8;
  auto mainButton = [&](const std::string& frame, const std::string& id, int row, std::function<void()> act) {
    menuKit::FrameButton b;
    b.frame = frame;
    b.id = id;
    b.width = 155;
    b.height = 32;
    b.scale = 0.8;
    b.x = rightX;
    // With H = 320 the rows are centred at 160, 193.6 and 227.2: the scaled height 25.6 plus the
    // gap of 8 makes 33.6 a row.
    b.y = H / 2 + row * (mainH + 8);
    b.onRelease = [act = std::move(act)] {
      if (myExitDialog && myExitDialog->isShown()) return;  // the dialog's layer lets touches through
      act();
    };
    return menuKit::frameButton(&g, b);
  };
  onlineBtn = mainButton("onlinePlayers@2x", "online", 0, [this] {
    if (savedUserName()) {
      openOnlinePicker();
      return;
    }
    openSignInPopup();
    menuState = "fbLoginOverlay";
    menuKit::playClick();
  });
  offlineBtn = mainButton("offineGame@2x", "offline", 1, [this] {
    if (offlineUsed) return;  // once per show
    // Stops a second tap during the fade from asking for the scene change again; show clears it
    // through offlineBtnReset.
    offlineUsed = true;
    menuKit::fadeTo("modeScene", 300);
    menuKit::playClick();
  });
  storeBtn = mainButton("store@2x", "howto", 2, [] {
    menuKit::fadeTo("storeScene", 300);
    menuKit::playClick();
  });

  // The two links at the top left, clear of the house banner along the top edge.
  auto link = [&](const std::string& label, const std::string& id, double top, std::function<void()> act) {
    menuKit::FrameButton b;
    b.frame = "myButton3@2x";
    b.id = id;
    b.width = 165;
    b.height = 30;
    b.scale = 0.6;
    b.label = label;
    // Positions are centres, so half the scaled width is added to the margin: 10 + 49.5 = 59.5
    // puts the left edge at 10.
    b.x = 10 + 165 * 0.6 / 2;
    b.y = top + 30 * 0.6 / 2;
    b.onRelease = [act = std::move(act)] {
      if (myExitDialog && myExitDialog->isShown()) return;
      act();
    };
    return menuKit::frameButton(&g, b);
  };
  const double linksTop = myAdsLib::BANNER_BOTTOM + 8;
  howtoBtn = link("HOW TO PLAY", "tutScene", linksTop, [] {
    menuKit::fadeTo("tutorialScene", 300);
    menuKit::playClick();
  });
  moreBtn = link("MORE  GAMES", "more", linksTop + 30 * 0.6 + 12, [] {
    if (myList) myList->show();
    menuKit::playClick();
  });

  // The online-player panel at the bottom centre.
  auto panel = display::newRoundedRect(&g, W / 2, H - 6 - 19, 180, 38, 8);
  panel->id = "onlinePanel";
  panel->setFillColor(0, 0, 0, 1);
  panel->alpha = 0.7;
  // One line, centred; a count too long for the panel is narrowed to it.
  onlineNumText = display::newText(&g, "Online Players: 100", W / 2, panel->y, customFont, 13, 0,
                                   TextObject::Align::Center);
  onlineNumText->id = "onlineNum";
  onlineNumText->setFillColor(1, 1, 0.2f, 1);
  fitWidth(*onlineNumText, 170);

  // The settings button at the bottom right with its column above it.
  menuKit::FrameButton s;
  s.frame = "setting@2x";
  s.id = "setting";
  s.width = 165;
  s.height = 30;
  // With W = 480 the centre is 389.5. The column's x is derived from it below: 389.5 + 82.5 - 26 =
  // 446, so moving the button moves the column too.
  s.x = W - 8 - 165 / 2.0;
  s.y = H - 8 - 15;
  s.onRelease = [this] {
    if (myExitDialog && myExitDialog->isShown()) return;
    if (columnOpen) closeSettingsColumn();
    else openSettingsColumn();
    menuKit::playClick();
  };
  buildColumn(g);  // under the button, so the button covers the column's lower end
  settingBtn = menuKit::frameButton(&g, s);
  // Over the button's right end, clear of the main buttons.
  columnClip->x = s.x + 165 / 2.0 - 26;
  columnClip->y = s.y;

  // The sign-in popup over a dim layer.
  dimLayer = display::newRect(&g, W / 2, H / 2, W, H);
  dimLayer->id = "dimLayer";
  dimLayer->setFillColor(0, 0, 0, 1);
  dimLayer->alpha = 0;
  // Returning true claims the event, so a touch on the layer doesn't go on to the buttons beneath
  // it.
  dimLayer->addEventListener("touch", [](Event&) { return true; });
  dimLayer->addEventListener("tap", [](Event&) { return true; });
  // Comes after the dim layer, so the popup is drawn above it, and after onlineBtn, whose position
  // it reads.
  buildSignInPopup(g);

  // Stays registered from create to destroy, also while other scenes are up. Hence the scene name
  // is checked again when the delay is over, before the ball choice is opened.
  signInListener = runtime::addEventListener("signInEvent", [](Event& e) {
    if (e.params.is_object() && e.params.value("selBall", false) == true)
      timer::performWithDelay(400, [] {
        if (composer::getSceneName() == "menuScene") openOnlinePicker();
      });
    return false;
  });
  // Covers the dialog closing by its own controls; without it the next back key would try to hide
  // a dialog that is already gone.
  if (myExitDialog) myExitDialog->onClosed = [] { menuState = "normal"; };
  setSoundBtnState();
}

// Two nested groups: the outer one stays put and carries the mask, the inner one slides within it.
// At y 0 the icons are visible, at closedColumnY they are outside the mask.
void menuScene::buildColumn(Group& g) {
  columnClip = display::newGroup(&g);
  columnClip->id = "settingsColumnClip";
  columnClip->setMask("IMG/buttonGroupMask.png");
  columnClip->maskY = -106;
  settingsColumn = display::newGroup(columnClip.get());
  settingsColumn->id = "settingsColumn";

  auto icon = [&](const std::string& seq, const std::string& id, std::function<void()> act) {
    return menuKit::holdSprite(settingsColumn.get(), buttonSheet, buttonSequenceData, seq, id,
                               [act = std::move(act)](bool) {
                                 if (myExitDialog && myExitDialog->isShown()) return;
                                 act();
                                 menuKit::playClick();
                               });
  };
  soundIcon = icon("soundOn", "sound", [this] { onSoundSwitch(); });
  shareIcon = icon("share", "share", [this] {
    // The panel lies over the top edge: the banner gives way while it is up.
    view->insert(shareLib::init(socialShareMessage, shareLib::menuReplacements(), [] { coverBanner(false); }));
    coverBanner(true);
  });
  leaderIcon = icon("leader", "leader", [] { openOverlay("leaderboard", 200, false); });
  renameIcon = icon("rename", "rename", [this] { onRename(); });

  // From the bottom, each 20 plus 70 % of its height above the one below; the sound icon one settings-button
  // height above the button's centre.
  double y = -30;
  for (auto* s : {soundIcon.get(), shareIcon.get(), leaderIcon.get(), renameIcon.get()}) {
    s->x = 0;
    s->y = y;
    // The step is taken from the icon just placed, the lower of the two: at 40 high it is 20 + 28
    // = 48, so the next one goes from -30 to -78.
    y -= 20 + 0.7 * s->contentHeight();
  }
  closedColumnY = 400;  // far below, out of the mask
  settingsColumn->y = closedColumnY;
}

// Children are placed around the group's own centre, so the whole popup can be moved and scaled as
// one piece by tweenSignInPopup.
void menuScene::buildSignInPopup(Group& g) {
  const double W = display::contentWidth(), H = display::contentHeight();
  signInPopup = display::newGroup(&g);
  signInPopup->id = "signInPopup";
  auto back = newSheetSprite(signInPopup.get(), gameSheet, gameSequenceData, "popup");
  back->xScale = back->yScale = 0.7;

  auto box = [&](const std::string& id, const std::string& text, double y) {
    auto grp = display::newGroup(signInPopup.get());
    grp->id = id;
    grp->y = y;
    auto r = display::newRoundedRect(grp.get(), 0, 0, 160, 42, 10);
    r->setFillColor(0.95f, 0.95f, 0.95f, 1);
    r->setStrokeColor(0.2f, 0.2f, 0.2f, 1);
    r->strokeWidth = 1;
    auto t = display::newText(grp.get(), text, 0, 0, constants::BOLD_FONT, 14);
    t->setFillColor(0.1f, 0.1f, 0.1f, 1);
    fitWidth(*t, 160 - 2 * 8);  // a margin inside the rounded ends
    return std::make_pair(grp, t);
  };
  auto [login, loginText] = box("login", "Login with Facebook", -32);
  auto [guest, guestLabel] = box("guest", "Register", 32);
  // Kept because openSignInPopup rewrites this label each time.
  guestText = guestLabel;
  (void)loginText;

  auto closeIcon = newSheetSprite(signInPopup.get(), gameSheet, gameSequenceData, "close");
  closeIcon->id = "close";
  closeIcon->xScale = closeIcon->yScale = 0.4;
  // Measured from the popup's centre: once the popup is at mid-screen and full scale, the icon
  // sits 24 from the left and top edges of the screen.
  closeIcon->x = -W / 2 + 24;
  closeIcon->y = -H / 2 + 24;
  menuKit::setPressedTint(*closeIcon, false);

  // The three keep the touch from the press on and act on its release wherever the finger is lifted.
  auto hold = [this](const ObjectPtr& o, bool tints, std::function<void()> act) {
    auto tracking = std::make_shared<bool>(false);
    DisplayObject* raw = o.get();
    o->addEventListener("touch", [this, raw, tracking, tints, act = std::move(act)](Event& e) {
      if (e.phase == "began") {
        *tracking = true;
        display::setFocus(raw->shared_from_this(), e.id);
        if (tints) menuKit::setPressedTint(*raw, true);
        return true;
      }
      if (!*tracking) return false;
      if (e.phase == "moved") {
        if (tints) menuKit::setPressedTint(*raw, raw->contentBounds().contains(e.x, e.y));
      } else if (e.phase == "ended" || e.phase == "cancelled") {
        *tracking = false;
        display::setFocus(nullptr, e.id);
        if (tints) menuKit::setPressedTint(*raw, false);
        // The popup can still be touched while it shrinks away; the flag, cleared at the start of
        // closing, keeps a late release from acting again.
        if (e.phase == "ended" && popupOpen) {
          act();
          menuKit::playClick();
        }
      }
      return true;
    });
  };
  hold(closeIcon, true, [this] { closeSignInPopup(); });
  hold(login, false, [this] {
    fbLogin();
    closeSignInPopup();
    // The closing tween takes 300 ms, so the choice opens after the popup has gone, provided the
    // menu is still the current scene.
    timer::performWithDelay(400, [] {
      if (composer::getSceneName() == "menuScene") openOnlinePicker();
    });
  });
  hold(guest, false, [this] {
    closeSignInPopup();
    // Without a saved name the player is asked for one first; selBall is the same flag the
    // signInEvent listener tests before it opens the ball choice.
    if (!savedUserName()) {
      openOverlay("nameInputOverlay", 300, true, makeParams({{"selBall", true}}));
    } else {
      timer::performWithDelay(400, [] {
        if (composer::getSceneName() == "menuScene") openOnlinePicker();
      });
    }
  });

  // Starts as a transparent tenth-size copy on the online button, the same state that
  // tweenSignInPopup(false) returns it to.
  signInPopup->x = onlineBtn->x;
  signInPopup->y = onlineBtn->y;
  signInPopup->xScale = signInPopup->yScale = 0.1;
  signInPopup->alpha = 0;
}

void menuScene::openSignInPopup() {
  auto it = existData.find("userName");
  // A name of the wrong type or an empty one is removed from the record, and the file is written
  // just when something was removed.
  if (it != existData.end() && (!it->is_string() || it->get<std::string>().empty())) {
    existData.erase("userName");
    savedData::save();
  }
  auto name = savedUserName();
  // With the name Ann the label reads "Sign in as Ann". Its width varies with the name, so it must
  // be fitted again.
  guestText->setText(name ? "Sign in as " + *name : "Register");
  fitWidth(*guestText, 160 - 2 * 8);
  popupOpen = true;
  tweenSignInPopup(true);
}

void menuScene::closeSignInPopup() {
  // Cleared before the tween starts, so the popup's controls are dead from the first frame of
  // closing.
  popupOpen = false;
  menuState = "normal";
  tweenSignInPopup(false);
}

// Open: the popup grows from the online button to the centre over the dimmed screen; closed: back again.
void menuScene::tweenSignInPopup(bool open) {
  coverBanner(open);
  // Running tweens are dropped first; after a quick open and close two of them would otherwise
  // pull the same properties both ways.
  transition::cancel(dimLayer.get());
  transition::cancel(signInPopup.get());
  auto d = tween(300);
  d.alpha = open ? 0.7 : 0;
  transition::to(dimLayer, d);
  auto p = tween(open ? 400 : 300);
  p.x = open ? display::contentWidth() / 2 : onlineBtn->x;
  p.y = open ? display::contentHeight() / 2 : onlineBtn->y;
  p.xScale = p.yScale = open ? 1 : 0.1;
  p.alpha = open ? 1 : 0;
  transition::to(signInPopup, p);
}

void menuScene::openSettingsColumn() {
  columnOpen = true;
  // Opening during a close takes over from wherever the column is at that moment.
  transition::cancel(columnTrans);
  auto t = tween(300);
  t.y = 0;
  t.transition = easing::outExpo;
  columnTrans = transition::to(settingsColumn, t);
}

void menuScene::closeSettingsColumn() {
  columnOpen = false;
  transition::cancel(columnTrans);
  auto t = tween(300);
  t.y = closedColumnY;
  t.transition = easing::outExpo;
  columnTrans = transition::to(settingsColumn, t);
}

void menuScene::setSoundBtnState() { soundIcon->setSequence(menuKit::isSoundOn() ? "soundOn" : "soundOff"); }

void menuScene::onSoundSwitch() {
  auto& a = audio();
  const int ch = menuKit::MUSIC_CHANNEL;
  // The icon's sequence serves as the current state, which is why setSoundBtnState must bring it
  // into line with the saved setting on every show.
  if (soundIcon->sequence() == "soundOff") {
    soundIcon->setSequence("soundOn");
    existData["isSoundOn"] = true;
    savedData::save();
    // Paused music goes on where it stopped; a channel with nothing on it starts the menu music
    // with a 3 s fade-in; one already playing is left alone.
    if (a.isChannelPaused(ch)) {
      a.resume(ch);
    } else if (!a.isChannelActive(ch)) {
      menuKit::playMusic(menuMusic, 3000);
    }
  } else {
    soundIcon->setSequence("soundOff");
    existData["isSoundOn"] = false;
    savedData::save();
    // Paused rather than stopped, so that switching the sound on again can resume it.
    if (a.isChannelPlaying(ch)) a.pause(ch);
  }
}

void menuScene::onRename() {
  native::showAlert("EDIT INFO", "Do you want to edit your NICK NAME or MESSAGES?",
                    {"Edit Name", "Edit Messages", "Cancel"}, [this](int k) {
                      // Buttons count from 1 in the order given; 3, Cancel, matches no branch and
                      // changes nothing.
                      if (k == 1) {
                        openOverlay("nameInputOverlay", 300, true);
                      } else if (k == 2) {
                        if (!composer::hasScene("msgEditOverlay")) {
                          notAvailable("msgEditOverlay");
                          return;
                        }
                        menuState = "msgEditOverlay";
                        // A listener left from an earlier opening is removed first, so one closing
                        // event isn't handled twice.
                        if (msgEditListener) runtime::removeEventListener(msgEditListener);
                        msgEditListener = runtime::addEventListener("hideMsgEditOverlay", [this](Event&) {
                          menuState = "normal";
                          runtime::removeEventListener(msgEditListener);
                          msgEditListener = 0;
                          return false;
                        });
                        openOverlay("msgEditOverlay", 300, true);
                      }
                    });
}

void menuScene::onClientEvent(const nlohmann::json& params) {
  if (!params.is_object()) return;
  const std::string type = params.value("type", std::string());
  if (type == constants::CLIENT_MY_INFO_RECEIVED) {
    auto info = params.find("info");
    // The old info is replaced as a whole, and by an empty object if none came, so the lookup of
    // uid below works in both cases.
    myInfo = (info != params.end() && info->is_object()) ? *info : nlohmann::json::object();
    // The type is tested before the value is read, because get<std::string> throws on anything but
    // a string. A missing, empty or overlong uid erases the saved name, and the online button then
    // leads to the sign-in popup again.
    auto uid = myInfo.find("uid");
    if (uid != myInfo.end() && uid->is_string() && !uid->get<std::string>().empty() &&
        uid->get<std::string>().size() <= kMaxNameBytes)
      existData["userName"] = uid->get<std::string>();
    else
      existData.erase("userName");
    savedData::save();
  } else if (type == constants::CLIENT_GET_ONLINE_PLAYER_NUM) {
    // An event without num passes null to playerCount and shows 0.
    onlineNumText->setText("Online Players: " + std::to_string(playerCount(params.value("num", nlohmann::json()))));
    fitWidth(*onlineNumText, 170);
  }
}

// One press undoes one step according to menuState. Whatever opens something new over the menu
// must set a state that is handled here, and reset it to "normal" on closing.
void menuScene::onBackKey() {
  if (menuState == "normal") {
    if (myExitDialog) myExitDialog->show();
    menuState = "exitDialog";
  } else if (menuState == "exitDialog") {
    if (myExitDialog) myExitDialog->hide();
    menuState = "normal";
  } else if (menuState == "ballNumOverlay") {
    composer::hideOverlay("fade", 400);
    menuState = "normal";
  } else if (menuState == "fbLoginOverlay") {
    closeSignInPopup();
    menuState = "normal";
  } else if (menuState == "msgEditOverlay") {
    composer::hideOverlay("fade", 300);
    menuState = "normal";
  }
}

// The counterpart of the ballNumOverlay branch in onBackKey, for a choice closed without the back
// key.
void menuScene::ballChoiceClosed() { menuState = "normal"; }

void menuScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    if (clientListener) runtime::removeEventListener(clientListener);
    // Registered ahead of the two client requests below, so that even a quick answer finds its
    // listener.
    clientListener = runtime::addEventListener("clientEvent", [this](Event& ev) {
      onClientEvent(ev.params);
      return false;
    });
    // Asked for just when no name is saved; the answer arrives in onClientEvent and may fill it
    // in.
    if (!savedUserName()) client::clientGetPlayerInfo(myDeviceID);
    setSoundBtnState();
    offlineBtnReset();
    onlineBtnReset();
    client::clientGetOnlinePlayerNum();
    if (myBanner) {
      myBanner->setPos(display::contentWidth() / 2, 26);
      // Without an interstitial object the banner gets nullopt, which is distinct from a definite
      // false.
      myBanner->show(myInterstitial ? myInterstitial->isShowing : std::nullopt, myList);
    }
    menuKit::restartShake(moreBtn);
    return;
  }
  // Reached in the phase after Will, so the back key has no effect on the menu while it is still
  // fading in.
  menuKit::listenBackKey(backListener, [this] { onBackKey(); });
}

void menuScene::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    // Both ids are zeroed as well, ready for the next show to register anew.
    menuKit::stopListening(clientListener);
    menuKit::stopListening(backListener);
    menuState = "normal";
    menuKit::stopShake();
    // Nothing of the menu stays up over the next screen.
    if (myExitDialog && myExitDialog->isShown()) myExitDialog->hide();
    // Also sets menuState to "normal" and starts the tween back to the online button, so the popup
    // is closed when the menu returns.
    if (popupOpen) closeSignInPopup();
    if (myBanner) {
      myBanner->hide();
      // Cleared for the next screen too: a covered flag left set would outlast the panel that
      // caused it.
      myBanner->setCovered(false);
    }
    return;
  }
  // Done in the later phase, when the menu has faded out, so the column isn't seen sliding away.
  closeSettingsColumn();
}

void menuScene::destroy(SceneEvent&) {
  runtime::removeEventListener(signInListener);
  signInListener = 0;
  common::removeAll(*view);
}

menuScene::~menuScene() {
  // Catches the listeners that hide and destroy didn't remove, such as msgEditListener; they
  // capture this and must not outlive the scene.
  for (auto id : {signInListener, clientListener, backListener, msgEditListener})
    if (id) runtime::removeEventListener(id);
  // The comparison keeps a menu created in the meantime registered when an older one is destroyed.
  if (theMenu == this) theMenu = nullptr;
}

}  // namespace tw
