/*
 * Builds the level buttons once, all locked, and repaints them from the saved record before each
 * appearance, so progress made since the last visit shows. readProgress turns the record into
 * numbers already within bounds, refreshLevelGrid applies them through the lock and star helpers,
 * and a released touch reads the resulting isUnlocked flag to start the level or shake the button.
 * Levels count from 1 and the arrays from 0, hence the k - 1 throughout.
 */
#include "screens/levelScene.h"

#include "core/commonEffects.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "matches/levelData.h"
#include "platform/audio.h"
#include "screens/menuScene.h"
#include "screens/modeScene.h"

namespace tw {

using namespace platform;

namespace levelGrid {

// Columns lie 113.6 apart and rows 84: with five columns, level 7 gives c = 1 and r = 1, so its
// centre is (170.4, 184).
Point buttonCentre(int k) {
  const int c = (k - 1) % constants::COLUMN, r = (k - 1) / constants::COLUMN;
  return {568.0 / 10 + c * 568.0 / 5, 100.0 + 84 * r};
}

// A record that is no object, or an entry of the wrong type, leaves the defaults: one open level
// and no stars.
StageProgress readProgress(const nlohmann::ordered_json& record, int stage) {
  StageProgress p;
  const std::string key = "stage" + std::to_string(stage);
  // Clamped because refreshLevelGrid loops up to this number over the level array; a saved 0 opens
  // level 1.
  if (record.is_object() && record.contains(key) && record[key].is_number_integer())
    p.open = std::clamp(record[key].get<int>(), 1, constants::LEVEL_NUM);
  const std::string resKey = key + "Res";
  if (record.is_object() && record.contains(resKey) && record[resKey].is_array()) {
    const auto& list = record[resKey];
    // Stops at the shorter of the two lists; a bad entry costs only its own level the stars.
    for (size_t i = 0; i < list.size() && i < p.stars.size(); ++i)
      if (list[i].is_number_integer()) {
        const int n = list[i].get<int>();
        if (n >= 1 && n <= 3) p.stars[i] = n;
      }
  }
  return p;
}

}  // namespace levelGrid

namespace {
constexpr double kW = 568, kH = 320;
}  // namespace

levelScene::~levelScene() { menuKit::stopListening(backListener_); }

void levelScene::create(SceneEvent&) {
  Group& g = *view;
  menuKit::backdrop(g, "IMG/levelBGWide.jpg", kW, kH);

  auto title = newSheetSprite(&g, gameSheet, gameSequenceData, "levelSelection");
  title->x = kW / 2;
  title->y = 18 + title->contentHeight() / 2;

  for (int k = 1; k <= constants::LEVEL_NUM; ++k) {
    auto& l = levels[size_t(k - 1)];
    const Point c = levelGrid::buttonCentre(k);
    l.button = newSheetSprite(&g, buttonSheet, buttonSequenceData, "lockBtn");
    l.button->setWidth(60);
    l.button->setHeight(60);
    l.button->x = c.x;
    l.button->y = c.y;
    l.button->id = "level" + std::to_string(k);
    l.button->index = k;
    l.button->addEventListener("touch", [this, k](Event& e) {
      if (e.phase == "ended") onLevelTouchEnd(k);
      return true;
    });
    l.number = display::newText(&g, std::to_string(k), c.x, c.y + 6, constants::BOLD_FONT, 20, 0,
                                TextObject::Align::Center);
    l.number->setFillColor(0, 0, 0);
    l.number->isVisible = false;
    l.stars = newSheetSprite(&g, gameSheet, gameSequenceData, "star0");
    l.stars->x = c.x;
    l.stars->y = c.y - 30 + 12;
    l.stars->isVisible = false;
  }

  // The inside flag is ignored, so a finger that slid off the button before lifting still goes
  // back.
  backBtn = menuKit::holdSprite(&g, buttonSheet, buttonSequenceData, "back", "back", [](bool) {
    menuKit::fadeTo("stageScene", 500);
    menuKit::playClick();
  });
  backBtn->xScale = backBtn->yScale = 0.7;
  backBtn->x = 8 + backBtn->contentWidth() / 2;
  backBtn->y = 8 + backBtn->contentHeight() / 2;
}

void levelScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    // Repainted before the fade in; the back key is listened for only once the scene is fully up.
    refreshLevelGrid();
    return;
  }
  menuKit::listenBackKey(backListener_, [] { menuKit::fadeTo("stageScene", 500); });
}

void levelScene::hide(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  menuKit::stopListening(backListener_);
}

void levelScene::destroy(SceneEvent&) { common::removeAll(*view); }

void levelScene::lockLevel(int k) { setLevelOpen(k, false); }
void levelScene::unlockLevel(int k) { setLevelOpen(k, true); }

// The button's picture changes with its state; the number shows on an open level only.
void levelScene::setLevelOpen(int k, bool open) {
  auto& l = levels.at(size_t(k - 1));
  l.button->setSequence(open ? "unlockBtn" : "lockBtn");
  // Set again after the change of sequence, so both pictures fill the same 60 by 60 square.
  l.button->setWidth(60);
  l.button->setHeight(60);
  l.isUnlocked = open;
  l.number->isVisible = open;
}

void levelScene::hideStars(int k) { levels.at(size_t(k - 1)).stars->isVisible = false; }
void levelScene::showStars(int k) { levels.at(size_t(k - 1)).stars->isVisible = true; }

void levelScene::refreshLevelGrid() {
  for (int k = 1; k <= constants::LEVEL_NUM; ++k) {
    // Everything is locked first, or levels opened for a previously shown stage would stay open in
    // one with less progress.
    lockLevel(k);
    hideStars(k);
  }
  const auto p = levelGrid::readProgress(savedData::existData, currStage);
  for (int k = 1; k <= p.open; ++k) {
    unlockLevel(k);
    showStars(k);
  }
  // Locked levels get their picture too, but hideStars keeps it out of sight.
  for (int k = 1; k <= constants::LEVEL_NUM; ++k)
    levels[size_t(k - 1)].stars->setSequence("star" + std::to_string(p.stars[size_t(k - 1)]));
}

void levelScene::onLevelTouchEnd(int k) {
  auto& l = levels.at(size_t(k - 1));
  if (l.isUnlocked) {
    switchToGameMusic();
    currLevel = k;
    menuKit::fadeTo("gameScene3", 500);
  } else {
    myEffect::jitter(l.button);
  }
  menuKit::playClick();
}

}  // namespace tw
