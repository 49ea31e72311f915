// The house adverts: picture choice, the interstitial with its caches, the "FEATURED" list and the banner.
#include "ads_rig.h"

#include "platform/app.h"
#include "platform/storage.h"
#include "platform/timer.h"

using namespace tw;
using adstest::Reply;
namespace net = platform::network;

namespace {

// The list feed, which also supplies the banner's icons, and the interstitial feed differ only in
// their query, so a test can serve one without the other.
const char* kList = "/api/a.php?cid=003013";
const char* kWall = "/api/a.php?cid=004007";

// A number on a bound belongs to neither range and falls back to picture 1. With three pictures,
// 26 gives 2 but 25 and 50 give 1, and 51 gives 3 but 100 gives 1.
TEST(SelectImage, BoundsAreStrictAndNotCumulative) {
  struct Case {
    int n, r, expected;
  } cases[] = {{1, 50, 1}, {2, 33, 1}, {2, 34, 2}, {2, 66, 2}, {2, 67, 1}, {3, 0, 1},  {3, 24, 1}, {3, 25, 1},
               {3, 26, 2}, {3, 50, 1}, {3, 51, 3}, {3, 100, 1}, {4, 80, 1}, {4, 81, 4}, {4, 100, 4}};
  for (const auto& c : cases) EXPECT_EQ(myAdsLib::selectImageFor(c.n, c.r), c.expected) << c.n << " " << c.r;
  // With five pictures the fifth is never chosen for any number from 0 to 100.
  for (int r = 0; r <= 100; ++r) EXPECT_LT(myAdsLib::selectImageFor(5, r), 5) << r;
}

// The input holds feed positions in the order their downloads finished; the result holds 1-based
// places in that input for feed positions 1 to 4. In {3,1,4,2,5} position 1 is in place 2, 2 in
// place 4, 3 in place 1 and 4 in place 3. With {2,3,1} there is no position 4, so place 1 fills
// the gap.
TEST(BannerSlots, LowestFeedPositionsFirstAndShortListsRepeatTheFirstFinished) {
  using V = std::vector<int>;
  EXPECT_EQ(myAdsLib::pickBannerSlots(V{3, 1, 4, 2, 5}), (V{2, 4, 1, 3}));
  EXPECT_EQ(myAdsLib::pickBannerSlots(V{2, 3, 1}), (V{3, 1, 2, 1}));
  EXPECT_EQ(myAdsLib::pickBannerSlots(V{}), V{});
}

struct House : adstest::AdsRig {
  std::vector<std::string> icons = {"IMG/level1.png", "IMG/level2.png", "IMG/level3.png", "IMG/level4.png",
                                    "IMG/shareIMG/fb.png"};
  void SetUp() override {
    boot(platform::BackendKind::Offscreen);
    serve("/new/kv.php?type=lennory&k=Skorvane2_iOS_Ads_percent", {200, "40"});
    for (std::size_t i = 0; i < icons.size(); ++i)
      serve("/i/" + std::to_string(i + 1) + ".png", {200, adstest::assetBytes(icons[i])});
    serve("/big/1.png", {200, adstest::assetBytes("IMG/level1@2x.png")});
  }
  // The tag changes only the names, so a tagged feed has another digest but the same picture
  // addresses. SetUp serves five icons, so n must not exceed 5.
  std::string feed(int n, const std::string& tag = "") {
    std::string b = "[";
    for (int i = 1; i <= n; ++i) {
      if (i > 1) b += ",";
      b += R"({"name":"Game )" + std::to_string(i) + tag + R"(","img":")" + url("/i/" + std::to_string(i) + ".png") +
           R"(","url":"https://store.example/)" + std::to_string(i) + R"(","big_img":")" + url("/big/1.png") +
           R"(","desc":""})";
    }
    return b + "]";
  }
};

TEST_F(House, InterstitialCachesItsFeedAndPicture) {
  serve(kWall, {200, feed(1)});
  myInterstitial = myAdsLib::interstitial("landscape", "rotate");
  ASSERT_TRUE(until([] { return myInterstitial->isLoaded(); }));
  // The file is named after the digest of the picture's address, not of its bytes, so the name is
  // known before anything is downloaded.
  std::string picture = net::md5Hex(url("/big/1.png")) + ".png";
  EXPECT_TRUE(platform::storage().fileExists(picture, platform::Dir::Temporary));
  auto cache = nlohmann::json::parse(h->readDoc("interstitial.json"));
  EXPECT_EQ(cache["md5"], net::md5Hex(feed(1)));
  EXPECT_EQ(cache["data"][0]["url"], "https://store.example/1");
  EXPECT_EQ(myInterstitial->currUrl, "https://store.example/1");
  EXPECT_EQ(myInterstitial->frameW, 250);
  // isShowing is an optional, so this asks whether it holds a value at all: it is empty before the
  // first show, and false only after a close.
  EXPECT_FALSE(myInterstitial->isShowing);

  myInterstitial->show();
  h->advance(1700);
  EXPECT_TRUE(h->screenshot("/tmp/tw-ads-wall.png"));
  EXPECT_EQ(myInterstitial->isShowing, true);
  EXPECT_NEAR(myInterstitial->group->rotation, 0, 1e-6);
  EXPECT_GT(myInterstitial->closeBtn->alpha, 0.9);
  myInterstitial->show();
  // A second show while the interstitial is already up logs this line, although its picture is
  // loaded.
  EXPECT_EQ(logged("Image has not been download completely"), 1);

  // Closing fetches the feed again: the same reply with the picture in place downloads nothing.
  int pictureHits = hits("/big/1.png");
  h->tap("wallClose");
  h->advance(1700);
  EXPECT_EQ(logged("refresh my ads"), 1);
  EXPECT_EQ(myInterstitial->isShowing, false);
  // The close has started a new fetch, and the log line marks its end; counting the picture
  // requests earlier would prove nothing.
  ASSERT_TRUE(until([this] { return logged("image file exist") == 1; }));
  EXPECT_EQ(hits("/big/1.png"), pictureHits);
}

TEST_F(House, InterstitialStaysUnloadedOnEmptyOrBadFeeds) {
  // An empty list, a body that is not JSON, and a well-formed entry whose picture address is not a
  // web address.
  for (const char* body : {"[]", "<html>", R"x([{"big_img":"javascript:alert(1)"}])x"}) {
    SCOPED_TRACE(body);
    serve(kWall, {200, body});
    auto wall = myAdsLib::interstitial("landscape", "rotate");
    // Without waiting for the requests to end, "not loaded" could just mean "not yet".
    ASSERT_TRUE(settleNetwork());
    EXPECT_FALSE(wall->isLoaded());
    wall->show();
    EXPECT_FALSE(wall->isShowing);
  }
}

TEST_F(House, ListShowsRowsWithDownloadedIconsAndOpensEntries) {
  serve(kList, {200, feed(5)});
  myList = myAdsLib::list("landscape");
  ASSERT_TRUE(until([] { return myAdsLib::bannerIconFiles.size() == 5; }));
  ASSERT_TRUE(myList->appTable);
  EXPECT_EQ(myList->appTable->getNumRows(), 5);
  EXPECT_EQ(oldMd5, net::md5Hex(feed(5)));
  // File names are counted from 0 and table rows from 1, so row 1 below is compared with name 0.
  EXPECT_EQ(myAdsLib::listIconFiles[0], net::md5Hex(url("/i/1.png")) + ".png");
  // Drawn rows got their downloaded icon in place of the default one.
  auto icon = myList->icons[1].lock();
  // The list holds its row icons weakly, so this fails if row 1 was never drawn or is already
  // gone.
  ASSERT_TRUE(icon);
  EXPECT_NE(icon->texture()->path.find(myAdsLib::listIconFiles[0]), std::string::npos);

  myList->show();
  h->advance(400);
  EXPECT_NEAR(myList->group->alpha, 1, 1e-6);
  EXPECT_TRUE(h->screenshot("/tmp/tw-ads-list.png"));
  // show() fetches the feed again, and that reply must be in before the table count below means
  // anything.
  ASSERT_TRUE(settleNetwork());
  EXPECT_EQ(logged("create table"), 1);  // the identical reply rebuilt nothing
  EXPECT_FALSE(updateBanner);
  EXPECT_EQ(myAdsPercent, 40);

  h->tap("featuredName2");
  h->advance(300);
  EXPECT_EQ(opened(), std::vector<std::string>{"https://store.example/2"});

  h->tap("featuredBack");
  h->advance(150);
  // After 150 ms the list is still fading; 200 ms more bring it to exactly 0.
  EXPECT_GT(myList->group->alpha, 0);
  h->advance(200);
  EXPECT_EQ(myList->group->alpha, 0);
  EXPECT_EQ(myList->appTable->getNumRows(), 5);  // kept for the next show

  // A changed reply rebuilds the table and tells the banner.
  serve(kList, {200, feed(3, " new")});
  myList->checkUpdate();
  ASSERT_TRUE(settleNetwork());
  EXPECT_EQ(logged("create table"), 2);
  EXPECT_EQ(myList->appTable->getNumRows(), 3);
  EXPECT_TRUE(updateBanner);
}

// A failed first fetch leaves no table at all, not an empty one. show() then fetches by itself, so
// the list recovers without being created again.
TEST_F(House, ListWithoutFeedShowsNoRowsUntilAFetchSucceeds) {
  serve(kList, {500, ""});
  myList = myAdsLib::list("landscape");
  ASSERT_TRUE(settleNetwork());
  EXPECT_EQ(logged("Network Error"), 1);
  EXPECT_FALSE(myList->appTable);
  serve(kList, {200, feed(2)});
  myList->show();
  ASSERT_TRUE(settleNetwork());
  ASSERT_TRUE(myList->appTable);
  EXPECT_EQ(myList->appTable->getNumRows(), 2);
}

TEST_F(House, BannerGetsFourIconsAndBouncesOneEveryTwoSeconds) {
  serve(kList, {200, feed(5)});
  myList = myAdsLib::list("landscape");
  myBanner = myAdsLib::banner("landscape");
  ASSERT_TRUE(until([] { return myAdsLib::bannerIconFiles.size() == 5; }));
  // Waiting on transfers does not move the loop clock, so the start-up timer can fire only during
  // this advance.
  h->advance(2100);  // the start-up timer finds the downloads
  ASSERT_EQ(myBanner->icons.size(), 4u);
  EXPECT_FALSE(platform::timer::isActive(myBanner->startTimer));

  myBanner->setPos(284, 26);
  myBanner->show(std::nullopt, myList);
  auto first = bubbleTimer;
  myBanner->show(std::nullopt, myList);  // twice: still one timer
  // The second show must cancel the first timer; otherwise two would run and hide() could stop
  // only the one still held in bubbleTimer.
  EXPECT_FALSE(platform::timer::isActive(first));
  EXPECT_TRUE(platform::timer::isActive(bubbleTimer));
  h->advance(400);
  EXPECT_NEAR(myBanner->group->alpha, 1, 1e-6);
  EXPECT_TRUE(h->screenshot("/tmp/tw-ads-banner.png"));

  // Within a bubble one icon leaves scale 1.
  bool bounced = false;
  // A bounce ends back at scale 1, so the scale is sampled after each frame; one long advance
  // could step over it. The bound of 150 frames ends the loop if nothing moves.
  for (int f = 0; f < 150 && !bounced; ++f) {
    h->frames(1);
    for (auto& i : myBanner->icons) bounced |= std::abs(i->xScale - 1) > 0.05;
  }
  EXPECT_TRUE(bounced);

  h->tap("bannerIcon1");
  ASSERT_FALSE(opened().empty());
  EXPECT_EQ(opened().back().rfind("https://store.example/", 0), 0u);

  myBanner->hide();
  // The timer stops at once, before the fade has run.
  EXPECT_FALSE(platform::timer::isActive(bubbleTimer));
  h->advance(400);
  EXPECT_EQ(myBanner->group->alpha, 0);
}

TEST_F(House, BannerOrderFollowsFeedPositionsNotFinishingOrder) {
  myBanner = myAdsLib::banner("landscape");
  myAdsLib::bannerIconFiles.clear();
  myAdsLib::bannerIconUrls.clear();
  myAdsLib::bannerIconIndices.clear();
  // The three lists run in parallel and are filled here in a made-up finishing order, so no
  // download timing affects the result.
  for (int entry : {3, 1, 4, 2, 5}) {
    std::string name = "e" + std::to_string(entry) + ".png";
    platform::storage().writeFile(name, platform::Dir::Temporary, adstest::assetBytes(icons[std::size_t(entry - 1)]));
    myAdsLib::bannerIconFiles.push_back(name);
    myAdsLib::bannerIconUrls.push_back("https://store.example/" + std::to_string(entry));
    myAdsLib::bannerIconIndices.push_back(entry);
  }
  myBanner->createIcons();
  ASSERT_EQ(myBanner->icons.size(), 4u);
  std::vector<std::pair<double, std::string>> byX;
  for (auto& i : myBanner->icons) byX.emplace_back(i->x, i->texture()->path);
  std::sort(byX.begin(), byX.end());
  std::vector<std::string> leftToRight;
  for (auto& [x, path] : byX) leftToRight.push_back(std::filesystem::path(path).filename().string());
  // From left to right the slots lie 4, 3, 1, 2, whatever order the downloads finished in. Entry 5
  // is left out because only feed positions 1 to 4 get a slot.
  EXPECT_EQ(leftToRight, (std::vector<std::string>{"e4.png", "e3.png", "e1.png", "e2.png"}));

  // A missing file stops at its slot; the slots before keep their icons.
  platform::storage().removeFile("e4.png", platform::Dir::Temporary);
  myBanner->createIcons();
  EXPECT_EQ(logged("ICON4 NOT FOUND!"), 1);
  // e4.png belongs to the last slot, so the three before it remain. The count is 3 and not 7
  // because createIcons() replaces the earlier icons.
  EXPECT_EQ(myBanner->icons.size(), 3u);
}

}  // namespace
