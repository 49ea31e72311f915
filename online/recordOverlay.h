#pragma once
// The voice-recording overlay: seconds left and how to cancel; its opener closes it.
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/scene.h"

namespace tw {

class recordOverlay : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  void onTimeout(const nlohmann::json& params);

  std::shared_ptr<platform::RectShape> box;
  std::shared_ptr<platform::TextObject> timeText, hintText;
  std::shared_ptr<platform::Sprite> mic;

private:
  platform::ListenerId timeoutListener = 0;
};

}  // namespace tw
