#pragma once
// Boots the stage screens, the level scene and the result screen headless, with stand-ins for the
// overlays and menus they lead to, and plays strokes on the level the way a player would.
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
#include "matches/gameScene3.h"
#include "matches/levelData.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "screens/levelScene.h"
#include "screens/stageScene.h"
#include "screens/statisticsScene.h"
#include "support/harness.h"
#include "support/stand_in.h"

namespace tw::test {

class StageRig {
public:
  explicit StageRig(platform::BackendKind backend = platform::BackendKind::Null,
                    const nlohmann::ordered_json& savedEdits = nlohmann::ordered_json::object())
      : h(backend) {
    if (!savedEdits.empty()) {
      auto rec = savedData::defaults();
      for (auto& [k, v] : savedEdits.items()) rec[k] = v;
      h.writeDoc(savedData::FILE_NAME, rec.dump());
    }
    loadGame({.musicChannel = true, .gameFont = true});
    currStage = 1;
    currLevel = 1;
    using platform::composer::registerScene;
    registerScene("gameScene3", [] { return std::make_unique<gameScene3>(); });
    registerScene("stageScene", [] { return std::make_unique<stageScene>(); });
    registerScene("levelScene", [] { return std::make_unique<levelScene>(); });
    registerScene("statisticsScene", [] { return std::make_unique<statisticsScene>(); });
    registerScene("composerCanvas", [] { return std::make_unique<composerCanvas>(); });
    useStandIns({"loseOverlay", "pauseScene", "pointSelOverlay", "modeScene", "menuScene"});
    logs.clear();
    previousSink = platform::setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
  ~StageRig() { platform::setLogSink(previousSink); }

  void go(const std::string& scene) {
    platform::composer::gotoScene(scene);
    h.frames(3);
  }
  // Opens a level straight away.
  gameScene3* level(int stage, int lv) {
    currStage = stage;
    currLevel = lv;
    go("gameScene3");
    return scene();
  }
  gameScene3* scene() const { return dynamic_cast<gameScene3*>(platform::composer::getScene("gameScene3")); }
  std::string current() const { return platform::composer::getSceneName("current"); }
  std::string overlay() const { return platform::composer::getSceneName("overlay"); }
  nlohmann::json savedFile() const { return nlohmann::json::parse(h.readDoc(savedData::FILE_NAME)); }
  int plays(const std::string& part) const {
    int n = 0;
    for (auto& r : platform::audio().playLog()) n += r.sound.find(part) != std::string::npos;
    return n;
  }
  bool opened(const std::string& name) const {
    for (auto& o : StandIn::shown)
      if (o.first == name) return true;
    return false;
  }

  // A soft stroke through the power slider; the cue ball rolls to the right-hand end and back.
  void stroke(double p = 0.12, double rotDeg = 180) {
    auto* s = scene();
    s->setRot(rotDeg);
    auto& sl = *s->powerSlider;
    h.touch("began", sl.x, sl.y);
    h.touch("ended", sl.x, s->sliderTop() + s->sliderHeight() * p);
  }
  // Drops a body into pocket k (1..6) during the current stroke.
  void drop(const platform::ObjectPtr& o, int k = 1) {
    auto p = scene()->levelPockets[size_t(k - 1)];
    o->setPosition(p->x, p->y);
    if (o->body) o->body->setLinearVelocity(1, 1);
    h.frames(2);
  }
  void pot(int index, int k = 1) { drop(scene()->ball(index), k); }
  void scratch(int k = 2) { drop(scene()->cueBall, k); }
  // Steps until the stroke has ended (or the level has), at most maxMs.
  bool waitShotEnd(double maxMs = 30000) {
    const double end = h.now() + maxMs;
    while (h.now() < end) {
      auto* s = scene();
      if (s->levelEnded() || (!s->sleepCheckTimer && s->touchIsAvailable)) return true;
      h.frames(1);
    }
    return false;
  }

  Harness h;
  std::vector<std::string> logs;
  platform::LogSink previousSink;
};

}  // namespace tw::test
