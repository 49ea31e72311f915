#pragma once
// Boots the game's sheets, sounds and saved record headless, with stand-ins for the screens and overlays
// that the store and the tutorial open, and a copy of every log line.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/catalogue.h"
#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "support/harness.h"

namespace tw::test {

// Notes each showing with its parameters.
struct StandIn : platform::Scene {
  static inline std::vector<std::pair<std::string, nlohmann::json>> opened;
  void show(platform::SceneEvent& e) override {
    if (e.phase == platform::SceneEvent::Phase::Will) note(e);
  }
  void note(platform::SceneEvent& e) {
    opened.emplace_back(sceneName, e.params ? e.params->values : nlohmann::json::object());
  }
  static int count(const std::string& name) {
    return int(std::count_if(opened.begin(), opened.end(), [&](auto& p) { return p.first == name; }));
  }
};

struct Rig {
  explicit Rig(platform::BackendKind backend = platform::BackendKind::Null) : h(backend) {
    tw::test::loadGame();
    StandIn::opened.clear();
    previousSink = platform::setLogSink([this](const std::string& l) { lines.push_back(l); });
    for (const char* n : {"menuScene", "pauseScene", "pointSelOverlay"})
      platform::composer::registerScene(n, [] { return std::make_unique<StandIn>(); });
  }
  ~Rig() {
    while (platform::native::isAlertShown()) platform::native::answerAlert(1);
    platform::setLogSink(previousSink);
  }

  void setWins(int n) {
    tw::savedData::existData["totalWin"] = n;
    tw::savedData::save();
  }
  nlohmann::json savedFile() const { return nlohmann::json::parse(h.readDoc("savedData.json")); }
  bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  Harness h;
  std::vector<std::string> lines;
  platform::LogSink previousSink;
};

}  // namespace tw::test
