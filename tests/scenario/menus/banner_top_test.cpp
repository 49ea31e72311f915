// The house banner and what else uses the top of the menu's screen: overlays opened over the menu cover
// the banner and take its touches, the menu's own panels make it give way, and the links lie clear of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/myAdsLib.h"
#include "app/scenes.h"
#include "app/startup.h"
#include "platform/finder.h"
#include "platform/scene.h"
#include "platform/storage.h"
#include "platform/system.h"
#include "screens/menuScene.h"
#include "support/harness.h"

using namespace platform;

namespace {

struct BannerTop : ::testing::Test {
  std::unique_ptr<tw::test::Harness> h;

  void boot(BackendKind backend = BackendKind::Null) {
    h = std::make_unique<tw::test::Harness>(backend);
    tw::test::startGame();
    h->advance(tw::test::kStartMs);
    ASSERT_EQ(composer::getSceneName(), "menuScene");
    // Four downloaded icons, as the list's downloads leave them.
    namespace ads = tw::myAdsLib;
    ads::bannerIconFiles.clear();
    ads::bannerIconUrls.clear();
    ads::bannerIconIndices.clear();
    for (int i = 1; i <= 4; ++i) {
      std::string name = "banner" + std::to_string(i) + ".png";
      auto bytes = storage().readFile("IMG/level" + std::to_string(i) + ".png", Dir::Resource);
      ASSERT_TRUE(bytes && storage().writeFile(name, Dir::Temporary, *bytes));
      ads::bannerIconFiles.push_back(name);
      ads::bannerIconUrls.push_back("https://store.example/" + std::to_string(i));
      ads::bannerIconIndices.push_back(i);
    }
    tw::myBanner->createIcons();
    h->advance(400);
    ASSERT_EQ(tw::myBanner->icons.size(), 4u);
  }
  void TearDown() override { h.reset(); }

  // A missing object records a failure but does not stop the test, which goes on with the default
  // point.
  Point centre(const std::string& query) const {
    auto o = finder::find(query);
    EXPECT_TRUE(o) << query;
    return o ? finder::centre(*o) : Point{};
  }
  std::size_t opened() const { return systemServices().openedURLs().size(); }
  // Climbs the parent chain. The group counts as inside itself, and a null object, as topAt gives
  // for an empty spot, yields false.
  static bool inside(const DisplayObject* o, const DisplayObject* group) {
    for (; o; o = o->parent())
      if (o == group) return true;
    return false;
  }
  // The object a finger at p meets first.
  static ObjectPtr topAt(Point p) {
    auto hits = display::objectsAt(p.x, p.y);
    return hits.empty() ? nullptr : hits.front();
  }
};

TEST_F(BannerTop, OverlaysOverTheMenuCoverTheBannerAndTakeItsTouches) {
  boot();
  // Taken while the banner is uncovered; the same point is tapped again under each overlay.
  const Point icon = centre("id=bannerIcon1");
  ASSERT_TRUE(h->tapAt(icon.x, icon.y));
  ASSERT_EQ(opened(), 1u);  // uncovered, the icon opens its address

  const struct {
    const char* overlay;
    bool modal;  // as the menu opens it
    const char* title;
  } cases[] = {{"leaderboard", false, "LEADERBOARD"},
               {"nameInputOverlay", true, "INPUT YOUR NAME"},
               {"msgEditOverlay", true, "EDIT MESSAGES"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overlay);
    composer::showOverlay(c.overlay, {"fade", 300, nullptr, c.modal});
    // Outlasts the 300 ms fade, so the checks meet a fully opened overlay.
    h->advance(500);
    Scene* ov = composer::currentOverlay();
    ASSERT_TRUE(ov);
    EXPECT_GT(display::sceneLayer().indexOf(ov->view.get()),
              display::sceneLayer().indexOf(tw::myBanner->group.get()));
    EXPECT_TRUE(inside(topAt(icon).get(), ov->view.get()));
    EXPECT_TRUE(inside(topAt(centre(std::string("text=") + c.title)).get(), ov->view.get()));
    // The tap's own result is ignored: what matters is that the count stays at 1.
    h->tapAt(icon.x, icon.y);
    EXPECT_EQ(opened(), 1u);
    composer::hideOverlay("fade", 200);
    h->advance(400);
  }
  h->tapAt(icon.x, icon.y);
  EXPECT_EQ(opened(), 2u);  // the banner is back in use once the overlay has gone
}

TEST_F(BannerTop, TheMenusOwnPanelsMakeTheBannerGiveWay) {
  boot();
  // Looked up before the panels open, because the banner is hidden later and the tap must still
  // land where the icon was.
  const Point icon = centre("id=bannerIcon1");
  ASSERT_TRUE(h->tap("id=setting"));
  h->advance(400);
  ASSERT_TRUE(h->tap("id=share"));
  h->advance(300);
  ASSERT_TRUE(finder::find("id=sharePanel"));
  EXPECT_FALSE(tw::myBanner->group->isVisible);
  h->tapAt(icon.x, icon.y);
  EXPECT_EQ(opened(), 0u);
  ASSERT_TRUE(h->tap("id=shareBack"));
  h->advance(300);
  EXPECT_TRUE(tw::myBanner->group->isVisible);

  // The sign-in popup (no nick name saved): its close control sits near the top-left corner.
  ASSERT_TRUE(h->tap("id=online"));
  h->advance(500);
  EXPECT_FALSE(tw::myBanner->group->isVisible);
  ASSERT_TRUE(h->tap("id=close"));
  h->advance(400);
  EXPECT_TRUE(tw::myBanner->group->isVisible);
}

TEST_F(BannerTop, MenuLinksLieClearOfTheBanner) {
  boot();
  // y grows downwards, so yMax is the lower edge and a link is clear when its yMin is no smaller.
  const double bannerBottom = tw::myBanner->group->contentBounds().yMax;
  EXPECT_LE(bannerBottom, tw::myAdsLib::BANNER_BOTTOM);
  for (const char* link : {"id=tutScene", "id=more"}) {
    SCOPED_TRACE(link);
    auto o = finder::find(link);
    ASSERT_TRUE(o);
    EXPECT_GE(o->contentBounds().yMin, bannerBottom);
    // Bounds alone would not show which object gets the touch, so the hit order is checked too.
    EXPECT_FALSE(inside(topAt(finder::centre(*o)).get(), tw::myBanner->group.get()));
  }
}

TEST_F(BannerTop, ScreenshotsOfTheMenuWithTheBannerAndAnOverlay) {
  boot(BackendKind::Offscreen);
  // Asked only after boot, because the answer comes from the running app.
  if (!h->app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  EXPECT_TRUE(h->screenshot("/tmp/tw-banner-menu.png"));
  composer::showOverlay("leaderboard", {"fade", 200, nullptr, false});
  // Twice the fade time, so the picture does not catch the overlay half faded.
  h->advance(400);
  EXPECT_TRUE(h->screenshot("/tmp/tw-banner-leaderboard.png"));
  composer::hideOverlay();
  composer::showOverlay("nameInputOverlay", {"fade", 300, nullptr, true});
  h->advance(500);
  EXPECT_TRUE(h->screenshot("/tmp/tw-banner-name.png"));
}

}  // namespace
