#pragma once
// The offline mode choice: 8-ball and 9-ball against the bot, the stages and practice.
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "screens/ballNumOverlay.h"

namespace tw {

// The mode screen's back-key state: "normal" or "ballNumOverlay".
inline std::string modeState = "normal";

// From the menu track to the in-game track: fade channel 1 out over 500 ms, and 600 ms after the call start
// bgMusic on it at full volume, looped, with a 1000 ms fade-in. Nothing while the sound is off.
void switchToGameMusic();

class modeScene : public platform::Scene, public ballChoiceOpener {
public:
  ~modeScene() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;
  void ballChoiceClosed() override;

  platform::widgets::ButtonPtr eightBallBtn, nineBallBtn, arcadeBtn, practiceBtn, moreBtn;
  std::shared_ptr<platform::Sprite> backBtn;
  bool leaving = false;  // the one-shot flag of the match and stage buttons

private:
  platform::ListenerId backListener = 0;
  void startOnce(const std::string& scene, bool gameMusic);
  void onBackKey();
};

}  // namespace tw
