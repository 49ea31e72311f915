/*
 * Fills the game's shared globals at start-up and answers the back key and share requests. Loading
 * runs in two halves, which a caller can run apart or together; the first sets the plain values,
 * opens the recorder and registers the listeners, the second brings in the sheets and sounds.
 * Sharing reads the store address that the first half stores, so it has to run after that half.
 */
#include "core/setupFile.h"

#include "core/settings.h"
#include "core/sheets.h"
#include "platform/app.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/storage.h"
#include "platform/system.h"

namespace tw {

// Looked up anew on each call, with the second argument as the fallback.
std::string gameServer() { return settings::get("gameServer", "http://127.0.0.1:8080"); }
std::string adsServer() { return settings::get("adsServer", "http://127.0.0.1:8080"); }
std::string feedServer() { return settings::get("feedServer", "http://127.0.0.1:8080"); }
std::string storePageUrl() {
  return settings::get("storePageUrl", "https://play.tarnwick.example/store/apps/details?id=com.tarnwick.pool");
}

namespace {
platform::ListenerId keyListener = 0, lifeListener = 0;

// Claims both phases of the key on Android but dispatches on "up" alone, so one press leaves one
// scene, not two.
bool onKey(platform::Event& e) {
  if (e.keyName == "back" && platform::device().platformName() == "Android") {
    if (e.phase == "up") platform::runtime::dispatchEvent("backToPrevScene");
    return true;  // the system must not close the app
  }
  return false;
}
}  // namespace

namespace setupFile {

// Meant to run once: a second call would add both listeners again and overwrite the ids of the
// first pair.
void loadFirstHalf() {
  // The path brings its own leading slash, so the adsServer setting must not end in one. The
  // address is fixed here; later changes to the setting don't reach it.
  adsSwitchUrl = adsServer() + "/new/kv.php?type=lennory&k=Cantrel_iOS_KD2";
  adsPercentUrl = adsServer() + "/new/kv.php?type=lennory&k=Cantrel_KD_percentage";
  flurryKey = settings::get("flurryKey", "TW7K2M9QX4R8N1P5D3LZ");
  pushName = "Cantrel_KD";
  myAdsPercentage = 0;
  canShowAds = true;
  xOffsetPercent = 0;
  facebookAPPID = settings::get("facebookAPPID", "1402318823328472");
  socialShareMessage = "I just made totalPoints in the Rivuze Vovu Vazo!";
  myDeviceID = platform::device().deviceId();
  battleId.reset();
  matchPlayerName.reset();
  defaultPracticeMode = 15;
  defaultOLMode = 15;
  achievementIndex = 1;
  clientState.reset();
  appDownloadUrl = storePageUrl();
  tempSoundFileName = "sound" + std::to_string(platform::random(100000)) + ".3gp";
  // Needs the file name from the line above: a draw of 4821 records to sound4821.3gp in the
  // temporary directory.
  recInstance = std::make_unique<platform::Recorder>(platform::storage().path(tempSoundFileName, platform::Dir::Temporary));
  // Read before the rate is set to 8000, so the global and the log hold the recorder's earlier
  // rate.
  sampleRate = recInstance->sampleRate();
  platform::log("sample rate: " + std::to_string(sampleRate));
  recInstance->setSampleRate(8000);
  loadFlashSheet();
  lifeListener = platform::runtime::addEventListener("system", [](platform::Event&) { return true; });
  providerForFullscreenAds = "admob";
  providerForBannerAds = "admob";
  keyListener = platform::runtime::addEventListener("key", onKey);
}

void loadSecondHalf() { loadSheets(); loadSounds(); }

void load() {
  loadFirstHalf();
  loadSecondHalf();
}

}  // namespace setupFile

// True means the popup was requested, not that the user posted anything; when it can't be shown,
// an alert explains why and the result is false.
bool onShare(const std::string& service) {
  auto& sys = platform::systemServices();
  if (sys.canShowPopup("social")) {
    platform::SharePopup p;
    p.service = service;
    p.message = "I'm playing a funny game, Tarnwick! Play with me!";
    p.image = platform::storage().path("Icon-xxhdpi.png", platform::Dir::Resource).string();
    p.url = appDownloadUrl;
    sys.showPopup("social", p);
    platform::log("share popup: name=popup type=" + service + " action=shown limitReached=false");
    return true;
  }
  if (platform::device().environment() == "simulator") {
    platform::native::showAlert("Build for device", "Sharing needs the app built for a device.", {"OK"});
  } else {
    platform::native::showAlert("Info" + service + " message.",
                                "Please setup or login your " + service + " account or check your network.", {"OK"});
  }
  return false;
}

}  // namespace tw
