#pragma once
// The pause overlay of the offline table scenes: resume, menu, replay, music switch, leaderboard, rate.
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/widgets.h"

namespace tw {

// The mode value that switches an overlay to its tutorial layout.
inline constexpr const char* tutorialMode = "tutorialMode";

// True when the parameters ask for the tutorial layout ({mode = "tutorialMode"}).
bool isTutorialMode(const platform::SceneParams& params);

// Fades the music channel out and starts `next` on it 600 ms later, looped, with a 1000 ms fade-in.
// The delayed start sets the channel's volume back to 1 first.
void startMusicLater(const platform::Sound& next, bool fadeOutNow);

class pauseScene : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // The parts of the screen that the controls act on.
  std::shared_ptr<platform::RectShape> dim;
  platform::GroupPtr panelGroup;
  std::shared_ptr<platform::RectShape> panel;
  std::shared_ptr<platform::Sprite> title, soundIcon, leaderIcon, rateIcon;
  platform::widgets::ButtonPtr continueBtn, backBtn, replayBtn, tutContinueBtn, tutMenuBtn;
  bool tutorialLayout = false;
  std::string coveredScene;  // the scene under the overlay

  double panelWidth() const;

private:
  bool leaving_ = false;  // a way out was taken; later releases do nothing
  void act(const std::string& id);
  void toggleSound();
  void useLayout(bool tutorial);
};

}  // namespace tw
