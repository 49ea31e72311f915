/*
 * Builds the offline mode screen and routes its buttons to a scene fade or to the ball-choice
 * overlay. create lays out the widgets, show hooks the back key once the screen has arrived, and
 * hide unhooks it before the screen leaves. Two pieces of state steer the rest: modeState decides
 * whether the back key closes the overlay or leaves the screen, and leaving lets one match or
 * stage button act per visit.
 */
#include "screens/modeScene.h"
#include "ads/myAdsLib.h"
#include "ads/adsLib.h"

#include "core/commonEffects.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/timer.h"
#include "screens/menuScene.h"

namespace tw {

using namespace platform;

void switchToGameMusic() {
  if (!menuKit::isSoundOn()) return;
  audio().fadeOut(menuKit::MUSIC_CHANNEL, 500);
  // The wait outlasts the 500 ms fade-out, so the new track does not cut into the old one on the
  // shared channel.
  timer::performWithDelay(600, [] {
    if (!menuKit::isSoundOn()) return;  // switched off meanwhile
    menuKit::playMusic(bgMusic, 1000);
  });
}

void modeScene::create(SceneEvent&) {
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;
  menuKit::backdrop(g, "IMG/menuBG.jpg", W, H);

  auto titleSprite = newSheetSprite(&g, gameSheet, gameSequenceData, "modeTitle");
  titleSprite->x = W / 2;
  titleSprite->y = 16 + titleSprite->contentHeight() / 2;

  // Four buttons one under the other, 8 apart, right of the centre line.
  const double x = W / 2 + 32, h = 32, gap = 8;
  double y = H / 2 - 48;
  // Each call uses the current y and then moves it down by h + gap, so the order of the calls is
  // the order on screen: with H = 320 the buttons get y = 112, 152, 192 and 232.
  auto button = [&](const std::string& frame, const std::string& id, double w, std::function<void()> act) {
    menuKit::FrameButton b;
    b.frame = frame;
    b.id = id;
    b.width = w;
    b.height = h;
    b.x = x;
    b.y = y;
    b.onRelease = std::move(act);
    y += h + gap;
    return menuKit::frameButton(&g, b);
  };
  eightBallBtn = button("8ball@2x", "eightBall", 166, [this] { startOnce("gameScene", true); });
  nineBallBtn = button("9ball@2x", "nightBall", 166, [this] { startOnce("gameScene2", true); });
  // false leaves the music alone: the stage pages still belong to the menus.
  arcadeBtn = button("arcade@2x", "arcade", 164, [this] { startOnce("stageScene", false); });
  practiceBtn = button("practice@2x", "practice", 164, [] {
    // Set so that the back key closes the overlay instead of leaving the screen.
    modeState = "ballNumOverlay";
    showBallChoice("practice");
    menuKit::playClick();
  });

  backBtn = menuKit::holdSprite(&g, buttonSheet, buttonSequenceData, "back", "back", [](bool inside) {
    if (!inside) return;
    menuKit::fadeTo("menuScene", 300);
    menuKit::playClick();
  });
  backBtn->x = 8 + backBtn->contentWidth() / 2;
  backBtn->y = H - 8 - backBtn->contentHeight() / 2;

  menuKit::FrameButton more;
  more.frame = "myButton3@2x";
  more.id = "more";
  more.width = 165;
  more.height = 30;
  more.scale = 0.7;
  more.label = "MORE  GAMES";
  more.x = W - 8 - 165 * 0.7 / 2;
  more.y = H - 8 - 30 * 0.7 / 2;
  more.onRelease = [] {
    if (myList) myList->show();
  };
  moreBtn = menuKit::frameButton(&g, more);
}

void modeScene::startOnce(const std::string& scene, bool gameMusic) {
  if (leaving) return;  // once per visit, silently
  leaving = true;
  menuKit::fadeTo(scene, 500);
  if (gameMusic) switchToGameMusic();
  menuKit::playClick();
}

void modeScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    menuKit::restartShake(moreBtn);
    return;
  }
  menuKit::listenBackKey(backListener, [this] { onBackKey(); });
  adsLib::showFullscreenAd();
}

void modeScene::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    menuKit::stopListening(backListener);
    // A state left at "ballNumOverlay" would make the first back press of the next visit try to
    // close an overlay.
    modeState = "normal";
    menuKit::stopShake();
    return;
  }
  // Cleared once the screen has gone; doing it in the Will phase would let a tap during the fade
  // start a second scene.
  leaving = false;
}

void modeScene::destroy(SceneEvent&) { common::removeAll(*view); }

// The listener captures this, so it must not outlive the scene.
modeScene::~modeScene() { menuKit::stopListening(backListener); }

void modeScene::ballChoiceClosed() { modeState = "normal"; }

void modeScene::onBackKey() {
  if (modeState == "ballNumOverlay") {
    modeState = "normal";
    composer::hideOverlay("fade", 300);
    return;
  }
  menuKit::fadeTo("menuScene", 500);
}

}  // namespace tw
