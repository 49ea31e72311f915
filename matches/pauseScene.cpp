/*
 * Slides a pause panel over the scene named in coveredScene and turns its buttons and icons into
 * actions. create builds both button sets and parks the panel off the left edge; show picks the
 * set and slides it in, and hide slides it out. The controls hand a short id to act, which changes
 * scene, opens another overlay or page, or flips the sound. leaving_ is shared by them all, so
 * once a way out is taken later releases are ignored.
 */
#include "matches/pauseScene.h"
#include "ads/adsLib.h"

#include <algorithm>

#include "core/commonEffects.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw {

using namespace platform;

namespace {
constexpr int MUSIC_CHANNEL = 1;
// Button centres are 48 apart starting at 116, so three rows sit at 116, 164 and 212 with gaps of
// 16.
constexpr double kButtonH = 32, kFirstButtonY = 100 + kButtonH / 2, kButtonStep = kButtonH + 16;

double W() { return display::contentWidth(); }
double H() { return display::contentHeight(); }

bool soundOn() {
  return savedData::isSoundOn();
}

// Tints an object and, for a group, everything in it.
void tintTree(DisplayObject& o, float v) {
  o.tint = Color::grey(v);
  if (auto* g = dynamic_cast<Group*>(&o))
    for (auto& c : g->children()) tintTree(*c, v);
}

// A sprite control: grey while a touch holds it, acting when the touch is lifted over it.
void makeIcon(const std::shared_ptr<Sprite>& icon, std::function<void()> onRelease) {
  // The listener is stored on the icon itself, so a shared pointer captured there would keep the
  // icon alive; the weak one breaks that cycle.
  std::weak_ptr<Sprite> weak = icon;
  icon->addEventListener("touch", [weak, fn = std::move(onRelease)](Event& e) {
    auto s = weak.lock();
    if (!s) return true;
    if (e.phase == "began") {
      // Focus keeps the later phases of this touch coming to the icon even when the finger slides
      // off, so the grey tint is undone wherever it lifts.
      display::setFocus(s, e.id);
      tintTree(*s, 0.5f);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      display::setFocus(nullptr, e.id);
      tintTree(*s, 1);
      // The action runs last, after focus and tint are restored, since it may start leaving the
      // scene. A cancelled touch, or one lifted outside the icon, triggers nothing.
      if (e.phase == "ended" && s->contentBounds().contains(e.x, e.y)) fn();
    }
    return true;
  });
}

widgets::ButtonPtr menuButton(Group* parent, const std::string& id, const std::string& label, double x, double y,
                              std::function<void()> onRelease) {
  widgets::ButtonOptions o;
  o.id = id;
  o.x = x;
  o.y = y;
  o.width = 155;
  o.height = kButtonH;
  o.sheet = buttonSheet;
  o.defaultFrame = buttonSheetInfo.getFrameIndex("pauseMenuBtn@2x").value_or(0);
  o.overFrame = o.defaultFrame;
  o.label = label;
  o.font = "native.systemFontBold";
  o.fontSize = 12;
  o.labelDefault = {1, 1, 1, 1};
  o.labelOver = {0, 0, 0, 0.5f};
  o.onEvent = [](widgets::ButtonEvent& be) {
    if (be.phase == "began") tintTree(*be.target, 0.5f);
    if (be.phase == "ended" || be.phase == "cancelled") tintTree(*be.target, 1);
  };
  o.onRelease = [fn = std::move(onRelease)](widgets::ButtonEvent&) { fn(); };
  return widgets::newButton(o, parent);
}

void notAvailable(const std::string& name) { log(name + " is not available"); }
}  // namespace

bool isTutorialMode(const SceneParams& params) {
  if (!params || !params->has("mode")) return false;
  const auto& m = params->values["mode"];
  // The type is tested first because get<std::string>() throws on a value of another type, such as
  // a number.
  return m.is_string() && m.get<std::string>() == tutorialMode;
}

void startMusicLater(const Sound& next, bool fadeOutNow) {
  if (fadeOutNow) audio().fadeOut(MUSIC_CHANNEL, 500);
  // The callback runs after this function has returned, so it keeps its own copy instead of the
  // reference. The 600 ms wait lets the 500 ms fade finish before the channel is reused.
  Sound track = next;
  timer::performWithDelay(600, [track] {
    audio().setVolume(1, MUSIC_CHANNEL);
    PlayOptions o;
    o.channel = MUSIC_CHANNEL;
    o.loops = -1;
    o.fadein = 1000;
    audio().play(track, o);
  });
}

double pauseScene::panelWidth() const { return W() / 2; }

void pauseScene::create(SceneEvent& e) {
  if (e.parent) coveredScene = e.parent->sceneName;
  leaving_ = false;

  // The dim layer takes every touch meant for the table.
  dim = display::newRect(view.get(), 0, 0, W(), H());
  dim->anchorX = dim->anchorY = 0;
  dim->setFillColor(0, 0, 0);
  dim->alpha = 0.5;
  dim->addEventListener("touch", [](Event&) { return true; });
  dim->addEventListener("tap", [](Event&) { return true; });

  panelGroup = display::newGroup(view.get());
  const double cx = W() / 5;
  panel = display::newRoundedRect(panelGroup.get(), cx, H() / 2, panelWidth(), H(), 10);
  panel->setFillColor(0, 0, 0);
  panel->alpha = 0.7;

  title = newSheetSprite(panelGroup.get(), gameSheet, gameSequenceData, "pauseLabel");
  title->xScale = 0.5;
  title->yScale = 0.6;
  title->x = cx;
  title->y = title->height() / 2 + 8;

  const double y0 = kFirstButtonY;
  continueBtn = menuButton(panelGroup.get(), "continue", "CONTINUE", cx, y0, [this] { act("continue"); });
  backBtn = menuButton(panelGroup.get(), "back", "BACK TO MENU", cx, y0 + kButtonStep, [this] { act("back"); });
  replayBtn = menuButton(panelGroup.get(), "replay", "REPLAY", cx, y0 + 2 * kButtonStep, [this] { act("replay"); });
  // The tutorial pair has the same ids and actions as its normal counterparts but is spread wider,
  // at 124 and 188. It overlaps the normal buttons, so useLayout must keep just one set visible
  // and enabled.
  tutContinueBtn = menuButton(panelGroup.get(), "continue", "CONTINUE", cx, y0 + 8, [this] { act("continue"); });
  tutMenuBtn = menuButton(panelGroup.get(), "back", "MENU", cx, y0 + kButtonStep + 24, [this] { act("back"); });

  soundIcon = newSheetSprite(panelGroup.get(), buttonSheet, buttonSequenceData, soundOn() ? "soundOn" : "soundOff");
  soundIcon->id = "sound";
  soundIcon->x = 42;
  // The icon row keeps clear of the lowest button (16 below it, like the gaps between the buttons).
  const double lowestButtonBottom = kFirstButtonY + 2 * kButtonStep + kButtonH / 2;
  // With H = 320 and an icon 40 high, the first value is 226 and the second 228 + 16 + 20 = 264,
  // so the icon sits at 264. With H = 400 the first value, 306, wins.
  soundIcon->y = std::max(H() - (soundIcon->height() + 54), lowestButtonBottom + 16 + soundIcon->height() / 2);
  makeIcon(soundIcon, [this] { act("sound"); });

  leaderIcon = newSheetSprite(panelGroup.get(), buttonSheet, buttonSequenceData, "leader");
  leaderIcon->id = "leader";
  leaderIcon->x = soundIcon->x + soundIcon->width() + 30;
  leaderIcon->y = soundIcon->y;
  makeIcon(leaderIcon, [this] { act("leader"); });

  rateIcon = newSheetSprite(panelGroup.get(), buttonSheet, buttonSequenceData, "rateIcon");
  rateIcon->id = "rate";
  rateIcon->xScale = rateIcon->yScale = 0.7;
  rateIcon->x = leaderIcon->x + leaderIcon->width() + 30;
  rateIcon->y = soundIcon->y;
  makeIcon(rateIcon, [this] { act("rate"); });

  // Out of sight to the left until shown.
  panelGroup->x = -panelWidth();
  useLayout(false);
}

void pauseScene::useLayout(bool tutorial) {
  tutorialLayout = tutorial;
  for (auto& b : {continueBtn, backBtn, replayBtn}) {
    b->isVisible = !tutorial;
    b->setEnabled(!tutorial);
  }
  for (auto& b : {tutContinueBtn, tutMenuBtn}) {
    b->isVisible = tutorial;
    b->setEnabled(tutorial);
  }
  title->setSequence(tutorial ? "options" : "pauseLabel");
  // The new sequence may have another height, so the title is placed again to keep its top 8 from
  // the screen's edge.
  title->y = title->height() / 2 + 8;
}

void pauseScene::show(SceneEvent& e) {
  // The layout is settled in the Will phase, while the panel is still off screen; the slide-in
  // belongs to the other phase.
  if (e.phase == SceneEvent::Phase::Will) {
    adsLib::showBannerAd("bottom");
    useLayout(isTutorialMode(e.params));
    return;
  }
  TweenParams slide;
  slide.time = 300;
  slide.x = 0;
  slide.transition = easing::outExpo;
  transition::to(panelGroup, slide);
}

void pauseScene::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    // A slide-in that is still running would go on writing x against the slide-out, so it is
    // stopped first.
    transition::cancel(panelGroup.get());
    TweenParams slide;
    slide.time = 300;
    slide.x = -panelWidth();
    slide.transition = easing::outExpo;
    transition::to(panelGroup, slide);
    return;
  }
  adsLib::removeBannerAd();
}

void pauseScene::destroy(SceneEvent&) { common::removeAll(*view); }

void pauseScene::act(const std::string& id) {
  // Sound and rate leave leaving_ unset, so they can be used repeatedly; the leaderboard sets it
  // only if that scene exists. Ignored releases return here, before the click sound.
  if (leaving_) return;
  if (id == "continue") {
    leaving_ = true;
    composer::hideOverlay("fade", 300);
    runtime::dispatchEvent("continue");
  } else if (id == "back") {
    leaving_ = true;
    adsLib::showFullscreenAd();
    if (soundOn()) startMusicLater(menuMusic, true);
    composer::hideOverlay("fade", 300);
    composer::gotoScene("menuScene", {"fade", 500, nullptr, false});
  } else if (id == "replay") {
    leaving_ = true;
    adsLib::showFullscreenAd();
    composer::gotoScene("composerCanvas", {"fade", 300, makeParams({{"nextScene", coveredScene}}), false});
  } else if (id == "sound") {
    toggleSound();
  } else if (id == "leader") {
    if (composer::hasScene("leaderboard")) {
      leaving_ = true;
      composer::showOverlay("leaderboard", {"fade", 200, nullptr, false});
    } else {
      notAvailable("leaderboard");
    }
  } else if (id == "rate") {
    systemServices().openURL(storePageUrl());
  }
  audio().play(clickSFX);
}

// The icon's sequence serves as the current state: create sets it from the saved flag, and both
// change together here. Switching off pauses the music rather than stopping it, so switching on
// can resume the same track; bgMusic is started only when the channel is idle.
void pauseScene::toggleSound() {
  auto& a = audio();
  if (soundIcon->sequence() == "soundOff") {
    soundIcon->setSequence("soundOn");
    savedData::existData["isSoundOn"] = true;
    savedData::save();
    if (a.channelState(MUSIC_CHANNEL) == ChannelState::Idle) {
      PlayOptions o;
      o.channel = MUSIC_CHANNEL;
      o.loops = -1;
      o.fadein = 3000;
      a.play(bgMusic, o);
    } else if (a.isChannelPaused(MUSIC_CHANNEL)) {
      a.resume(MUSIC_CHANNEL);
    }
  } else {
    soundIcon->setSequence("soundOff");
    savedData::existData["isSoundOn"] = false;
    savedData::save();
    if (a.isChannelPlaying(MUSIC_CHANNEL)) a.pause(MUSIC_CHANNEL);
  }
}

}  // namespace tw
