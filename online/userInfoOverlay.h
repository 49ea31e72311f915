#pragma once
// A player's card: name, gender, wins and losses and the social-network page line; a tap on it closes it.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/scene.h"

namespace tw {

// The card's texts from its parameters, with the defaults for missing or ill-typed fields.
struct playerCardParams {
  std::string name = "Unknown";
  std::string sex = "Unknown";
  std::string fb = "Click here to visit His/Her facebook page";
  std::string winsLoses = "Unknown";
  static playerCardParams from(const nlohmann::json& record);
};

class userInfoOverlay : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  std::shared_ptr<platform::Sprite> panel;
  std::shared_ptr<platform::TextObject> title, nameText, sexText, winsText, fbText;

private:
  bool closing = false;
  void fill(const platform::SceneParams& params);
};

}  // namespace tw
