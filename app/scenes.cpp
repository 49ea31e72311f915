#include "app/scenes.h"

#include "ads/appWall.h"
#include "core/composerCanvas.h"
#include "matches/gameScene.h"
#include "matches/gameScene2.h"
#include "matches/gameScene3.h"
#include "matches/practiceScene.h"
#include "matches/tutorialScene.h"
#include "online/gameScene4.h"
#include "online/leaderboard.h"
#include "online/msgEditOverlay.h"
#include "online/nameInputOverlay.h"
#include "online/recordOverlay.h"
#include "online/userInfoOverlay.h"
#include "matches/pauseScene.h"
#include "matches/pointSelOverlay.h"
#include "matches/resultOverlays.h"
#include "screens/ballNumOverlay.h"
#include "screens/levelScene.h"
#include "screens/stageScene.h"
#include "screens/storeScene.h"
#include "screens/statisticsScene.h"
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
  add<templateScene>("template");
  add<adsOverlay>("adsOverlay");
  add<gameScene>("gameScene");
  add<pauseScene>("pauseScene");
  add<pointSelOverlay>("pointSelOverlay");
  add<winOverlay>("winOverlay");
  add<loseOverlay>("loseOverlay");
  add<menuScene>("menuScene");
  add<modeScene>("modeScene");
  add<ballNumOverlay>("ballNumOverlay");
  add<gameScene2>("gameScene2");
  add<gameScene3>("gameScene3");
  add<practiceScene>("practiceScene");
  add<stageScene>("stageScene");
  add<levelScene>("levelScene");
  add<statisticsScene>("statisticsScene");
  add<storeScene>("storeScene");
  add<tutorialScene>("tutorialScene");
  add<gameScene4>("gameScene4");
  add<leaderboard>("leaderboard");
  add<nameInputOverlay>("nameInputOverlay");
  add<msgEditOverlay>("msgEditOverlay");
  add<recordOverlay>("recordOverlay");
  add<userInfoOverlay>("userInfoOverlay");
}

}  // namespace tw
