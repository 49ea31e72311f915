/*
 * Shows a modal choice between two ball games and sends the player on to practice or online play.
 * showBallChoice passes the destination as a parameter, create reads it and builds the sprites,
 * and show sets the matching title. The opening ends in either choose or close, which share the
 * chosen flag so that only the first takes effect.
 */
#include "screens/ballNumOverlay.h"

#include "core/commonEffects.h"
#include "core/main.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/timer.h"
#include "screens/menuScene.h"
#include "screens/modeScene.h"

namespace tw {

using namespace platform;

void showBallChoice(const std::string& nextScene) {
  SceneOptions o;
  o.effect = "fade";
  o.time = 300;
  o.isModal = true;
  o.params = makeParams({{"nextScene", nextScene}});
  composer::showOverlay("ballNumOverlay", o);
}

void ballNumOverlay::create(SceneEvent& e) {
  opener = e.parent;
  // Anything other than "practice", including no parameter, leads to online play.
  if (e.params && e.params->has("nextScene") && e.params->values["nextScene"] == "practice") nextScene = "practice";
  else nextScene = "online";

  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;
  auto shade = display::newRect(&g, W / 2, H / 2, W, H);
  shade->setFillColor(0, 0, 0, 0.9f);
  shade->id = "ballChoiceShade";
  // Returning true keeps touches from the scene below. The tints are reset here too, because a
  // finger may press a sprite and lift over the shade.
  shade->addEventListener("touch", [this](Event& ev) {
    if (ev.phase == "ended" || ev.phase == "cancelled") restoreTints();
    return true;
  });

  const double cx = W / 2, cy = H / 2 + 12;
  auto popup = newSheetSprite(&g, gameSheet, gameSequenceData, "popup");
  popup->x = cx;
  popup->y = cy;

  // Each choice sits beside the centre line, 18 from it.
  auto choice = [&](const std::string& seq, const std::string& id, int side, int balls) {
    auto s = newSheetSprite(&g, buttonSheet, buttonSequenceData, seq);
    s->id = id;
    s->xScale = s->yScale = 0.6;
    // Relies on the scale set just before: a sprite 100 wide after scaling sits 68 from the centre
    // line, leaving its inner edge at 18.
    s->x = cx + side * (18 + s->contentWidth() / 2);
    s->y = cy + 20;
    // A raw pointer, because a shared one stored in the sprite's own listener would keep the
    // sprite alive.
    s->addEventListener("touch", [this, balls, raw = s.get()](Event& ev) {
      if (ev.phase == "began") {
        menuKit::setPressedTint(*raw, true);
      } else if (ev.phase == "ended") {
        restoreTints();
        choose(balls);
      } else if (ev.phase == "cancelled") {
        restoreTints();
      }
      return true;
    });
    return s;
  };
  // The number handed to choose is 15 for the "8ball" sprite and 9 for the "9ball" one.
  eightBall = choice("8ballOL", "8ball", -1, 15);
  nineBall = choice("9ballOL", "9ball", 1, 9);

  title = display::newText(&g, "", cx, cy - 40, customFont, 36);
  title->id = "ballChoiceTitle";

  closeIcon = newSheetSprite(&g, gameSheet, gameSequenceData, "close");
  closeIcon->id = "close";
  closeIcon->x = 10 + closeIcon->contentWidth() / 2;
  closeIcon->y = 10 + closeIcon->contentHeight() / 2;
  closeIcon->addEventListener("touch", [this](Event& ev) {
    if (ev.phase == "began") {
      menuKit::setPressedTint(*closeIcon, true);
    } else if (ev.phase == "ended") {
      restoreTints();
      close();
    } else if (ev.phase == "cancelled") {
      restoreTints();
    }
    return true;
  });
}

void ballNumOverlay::show(SceneEvent& e) {
  // The title is set in the Will phase only, before the overlay appears.
  if (e.phase != SceneEvent::Phase::Will) return;
  title->setText(nextScene == "practice" ? "PRACTICE MODE" : "VS MODE");
  menuKit::fitWidth(*title, 270);  // inside the popup
}

void ballNumOverlay::destroy(SceneEvent&) { common::removeAll(*view); }

// Resets all three, since the sprite that gets the release need not be the one that was pressed.
void ballNumOverlay::restoreTints() {
  for (auto* s : {eightBall.get(), nineBall.get(), closeIcon.get()})
    if (s) menuKit::setPressedTint(*s, false);
}

void ballNumOverlay::choose(int balls) {
  if (chosen) return;  // one road per opening, and none once closing
  chosen = true;
  const bool practice = nextScene == "practice";
  // Stored before the fade to the next scene is started.
  if (practice) defaultPracticeMode = balls;
  else defaultOLMode = balls;

  if (practice) {
    switchToGameMusic();
    menuKit::fadeTo("practiceScene", 500);
  } else {
    if (menuKit::isSoundOn()) audio().fadeOut(menuKit::MUSIC_CHANNEL, 500);
    menuKit::fadeTo("gameScene4", 500);
  }
  menuKit::playClick();
}

void ballNumOverlay::close() {
  if (chosen) return;
  chosen = true;
  // An opener of another type gives a null cast and is simply not told. The flag set above makes
  // taps during the 300 ms fade do nothing.
  if (auto* o = dynamic_cast<ballChoiceOpener*>(opener)) o->ballChoiceClosed();
  composer::hideOverlay("fade", 300);
}

}  // namespace tw
