// The win and loss overlays: what they show from their parameters and the saved totals, PLAY AGAIN and
// BACK with their music and adverts, the practice layout and the shaking "MORE  GAMES" button.
#include "ads/myAdsLib.h"
#include "scenario/overlays/overlay_rig.h"

using namespace platform;
using tw::test::Below;
using tw::test::OverlayRig;

namespace {
// Sets the in-memory values and writes them out in one step. Tests with a rig call it after the
// rig has loaded its data and before opening the overlay that reads them.
void setSaved(bool sound, bool ads, int wins = 0, int losses = 0) {
  auto& d = tw::savedData::existData;
  d["isSoundOn"] = sound;
  d["isAdsActive"] = ads;
  d["totalWin"] = wins;
  d["totalLose"] = losses;
  tw::savedData::save();
}
}  // namespace

// Checks the text building alone, with no overlay open. Each field falls back to its own
// placeholder, so one bad value does not spoil the others.
TEST(ResultTexts, FieldsAndPlaceholders) {
  setSaved(false, false);
  struct Case {
    nlohmann::json params;
    std::string accuracy, cues, time;
  };
  // A string accuracy is kept as given, so " 5.00" leaves two spaces after the colon, while the
  // number 100.0 is written with two decimals. A count of 7.0 prints as 7. Null, an array and a
  // numeric time are of the wrong kind and give the placeholders.
  for (const auto& c : {
           Case{nullptr, "Your Accuracy: 00.00%", "Cue: --", "Time: --:--:--"},
           Case{nlohmann::json::object(), "Your Accuracy: 00.00%", "Cue: --", "Time: --:--:--"},
           Case{{{"accuracy", " 5.00"}, {"totalCues", 12}, {"time", "00:01:23"}}, "Your Accuracy:  5.00%",
                "Cue: 12", "Time: 00:01:23"},
           Case{{{"accuracy", 100.0}, {"totalCues", 7.0}}, "Your Accuracy: 100.00%", "Cue: 7", "Time: --:--:--"},
           Case{{{"accuracy", nullptr}, {"totalCues", {1, 2}}, {"time", 5}}, "Your Accuracy: 00.00%", "Cue: --",
                "Time: --:--:--"},
       }) {
    auto t = tw::makeResultTexts(c.params, "Cue: ");
    EXPECT_EQ(t.accuracy, c.accuracy) << c.params;
    EXPECT_EQ(t.cues, c.cues) << c.params;
    EXPECT_EQ(t.time, c.time) << c.params;
  }
  // The time text is cut to 24 characters; with the 6 of "Time: " the 500 nines become a line of
  // 30, so an overlong value cannot run across the panel.
  EXPECT_EQ(tw::makeResultTexts({{"time", std::string(500, '9')}}, "").time.size(), 6u + 24u);
}

TEST(ResultOverlays, ShowTheirParametersAndTheSavedTotals) {
  OverlayRig r;
  setSaved(false, false, 3, 2);
  r.open("winOverlay", {{"accuracy", " 5.00"}, {"totalCues", 12}, {"time", "00:01:23"}});
  auto* w = r.overlayAs<tw::resultOverlay>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title->sequence(), "youWin");
  EXPECT_FLOAT_EQ(float(w->dim->alpha), 0.8f);
  for (const char* t : {"STATISTICS", "Your Accuracy:  5.00%", "Total Cue: 12", "Time: 00:01:23", "WINs/LOSEs: 3/2",
                        "MORE  GAMES"})
    EXPECT_TRUE(r.h.shown(std::string("text=") + t)) << t;
  // The lines share one left edge, top to bottom.
  EXPECT_DOUBLE_EQ(w->accuracyText->contentBounds().xMin, w->totalsText->contentBounds().xMin);
  EXPECT_LT(w->cueText->y, w->timeText->y);
  EXPECT_LT(w->timeText->y, w->totalsText->y);
  // In the win layout the buttons stand 16 to either side of x = 284, ending at 268 and starting
  // at 300, with their lower edge at 304. The loss layout below differs: BACK starts at 284 itself
  // and the lower edge is 310.
  EXPECT_NEAR(w->playAgainBtn->contentBounds().xMax, 284 - 16, 1e-9);
  EXPECT_NEAR(w->backBtn->contentBounds().xMin, 284 + 16, 1e-9);
  EXPECT_NEAR(w->playAgainBtn->contentBounds().yMax, 320 - 16, 1e-9);
  EXPECT_LT(w->totalsText->contentBounds().yMax, w->playAgainBtn->contentBounds().yMin);

  composer::hideOverlay();
  // A frame passes between hiding one overlay and opening the next, so that overlayAs finds the
  // new one.
  r.h.frames(1);
  r.open("loseOverlay");  // a failed stage level passes no record
  auto* l = r.overlayAs<tw::resultOverlay>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->title->sequence(), "youLose");
  EXPECT_FLOAT_EQ(float(l->dim->alpha), 0.7f);
  // Without parameters the record lines show placeholders, but the totals come from the saved data
  // and still read 3/2.
  for (const char* t : {"Your Accuracy: 00.00%", "Your Total Cue: --", "Time: --:--:--", "WINs/LOSEs: 3/2"})
    EXPECT_TRUE(r.h.shown(std::string("text=") + t)) << t;
  EXPECT_NEAR(l->backBtn->contentBounds().xMin, 284, 1e-9);
  EXPECT_NEAR(l->playAgainBtn->contentBounds().yMax, 320 - 10, 1e-9);
}

TEST(ResultOverlays, TitleKeepsItsTopAndGapWhileThePanelEndsAboveTheButtons) {
  OverlayRig r;
  for (const char* name : {"winOverlay", "loseOverlay"}) {
    r.open(name, {{"accuracy", "50.00"}, {"totalCues", 30}, {"time", "00:10:00"}});
    auto* o = r.overlayAs<tw::resultOverlay>();
    ASSERT_NE(o, nullptr) << name;
    // Content bounds include scaling, so these edges are where the title and panel are really
    // drawn, whatever size they were reduced to.
    const Bounds title = o->title->contentBounds(), panel = o->panel->contentBounds();
    EXPECT_NEAR(title.yMin, 60, 1e-9) << name;
    EXPECT_NEAR(panel.yMin, title.yMax + 12, 1e-9) << name;
    // The panel has a fixed start, 12 below the title, so it is its lower end that has to stop
    // short of both buttons; otherwise it would cover them.
    EXPECT_LE(panel.yMax, o->playAgainBtn->contentBounds().yMin) << name;
    EXPECT_LE(panel.yMax, o->backBtn->contentBounds().yMin) << name;
    EXPECT_LE(o->totalsText->contentBounds().yMax, panel.yMax) << name;
    // Drawn smaller, never stretched.
    EXPECT_LE(o->title->xScale, 1) << name;
    EXPECT_EQ(o->title->xScale, o->title->yScale) << name;
    composer::hideOverlay();
    r.h.frames(2);
  }
}

// The table's name is what makes the difference: the same winOverlay over practiceScene leaves out
// the title and the win and loss totals.
TEST(ResultOverlays, OverPracticeTheTitleAndTotalsGiveWayToTheRaisedPanel) {
  OverlayRig r(BackendKind::Null, "practiceScene");
  r.open("winOverlay", {{"accuracy", "50.00"}, {"totalCues", 30}, {"time", "00:10:00"}});
  auto* w = r.overlayAs<tw::resultOverlay>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->overPractice);
  EXPECT_FALSE(r.h.shown("text=WINs/LOSEs: 0/0"));
  EXPECT_FALSE(finder::isShown(*w->title));
  EXPECT_TRUE(r.h.shown("text=Total Cue: 30"));
  // "STATISTICS" stands in the hidden title's place, clear of the house banner, and the panel 12 below it;
  // the three lines follow the panel, 16 apart.
  EXPECT_NEAR(w->statisticsText->contentBounds().yMin, 60, 1e-9);
  EXPECT_GE(w->statisticsText->contentBounds().yMin, tw::myAdsLib::BANNER_BOTTOM);
  const double panelTop = w->panel->contentBounds().yMin;
  EXPECT_NEAR(panelTop, w->statisticsText->contentBounds().yMax + 12, 1e-9);
  // The text keeps the offset it would have with the heading inside the panel: 12 of margin, the
  // heading's height and 10 more, all measured from the panel's top.
  EXPECT_NEAR(w->accuracyText->contentBounds().yMin, panelTop + 12 + w->statisticsText->height() + 10, 1e-9);
  EXPECT_NEAR(w->cueText->contentBounds().yMin - w->accuracyText->contentBounds().yMax, 16, 1e-9);
  EXPECT_NEAR(w->timeText->contentBounds().yMin - w->cueText->contentBounds().yMax, 16, 1e-9);
  EXPECT_LT(w->timeText->contentBounds().yMax, w->playAgainBtn->contentBounds().yMin);
}

// The cases cross sound, adverts, both overlays and three tables, so neither the target scene nor
// the music or advert can be fixed in the overlay.
TEST(ResultOverlays, PlayAgainRelaysToTheCoveredMatchWithItsMusic) {
  struct Case {
    const char* overlay;
    const char* table;
    bool sound, ads;
  };
  for (const Case c : {Case{"winOverlay", "gameScene", true, false}, Case{"loseOverlay", "gameScene3", false, true},
                       Case{"winOverlay", "practiceScene", true, true}}) {
    OverlayRig r(BackendKind::Null, c.table);
    setSaved(c.sound, c.ads);
    OverlayRig::playMatchMusic();
    r.open(c.overlay, {{"totalCues", 4}});
    // Opening waits 700 ms, longer than the fade, so the channel is already free before any button
    // is tapped.
    EXPECT_EQ(audio().channelState(1), ChannelState::Idle);  // the match music faded out in 500 ms
    const auto before = OverlayRig::musicPlays().size();
    const double t0 = r.h.now();
    ASSERT_TRUE(r.h.tap("replay"));
    r.h.advance(1000);
    EXPECT_EQ(r.current(), c.table);
    EXPECT_EQ(Below::shows.back().second, (nlohmann::json{{"nextScene", c.table}}));
    EXPECT_EQ(r.logCount("showFullscreenAd"), c.ads ? 1 : 0);
    const auto plays = OverlayRig::musicPlays();
    // One play was recorded before the tap. With sound on a second follows, as the faded music has
    // to start afresh; with sound off the count stays at one.
    ASSERT_EQ(plays.size(), before + (c.sound ? 1 : 0));
    if (c.sound) {
      EXPECT_EQ(plays.back().sound, tw::bgMusic.name());
      EXPECT_EQ(plays.back().loops, -1);
      EXPECT_EQ(plays.back().fadein, 1000);
      EXPECT_NEAR(double(plays.back().atMs) - t0, 600, 40);
    }
  }
}

TEST(ResultOverlays, BackLeadsToTheModeChoice) {
  for (bool sound : {true, false}) {
    OverlayRig r;
    setSaved(sound, false);
    r.open("loseOverlay");
    ASSERT_TRUE(r.h.tap("back"));
    r.h.advance(800);
    EXPECT_EQ(r.current(), "modeScene");
    EXPECT_EQ(r.overlay(), "");
    const auto plays = OverlayRig::musicPlays();
    // No match music was started in this test, so the exact count is that of the menu music: one
    // start with sound on, none with it off.
    EXPECT_EQ(plays.size(), sound ? 1u : 0u);
    if (sound) {
      EXPECT_EQ(plays.back().sound, tw::menuMusic.name());
    }
    EXPECT_EQ(r.logCount("showFullscreenAd"), 0);
  }
}

TEST(ResultOverlays, ButtonsActOnlyWhenTheTouchEndsOnThem) {
  OverlayRig r;
  setSaved(false, false);
  r.open("winOverlay");
  auto* w = r.overlayAs<tw::resultOverlay>();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(r.h.press("back"));
  EXPECT_FLOAT_EQ(w->backBtn->tint.r, 0.5f);
  // This differs from the pause overlay, whose controls lose their tint on a release elsewhere.
  r.h.touch("ended", 284, 20);  // lifted off: the tint stays and nothing happens
  r.h.advance(700);
  EXPECT_FLOAT_EQ(w->backBtn->tint.r, 0.5f);
  EXPECT_EQ(r.overlay(), "winOverlay");
  // Only the place where the touch ends decides here, so a maintainer must not assume that a press
  // on the button came first.
  r.h.touch("began", 284, 20);  // begun elsewhere, ended on the button: counts
  ASSERT_TRUE(r.h.release("back"));
  r.h.advance(800);
  EXPECT_EQ(r.current(), "modeScene");
}

TEST(ResultOverlays, MoreGamesShakesWhileShownAndLeavesTheOverlayOpen) {
  OverlayRig r;
  setSaved(false, true);
  r.open("winOverlay");
  auto* w = r.overlayAs<tw::resultOverlay>();
  ASSERT_NE(w, nullptr);
  auto more = w->moreBtn;
  ASSERT_TRUE(tw::shakeTimer);
  // The first shake starts 1600 ms after the opening and lasts 240 ms.
  r.h.advance(1600 - OverlayRig::kOpenMs - 30);
  EXPECT_DOUBLE_EQ(more->rotation, 0);
  bool turned = false;
  // The angle passes through zero during a shake, so a single sample could miss it; any turn seen
  // within the twelve frames is enough.
  for (int i = 0; i < 12; ++i) {
    r.h.frames(1);
    turned = turned || more->rotation != 0;
  }
  EXPECT_TRUE(turned);
  // Another 300 ms is longer than the whole 240 ms shake, so the button must be upright again.
  r.h.advance(300);
  EXPECT_DOUBLE_EQ(more->rotation, 0);

  // The rig does not run start-up, so the list is made here for the button to show, and reset
  // afterwards because it is global and would carry over to later tests.
  tw::myList = tw::myAdsLib::list("landscape");  // the house list start-up builds
  ASSERT_TRUE(r.h.tap("more"));
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "winOverlay");
  EXPECT_EQ(r.logCount("myList:show"), 1);
  tw::myList.reset();
  EXPECT_EQ(r.logCount("showFullscreenAd"), 0);

  composer::hideOverlay("fade", 300);
  r.h.advance(400);
  // Hiding has to end the timer, as it is global and would otherwise outlive the overlay.
  EXPECT_FALSE(tw::shakeTimer);
  // At 16 ms a frame these 125 frames cover 2000 ms, longer than the 1600 ms before a first shake,
  // so a timer still running would show up as a turn.
  for (int i = 0; i < 2000 / 16; ++i) {
    r.h.frames(1);
    ASSERT_DOUBLE_EQ(more->rotation, 0);
  }
}
