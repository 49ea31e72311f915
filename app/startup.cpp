#include "app/startup.h"

#include "ads/adsLib.h"
#include "ads/appWall.h"
#include "ads/myAdsLib.h"
#include "core/commonEffects.h"
#include "core/customDialog.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/storage.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "platform/widgets.h"

namespace tw::main {

using namespace platform;

namespace {
void paintStage() {
  double W = display::contentWidth(), H = display::contentHeight();
  auto back = display::newRect(&display::belowSceneLayer(), W / 2, H / 2, W, H);
  back->setFill(Paint::radial({0.2f, 0.42f, 0.16f, 1}, {0.07f, 0.1f, 0.1f, 1}, 0.5, 0.5, 0.25, 0.75, 1));
  back->toBack();
  auto top = display::newImageRect(&display::aboveSceneLayer(), "IMG/padFillBg.png", W, 60);
  top->x = W / 2;
  top->y = -30;
  auto bottom = display::newImageRect(&display::aboveSceneLayer(), "IMG/padFillBg.png", W, 60);
  bottom->x = W / 2;
  bottom->y = H + 30;
  bottom->rotation = 180;
}
}  // namespace

void gotoSceneWithTrans(const std::string& scene) {
  log("show loading");
  double W = display::contentWidth(), H = display::contentHeight();
  auto layer = display::newGroup(&display::overlayTopLayer());
  layer->id = "loadingLayer";
  std::string splash = device().model() == "iPad" ? "Default@2x.png" : "Default-568h@2x.png";
  auto img = display::newImageRect(layer.get(), splash, H, W);
  img->x = W / 2;
  img->y = H / 2;
  img->rotation = -90;
  auto bar = widgets::newProgressView(W / 2 - 110, H * 0.75 + 24, 220, 32, layer.get());
  bar->id = "loadingBar";
  bar->setProgress(0);
  timer::performWithDelay(
      80, [bar](const TimerEvent& e) { bar->setProgress(double(e.count - 1) / 10.0); }, 10);
  TweenParams fade;
  fade.delay = 1600;
  fade.time = 800;
  fade.alpha = 0;
  fade.onComplete = [scene](DisplayObject*) {
    SceneOptions o;
    o.effect = "fade";
    o.time = 800;
    composer::gotoScene(scene, o);
  };
  transition::to(layer, fade);
}

void start() {
  // 1. No remote debugger is started on the desktop.
  // 2.
  systemServices().setStatusBarHidden(true);
  // 3. The house adverts.
  myInterstitial = myAdsLib::interstitial("landscape", "rotate");
  myList = myAdsLib::list("landscape");
  myBanner = myAdsLib::banner("landscape");
  myAdsLib::getPercent();
  // 4.
  display::setDefaultBackground({0, 0, 0, 1});
  // 5. Module loads: constants are compile-time; common builds its explosion emitter; then the settings.
  common::initEffects();
  setupFile::loadFirstHalf();
  // The advert facade: the switch request, the providers, one full-screen advert.
  adsLib::requestShowAds();
  adsLib::init({"admob"});
  adsLib::preload();
  setupFile::loadSecondHalf();
  // 6.
  systemServices().startAnalytics(flurryKey);
  // 7.
  customFont = device().platformName() == "Android" ? "Gorlock  Bold" : "Gorlock";
  // 8.
  myExitDialog = customDialog::newExitDialog(device().packageIdentifier(), [] {});
  // 9.
  savedData::loadOrCreate();
  // 10. Channel 1 carries the music.
  audio().reserveChannels(1);
  if (savedData::isSoundOn()) {
    PlayOptions o;
    o.channel = 1;
    o.loops = -1;
    o.fadein = 3000;
    audio().play(menuMusic, o);
  }
  // 12. A one-shot listener for the end of the icon downloads.
  auto once = std::make_shared<ListenerId>(0);
  *once = runtime::addEventListener("iconsDownloadComplete", [once](Event&) {
    runtime::removeEventListener(*once);
    bool icons = storage().fileExists("icon1.png") && storage().fileExists("icon2.png");
    (void)icons;
    return false;
  });
  // 13.
  appWall::getDataFromServer(feedServer() + "/api/a.php?cid=003013");
  // 14.
  systemServices().setIdleTimer(false);
  // 15.
  client::clientRegisterDeviceId();
  // 16.
  paintStage();
  // 17, 18.
  if (friendInvided) {
    friendInvided = false;
    SceneOptions o;
    o.effect = "fade";
    o.time = 300;
    composer::gotoScene("gameScene4", o);
  } else {
    gotoSceneWithTrans("menuScene");
  }
}

}  // namespace tw::main
