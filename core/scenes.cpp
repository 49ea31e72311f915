/*
 * Ties scene names to factories, so that the composer can build a scene from its name alone. A
 * factory makes a new object on each call and hands over its ownership.
 */
#include "core/scenes.h"

#include "core/composerCanvas.h"
#include "matches/gameScene.h"
#include "matches/pauseScene.h"
#include "matches/pointSelOverlay.h"
#include "matches/resultOverlays.h"
#include "screens/ballNumOverlay.h"
#include "screens/menuScene.h"
#include "screens/modeScene.h"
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
  // This name drops the class's Scene suffix; the other names here equal their class names.
  add<templateScene>("template");
  add<gameScene>("gameScene");
  add<pauseScene>("pauseScene");
  add<pointSelOverlay>("pointSelOverlay");
  add<winOverlay>("winOverlay");
  add<loseOverlay>("loseOverlay");
  add<menuScene>("menuScene");
  add<modeScene>("modeScene");
  add<ballNumOverlay>("ballNumOverlay");
}

}  // namespace tw
