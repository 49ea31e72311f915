#pragma once
// The blank relay scene that lets a scene start over, and the unused skeleton scene.
#include <memory>

#include "platform/scene.h"

namespace tw {

class composerCanvas : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;
};

class templateScene : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;
};

}  // namespace tw
