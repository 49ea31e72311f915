// The program's own start-up, apart from the rest of the harness: linking it brings in every scene, so
// only the test programs that start the whole game take it.
#include "core/main.h"
#include "app/scenes.h"
#include "app/startup.h"
#include "platform/audio.h"
#include "screens/menuScene.h"
#include "screens/modeScene.h"
#include "support/harness.h"

namespace tw::test {

void startGame(const std::function<void()>& replace) {
  platform::audio().reset();
  tw::menuState = "normal";
  tw::modeState = "normal";
  tw::registerAllScenes();
  if (replace) replace();
  tw::main::start();
}

}  // namespace tw::test
