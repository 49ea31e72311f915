#pragma once
// The best players' list from the game server, with the player's own rank; built afresh at each opening.
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/scene.h"
#include "platform/widgets.h"

namespace tw {

class leaderboard : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  void onClientEvent(const nlohmann::json& params);

  std::shared_ptr<platform::TextObject> title, rankText;
  std::shared_ptr<platform::Sprite> backIcon;
  std::shared_ptr<platform::Group> listGroup;  // the heads and the table, present once a list came
  platform::widgets::TableViewPtr list;

private:
  platform::ListenerId clientListener = 0;
  nlohmann::json entries = nlohmann::json::array();
  bool closing = false;
  void buildList(const nlohmann::json& data);
  void renderRow(platform::widgets::RowRenderEvent& r);
};

}  // namespace tw
