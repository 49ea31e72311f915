#pragma once
// The 8-ball / 9-ball choice over the menu (online match) or the mode screen (practice).
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/scene.h"

namespace tw {

// A scene that opens the choice; told when the choice's own close control shut it.
class ballChoiceOpener {
public:
  virtual ~ballChoiceOpener() = default;
  virtual void ballChoiceClosed() = 0;
};

// Opens the choice modal with a 300 ms fade; nextScene is "online" or "practice".
void showBallChoice(const std::string& nextScene);

class ballNumOverlay : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // "online" or "practice"; anything else counts as "online".
  std::string nextScene = "online";
  std::shared_ptr<platform::TextObject> title;
  std::shared_ptr<platform::Sprite> eightBall, nineBall, closeIcon;

private:
  platform::Scene* opener = nullptr;
  bool chosen = false;
  void choose(int balls);
  void close();
  void restoreTints();
};

}  // namespace tw
