/*
 * A test builds the rig, which registers the real overlay scenes plus one recording scene class
 * under several table and screen names, then enters a table. Opening an overlay runs the frames
 * until its transition is over, and the test then reads scene names, the saved file, music plays
 * and log lines. The recording scene keeps its notes in static members, because the composer
 * builds scenes through factories and the test holds no pointer to them.
 */
#pragma once
// Boots the game's sheets, sounds and saved data headless, with a stand-in table scene under the overlays
// and stand-ins for the screens they lead to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commonEffects.h"
#include "core/composerCanvas.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "matches/pauseScene.h"
#include "matches/pointSelOverlay.h"
#include "matches/resultOverlays.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/system.h"
#include "support/harness.h"

namespace tw::test {

// A table scene or screen: notes every showing with its parameters and, while shown, counts "continue".
struct Below : platform::Scene {
  static inline std::vector<std::pair<std::string, nlohmann::json>> shows;
  static inline int continues = 0;
  platform::ListenerId listener = 0;

  void create(platform::SceneEvent&) override {
    auto bg = platform::display::newImage(view.get(), "IMG/table_bkg.jpg");
    bg->x = platform::display::contentWidth() / 2;
    bg->y = platform::display::contentHeight() / 2;
    // A picture without a width would make the ratio below a division by zero. The smaller ratio
    // fits the whole picture: 480x320 content and a 960x480 picture give min(0.5, 0.67) = 0.5.
    if (bg->width() > 0) {
      const double s = std::min(platform::display::contentWidth() / bg->width(),
                                platform::display::contentHeight() / bg->height());
      bg->xScale = bg->yScale = s;
    }
  }
  void show(platform::SceneEvent& e) override {
    // Acting on one phase only gives one entry and one listener per showing.
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    shows.emplace_back(sceneName, e.params ? e.params->values : nlohmann::json());
    listener = platform::runtime::addEventListener("continue", [](platform::Event&) {
      ++continues;
      return false;
    });
  }
  void hide(platform::SceneEvent& e) override {
    // Counting stops as the hide begins, so a "continue" sent during the fade-out is not counted.
    if (e.phase == platform::SceneEvent::Phase::Will) platform::runtime::removeEventListener(listener);
  }
};

class OverlayRig {
public:
  // The table must be one of the names registered below, since the constructor goes straight to
  // it.
  explicit OverlayRig(platform::BackendKind backend = platform::BackendKind::Null, const std::string& table = "gameScene")
      : h(backend) {
    loadGame({.musicChannel = true, .gameFont = true});
    // This global and the static records outlive a rig, so each new rig resets them.
    tw::xOffsetPercent = 0;
    Below::shows.clear();
    Below::continues = 0;
    using platform::composer::registerScene;
    registerScene("pauseScene", [] { return std::make_unique<tw::pauseScene>(); });
    registerScene("pointSelOverlay", [] { return std::make_unique<tw::pointSelOverlay>(); });
    registerScene("winOverlay", [] { return std::make_unique<tw::winOverlay>(); });
    registerScene("loseOverlay", [] { return std::make_unique<tw::loseOverlay>(); });
    registerScene("composerCanvas", [] { return std::make_unique<tw::composerCanvas>(); });
    for (const char* n : {"gameScene", "gameScene2", "gameScene3", "practiceScene", "tutorialScene", "menuScene",
                          "modeScene"})
      registerScene(n, [] { return std::make_unique<Below>(); });
    platform::composer::gotoScene(table);
    h.frames(2);
    logs.clear();
    // Installed after the table is entered, so the log holds only lines written from then on. The
    // sink captures this, so the destructor must put the old one back before the members go.
    previousSink = platform::setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
  ~OverlayRig() { platform::setLogSink(previousSink); }

  // Opens an overlay over the table with the game's 300 ms fade and waits until it has faded and slid in.
  static constexpr double kOpenMs = 700;
  void open(const std::string& name, nlohmann::json params = nullptr) {
    // Null JSON becomes a null params pointer, which differs from an empty parameter object.
    platform::SceneOptions o{"fade", 300, params.is_null() ? nullptr : platform::makeParams(params), false};
    platform::composer::showOverlay(name, o);
    h.advance(kOpenMs);
  }
  std::string overlay() const { return platform::composer::getSceneName("overlay"); }
  std::string current() const { return platform::composer::getSceneName("current"); }
  template <class T>
  T* overlayAs() const {
    // Gives null when the overlay is of another type, so check the result before using it.
    return dynamic_cast<T*>(platform::composer::currentOverlay());
  }
  nlohmann::json savedFile() const { return nlohmann::json::parse(h.readDoc(tw::savedData::FILE_NAME)); }
  int logCount(const std::string& line) const {
    int n = 0;
    // Counts whole-line matches, not substrings.
    for (auto& l : logs) n += l == line;
    return n;
  }
  // Plays on the music channel, as the scene under the overlay would have left it.
  static void playMatchMusic() {
    platform::PlayOptions o;
    // Must stay the channel that musicPlays() filters on.
    o.channel = 1;
    o.loops = -1;
    platform::audio().play(tw::bgMusic, o);
  }
  static std::vector<platform::PlayRecord> musicPlays() {
    std::vector<platform::PlayRecord> v;
    for (auto& r : platform::audio().playLog())
      if (r.channel == 1) v.push_back(r);
    return v;
  }

  Harness h;
  std::vector<std::string> logs;
  platform::LogSink previousSink;
};

}  // namespace tw::test
