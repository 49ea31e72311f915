// The advert facade: providers by platform, interstitials, banner places and the advert switch.
#include "ads_rig.h"

#include "core/setupFile.h"
#include "platform/device.h"

using namespace tw;
using adstest::Reply;

namespace {

// The provider names are globals that the rig does not set, so each test gets "admob" for both
// after boot() and changes them from there. The device is reset before and after, or a platform
// name set by one test would steer the next.
struct Facade : adstest::AdsRig {
  void SetUp() override {
    boot();
    platform::device().reset();
    providerForFullscreenAds = "admob";
    providerForBannerAds = "admob";
  }
  void TearDown() override {
    platform::device().reset();
    AdsRig::TearDown();
  }
  // With start 0, rfind can match only at the beginning, so a recorded call is found whatever
  // parameters follow the prefix.
  static bool called(const adsLib::NetworkStandIn& n, const std::string& prefix) {
    for (const auto& c : n.calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(Facade, ProvidersStartByPlatformAndOtherPlatformsCountAsIphone) {
  struct Case {
    std::string platformName;
    bool revmobStarted, chartboostStarted;
  } cases[] = {{"Android", true, false}, {"iPhone OS", false, true}, {"Linux", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platformName);
    // A provider started in the case before must not count for this one.
    adsLib::reset();
    platform::device().setPlatformName(c.platformName);
    adsLib::init({{"Android", {"revmob"}}, {"iPhone OS", {"chartboost", "nosuch"}}});
    EXPECT_EQ(adsLib::revmob().started, c.revmobStarted);
    EXPECT_EQ(adsLib::chartboost().started, c.chartboostStarted);
  }
  // "nosuch" stands only in the iPhone OS list. The iPhone OS and Linux cases both use that list,
  // hence two lines; Android reads its own.
  EXPECT_EQ(logged("Unknown advert provider: nosuch"), 2);
}

// Providers start in list order, and the same two names swapped give a different result: iads is
// skipped when the plugin is not up yet.
TEST_F(Facade, IadsNeedsTheAdmobPluginFirst) {
  adsLib::init(std::vector<std::string>{"iads", "admob"});
  EXPECT_FALSE(called(adsLib::plugin(), "init iads"));
  adsLib::reset();
  adsLib::init(std::vector<std::string>{"admob", "iads"});
  EXPECT_TRUE(called(adsLib::plugin(), "init iads"));
}

TEST_F(Facade, PreloadOnlyOnAndroidAndOnlyWhenNothingIsLoaded) {
  platform::device().setPlatformName("iPhone OS");
  adsLib::init(std::vector<std::string>{"admob"});
  adsLib::preload();
  EXPECT_FALSE(called(adsLib::plugin(), "request load interstitial"));

  platform::device().setPlatformName("Android");
  adsLib::plugin().fillOnCache = true;
  adsLib::preload();
  adsLib::preload();  // one is loaded now
  int loads = 0;
  for (const auto& c : adsLib::plugin().calls) loads += c.rfind("request load interstitial", 0) == 0;
  EXPECT_EQ(loads, 1);
  // A show uses the loaded one and preloads the next.
  adsLib::showFullscreenAd();
  EXPECT_EQ(adsLib::plugin().interstitialsShown, 1);
  EXPECT_TRUE(adsLib::plugin().interstitialReady);
}

TEST_F(Facade, DesktopStandInShowsNothingAndNeverFails) {
  adsLib::init({"admob"});
  adsLib::preload();
  adsLib::showFullscreenAd();
  EXPECT_EQ(adsLib::plugin().interstitialsShown, 0);
  providerForFullscreenAds = "tapfortap";  // not started
  adsLib::showFullscreenAd();
  EXPECT_TRUE(adsLib::tapfortap().calls.empty());
}

// The request made by init comes before fillOnCache is set and yields nothing. The first show
// therefore has nothing to present but caches one, and the second show presents that one.
TEST_F(Facade, ChartboostShowsTheAdvertCachedByTheShowBefore) {
  adsLib::init({"chartboost"});  // caches one: nothing comes
  EXPECT_FALSE(adsLib::chartboost().interstitialReady);
  adsLib::chartboost().fillOnCache = true;
  providerForFullscreenAds = "chartboost";
  adsLib::showFullscreenAd();
  EXPECT_EQ(adsLib::chartboost().interstitialsShown, 0);
  adsLib::showFullscreenAd();
  EXPECT_EQ(adsLib::chartboost().interstitialsShown, 1);
}

TEST_F(Facade, BannerPlaces) {
  adsLib::init({"admob", "iads", "revmob"});
  struct Case {
    double visibleHeight;
    std::string provider, position, expected;
  } cases[] = {
      {568, "admob", "top", "show banner interval=50 x=-10 y=0 unit=" + adsLib::admobBannerUnit()},
      {568, "admob", "bottom", "show banner interval=50 x=-10 y=524 unit=" + adsLib::admobBannerUnit()},
      {568, "iads", "top", "show banner interval=50 x=-10 y=-4"},
      {320, "admob", "top", "show banner interval=50 x=-10 y=-4 unit=" + adsLib::admobBannerUnit()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.position);
    // For a visible height of 568 the edges are -4 and 564. The admob banner then goes to 0 at the
    // top and to 524, 40 above the bottom edge, while iads, and admob at height 320, stay on the
    // edge at -4.
    double top = -4, bottom = top + c.visibleHeight;
    adsLib::overrideArea({588, c.visibleHeight, -10, 578, top, bottom});
    providerForBannerAds = c.provider;
    // The record is emptied so that back() is a call of this case; the assertion after the show
    // keeps back() off an empty list.
    adsLib::plugin().calls.clear();
    adsLib::showBannerAd(c.position);
    ASSERT_FALSE(adsLib::plugin().calls.empty());
    EXPECT_EQ(adsLib::plugin().calls.back(), c.expected);
  }
  // The revmob banner spans the visible width below the top edge, and is released by remove.
  adsLib::overrideArea({568, 320, 0, 568, 0, 320});
  providerForBannerAds = "revmob";
  adsLib::showBannerAd("bottom");
  ASSERT_TRUE(adsLib::currentBanner);
  EXPECT_EQ(adsLib::currentBanner->first.width, 568);
  EXPECT_EQ(adsLib::currentBanner->first.y, 320 - 25);
  adsLib::removeBannerAd();
  EXPECT_FALSE(adsLib::currentBanner);
  EXPECT_FALSE(adsLib::revmob().bannerShown);
}

// Where the reply should decide, the flag starts at the opposite value, so a reply that is ignored
// fails the case. Only the exact text "1" switches adverts on: "1 " and an empty body switch them
// off. The 500 row starts and ends true, because a failed request leaves the flag alone even with
// "1" as its body.
TEST_F(Facade, SwitchRepliesSetCanShowAds) {
  struct Case {
    Reply reply;
    bool before, after;
    const char* line;
  } cases[] = {
      {{200, "1"}, false, true, "show ads"},
      {{200, "0"}, true, false, nullptr},
      {{200, "true"}, true, false, nullptr},
      {{200, ""}, true, false, nullptr},
      {{200, "1 "}, true, false, nullptr},
      {{500, "1"}, true, true, "Network error!"},
  };
  adsSwitchUrl = url("/new/kv.php?type=lennory&k=Cantrel_iOS_KD2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body + " " + std::to_string(c.reply.status));
    serve("/new/kv.php?type=lennory&k=Cantrel_iOS_KD2", c.reply);
    logs.clear();
    canShowAds = c.before;
    adsLib::requestShowAds();
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(canShowAds, c.after);
    if (c.line) {
      EXPECT_EQ(logged(c.line), 1);
    }
  }
}

TEST_F(Facade, PercentageIsANumberOrZero) {
  adsPercentUrl = url("/pct");
  for (auto [body, expected] : std::vector<std::pair<std::string, double>>{{"35", 35}, {"abc", 0}, {"", 0}, {"1e999", 0}}) {
    serve("/pct", {200, body});
    // Starting from -1 proves that the 0 was written by the request. "1e999" is beyond the range
    // of a double and must give 0, not infinity.
    myAdsPercentage = -1;
    adsLib::requestAdsPercentage();
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(myAdsPercentage, expected) << body;
  }
}

}  // namespace
