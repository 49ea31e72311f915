#pragma once
// Stands in for a scene or overlay that the code under test leads to: an empty view, and a note of each
// showing with the parameters it was given.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene.h"

namespace tw::test {

struct StandIn : platform::Scene {
  // Each showing as it begins, with the parameters' values (an empty object when none were given).
  static inline std::vector<std::pair<std::string, nlohmann::json>> opened;
  // Each showing once it has come in (after its fade), with the parameters as given (none: empty).
  static inline std::vector<std::pair<std::string, platform::SceneParams>> shown;

  void show(platform::SceneEvent& e) override {
    if (e.phase == platform::SceneEvent::Phase::Will)
      opened.emplace_back(sceneName, e.params ? e.params->values : nlohmann::json::object());
    else
      shown.emplace_back(sceneName, e.params);
  }

  static int count(const std::string& name) {
    return int(std::count_if(opened.begin(), opened.end(), [&](auto& o) { return o.first == name; }));
  }
  static std::vector<std::string> shownNames() {
    std::vector<std::string> out;
    for (auto& s : shown) out.push_back(s.first);
    return out;
  }
  static void forget() {
    opened.clear();
    shown.clear();
  }
};

// Puts a stand-in in place of each named scene, and forgets what earlier stand-ins noted.
inline void useStandIns(std::initializer_list<const char*> names) {
  StandIn::forget();
  for (const char* n : names) platform::composer::registerScene(n, [] { return std::make_unique<StandIn>(); });
}

}  // namespace tw::test
