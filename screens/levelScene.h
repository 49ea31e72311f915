#pragma once
// The level grid of the chosen stage: fifteen levels in rows of five, open one after another, each open
// level with its best star rating; a tap on an open level starts it.
#include <array>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace tw {

namespace levelGrid {
// Centre of level k's button.
platform::Point buttonCentre(int k);
// What the saved record says of a stage: how many levels are open (1..15) and each level's stars (0..3).
struct StageProgress {
  int open = 1;
  std::array<int, constants::LEVEL_NUM> stars{};
};
StageProgress readProgress(const nlohmann::ordered_json& record, int stage);
}  // namespace levelGrid

class levelScene : public platform::Scene {
public:
  ~levelScene() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  struct LevelButton {
    std::shared_ptr<platform::Sprite> button, stars;
    std::shared_ptr<platform::TextObject> number;
    bool isUnlocked = false;
  };
  std::array<LevelButton, constants::LEVEL_NUM> levels;
  std::shared_ptr<platform::Sprite> backBtn;

  void lockLevel(int k);
  void unlockLevel(int k);
  void hideStars(int k);
  void showStars(int k);
  void refreshLevelGrid();

private:
  platform::ListenerId backListener_ = 0;
  void setLevelOpen(int k, bool open);
  void onLevelTouchEnd(int k);
};

}  // namespace tw
