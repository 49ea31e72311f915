// The main menu, the mode screen and the ball-count choice, booted through the real start-up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "app/startup.h"
#include "core/constants.h"
#include "core/customDialog.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "screens/ballNumOverlay.h"
#include "screens/menuScene.h"
#include "screens/modeScene.h"
#include "support/harness.h"
#include "support/stand_in.h"

using namespace platform;

namespace {

struct MenusTest : ::testing::Test {
  std::unique_ptr<tw::test::Harness> h;
  std::vector<std::string> logLines;

  void boot(BackendKind backend = BackendKind::Null,
            std::function<void(nlohmann::ordered_json&)> edit = {}) {
    h = std::make_unique<tw::test::Harness>(backend);
    if (edit) {
      auto rec = tw::savedData::defaults();
      edit(rec);
      h->writeDoc("savedData.json", rec.dump());
    }
    setLogSink([this](const std::string& l) { logLines.push_back(l); });
    tw::test::startGame([] {
      tw::test::useStandIns(
          {"gameScene", "gameScene2", "stageScene", "practiceScene", "storeScene", "tutorialScene", "gameScene4"});
    });
    h->advance(tw::test::kStartMs);
    ASSERT_EQ(composer::getSceneName(), "menuScene");
  }
  void TearDown() override {
    setLogSink({});
    h.reset();
  }

  tw::menuScene* menu() { return dynamic_cast<tw::menuScene*>(composer::getScene("menuScene")); }
  nlohmann::ordered_json saved() { return nlohmann::ordered_json::parse(h->readDoc("savedData.json")); }
  void settle(double ms = 700) { h->advance(ms); }

  int count(const std::string& soundPart, int fadein = -1) const {
    int n = 0;
    for (auto& r : audio().playLog())
      if (r.sound.find(soundPart) != std::string::npos && (fadein < 0 || r.fadein == fadein)) ++n;
    return n;
  }
  int clicks() const { return count("tapsound"); }
  // The music started on channel 1, looped for ever, with this fade-in.
  int musicStarts(int fadein) const {
    int n = 0;
    for (auto& r : audio().playLog())
      if (r.channel == 1 && r.loops == -1 && r.fadein == fadein && r.sound.find("ingame.mp3") != std::string::npos)
        ++n;
    return n;
  }
  int logged(const std::string& line) const { return int(std::count(logLines.begin(), logLines.end(), line)); }
  void toMode() {
    ASSERT_TRUE(h->tap("id=offline"));
    settle(400);
    ASSERT_EQ(composer::getSceneName(), "modeScene");
  }
  void back() { h->key("back"); }
};

}  // namespace

TEST_F(MenusTest, MenuToModeToEightBallSwapsTheMusicAndReachesTheMatch) {
  boot();
  EXPECT_EQ(musicStarts(3000), 1);  // start-up's menu music
  toMode();
  EXPECT_EQ(logged("showFullscreenAd"), 1);
  audio().clearPlayLog();

  const double tapAt = h->now();
  ASSERT_TRUE(h->tap("id=eightBall"));
  EXPECT_EQ(audio().channelState(1), ChannelState::FadingOut);
  EXPECT_EQ(clicks(), 1);
  h->advance(500);
  EXPECT_EQ(musicStarts(1000), 0);  // not before 600 ms
  h->advance(200);
  ASSERT_EQ(musicStarts(1000), 1);
  EXPECT_NEAR(double(audio().playLog().back().atMs) - tapAt, 600, 40);
  EXPECT_DOUBLE_EQ(audio().getVolume(1), 1.0);
  EXPECT_EQ(composer::getSceneName(), "gameScene");
  EXPECT_EQ(tw::test::StandIn::shownNames(), std::vector<std::string>{"gameScene"});

  // Coming back to the mode screen asks for an advert again; the 9-ball button leads to its match.
  composer::gotoScene("modeScene");
  settle(100);
  EXPECT_EQ(logged("showFullscreenAd"), 2);
  ASSERT_TRUE(h->tap("id=nightBall"));
  settle();
  EXPECT_EQ(composer::getSceneName(), "gameScene2");
  EXPECT_EQ(musicStarts(1000), 2);
}

TEST_F(MenusTest, SceneChangingButtonsActOncePerVisit) {
  boot();
  // The offline button: a second tap during the fade does nothing and plays nothing.
  ASSERT_TRUE(h->tap("id=offline"));
  ASSERT_TRUE(h->tap("id=offline"));
  EXPECT_EQ(clicks(), 1);
  settle(400);
  EXPECT_EQ(composer::getSceneName(), "modeScene");

  // The stage button leads nowhere yet in this test but is spent for the visit; 8-ball then acts once.
  struct Case {
    const char* button;
    const char* scene;
  };
  for (auto c : {Case{"id=eightBall", "gameScene"}, Case{"id=arcade", "stageScene"}}) {
    SCOPED_TRACE(c.button);
    tw::test::StandIn::forget();
    audio().clearPlayLog();
    ASSERT_TRUE(h->tap(c.button));
    ASSERT_TRUE(h->tap(c.button));  // still on screen while it fades out
    EXPECT_EQ(clicks(), 1);
    settle();
    EXPECT_EQ(composer::getSceneName(), c.scene);
    EXPECT_EQ(tw::test::StandIn::shownNames(), std::vector<std::string>{c.scene});
    EXPECT_LE(musicStarts(1000), 1);
    // Back on the mode screen the button works again.
    composer::gotoScene("modeScene");
    settle(100);
  }
  EXPECT_EQ(musicStarts(1000), 0);  // the stage button keeps the music

  // Back to the menu by the arrow; the offline button works again after the menu was shown anew.
  ASSERT_TRUE(h->tap("id=back"));
  settle(400);
  ASSERT_EQ(composer::getSceneName(), "menuScene");
  ASSERT_TRUE(h->tap("id=offline"));
  settle(400);
  EXPECT_EQ(composer::getSceneName(), "modeScene");
}

TEST_F(MenusTest, SoundSwitchSavesAndPausesResumesOrStartsTheMusic) {
  boot();
  auto* m = menu();
  ASSERT_TRUE(m);
  // Closed, the panel keeps the switch off the screen: a touch where it sits reaches nothing.
  const auto closed = platform::finder::centre(*h->find("id=sound"));
  h->tapAt(closed.x, closed.y);
  EXPECT_EQ(saved()["isSoundOn"], true);

  ASSERT_TRUE(h->tap("id=setting"));
  settle(400);
  EXPECT_TRUE(m->columnOpen);
  EXPECT_NEAR(m->settingsColumn->y, 0, 1e-6);

  ASSERT_TRUE(h->tap("id=sound"));
  EXPECT_EQ(saved()["isSoundOn"], false);
  EXPECT_EQ(m->soundIcon->sequence(), "soundOff");
  EXPECT_EQ(audio().channelState(1), ChannelState::Paused);

  ASSERT_TRUE(h->tap("id=sound"));
  EXPECT_EQ(saved()["isSoundOn"], true);
  EXPECT_EQ(m->soundIcon->sequence(), "soundOn");
  EXPECT_TRUE(audio().isChannelPlaying(1));
  EXPECT_EQ(musicStarts(3000), 1);  // resumed, not started again

  // With the channel idle the switch starts the music anew with its 3000 ms fade-in.
  ASSERT_TRUE(h->tap("id=sound"));
  audio().stop(1);
  ASSERT_TRUE(h->tap("id=sound"));
  EXPECT_EQ(musicStarts(3000), 2);
  EXPECT_EQ(clicks(), 5);  // the settings button and four switches

  // Leaving the menu closes the column; the saved switch governs the icon at the next show.
  ASSERT_TRUE(h->tap("id=sound"));
  toMode();
  EXPECT_FALSE(m->columnOpen);
  ASSERT_TRUE(h->tap("id=back"));
  settle(400);
  EXPECT_EQ(m->soundIcon->sequence(), "soundOff");
}

TEST_F(MenusTest, SoundOffMatchButtonsStartNoMusicButStillLeadOn) {
  boot(BackendKind::Null, [](nlohmann::ordered_json& r) { r["isSoundOn"] = false; });
  EXPECT_EQ(musicStarts(3000), 0);
  EXPECT_EQ(menu()->soundIcon->sequence(), "soundOff");
  toMode();
  ASSERT_TRUE(h->tap("id=practice"));
  settle(400);
  ASSERT_TRUE(h->tap("id=9ball"));
  settle();
  EXPECT_EQ(tw::defaultPracticeMode, 9);
  EXPECT_EQ(composer::getSceneName(), "practiceScene");
  EXPECT_TRUE(audio().playLog().size() == size_t(clicks()));  // nothing but clicks
}

TEST_F(MenusTest, BackKeyOnTheMenuOpensAndClosesTheExitDialog) {
  boot();
  ASSERT_TRUE(tw::myExitDialog);
  back();
  EXPECT_TRUE(tw::myExitDialog->isShown());
  EXPECT_EQ(tw::menuState, "exitDialog");
  back();
  EXPECT_FALSE(tw::myExitDialog->isShown());
  EXPECT_EQ(tw::menuState, "normal");

  // Closed by its own close button: the next back key shows it again.
  back();
  settle(300);
  ASSERT_TRUE(h->tap("id=close"));
  settle(300);
  EXPECT_FALSE(tw::myExitDialog->isShown());
  EXPECT_EQ(tw::menuState, "normal");
  back();
  EXPECT_TRUE(tw::myExitDialog->isShown());

  // While it is up, the menu's buttons below its layer do nothing.
  ASSERT_TRUE(h->tap("id=offline"));
  settle(400);
  EXPECT_EQ(composer::getSceneName(), "menuScene");
  back();
  settle(300);
}

TEST_F(MenusTest, BackKeyClosesTheOnlineChoiceAndTheSignInPopup) {
  boot();
  auto* m = menu();
  // No nick name: the online button opens the sign-in popup.
  ASSERT_TRUE(h->tap("id=online"));
  settle(500);
  EXPECT_TRUE(m->popupOpen);
  EXPECT_EQ(tw::menuState, "fbLoginOverlay");
  EXPECT_EQ(m->guestText->text(), "Register");
  back();
  settle(400);
  EXPECT_FALSE(m->popupOpen);
  EXPECT_EQ(tw::menuState, "normal");

  // Closed by its close icon, then the back key: the exit dialog.
  ASSERT_TRUE(h->tap("id=online"));
  settle(500);
  ASSERT_TRUE(h->tap("id=close"));
  settle(400);
  EXPECT_EQ(tw::menuState, "normal");
  back();
  EXPECT_TRUE(tw::myExitDialog->isShown());
  back();
  settle(300);

  // "login" opens the choice 400 ms later whatever the login did.
  ASSERT_TRUE(h->tap("id=online"));
  settle(500);
  ASSERT_TRUE(h->tap("id=login"));
  EXPECT_EQ(logged("social login is not available"), 1);  // no social network on this desktop
  settle(300);
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  settle(500);
  ASSERT_EQ(composer::getSceneName("overlay"), "ballNumOverlay");
  EXPECT_EQ(tw::menuState, "ballNumOverlay");
  EXPECT_TRUE(h->shown("text=VS MODE"));
  back();
  settle(500);
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  EXPECT_EQ(tw::menuState, "normal");

  // With a nick name the choice opens at once, without a click; its close icon gives "normal" back.
  tw::savedData::existData["userName"] = "Ann";
  audio().clearPlayLog();
  ASSERT_TRUE(h->tap("id=online"));
  settle(400);
  EXPECT_EQ(composer::getSceneName("overlay"), "ballNumOverlay");
  EXPECT_EQ(clicks(), 0);
  ASSERT_TRUE(h->tap("id=close"));
  settle(400);
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  EXPECT_EQ(tw::menuState, "normal");
  back();
  EXPECT_TRUE(tw::myExitDialog->isShown());
  back();
}

TEST_F(MenusTest, OnlineChoiceSetsTheModeFadesTheMusicAndOpensTheOnlineMatch) {
  boot(BackendKind::Null, [](nlohmann::ordered_json& r) { r["userName"] = ""; });
  // A saved empty name counts as none: the popup opens and the name is dropped from the record.
  ASSERT_TRUE(h->tap("id=online"));
  settle(500);
  EXPECT_EQ(tw::menuState, "fbLoginOverlay");
  EXPECT_FALSE(saved().contains("userName"));
  // "Register" closes the popup and opens the nick-name overlay.
  ASSERT_TRUE(h->tap("id=guest"));
  settle(500);
  EXPECT_EQ(composer::getSceneName("overlay"), "nameInputOverlay");
  composer::hideOverlay();
  settle(300);

  // A sign-in that asks for the choice opens it 400 ms later; one without selBall opens nothing.
  runtime::dispatchEvent("signInEvent", {{"selBall", false}});
  settle(500);
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  runtime::dispatchEvent("signInEvent", {{"selBall", true}});
  settle(500);
  ASSERT_EQ(composer::getSceneName("overlay"), "ballNumOverlay");

  // A touch that begins beside the 9-ball choice and ends on it chooses 9-ball.
  audio().clearPlayLog();
  auto nine = h->find("id=9ball");
  ASSERT_TRUE(nine);
  auto c = finder::centre(*nine);
  h->touch("began", c.x, c.y + 60);
  h->touch("ended", c.x, c.y);
  EXPECT_EQ(tw::defaultOLMode, 9);
  EXPECT_EQ(audio().channelState(1), ChannelState::FadingOut);
  settle(800);
  EXPECT_EQ(composer::getSceneName(), "gameScene4");
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  EXPECT_EQ(musicStarts(1000), 0);  // the online match plays its own
  EXPECT_EQ(clicks(), 1);
  EXPECT_EQ(tw::menuState, "normal");
}

TEST_F(MenusTest, PracticeChoiceOnTheModeScreenAndItsBackKey) {
  boot();
  toMode();
  // The back key closes the choice; the next one goes to the menu.
  ASSERT_TRUE(h->tap("id=practice"));
  settle(400);
  EXPECT_EQ(tw::modeState, "ballNumOverlay");
  EXPECT_TRUE(h->shown("text=PRACTICE MODE"));
  back();
  settle(400);
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  EXPECT_EQ(tw::modeState, "normal");

  // Practice is no one-shot: it opens again; a tap on the dark layer over a mode button does nothing.
  ASSERT_TRUE(h->tap("id=practice"));
  settle(400);
  auto* mode = dynamic_cast<tw::modeScene*>(composer::getScene("modeScene"));
  auto under = finder::centre(*mode->eightBallBtn);
  ASSERT_TRUE(h->tapAt(under.x, under.y));
  settle(600);
  EXPECT_EQ(composer::getSceneName(), "modeScene");
  EXPECT_FALSE(mode->leaving);

  ASSERT_TRUE(h->tap("id=close"));
  settle(400);
  EXPECT_EQ(tw::modeState, "normal");
  back();
  settle(600);
  EXPECT_EQ(composer::getSceneName(), "menuScene");

  // 8-ball practice: the choice swaps the music like a match button.
  toMode();
  ASSERT_TRUE(h->tap("id=practice"));
  settle(400);
  audio().clearPlayLog();
  ASSERT_TRUE(h->tap("id=8ball"));
  EXPECT_EQ(tw::defaultPracticeMode, 15);
  settle(800);
  EXPECT_EQ(composer::getSceneName(), "practiceScene");
  EXPECT_EQ(musicStarts(1000), 1);
}

TEST_F(MenusTest, ClientRepliesUpdateTheCountAndTheNickName) {
  boot();
  auto* m = menu();
  struct Case {
    nlohmann::json num;
    const char* shown;
  };
  for (auto c : {Case{42, "Online Players: 42"}, Case{"17", "Online Players: 17"}, Case{"many", "Online Players: 0"},
                 Case{nullptr, "Online Players: 0"}}) {
    runtime::dispatchEvent("clientEvent", {{"type", tw::constants::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", c.num}});
    EXPECT_EQ(m->onlineNumText->text(), c.shown) << c.num.dump();
  }

  runtime::dispatchEvent("clientEvent",
                         {{"type", tw::constants::CLIENT_MY_INFO_RECEIVED}, {"info", {{"uid", "Kim"}, {"sex", 1}}}});
  EXPECT_EQ(saved()["userName"], "Kim");
  EXPECT_EQ(tw::myInfo["sex"], 1);
  runtime::dispatchEvent("clientEvent", {{"type", tw::constants::CLIENT_MY_INFO_RECEIVED}, {"info", {{"sex", 2}}}});
  EXPECT_FALSE(saved().contains("userName"));
  runtime::dispatchEvent("clientEvent", {{"type", tw::constants::CLIENT_MY_INFO_RECEIVED}});
  EXPECT_TRUE(tw::myInfo.empty());

  // Not listened to while the menu is hidden.
  toMode();
  runtime::dispatchEvent("clientEvent", {{"type", tw::constants::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", 5}});
  EXPECT_EQ(m->onlineNumText->text(), "Online Players: 0");
}

TEST_F(MenusTest, ScreenshotsOfTheMenuTheModeScreenAndTheChoice) {
  boot(BackendKind::Offscreen);
  if (!h->app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  ASSERT_TRUE(h->tap("id=setting"));
  settle(400);
  EXPECT_TRUE(h->screenshot("/tmp/tw-menu.png"));
  ASSERT_TRUE(h->tap("id=online"));
  settle(500);
  EXPECT_TRUE(h->screenshot("/tmp/tw-menu-signin.png"));
  ASSERT_TRUE(h->tap("id=close"));
  settle(400);
  toMode();
  EXPECT_TRUE(h->screenshot("/tmp/tw-menu-mode.png"));
  ASSERT_TRUE(h->tap("id=practice"));
  settle(400);
  EXPECT_TRUE(h->screenshot("/tmp/tw-menu-choice.png"));
}
