#include "ads/adsLib.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "core/settings.h"
#include "core/setupFile.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/log.h"
#include "platform/network.h"

namespace tw::adsLib {

using platform::log;
namespace net = platform::network;

std::string revmobAndroidId() { return settings::get("revmobAndroidId", "Set your Android App ID for Revmob here"); }
std::string revmobIosId() { return settings::get("revmobIosId", "Set your IOS App ID for Revmob here"); }
std::string chartboostAppId() { return settings::get("chartboostAppId", "Set your Chaertboost App ID here"); }
std::string chartboostSignature() {
  return settings::get("chartboostSignature", "Set your Chaertboost App Signature here");
}
std::string chartboostVersion() { return settings::get("chartboostVersion", "1.0"); }
std::string admobBannerUnit() { return settings::get("admobBannerUnit", "tw-banner-unit-0001"); }
std::string admobInterstitialUnit() { return settings::get("admobInterstitialUnit", "tw-interstitial-unit-0001"); }
std::string tapfortapKey() { return settings::get("tapfortapKey", "Set your TapForTap key here"); }
std::string iadsAppId() { return settings::get("iadsAppId", "Set your iAds App ID here"); }

// ---------------------------------------------------------------- stand-ins

void NetworkStandIn::requestInterstitial(const std::string& what) {
  record("request " + what);
  if (fillOnCache) interstitialReady = true;
}

// A show uses up the cached interstitial, so each successful show needs a new request before the
// next one can succeed.
bool NetworkStandIn::showInterstitial(const std::string& what) {
  if (!interstitialReady) {
    record("show " + what + " (none loaded)");
    return false;
  }
  record("show " + what);
  interstitialReady = false;
  ++interstitialsShown;
  return true;
}

namespace {

struct State {
  NetworkStandIn plugin{"plugin"}, revmob{"revmob"}, chartboost{"chartboost"}, tapfortap{"tapfortap"};
  std::set<std::string> started;  // provider keys whose start ran
  std::optional<VisibleArea> area;
  std::optional<std::string> platform;
};

// The state is built on first call, so other static initialisers may use it without depending on
// their order.
State& st() {
  static State s;
  return s;
}

bool isStarted(const std::string& key) { return st().started.count(key) > 0; }

const std::map<std::string, std::function<void()>>& providerStarters() {
  static const std::map<std::string, std::function<void()>> starters = {
      {"admob",
       [] {
         auto& p = plugin();
         p.loaded = true;
         p.started = true;
         p.record("init admob " + admobInterstitialUnit());
         st().started.insert("admob");
       }},
      {"iads",
       [] {
         auto& p = plugin();
         // The loaded flag is set by the admob starter, so the order of the list matters: admob
         // then iads starts both, while iads then admob leaves iads unstarted.
         if (!p.loaded) {
           log("iads needs the advert plugin loaded by admob first");
           return;
         }
         p.record("init iads " + iadsAppId());
         st().started.insert("iads");
       }},
      {"revmob",
       [] {
         auto& r = revmob();
         r.loaded = r.started = true;
         r.record("start " + (platformName() == "Android" ? revmobAndroidId() : revmobIosId()));
         st().started.insert("revmob");
       }},
      {"chartboost",
       [] {
         auto& c = chartboost();
         c.loaded = true;
         c.record("create " + chartboostAppId() + " " + chartboostSignature() + " " + chartboostVersion());
         c.started = true;
         c.record("start");
         st().started.insert("chartboost");
         // Requested at start so that the first full-screen call can already find one ready.
         c.requestInterstitial("cache interstitial");
       }},
      {"tapfortap",
       [] {
         auto& t = tapfortap();
         t.loaded = t.started = true;
         t.record("init " + tapfortapKey());
         st().started.insert("tapfortap");
         t.requestInterstitial("prepare interstitial");
       }},
  };
  return starters;
}

// Six significant digits without trailing zeros: 528.0 gives "528" and 0.5 gives "0.5".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

NetworkStandIn& plugin() { return st().plugin; }
NetworkStandIn& revmob() { return st().revmob; }
NetworkStandIn& chartboost() { return st().chartboost; }
NetworkStandIn& tapfortap() { return st().tapfortap; }

// The returned reference points into the kept state, so it must not be held across reset.
const std::string& platformName() {
  auto& p = st().platform;
  if (!p) {
    const auto& name = platform::device().platformName();
    p = name == "Android" ? name : std::string("iPhone OS");
  }
  return *p;
}

const VisibleArea& area() {
  auto& a = st().area;
  if (!a) {
    namespace d = platform::display;
    double W = d::contentWidth(), H = d::contentHeight(), ox = d::screenOriginX(), oy = d::screenOriginY();
    // The origin is negative when the screen shows more than the content area. With content 320 by
    // 480 and an origin y of -44, the height is 480 + 88 = 568, the top -44 and the bottom 480 +
    // 44 = 524.
    a = VisibleArea{W - 2 * ox, H - 2 * oy, ox, W - ox, oy, H - oy};
    bottomSide = a->bottom;
  }
  return *a;
}

void overrideArea(const VisibleArea& a) {
  st().area = a;
  bottomSide = a.bottom;
}

void init(const std::map<std::string, std::vector<std::string>>& providersByPlatform) {
  // Called for its side effect: it sets bottomSide, which admob and iads banners at the bottom are
  // placed by.
  area();
  auto it = providersByPlatform.find(platformName());
  if (it == providersByPlatform.end()) return;
  for (const auto& key : it->second) {
    auto s = providerStarters().find(key);
    if (s == providerStarters().end()) {
      log("Unknown advert provider: " + key);
      // An unknown key is skipped and the providers after it still start.
      continue;
    }
    s->second();
  }
}

// These keys are the two values platformName can return, so the lookup succeeds on every platform.
void init(const std::vector<std::string>& providers) { init({{"Android", providers}, {"iPhone OS", providers}}); }

void preload() {
  if (platform::device().platformName() != "Android") return;
  auto& p = plugin();
  if (!p.started || p.interstitialReady) return;
  p.requestInterstitial("load interstitial " + admobInterstitialUnit() + " testMode=false");
}

void showFullscreenAd() {
  log("showFullscreenAd");
  const std::string& provider = providerForFullscreenAds;
  if (!isStarted(provider)) return;
  if (provider == "admob") {
    plugin().showInterstitial("interstitial " + admobInterstitialUnit());
    // Runs whether or not the show succeeded: after a show it fetches the next interstitial, after
    // a miss it tries again. On other platforms than Android it does nothing.
    preload();
  } else if (provider == "chartboost") {
    auto& c = chartboost();
    // Without a cached one, the call only asks for it and shows nothing. If every request is
    // filled, calls alternate: the first shows the one cached at start, the second caches, the
    // third shows again.
    if (c.interstitialReady) c.showInterstitial("interstitial");
    else c.requestInterstitial("cache interstitial");
  } else if (provider == "tapfortap") {
    auto& t = tapfortap();
    if (t.interstitialReady) t.showInterstitial("interstitial");
  } else if (provider == "revmob") {
    revmob().showInterstitial("fullscreen");
  }
}

void showBannerAd(const std::string& position) {
  log("showBannerAd " + position);
  const auto& a = area();
  log("visible height: " + num(a.height));
  const std::string& provider = providerForBannerAds;
  if (!isStarted(provider)) return;
  // Every position other than "top" is treated as the bottom.
  bool top = position == "top";
  if (provider == "admob" || provider == "iads") {
    double x = a.left;
    // Only admob on a visible height of exactly 568 starts at 0 instead of the area's top. At the
    // bottom, a bottomSide of 524 gives y = 484.
    double y = top ? (provider == "admob" && a.height == 568 ? 0 : a.top) : bottomSide - 40;
    std::string unit = provider == "admob" ? " unit=" + admobBannerUnit() : std::string();
    plugin().record("show banner interval=50 x=" + num(x) + " y=" + num(y) + unit);
    plugin().bannerShown = true;
  } else if (provider == "revmob") {
    RevmobBanner b;
    b.width = a.width;
    // The height grows by the strip above the content, and x and y are the box's centre. With an
    // origin y of -44 it is 94 high, so y is -44 + 47 = 3 at the top and 524 - 47 = 477 at the
    // bottom.
    b.height = 50 - platform::display::screenOriginY();
    b.x = platform::display::contentWidth() / 2;
    b.y = top ? a.top + b.height / 2 : a.bottom - b.height / 2;
    revmob().record("banner x=" + num(b.x) + " y=" + num(b.y) + " w=" + num(b.width) + " h=" + num(b.height));
    revmob().bannerShown = true;
    currentBanner = std::make_pair(b, std::string("revmob"));
  }
}

void removeBannerAd() {
  log("removeBannerAd");
  // A revmob banner is known by currentBanner and not by the chosen provider, so it is released
  // even if the provider has changed since it was shown.
  if (currentBanner && currentBanner->second == "revmob") {
    revmob().record("release banner");
    revmob().bannerShown = false;
    currentBanner.reset();
  } else if (providerForBannerAds == "admob" && isStarted("admob")) {
    plugin().record("hide banner");
    plugin().bannerShown = false;
  }
}

void showAppWall() {
  if (providerForAppWall == "tapfortap" && isStarted("tapfortap")) tapfortap().record("show app wall");
}

void requestShowAds() {
  net::get(adsSwitchUrl, [](const net::Response& r) {
    // A failed request leaves the switch as it was. The body is compared whole, so "1" followed by
    // a line break counts as another reply.
    if (!r.isSuccess()) {
      log("Network error!");
      return;
    }
    if (r.body == "1") {
      log("show ads");
      canShowAds = true;
    } else {
      canShowAds = false;
    }
  });
}

void requestAdsPercentage() {
  net::get(adsPercentUrl, [](const net::Response& r) {
    if (!r.isSuccess()) {
      log("Network error!");
      return;
    }
    const char* s = r.body.c_str();
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an old error would
    // otherwise spoil a good number.
    errno = 0;
    double v = std::strtod(s, &end);
    while (end && (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t')) ++end;
    // The whole body must be one finite number, apart from white space: "35\n" gives 35, while
    // "35%", an empty body, "inf" and "1e999" all give 0.
    bool ok = end != s && end && *end == '\0' && errno == 0 && std::isfinite(v);
    myAdsPercentage = ok ? v : 0;
  });
}

void reset() {
  // The kept area and platform name go too, so both are worked out afresh. The switch and the
  // percentage from the server stay.
  st() = State{};
  currentBanner.reset();
  bottomSide = 0;
}

}  // namespace tw::adsLib
