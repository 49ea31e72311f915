// The recording overlay's countdown and the player card's texts and close.
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;

// Checks two overlays that show what they are given. The recording overlay redraws its seconds
// from time-out events sent while it is open, and the player card takes its texts from the
// parameters it is opened with. The first test sends good, ill-typed and missing times and then
// opens the overlay again; the second opens the card with full, absent and partly wrong parameters
// and closes it by a tap.
TEST(RecordOverlay, CountsDownFromTheTimeoutEventsAndStartsAtTenEachTime) {
  SocialRig r(BackendKind::Offscreen);
  r.open("recordOverlay", nullptr, false);
  auto* o = r.overlayAs<tw::recordOverlay>();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->timeText->text(), "Remaining Time: 10");
  EXPECT_EQ(o->hintText->text(), "Slide To Right To Cancel Sending");
  r.h.advance(2000);  // no countdown runs by itself (the tutorial's demonstration)
  EXPECT_EQ(o->timeText->text(), "Remaining Time: 10");
  for (int t = 9; t >= 0; --t) {
    runtime::dispatchEvent(tw::constants::EVENT_RECORD_TIMEOUT, {{"time", t}});
    EXPECT_EQ(o->timeText->text(), "Remaining Time: " + std::to_string(t));
    if (t == 7) r.h.screenshot("/tmp/tw-social-record.png");
  }
  // A time that is no number, or is missing, is passed over: the text keeps the 0 of the last good
  // event.
  runtime::dispatchEvent(tw::constants::EVENT_RECORD_TIMEOUT, {{"time", "soon"}});
  EXPECT_EQ(o->timeText->text(), "Remaining Time: 0");
  runtime::dispatchEvent(tw::constants::EVENT_RECORD_TIMEOUT, nlohmann::json::object());
  EXPECT_EQ(o->timeText->text(), "Remaining Time: 0");

  composer::hideOverlay("fade", 300);
  r.h.advance(500);
  // If the closed overlay's count lived on, this 5 could appear in the next opening, which has to
  // begin at 10.
  runtime::dispatchEvent(tw::constants::EVENT_RECORD_TIMEOUT, {{"time", 5}});  // nobody listens now
  r.open("recordOverlay", nullptr, false);
  EXPECT_EQ(r.overlayAs<tw::recordOverlay>()->timeText->text(), "Remaining Time: 10");
}

TEST(PlayerCard, ShowsItsParametersOrTheDefaultsAndClosesOnATapOnThePanel) {
  struct Case {
    const char* name;
    nlohmann::json params;
    // Each field falls back by itself: a name of 7 becomes "Unknown" while the "4/4" beside it is
    // still shown.
    std::string nameText, sex, wins, page;
  } cases[] = {
      {"own card", {{"name", "Ann"}, {"sex", "female"}, {"fb", "http://fb.example/ann"}, {"winsLoses", "12/3"}},
       "Ann", "female", "WINs/LOSEs: 12/3", "http://fb.example/ann"},
      {"before the opponent's intro", nullptr, "Unknown", "Unknown", "WINs/LOSEs: Unknown",
       "Click here to visit His/Her facebook page"},
      {"ill-typed fields", {{"name", 7}, {"sex", nullptr}, {"winsLoses", "4/4"}}, "Unknown", "Unknown",
       "WINs/LOSEs: 4/4", "Click here to visit His/Her facebook page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocialRig r(BackendKind::Offscreen);
    int closes = 0;
    // The listener refers to a counter local to this pass of the loop, so it is removed before the
    // pass ends.
    auto id = runtime::addEventListener("hidePlayerInfoOverlay", [&](Event&) {
      ++closes;
      return false;
    });
    r.open("userInfoOverlay", c.params);
    auto* o = r.overlayAs<tw::userInfoOverlay>();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->nameText->text(), c.nameText);
    EXPECT_EQ(o->sexText->text(), c.sex);
    EXPECT_EQ(o->winsText->text(), c.wins);
    EXPECT_EQ(o->fbText->text(), c.page);
    if (std::string(c.name) == "own card") r.h.screenshot("/tmp/tw-social-card.png");

    r.h.tapAt(20, 300);  // the dim layer outside the panel
    r.h.advance(400);
    EXPECT_EQ(r.overlay(), "userInfoOverlay");
    EXPECT_EQ(tw::test::Screen::touches, 0);
    ASSERT_TRUE(r.h.tap("id=cardPanel"));
    // The second tap falls into the fade and must not send the event again.
    r.h.tap("id=cardPanel");
    r.h.advance(500);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(r.overlay(), "");
    runtime::removeEventListener(id);
  }
}
