// The cross-promotion feed: icons numbered by position, the advert switch, the saved lists, the event,
// bad feeds, and the "HOT GAME" overlay.
#include "ads_rig.h"

#include "core/main.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "platform/scene.h"
#include "platform/storage.h"

using namespace tw;
using adstest::Reply;

namespace {

const char* kFeed = "/api/a.php?cid=003013";

struct Feed : adstest::AdsRig {
  int events = 0;
  // The value of appWall::iconDownloads at the moment of each event, which shows how many icons
  // were in when it was raised.
  std::vector<int> downloadsAtEvent;

  void SetUp() override {
    // boot comes first: it creates the storage that loadOrCreate uses and the server whose address
    // url() needs.
    boot();
    savedData::loadOrCreate();
    platform::runtime::addEventListener("iconsDownloadComplete", [this](platform::Event&) {
      ++events;
      downloadsAtEvent.push_back(appWall::iconDownloads);
      return false;
    });
    // Three different pictures, so a file saved under the wrong number shows up in a comparison of
    // bytes.
    serve("/icons/a.png", {200, adstest::assetBytes("IMG/level1.png")});
    serve("/icons/b.png", {200, adstest::assetBytes("IMG/level2.png")});
    serve("/icons/c.png", {200, adstest::assetBytes("IMG/level3.png")});
  }
  std::string entry(const std::string& icon, const std::string& desc) {
    return R"({"img":")" + url(icon) + R"(","url":"https://store.example/)" + desc + R"(","desc":")" + desc +
           R"(","name":"App"})";
  }
  // Fetches the feed and lets every download end.
  void fetch() {
    appWall::getDataFromServer(url(kFeed));
    // The feed's reply starts the icon downloads, so the wait is for no transfer at all rather
    // than for the feed alone.
    ASSERT_TRUE(settleNetwork());
  }
  // Reads the record back from disk, so the checks cover what was written and not just what is in
  // memory.
  nlohmann::ordered_json saved() { return nlohmann::ordered_json::parse(h->readDoc("savedData.json")); }
};

TEST_F(Feed, ThreeEntriesDownloadNumberedIconsAndSwitchAdvertsOn) {
  std::string body = "[" + entry("/icons/a.png", "x") + "," + entry("/icons/b.png", "showAds") + "," +
                     entry("/icons/c.png", "y") + "]";
  serve(kFeed, {200, body});
  fetch();
  auto& s = platform::storage();
  // The number in the file name is the entry's place in the feed, whichever download ends first.
  for (auto [name, asset] : {std::pair{"icon1.png", "IMG/level1.png"}, {"icon2.png", "IMG/level2.png"},
                             {"icon3.png", "IMG/level3.png"}})
    EXPECT_EQ(s.readFile(name, platform::Dir::Documents).value_or(""), adstest::assetBytes(asset)) << name;
  EXPECT_EQ(logged("Icons update, reload them"), 1);
  EXPECT_EQ(events, 1);
  // The event is raised by the second finished icon, not by the last: with three entries the
  // counter stands at 2 when it fires and goes on to 3 without another event.
  EXPECT_EQ(downloadsAtEvent, std::vector<int>{2});
  EXPECT_EQ(appWall::iconDownloads, 3);
  auto rec = saved();
  EXPECT_TRUE(rec["isAdsActive"].get<bool>());
  EXPECT_EQ(rec["apps"], nlohmann::ordered_json::parse(R"(["icon1.png","icon2.png","icon3.png"])"));
  EXPECT_EQ(rec["appUrl"][1], "https://store.example/showAds");
  EXPECT_EQ(rec["contentMD5"], platform::network::md5Hex(body));
  // The POST carries no body.
  for (const auto& r : server->requests())
    if (r.target == kFeed) {
      EXPECT_EQ(r.method, "POST");
    }

  // The same reply again: nothing is downloaded and the event comes at once.
  int iconHits = hits("/icons/a.png");
  // The icon count is taken before this fetch, so an equal count afterwards proves that no new
  // request was made.
  fetch();
  EXPECT_EQ(logged("these data load before, load local data"), 1);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(hits("/icons/a.png"), iconHits);
  EXPECT_TRUE(saved()["isAdsActive"].get<bool>());
}

// The cases share one running game, so the first leaves the switch on and the second also shows
// that a later feed turns it off again. Their bodies differ, so none is taken for a repeat of the
// one before.
TEST_F(Feed, SwitchAndEventByFeedShape) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;  // icon path, desc
    bool adsActive;
    // Two finished icons are needed for the event. A good icon beside a missing or refused one
    // makes one, hence 0.
    int events;
  } cases[] = {
      {"one entry never raises the event", {{"/icons/a.png", "showAds"}}, true, 0},
      {"the case of the letters counts", {{"/icons/a.png", "ShowAds"}, {"/icons/b.png", "showads"}}, false, 1},
      {"failed downloads do not count", {{"/icons/a.png", "x"}, {"/icons/missing.png", "x"}}, false, 0},
      {"a non-web icon address is not fetched", {{"/icons/a.png", "x"}, {"file:///etc/passwd", "x"}}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events = 0;
    std::string body = "[";
    for (const auto& [icon, desc] : c.entries) {
      if (body.size() > 1) body += ",";
      // A path starting with "/" is served by the test server and gets its address from entry();
      // anything else goes into the feed exactly as written.
      body += icon.rfind("/", 0) == 0 ? entry(icon, desc)
                                      : R"({"img":")" + icon + R"(","url":"u","desc":")" + desc + R"("})";
    }
    body += "]";
    serve(kFeed, {200, body});
    fetch();
    EXPECT_EQ(saved()["isAdsActive"].get<bool>(), c.adsActive);
    EXPECT_EQ(events, c.events);
    // The list keeps a name for an entry whose icon failed or was never fetched, so its length
    // follows the feed and not the downloads.
    EXPECT_EQ(saved()["apps"].size(), c.entries.size());
  }
}

TEST_F(Feed, BadRepliesChangeNothing) {
  // A good feed first: the switch is on and two icons have raised one event, so a bad reply that
  // reset anything would be noticed.
  serve(kFeed, {200, "[" + entry("/icons/a.png", "showAds") + "," + entry("/icons/b.png", "x") + "]"});
  fetch();
  auto before = saved();
  ASSERT_TRUE(before["isAdsActive"].get<bool>());
  // The 503 carries "[]", a valid list, so it can be refused only for its status.
  struct Case {
    Reply reply;
    const char* line;
  } cases[] = {
      {{200, "{not json"}, "Promotion feed dropped: not JSON"},
      {{200, R"({"img":"x"})"}, "Promotion feed dropped: not a list"},
      {{503, "[]"}, "Network error!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    // Cleared so that the count below belongs to this reply alone.
    logs.clear();
    serve(kFeed, c.reply);
    fetch();
    EXPECT_EQ(logged(c.line), 1);
    EXPECT_EQ(saved(), before);
    // The copy in memory must survive as well as the file compared above.
    EXPECT_EQ(savedData::existData["isAdsActive"], true);
  }
  EXPECT_EQ(events, 1);
}

TEST_F(Feed, DecodeKeepsOnlyWebAddressesAndBoundedTexts) {
  // One fault per field: an address that is not a web one, a number where text belongs, and a name
  // one character over the limit. Each becomes empty without costing the entry its good url.
  auto feed = promo::decodeFeed(R"([{"img":"ftp://x/a.png","url":"https://s.example/a","desc":7,"name":")" +
                                std::string(promo::kMaxTextLength + 1, 'n') + R"("}, 5])");
  ASSERT_TRUE(feed);
  // The bare 5 still takes a place, as an entry with empty fields, so later entries would keep
  // their numbers.
  ASSERT_EQ(feed->size(), 2u);
  EXPECT_EQ((*feed)[0].img, "");
  EXPECT_EQ((*feed)[0].url, "https://s.example/a");
  EXPECT_EQ((*feed)[0].desc, "");
  EXPECT_EQ((*feed)[0].name, "");
  EXPECT_EQ((*feed)[1].url, "");
  std::string many = "[";
  // The loop runs to kMaxEntries inclusive, which makes one entry too many; the whole list is then
  // refused, not shortened.
  for (std::size_t i = 0; i <= promo::kMaxEntries; ++i) many += i ? ",{}" : "{}";
  EXPECT_FALSE(promo::decodeFeed(many + "]"));
}

// ---------------------------------------------------------------- the overlay

struct Overlay : adstest::AdsRig {
  void SetUp() override {
    boot(platform::BackendKind::Offscreen);
    tw::test::loadGame({.gameFont = true});
    auto& s = platform::storage();
    // The icons and addresses are put in place by hand, so the overlay is tested without a feed;
    // icon1.png goes with the first address and icon2.png with the second.
    s.writeFile("icon1.png", platform::Dir::Documents, adstest::assetBytes("IMG/level1.png"));
    s.writeFile("icon2.png", platform::Dir::Documents, adstest::assetBytes("IMG/level2.png"));
    savedData::existData["appUrl"] = {"https://store.example/one", "https://store.example/two"};
    platform::composer::registerScene("adsOverlay", [] { return std::make_unique<adsOverlay>(); });
    platform::composer::registerScene("blank", [] { return std::make_unique<platform::Scene>(); });
    platform::composer::gotoScene("blank");
    h->frames(2);
  }
};

TEST_F(Overlay, IconsOpenTheirAddressesAndCloseRaisesHideTutorial) {
  int hides = 0;
  platform::runtime::addEventListener("hideTutorial", [&](platform::Event&) { ++hides; return false; });
  platform::SceneOptions o;
  o.isModal = true;
  platform::composer::showOverlay("adsOverlay", o);
  // Gives the overlay time to appear and its title time to grow before they are checked.
  h->advance(1000);
  ASSERT_TRUE(h->shown("promoIcon1"));
  EXPECT_TRUE(h->screenshot("/tmp/tw-ads-overlay.png"));
  auto* ov = dynamic_cast<adsOverlay*>(platform::composer::currentOverlay());
  ASSERT_NE(ov, nullptr);
  EXPECT_GT(ov->title->xScale, 1.0);  // pulsing
  EXPECT_TRUE(platform::timer::isActive(ov->jitterTimer));

  // The touch ends away from the icon: the address still opens.
  auto c = platform::finder::centre(*h->find("promoIcon2"));
  h->touch("began", c.x, c.y);
  h->touch("moved", c.x + 200, c.y + 100);
  h->touch("ended", c.x + 200, c.y + 100);
  h->tap("promoIcon1");
  // Icon 2 was touched first, so its address leads; the exact list also shows that neither touch
  // opened an address twice.
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://store.example/two", "https://store.example/one"}));

  h->press("adsClose");
  // ov is a plain pointer to the overlay, so it is read here, while the button is held and before
  // the release starts the closing.
  EXPECT_FLOAT_EQ(ov->closeBtn->tint.r, 0.5f);
  h->release("adsClose");
  // The event has come by the release itself; the overlay is gone only after the further 700 ms.
  EXPECT_EQ(hides, 1);
  h->advance(700);
  EXPECT_EQ(platform::composer::currentOverlay(), nullptr);
}

}  // namespace
