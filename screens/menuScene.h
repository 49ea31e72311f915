#pragma once
// The main menu: online, offline and store buttons, the tutorial and more-games links, the settings
// column with the sound switch, the sign-in popup and the back key.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/widgets.h"
#include "matches/resultOverlays.h"
#include "screens/ballNumOverlay.h"

namespace tw {

// The menu's back-key state: "normal", "exitDialog", "ballNumOverlay", "fbLoginOverlay", "msgEditOverlay".
inline std::string menuState = "normal";
// shakeTimer, the one repeating timer that shakes the "MORE  GAMES" button of whichever screen shows it, is
// shared with the result overlays and kept beside them.

// Clear the one-shot flags of the offline and online buttons.
void offlineBtnReset();
void onlineBtnReset();
// Opens the 8/9-ball choice for an online match.
void openOnlinePicker();

// Shared by the menu screens.
namespace menuKit {
// True when the saved record says the music is on.
bool isSoundOn();
// The music channel.
inline constexpr int MUSIC_CHANNEL = 1;
// Plays music on the music channel at full volume, looped, fading in over fadeinMs.
void playMusic(const platform::Sound& music, int fadeinMs);
void playClick();
// 50 % grey while pressed; on a group, its pictures (labels keep their own colours).
void setPressedTint(platform::DisplayObject& o, bool pressed);
// Cancels shakeTimer and starts it again on target: a jitter every 1600 ms for ever.
void restartShake(const platform::ObjectPtr& target);
void stopShake();
// Scales a text down (never up) so that it is at most maxWidth wide.
void fitWidth(platform::TextObject& t, double maxWidth);
// A w x h picture with its top left corner at the group's origin: a screen's background.
std::shared_ptr<platform::ImageObject> backdrop(platform::Group& g, const std::string& file, double w, double h);
// Goes to scene with a fade of ms.
void fadeTo(const std::string& scene, double ms, platform::SceneParams params = nullptr);
// Puts a listener for the back key in place of the one held in id (if any); it calls onBack.
void listenBackKey(platform::ListenerId& id, std::function<void()> onBack);
// Removes the listener held in id (if any) and clears id.
void stopListening(platform::ListenerId& id);

struct FrameButton {
  std::string frame, id;
  double width = 0, height = 0;
  double x = 0, y = 0, scale = 1;
  std::string label;  // bold system font 16, white, black at 50 % while pressed
  std::function<void()> onRelease;  // a release inside its bounds
};
// A ready-made button on a buttonSheet frame that tints while pressed.
platform::widgets::ButtonPtr frameButton(platform::Group* parent, const FrameButton& b);

// Makes o a plain button: it keeps the touch from the press on, is grey while held and calls onTap when the
// finger is lifted inside it.
void tapButton(platform::DisplayObject& o, std::function<void()> onTap);

// A sprite that keeps the touch from the press on: tinted while the finger is over it, and onRelease(inside)
// when the finger is lifted.
std::shared_ptr<platform::Sprite> holdSprite(platform::Group* parent, const platform::SheetPtr& sheet,
                                             const std::vector<platform::SpriteSequence>& seqs,
                                             const std::string& sequence, const std::string& id,
                                             std::function<void(bool inside)> onRelease);
}  // namespace menuKit

class menuScene : public platform::Scene, public ballChoiceOpener {
public:
  ~menuScene() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;
  void ballChoiceClosed() override;

  void setSoundBtnState();
  void openSettingsColumn();
  void closeSettingsColumn();
  void openSignInPopup();
  void closeSignInPopup();

  // What the screen is made of (tests look at these).
  platform::widgets::ButtonPtr onlineBtn, offlineBtn, storeBtn, howtoBtn, moreBtn, settingBtn;
  std::shared_ptr<platform::Sprite> soundIcon, shareIcon, leaderIcon, renameIcon;
  platform::GroupPtr columnClip, settingsColumn;
  platform::GroupPtr signInPopup;
  std::shared_ptr<platform::RectShape> dimLayer;
  std::shared_ptr<platform::TextObject> onlineNumText, guestText;
  bool columnOpen = false;
  bool popupOpen = false;
  bool offlineUsed = false;
  bool onlineUsed = false;  // nothing sets it

private:
  platform::ListenerId signInListener = 0, clientListener = 0, backListener = 0, msgEditListener = 0;
  double closedColumnY = 0;
  platform::TransitionHandle columnTrans;
  void onSoundSwitch();
  void onRename();
  void onClientEvent(const nlohmann::json& params);
  void onBackKey();
  void buildColumn(platform::Group& g);
  void buildSignInPopup(platform::Group& g);
  void tweenSignInPopup(bool open);
  bool isCurrent() const;
};

}  // namespace tw
