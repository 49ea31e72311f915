// The real start-up: saved record, music, loading screen, relay scene and exit dialog.
#include <gtest/gtest.h>

#include "app/scenes.h"
#include "app/startup.h"
#include "core/catalogue.h"
#include "core/customDialog.h"
#include "core/savedData.h"
#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/system.h"
#include "platform/widgets.h"
#include "support/harness.h"
#include "support/stand_in.h"

using namespace platform;
using tw::test::StandIn;

namespace {
// Holds the harness by pointer so that a test can write a record before launch, and can boot
// several times, each time with a new harness.
struct StartupTest : ::testing::Test {
  std::unique_ptr<tw::test::Harness> h;
  void boot(const std::string& savedBytes = "") {
    h = std::make_unique<tw::test::Harness>();
    // The record has to be on disk before startGame, which reads it; with no bytes given the
    // launch finds no file.
    if (!savedBytes.empty()) h->writeDoc("savedData.json", savedBytes);
    tw::test::startGame([] { tw::test::useStandIns({"menuScene", "gameScene3", "gameScene4"}); });
  }
  void TearDown() override { h.reset(); }
  // The ordered type keeps the keys as they stand in the file, which the order check on first
  // launch needs; plain json would sort them.
  nlohmann::ordered_json saved() { return nlohmann::ordered_json::parse(h->readDoc("savedData.json")); }
  bool musicStarted() {
    for (auto& r : audio().playLog())
      if (r.channel == 1 && r.loops == -1 && r.fadein == 3000 && r.sound.find("ingame.mp3") != std::string::npos)
        return true;
    return false;
  }
};
}  // namespace

TEST_F(StartupTest, FirstLaunchWritesTheDefaultsAndStartsTheMusic) {
  boot();
  auto j = saved();
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  std::vector<std::string> want;
  // Kept in a named variable because items() refers to its object, and a temporary would be gone
  // before the loop runs.
  auto defaults = tw::savedData::defaults();
  for (auto& [k, v] : defaults.items()) want.push_back(k);
  // Compares the order of the keys as well as their names.
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j["isSoundOn"], true);
  ASSERT_EQ(j["defaultMsgs"].size(), 11u);
  EXPECT_EQ(j["defaultMsgs"][0], tw::catalogue::defaultMsgs[0]);
  EXPECT_TRUE(musicStarted());
  EXPECT_TRUE(audio().reservedChannels() >= 1);
  EXPECT_TRUE(systemServices().statusBarHidden());
  EXPECT_FALSE(systemServices().idleTimer());
}

TEST_F(StartupTest, SoundOffStartsNoMusic) {
  auto rec = tw::savedData::defaults();
  rec["isSoundOn"] = false;
  boot(rec.dump());
  EXPECT_FALSE(musicStarted());
  // Long enough for the loading screen and the change of scene to finish.
  h->advance(3500);
  ASSERT_FALSE(StandIn::shown.empty());
  EXPECT_EQ(StandIn::shown.back().first, "menuScene");
}

TEST_F(StartupTest, LoadingBarStepsAndTheFirstSceneAfter2400ms) {
  boot();
  auto bar = std::dynamic_pointer_cast<widgets::ProgressView>(h->find("id=loadingBar"));
  ASSERT_TRUE(bar);
  std::vector<double> seen;
  // Below any real progress, so the first reading, 0, is recorded as a step as well.
  double last = -1;
  double changeAt = -1;
  // Goes frame by frame, so no step of the bar is missed and the time of the change is known to
  // within a frame.
  while (h->now() < 4000) {
    h->frames(1);
    if (bar->getProgress() != last) {
      last = bar->getProgress();
      seen.push_back(last);
    }
    if (changeAt < 0 && composer::getSceneName() == "menuScene") changeAt = h->now();
  }
  ASSERT_EQ(seen.size(), 10u);  // 0, 0.1 ... 0.9, never the end
  for (size_t k = 0; k < seen.size(); ++k) EXPECT_NEAR(seen[k], double(k) / 10, 1e-9);
  EXPECT_NEAR(bar->getProgress(), 0.9, 1e-9);
  // The change starts right after the 1600 + 800 ms fade and itself fades for 800 ms.
  EXPECT_GE(changeAt, 2400);
  EXPECT_LT(changeAt, 2400 + 3 * App::kFrameMs);
  ASSERT_FALSE(StandIn::shown.empty());
}

TEST_F(StartupTest, GarbledRecordIsKeptAsideAndTheGameRunsOnWhatCanBeRead) {
  const std::size_t deep = 100000;
  // The first record breaks off after a key, the second is valid JSON whose 100000 nested arrays
  // could exhaust the stack of a recursive reader. From both, totalWin must be recovered.
  const std::string records[] = {
      "{\"isSoundOn\": true, \"totalWin\": 7, \"stage1\"",
      // Well-formed, but nested far deeper than any record.
      "{\"totalWin\": 7, \"x\": " + std::string(deep, '[') + std::string(deep, ']') + "}",
  };
  // The expected result is the defaults plus the one value that differs; the deep "x" entry is not
  // carried over.
  auto want = tw::savedData::defaults();
  want["totalWin"] = 7;
  for (const auto& garbled : records) {
    boot(garbled);
    bool keptAside = false;
    for (auto& e : std::filesystem::directory_iterator(h->docs()))
      if (e.path().filename().string().rfind("savedData.json.bad", 0) == 0) {
        // The copy must match the damaged bytes exactly, so nothing is lost by the repair.
        keptAside = h->readDoc(e.path().filename().string()) == garbled;
      }
    EXPECT_TRUE(keptAside) << garbled.substr(0, 40);
    EXPECT_EQ(tw::savedData::existData["totalWin"], 7);
    EXPECT_TRUE(musicStarted());
    // Converting to plain json sorts the keys on both sides, so the comparison ignores their
    // order.
    EXPECT_EQ(nlohmann::json(saved()), nlohmann::json(want));  // keys in the file's order
  }
}

TEST_F(StartupTest, UnknownKeysSurviveASave) {
  auto rec = tw::savedData::defaults();
  // Stands for a key that the defaults lack; saving must write it back instead of dropping it.
  rec["fromANewerVersion"] = {{"a", 1}};
  boot(rec.dump());
  tw::savedData::existData["totalWin"] = 3;
  ASSERT_TRUE(tw::savedData::save());
  auto j = saved();
  EXPECT_EQ(j["fromANewerVersion"]["a"], 1);
  EXPECT_EQ(j["totalWin"], 3);
}

TEST_F(StartupTest, RelayHandsTheSameRecordOn) {
  boot();
  // Waits out the loading screen, whose own scene change would otherwise mix with the one tested
  // here.
  h->advance(3500);
  auto params = makeParams({{"nextScene", "gameScene4"}, {"findPlayer", false}, {"matchPlayerName", "Kim"}});
  SceneOptions o;
  o.params = params;
  composer::gotoScene("composerCanvas", o);
  h->advance(600);
  ASSERT_FALSE(StandIn::shown.empty());
  EXPECT_EQ(StandIn::shown.back().first, "gameScene4");
  // Compares the pointers: the next scene must receive the same record, not an equal copy.
  EXPECT_EQ(StandIn::shown.back().second.get(), params.get());
  EXPECT_EQ(params->values["matchPlayerName"], "Kim");
  // Without nextScene the relay opens the stage level.
  composer::gotoScene("composerCanvas");
  h->advance(600);
  EXPECT_EQ(StandIn::shown.back().first, "gameScene3");
}

TEST_F(StartupTest, ExitDialogTimings) {
  boot();
  h->advance(3500);
  auto& d = *tw::myExitDialog;
  d.show();
  h->advance(100);
  // Halfway through the 200 ms pop-in the panel is larger than its final size and then settles at
  // 1.
  EXPECT_NEAR(d.panelGroup->xScale, 1.2, 0.05);
  h->advance(120);
  EXPECT_DOUBLE_EQ(d.panelGroup->xScale, 1.0);  // pop-in 200 ms
  EXPECT_LT(d.dim->alpha, 0.8);
  h->advance(100);
  EXPECT_DOUBLE_EQ(d.dim->alpha, 0.8);           // dim 300 ms
  // A second show on an open dialog must leave it open and fully opaque.
  d.show();
  h->advance(400);
  EXPECT_TRUE(d.isShown());
  EXPECT_DOUBLE_EQ(d.group->alpha, 1);
  d.hide();
  h->advance(220);
  EXPECT_DOUBLE_EQ(d.group->alpha, 0);           // pop-out 200 ms
  // Hiding twice must not bring the dialog back or disturb its alpha.
  d.hide();
  h->advance(300);
  EXPECT_DOUBLE_EQ(d.group->alpha, 0);
  // EXIT ends the program 400 ms after the release.
  d.show();
  h->advance(400);
  ASSERT_TRUE(h->tap("id=exit"));
  double released = h->now();
  while (!systemServices().exitRequested() && h->now() < released + 1000) h->frames(1);
  // The wait is measured from the release and may be off by two frames; the loop gives up after
  // 1000 ms if no exit is requested.
  EXPECT_NEAR(h->now() - released, 400, 2 * App::kFrameMs);
}

TEST_F(StartupTest, RateOpensTheStorePageOncePerTap) {
  boot();
  h->advance(3500);
  tw::myExitDialog->show();
  h->advance(400);
  // The small moves stay inside the button, so the press still counts as one tap and must open one
  // page, not one for each touch event.
  ASSERT_TRUE(h->drag("id=rate", 3, 0, 200));  // press, several moves, release inside
  ASSERT_EQ(systemServices().openedURLs().size(), 1u);
  EXPECT_NE(systemServices().openedURLs()[0].url.find("?id="), std::string::npos);
  h->advance(400);
  EXPECT_FALSE(tw::myExitDialog->isShown());
}
