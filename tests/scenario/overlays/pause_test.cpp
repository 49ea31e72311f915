// The pause overlay over a table scene: its two layouts, resume, replay, back to the menu with the music
// swap, the sound switch, the leaderboard and the store page.
#include "scenario/overlays/overlay_rig.h"

using namespace platform;
using tw::test::Below;
using tw::test::OverlayRig;

namespace {
// Called once the rig exists, since the rig's constructor loads the saved data, and before the
// overlay opens, so that the overlay starts from the chosen setting.
void setSound(bool on) {
  tw::savedData::existData["isSoundOn"] = on;
  tw::savedData::save();
}
}  // namespace

TEST(PauseOverlay, LayoutFollowsTheModeParameter) {
  struct Case {
    nlohmann::json params;
    bool tutorial;
  };
  // Only the exact string "tutorialMode" selects the tutorial layout. No parameters, another
  // string and even a number, 3, must all give the normal one without failing on the type.
  for (const auto& c : {Case{nullptr, false}, Case{{{"mode", "other"}}, false}, Case{{{"mode", 3}}, false},
                        Case{{{"mode", "tutorialMode"}}, true}}) {
    OverlayRig r;
    r.open("pauseScene", c.params);
    auto* p = r.overlayAs<tw::pauseScene>();
    ASSERT_NE(p, nullptr) << c.params;
    EXPECT_EQ(p->title->sequence(), c.tutorial ? "options" : "pauseLabel");
    EXPECT_EQ(r.h.shown("text=BACK TO MENU"), !c.tutorial);
    EXPECT_EQ(r.h.shown("text=REPLAY"), !c.tutorial);
    EXPECT_EQ(r.h.shown("text=MENU"), c.tutorial);
    for (const char* id : {"continue", "back", "sound", "leader", "rate"}) EXPECT_TRUE(r.h.shown(id)) << id;
    EXPECT_EQ(r.h.shown("replay"), !c.tutorial);
    // The panel has slid in; the hidden layout's buttons take no touches.
    EXPECT_NEAR(p->panelGroup->x, 0, 1e-6);
    // The button of the layout not in use is touched by its coordinates, because it is not shown.
    // The wait after the tap gives a wrongly accepted touch time to close the overlay or change
    // the scene.
    auto hidden = c.tutorial ? p->replayBtn : p->tutMenuBtn;
    r.h.tapAt(hidden->x, hidden->y);
    r.h.advance(700);
    EXPECT_EQ(r.overlay(), "pauseScene");
    EXPECT_EQ(r.current(), "gameScene");
  }
}

TEST(PauseOverlay, ContinueRaisesTheEventAndCloses) {
  OverlayRig r;
  r.open("pauseScene");
  ASSERT_TRUE(r.h.tap("continue"));
  // The event is raised by the tap itself, before the overlay has gone; the same count after
  // closing shows that the closing does not raise it again.
  EXPECT_EQ(Below::continues, 1);
  EXPECT_EQ(r.logCount("showBannerAd bottom"), 1);
  r.h.advance(350);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_EQ(r.current(), "gameScene");
  EXPECT_EQ(r.logCount("removeBannerAd"), 1);
  EXPECT_EQ(Below::continues, 1);
}

// Replay goes back to whichever scene lies under the overlay, so two different tables are tried; a
// fixed target would fail for one of them.
TEST(PauseOverlay, ReplayRelaysToTheCoveredSceneAndKeepsTheMusic) {
  for (const char* table : {"gameScene2", "practiceScene"}) {
    OverlayRig r(BackendKind::Null, table);
    setSound(true);
    OverlayRig::playMatchMusic();
    // Taken after the match music has started, so an equal count later means that replay did not
    // start it again.
    const auto plays = OverlayRig::musicPlays().size();
    r.open("pauseScene");
    ASSERT_TRUE(r.h.tap("replay"));
    r.h.advance(1000);
    EXPECT_EQ(r.current(), table);
    // Entry 0 is the rig's own gotoScene and entry 1 is the return caused by replay, whose
    // parameters name the table itself as nextScene.
    ASSERT_EQ(Below::shows.size(), 2u);
    EXPECT_EQ(Below::shows.back().second, (nlohmann::json{{"nextScene", table}}));
    EXPECT_EQ(r.logCount("showFullscreenAd"), 1);
    EXPECT_EQ(OverlayRig::musicPlays().size(), plays);
    EXPECT_TRUE(audio().isChannelPlaying(1));
    EXPECT_EQ(Below::continues, 0);
  }
}

// Both layouts have their own menu button, so each is tried with the sound on and off. With sound,
// the match music fades out, and the menu music starts about 600 ms after the tap; without it, the
// channel is left as it was.
TEST(PauseOverlay, BackToMenuSwapsTheMusicOnlyWhenSoundIsOn) {
  for (bool sound : {true, false}) {
    for (bool tutorial : {false, true}) {
      OverlayRig r;
      setSound(sound);
      OverlayRig::playMatchMusic();
      // Puts the channel in the state a switched-off sound leaves it in: started, then paused.
      if (!sound) audio().pause(1);
      const auto before = OverlayRig::musicPlays().size();
      r.open("pauseScene", tutorial ? nlohmann::json{{"mode", "tutorialMode"}} : nlohmann::json());
      const double t0 = r.h.now();
      ASSERT_TRUE(r.h.tap(tutorial ? "text=MENU" : "text=BACK TO MENU"));
      EXPECT_EQ(r.logCount("showFullscreenAd"), 1);
      // At 560 ms the 500 ms fade is over but the new music, due at 600, has not begun. The
      // further 100 ms bring the clock to 660, past both the start of the music and the change of
      // scene.
      r.h.advance(560);
      EXPECT_EQ(OverlayRig::musicPlays().size(), before);
      if (sound) {
        EXPECT_EQ(audio().channelState(1), ChannelState::Idle);  // faded out in 500 ms
      }
      r.h.advance(100);
      EXPECT_EQ(r.current(), "menuScene");
      EXPECT_EQ(r.overlay(), "");
      const auto plays = OverlayRig::musicPlays();
      if (sound) {
        ASSERT_EQ(plays.size(), before + 1);
        EXPECT_EQ(plays.back().sound, tw::menuMusic.name());
        EXPECT_EQ(plays.back().loops, -1);
        EXPECT_EQ(plays.back().fadein, 1000);
        // The start may fall from 560 to 640 ms after the tap, which leaves room for the steps in
        // which frames advance time.
        EXPECT_NEAR(double(plays.back().atMs) - t0, 600, 40);
        // The fade-out must not leave the channel turned down, or the menu music would play
        // unheard.
        EXPECT_DOUBLE_EQ(audio().getVolume(1), 1);
      } else {
        EXPECT_EQ(plays.size(), before);
        EXPECT_EQ(audio().channelState(1), ChannelState::Paused);
      }
    }
  }
}

TEST(PauseOverlay, SoundSwitchSavesAndPausesOrResumesTheMusic) {
  OverlayRig r;
  setSound(false);  // off at launch: the music channel has never played
  r.open("pauseScene");
  auto* p = r.overlayAs<tw::pauseScene>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->soundIcon->sequence(), "soundOff");

  ASSERT_TRUE(r.h.tap("sound"));
  EXPECT_EQ(p->soundIcon->sequence(), "soundOn");
  EXPECT_EQ(r.savedFile()["isSoundOn"], true);
  // With nothing on the channel to resume, switching on has to start the music, here with a 3000
  // ms fade-in.
  auto plays = OverlayRig::musicPlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].sound, tw::bgMusic.name());
  EXPECT_EQ(plays[0].fadein, 3000);
  EXPECT_EQ(plays[0].loops, -1);

  ASSERT_TRUE(r.h.tap("sound"));
  EXPECT_EQ(p->soundIcon->sequence(), "soundOff");
  EXPECT_EQ(r.savedFile()["isSoundOn"], false);
  // Switching off pauses the channel and does not stop it, which is what lets the next tap resume
  // without adding a play record.
  EXPECT_EQ(audio().channelState(1), ChannelState::Paused);

  ASSERT_TRUE(r.h.tap("sound"));  // resumed where it stood, not restarted
  EXPECT_EQ(OverlayRig::musicPlays().size(), 1u);
  EXPECT_TRUE(audio().isChannelPlaying(1));
  EXPECT_EQ(r.savedFile()["isSoundOn"], true);
  EXPECT_EQ(r.overlay(), "pauseScene");
  EXPECT_EQ(Below::continues, 0);
}

TEST(PauseOverlay, ControlsTintWhileHeldAndActOnlyWhenReleasedOverThem) {
  OverlayRig r;
  r.open("pauseScene");
  auto* p = r.overlayAs<tw::pauseScene>();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(r.h.press("sound"));
  EXPECT_FLOAT_EQ(p->soundIcon->tint.r, 0.5f);
  // The release point lies away from the control, so the tint must clear and the switch must keep
  // its state: the icon still shows soundOn.
  r.h.touch("ended", 400, 40);  // lifted off the icon
  EXPECT_FLOAT_EQ(p->soundIcon->tint.r, 1);
  EXPECT_EQ(p->soundIcon->sequence(), "soundOn");

  ASSERT_TRUE(r.h.press("continue"));
  // The tint is read from the button's first child, where the press puts it.
  EXPECT_FLOAT_EQ(p->continueBtn->child(0)->tint.r, 0.5f);
  r.h.touch("ended", 400, 40);
  EXPECT_FLOAT_EQ(p->continueBtn->child(0)->tint.r, 1);
  EXPECT_EQ(Below::continues, 0);
  EXPECT_EQ(r.overlay(), "pauseScene");
}

TEST(PauseOverlay, RateOpensTheStorePageAndStaysOpen) {
  OverlayRig r;
  r.open("pauseScene");
  ASSERT_TRUE(r.h.tap("rate"));
  r.h.advance(400);
  // The rig has turned launching off, so the request is read from the recorded list and no browser
  // opens.
  ASSERT_EQ(systemServices().openedURLs().size(), 1u);
  EXPECT_EQ(systemServices().openedURLs()[0].url, tw::storePageUrl());
  EXPECT_EQ(r.overlay(), "pauseScene");
  EXPECT_EQ(Below::continues, 0);
}

TEST(PauseOverlay, LeaderboardTakesThePanelsPlace) {
  OverlayRig r;
  // The rig registers no scene under this name, so the test adds one; the next test leaves it out
  // to take the other path.
  composer::registerScene("leaderboard", [] { return std::make_unique<Below>(); });
  r.open("pauseScene");
  ASSERT_TRUE(r.h.tap("leader"));
  r.h.advance(300);
  EXPECT_EQ(r.overlay(), "leaderboard");
  EXPECT_EQ(r.logCount("removeBannerAd"), 1);
  EXPECT_EQ(Below::continues, 0);
  EXPECT_EQ(r.current(), "gameScene");
}

TEST(PauseOverlay, LeaderboardNotBuiltLeavesThePanelOpen) {
  OverlayRig r;
  r.open("pauseScene");
  ASSERT_TRUE(r.h.tap("leader"));
  r.h.advance(300);
  // When the leaderboard cannot be shown, the pause panel must stay, or the player would be left
  // over a halted table with no controls.
  EXPECT_EQ(r.overlay(), "pauseScene");
  EXPECT_EQ(r.logCount("leaderboard is not available"), 1);
}
