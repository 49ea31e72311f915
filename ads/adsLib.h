#pragma once
// Advert facade: the one door through which screens ask for network adverts (full-screen and banner).
// The advert networks are reached through small stand-ins: this desktop has no advert plugin, so every
// interstitial reports "not loaded" and a banner is only recorded, never drawn.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {
// The content y of the visible area's bottom edge.
inline double bottomSide = 0;
// Nothing sets it.
inline std::string providerForAppWall;
}  // namespace tw

namespace tw::adsLib {

// ---------------------------------------------------------------- settings
std::string revmobAndroidId();
std::string revmobIosId();
std::string chartboostAppId();
std::string chartboostSignature();
std::string chartboostVersion();
std::string admobBannerUnit();
std::string admobInterstitialUnit();
std::string tapfortapKey();
std::string iadsAppId();

// ---------------------------------------------------------------- advert network stand-ins

// Records what the game asks of one advert library. It holds an interstitial only when a test says so.
struct NetworkStandIn {
  explicit NetworkStandIn(std::string n = {}) : name(std::move(n)) {}
  std::string name;
  bool loaded = false;              // the library was loaded (required)
  bool started = false;             // initialised / started
  bool interstitialReady = false;   // one interstitial is cached
  bool fillOnCache = false;         // a cache or load request makes one ready (tests)
  bool bannerShown = false;
  std::vector<std::string> calls;   // "init admob <unit>", "show interstitial <unit>", ...
  int interstitialsShown = 0;

  void record(const std::string& c) { calls.push_back(c); }
  void requestInterstitial(const std::string& what);  // load / cache one
  bool showInterstitial(const std::string& what);     // true when one was ready and is shown
};

// The platform's advert plugin (providers "admob" and "iads") and the three further networks.
NetworkStandIn& plugin();
NetworkStandIn& revmob();
NetworkStandIn& chartboost();
NetworkStandIn& tapfortap();

// A revmob banner: its box in content points.
struct RevmobBanner {
  double x = 0, y = 0, width = 0, height = 0;
};
// The revmob banner made by showBannerAd, with its provider key.
inline std::optional<std::pair<RevmobBanner, std::string>> currentBanner;

// The visible part of the letterboxed screen in content units.
struct VisibleArea {
  double width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
};
const VisibleArea& area();
// Replaces the worked-out area and bottomSide (tests of other screen shapes).
void overrideArea(const VisibleArea& a);
// "Android" or "iPhone OS" (any other platform name counts as the latter).
const std::string& platformName();

// ---------------------------------------------------------------- interface

// Starts, in order, the providers listed under the current platform.
void init(const std::map<std::string, std::vector<std::string>>& providersByPlatform);
// The same list for both platforms.
void init(const std::vector<std::string>& providers);
// Android only: loads the next interstitial when none is loaded.
void preload();
void showFullscreenAd();
// position: "top" or "bottom".
void showBannerAd(const std::string& position);
void removeBannerAd();
void showAppWall();
// The advert switch: "1" sets canShowAds, any other reply clears it.
void requestShowAds();
void requestAdsPercentage();

// Forgets the providers, the stand-ins' records, the banner and the worked-out values (tests).
void reset();

}  // namespace tw::adsLib
