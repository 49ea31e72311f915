#pragma once
// Cross-promotion feed: fetched once at start-up, its icons downloaded into the documents directory as
// "icon1.png", "icon2.png", ... (numbered by feed position), the feed remembered in the saved record, and
// the full-screen advert switch read from it. The overlay scene `adsOverlay` shows the first two icons.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw {

// One entry of a cross-promotion feed. Texts are empty when the reply lacked them or they were unfit;
// img, big_img and url hold only http(s) addresses.
struct promoApp {
  std::string img, url, desc, name, big_img;
};

namespace promo {
inline constexpr std::size_t kMaxEntries = 50;
inline constexpr std::size_t kMaxTextLength = 2048;
// Decodes a feed reply: a JSON array of objects. Nothing (with the reason in why) when the text does not
// decode, is not an array, or has too many entries. Entries that are not objects give empty records.
std::optional<std::vector<promoApp>> decodeFeed(const std::string& text, std::string* why = nullptr);
}  // namespace promo

namespace appWall {

// Module state.
inline std::vector<promoApp> promoFeed;
inline std::vector<std::string> descs, urls;   // by feed position
inline std::vector<std::string> iconNames;     // of the current download pass
inline int iconDownloads = 0;                  // finished downloads of the current pass

// "icon" + position (from 1) + ".png".
std::string iconFileName(std::size_t position);

void getDataFromServer(const std::string& url);
void loadRemoteAppsImg();

// Forgets the module state (tests).
void reset();

}  // namespace appWall

// The "HOT GAME" panel with the first two icons.
class adsOverlay : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  std::shared_ptr<platform::TextObject> title;
  std::shared_ptr<platform::ImageObject> panel, leftIcon, rightIcon;
  std::shared_ptr<platform::Sprite> closeBtn;
  platform::TimerHandle jitterTimer;
  platform::TransitionHandle pulse;

private:
  void startPulse();
  bool closing = false;
};

}  // namespace tw
