#pragma once
// Scene manager: named scenes with create/show/hide/destroy, fades, overlays; changes happen between frames.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"

namespace platform {

// Parameters handed to a scene by reference: the same record reaches create and show, and can be relayed.
struct SceneParamsData {
  nlohmann::json values = nlohmann::json::object();
  std::map<std::string, std::shared_ptr<void>> objects;  // non-JSON payloads
  nlohmann::json& operator[](const std::string& k) { return values[k]; }
  bool has(const std::string& k) const { return values.contains(k); }
};
using SceneParams = std::shared_ptr<SceneParamsData>;
inline SceneParams makeParams(nlohmann::json v = nlohmann::json::object()) {
  auto p = std::make_shared<SceneParamsData>();
  p->values = std::move(v);
  return p;
}

class Scene;

struct SceneEvent {
  enum class Phase { Will, Did } phase = Phase::Will;
  SceneParams params;
  Scene* parent = nullptr;  // overlays: the scene below
  std::string sceneName;
};

class Scene {
public:
  virtual ~Scene() = default;
  virtual void create(SceneEvent& e) {}
  virtual void show(SceneEvent& e) {}
  virtual void hide(SceneEvent& e) {}
  virtual void destroy(SceneEvent& e) {}
  Group& viewGroup() { return *view; }
  GroupPtr view = std::make_shared<Group>();
  std::string sceneName;
  bool created = false;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

struct SceneOptions {
  std::string effect;   // "" or "fade", "crossFade", "fromRight", ...; fades are what the game uses
  double time = 500;
  SceneParams params;
  bool isModal = false;  // overlays
};

namespace composer {
void registerScene(const std::string& name, SceneFactory factory);
bool hasScene(const std::string& name);
// Requests a change; it takes effect between frames.
void gotoScene(const std::string& name, SceneOptions opts = {});
void showOverlay(const std::string& name, SceneOptions opts = {});
void hideOverlay(const std::string& effect = "", double time = 0);
std::string getSceneName(const std::string& which = "current");  // "current", "previous", "overlay"
Scene* getScene(const std::string& name);
Scene* currentScene();
Scene* currentOverlay();
bool isChanging();
// Frame loop: applies requested changes and runs the fades.
void update(double nowMs);
void reset();  // drops every scene and registration (a new run starts empty)
// Log of lifecycle steps ("menuScene:create", "menuScene:show:will", ...), for tests.
std::vector<std::string>& lifecycleLog();
}  // namespace composer

}  // namespace platform
