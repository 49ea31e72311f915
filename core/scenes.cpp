#include "core/scenes.h"

#include "core/composerCanvas.h"
#include "matches/gameScene.h"
#include "platform/scene.h"

namespace tw {

namespace {
template <class T>
void add(const char* name) {
  platform::composer::registerScene(name, [] { return std::make_unique<T>(); });
}
}  // namespace

void registerAllScenes() {
  add<composerCanvas>("composerCanvas");
  add<templateScene>("template");
  add<gameScene>("gameScene");
}

}  // namespace tw
