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
#include "support/stand_in.h"

namespace tw::test {

struct Rig {
  explicit Rig(platform::BackendKind backend = platform::BackendKind::Null) : h(backend) {
    tw::test::loadGame();
    previousSink = platform::setLogSink([this](const std::string& l) { lines.push_back(l); });
    useStandIns({"menuScene", "pauseScene", "pointSelOverlay"});
  }
  ~Rig() {
    while (platform::native::isAlertShown()) platform::native::answerAlert(1);
    platform::setLogSink(previousSink);
  }

  // Sets the wins in memory and on disk, so both agree before a scene reads them.
  void setWins(int n) {
    tw::savedData::existData["totalWin"] = n;
    tw::savedData::save();
  }
  nlohmann::json savedFile() const { return nlohmann::json::parse(h.readDoc("savedData.json")); }
  bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  // Declared first, so the harness is ready before the constructor body runs and is destroyed
  // after the other members.
  Harness h;
  std::vector<std::string> lines;
  platform::LogSink previousSink;
};

}  // namespace tw::test
