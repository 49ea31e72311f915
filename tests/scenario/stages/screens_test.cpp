// The stage pages, the level grid and the level result, headless.
#include <gtest/gtest.h>

#include "platform/finder.h"
#include "platform/timer.h"
#include "scenario/stages/stage_rig.h"

using namespace platform;
using tw::test::StageRig;

namespace {

tw::stageScene* pages() { return dynamic_cast<tw::stageScene*>(composer::getScene("stageScene")); }
tw::levelScene* grid() { return dynamic_cast<tw::levelScene*>(composer::getScene("levelScene")); }
tw::statisticsScene* result() { return dynamic_cast<tw::statisticsScene*>(composer::getScene("statisticsScene")); }

// A press at x, a move by dx, and the release there.
void swipe(StageRig& r, double x, double dx) {
  // With dx 0 no move is sent, which makes this a still tap. The release is 2 units lower in
  // either case, so that small drop alone must not count as a drag.
  r.h.touch("began", x, 250);
  if (dx != 0) r.h.touch("moved", x + dx, 252);
  r.h.touch("ended", x + dx, 252);
}

void openResult(StageRig& r, nlohmann::json params) {
  // A fade of 0 starts the result at once, so later waits can be counted from here.
  composer::gotoScene("statisticsScene", {"fade", 0, makeParams(std::move(params)), false});
  r.h.frames(3);
}

// From the show: the rating, every star landing, the win sound and the buttons.
constexpr double kRatedMs = 800 + 3 * 500 + 400;

}  // namespace

// ---------------------------------------------------------------- stage pages

TEST(StagePages, SwipeThresholdAndEnds) {
  struct Case {
    int from;
    double dx;
    int to;
  };
  // A drag must exceed 40 units to turn the page: -40 stays on page 1, -41 goes to 2. At pages 1
  // and 4 a long drag outwards changes nothing.
  for (const Case c : {Case{1, -40, 1}, Case{1, -41, 2}, Case{2, 41, 1}, Case{2, 40, 2}, Case{4, -120, 4},
                       Case{1, 120, 1}}) {
    StageRig r;
    r.go("stageScene");
    auto* s = pages();
    while (s->currentPage < c.from) s->nextStagePage();
    // Lets the slides finish, since a press during a slide behaves differently and has its own
    // tests.
    r.h.advance(900);
    swipe(r, 200, c.dx);
    EXPECT_EQ(s->currentPage, c.to) << c.from << " " << c.dx;
    r.h.advance(900);
    EXPECT_NEAR(s->strip->x, tw::stagePages::stripXFor(c.to), 0.5) << c.from << " " << c.dx;
    // An arrow is hidden where there is no page to go to: left on page 1, right on page 4.
    EXPECT_EQ(s->leftArrow->isVisible, c.to > 1);
    EXPECT_EQ(s->rightArrow->isVisible, c.to < 4);
    EXPECT_EQ(r.current(), "stageScene");
  }
}

TEST(StagePages, DragDuringASlideStopsItAndTheStripFollows) {
  StageRig r;
  r.go("stageScene");
  auto* s = pages();
  s->nextStagePage();
  r.h.advance(100);
  r.h.touch("began", 300, 200);
  r.h.touch("moved", 290, 200);
  // The press has stopped the slide, so the strip must hold this exact x although 200 ms of the
  // animation would remain to run.
  const double held = s->strip->x;
  r.h.advance(200);
  EXPECT_EQ(s->strip->x, held);
  r.h.touch("moved", 270, 200);
  // The strip follows the finger one to one: from 290 to 270 moves it by -20.
  EXPECT_EQ(s->strip->x, held - 20);
  r.h.touch("ended", 270, 200);
}

TEST(StagePages, AReleaseDuringASlideThatChangesNoPageCentresThePage) {
  struct Case {
    const char* what;
    double dx;
    const char* end;
  };
  // None of these may turn a page: 0 and -20 are below the threshold, and -60 is beyond it but
  // ends in a cancel.
  for (const Case c : {Case{"still tap", 0, "ended"}, Case{"short drag", -20, "ended"}, Case{"cancelled", -60, "cancelled"}}) {
    StageRig r;
    r.go("stageScene");
    auto* s = pages();
    swipe(r, 300, -80);
    r.h.advance(100);  // mid-slide to page 2
    // This press stops the strip between two pages, so the release has to start a new slide to the
    // centre even though the page number stays 2.
    r.h.touch("began", 40, 250);
    if (c.dx != 0) r.h.touch("moved", 40 + c.dx, 250);
    r.h.touch(c.end, 40 + c.dx, 250);
    r.h.advance(900);
    EXPECT_EQ(s->currentPage, 2) << c.what;
    EXPECT_NEAR(s->strip->x, tw::stagePages::stripXFor(2), 0.5) << c.what;
    swipe(r, 40, 0);  // a later tap keeps it there
    r.h.advance(900);
    EXPECT_NEAR(s->strip->x, tw::stagePages::stripXFor(2), 0.5) << c.what;
  }
}

TEST(StagePages, OnlyAStillTapOnTheCentredPageOpensItsGrid) {
  struct Case {
    double x, dx;
    bool opens;
  };
  // The page is centred at x 284. A tap 129.5 to the right still hits it, one 131 to the left
  // misses, and a move of a single unit makes the press a drag that opens nothing.
  for (const Case c : {Case{284, 0, true}, Case{284 + 129.5, 0, true}, Case{284 - 131, 0, false},
                       Case{284, 1, false}}) {
    StageRig r;
    r.go("stageScene");
    pages()->nextStagePage();
    pages()->nextStagePage();
    r.h.advance(900);
    swipe(r, c.x, c.dx);
    r.h.advance(700);
    EXPECT_EQ(r.current(), c.opens ? "levelScene" : "stageScene") << c.x << " " << c.dx;
    if (c.opens) {
      // Two steps on from page 1 lead to page 3, and the page number becomes the stage.
      EXPECT_EQ(tw::currStage, 3);
    }
  }
}

TEST(StagePages, ComingBackKeepsThePageAndOnePulse) {
  StageRig r;
  r.go("stageScene");
  auto* s = pages();
  s->nextStagePage();
  s->nextStagePage();
  r.h.advance(900);
  // Baseline taken with the pages at rest; a pulse timer started again without the old one being
  // cancelled would raise the count on a later round.
  const size_t timersOnPages = timer::activeCount();
  for (int i = 0; i < 3; ++i) {
    swipe(r, 284, 0);
    r.h.advance(700);
    ASSERT_EQ(r.current(), "levelScene");
    // The pulse must stop while the pages are hidden and start again on return.
    EXPECT_FALSE(timer::isActive(s->arrowPulse));
    r.h.tap("id=back");
    r.h.advance(700);
    ASSERT_EQ(r.current(), "stageScene");
    EXPECT_TRUE(timer::isActive(s->arrowPulse));
    EXPECT_EQ(timer::activeCount(), timersOnPages);
  }
  EXPECT_EQ(s->currentPage, 3);
  // The dots count from 0, so page 3 lights index 2.
  EXPECT_EQ(s->dots[2]->alpha, 1);
  EXPECT_EQ(s->dots[0]->alpha, 0.4);
  EXPECT_TRUE(s->leftArrow->isVisible);
  EXPECT_TRUE(s->rightArrow->isVisible);
  EXPECT_TRUE(r.h.shown("text=3"));
}

// ---------------------------------------------------------------- level grid

TEST(LevelGrid, ShowsOpenLevelsAndTheirStars) {
  // Levels 1 to 3 are open but stars exist for just two, so level 3 must show star0 instead of
  // failing on the short list.
  StageRig r(BackendKind::Null, {{"stage2", 3}, {"stage2Res", {3, 1}}});
  tw::currStage = 2;
  r.go("levelScene");
  auto* g = grid();
  const char* stars[] = {"star3", "star1", "star0"};
  for (int k = 1; k <= 15; ++k) {
    // Levels count from 1 and the array from 0, so level k is at k - 1.
    const auto& l = g->levels[size_t(k - 1)];
    EXPECT_EQ(l.isUnlocked, k <= 3) << k;
    EXPECT_EQ(l.button->sequence(), k <= 3 ? "unlockBtn" : "lockBtn") << k;
    EXPECT_EQ(l.number->isVisible, k <= 3) << k;
    EXPECT_EQ(l.stars->isVisible, k <= 3) << k;
    if (k <= 3) {
      EXPECT_EQ(l.stars->sequence(), stars[k - 1]) << k;
    }
  }
  EXPECT_NEAR(g->levels[6].button->x, 170.4, 1e-9);
  EXPECT_NEAR(g->levels[6].button->y, 184, 1e-9);
  // Another stage with no record of its own opens level 1 only.
  tw::currStage = 4;
  // The grid is already on screen, so a change of currStage shows after this call.
  g->refreshLevelGrid();
  EXPECT_TRUE(g->levels[0].isUnlocked);
  EXPECT_FALSE(g->levels[1].isUnlocked);
  EXPECT_EQ(g->levels[0].stars->sequence(), "star0");
}

TEST(LevelGrid, LockedLevelShakesAndOpenLevelStarts) {
  StageRig r(BackendKind::Null, {{"stage1", 2}});
  r.go("levelScene");
  auto* g = grid();
  // Sounds are counted from here, so those played on the way to the grid do not matter.
  const int clicks = r.plays("tapsound");
  r.h.tap("id=level3");
  r.h.frames(2);
  // Read two frames into the shake, while the button is still turned.
  EXPECT_NE(g->levels[2].button->rotation, 0);
  // A locked level still clicks; it just must not start the level or its music.
  EXPECT_EQ(r.plays("tapsound"), clicks + 1);
  r.h.advance(700);
  EXPECT_EQ(r.current(), "levelScene");
  EXPECT_EQ(r.plays("bgMusic"), 0);

  r.h.tap("id=level2");
  r.h.advance(1500);
  EXPECT_EQ(r.current(), "gameScene3");
  EXPECT_EQ(tw::currLevel, 2);
  EXPECT_EQ(r.plays("tapsound"), clicks + 2);
  EXPECT_EQ(r.scene()->levelBallCount, 2);
}

// ---------------------------------------------------------------- level result

TEST(LevelResult, RatingArithmetic) {
  using tw::levelResult::Result;
  struct Case {
    int cues;
    const char* accuracy;
    int balls, total, stars;
  };
  // The total is 100 per ball, 100 per cue left and the accuracy in percent, cut to a whole
  // number: 300 + 300 + 60 = 660. For 0.57 the product is just under 57 in binary floating point,
  // so 56 is added, giving 456. The stars match the total divided by 100 per ball, rounded down:
  // 660 / 300 gives 2, and 600 / 200 exactly reaches 3.
  for (const Case c : {Case{5, " 1.00", 3, 900, 3}, Case{3, " 0.60", 3, 660, 2}, Case{1, " 0.57", 3, 456, 1},
                       Case{1, " 2.00", 3, 600, 2}, Case{4, " 0.01", 2, 601, 3}, Case{3, " 1.00", 2, 600, 3}}) {
    Result r = tw::levelResult::readResult({{"remainingCue", c.cues}, {"accuracy", c.accuracy}, {"score", 100 * c.balls},
                                            {"balls", c.balls}});
    EXPECT_EQ(tw::levelResult::totalOf(r), c.total) << c.accuracy;
    EXPECT_EQ(tw::levelResult::starsFor(tw::levelResult::baseOf(r), c.total), c.stars) << c.cues << c.accuracy;
  }
  // The text shows 57 although the total counts 56 for the same accuracy, so the display must
  // round instead of cutting.
  EXPECT_EQ(tw::levelResult::accuracyShown(0.57), "57");
  EXPECT_EQ(tw::levelResult::accuracyShown(0.75), "75");
  EXPECT_EQ(tw::levelResult::accuracyShown(1.5), "150");
  // Unusable input must still give a result: a huge cue count is capped at 5, and accuracy that is
  // not a number and balls that are text become 0.
  const Result bad = tw::levelResult::readResult({{"remainingCue", 1e300}, {"accuracy", "nan"}, {"balls", "x"}});
  EXPECT_EQ(bad.remainingCue, 5);
  EXPECT_EQ(bad.accuracy, 0);
  EXPECT_EQ(bad.balls, 0);
}

TEST(LevelResult, StarsLandThenTheBestIsKeptAndTheButtonsCome) {
  StageRig r;
  tw::currStage = 1;
  tw::currLevel = 4;
  openResult(r, {{"remainingCue", 5}, {"accuracy", " 1.00"}, {"score", 300}, {"balls", 3}});
  auto* st = result();
  EXPECT_TRUE(r.h.shown("text=Score: 300"));
  EXPECT_TRUE(r.h.shown("text=Accuracy: 100%"));
  EXPECT_TRUE(r.h.shown("text=Remaining Cue: 5"));
  // The row starts below its resting place at 0, and the tap that follows must not reach its
  // buttons there.
  EXPECT_GT(st->buttonRow->y, 0);
  const auto below = platform::finder::centre(*r.h.find("id=continue"));
  r.h.tapAt(below.x, below.y);  // off screen: nothing
  r.h.advance(900);
  // By now the line has counted up from 300 to the total: 300 for balls, 500 for cues and 100 for
  // accuracy.
  EXPECT_TRUE(r.h.shown("text=Score: 900"));
  EXPECT_FALSE(st->rated);
  r.h.advance(kRatedMs);
  EXPECT_TRUE(st->rated);
  EXPECT_EQ(st->starCount, 3);
  EXPECT_EQ(r.plays("bomb"), 3);
  EXPECT_EQ(r.plays("win"), 1);
  EXPECT_EQ(st->buttonRow->y, 0);
  // The landed stars lie between the score line and the buttons that slid in.
  double buttonsTop = 1e9;
  // Finds the highest top edge among the buttons, which the bottom of a star must not pass.
  for (const char* id : {"id=replay", "id=continue", "id=back"}) buttonsTop = std::min(buttonsTop, r.h.find(id)->contentBounds().yMin);
  for (auto& star : st->stars) {
    EXPECT_GE(star->contentBounds().yMin, st->scoreLine->contentBounds().yMax);
    EXPECT_LE(star->contentBounds().yMax, buttonsTop);
  }
  // Level 4 is stored at index 3; the levels before it without a result are filled with null to
  // keep the positions right.
  EXPECT_EQ(r.savedFile()["stage1Res"], (nlohmann::json{nullptr, nullptr, nullptr, 3}));
  EXPECT_EQ(r.current(), "statisticsScene");

  // A worse replay keeps the best; a better one elsewhere replaces it.
  EXPECT_FALSE(tw::levelResult::saveBestStars(1, 4, 2));
  // The return value tells whether the record changed: 1 star fills the empty place of level 1,
  // and 2 then beats it.
  EXPECT_TRUE(tw::levelResult::saveBestStars(1, 1, 1));
  EXPECT_TRUE(tw::levelResult::saveBestStars(1, 1, 2));
  EXPECT_EQ(r.savedFile()["stage1Res"], (nlohmann::json{2, nullptr, nullptr, 3}));
}

TEST(LevelResult, Buttons) {
  struct Case {
    const char* id;
    int level, nextLevel;
    bool sound, ads;
    const char* goesTo;
    const char* music;
  };
  // Continue at level 15 stays there, as no level follows. The sound column switches the setting,
  // so the row without it expects no music; ads likewise is both the saved setting and the
  // expected advert.
  for (const Case c : {Case{"continue", 15, 15, true, false, "gameScene3", "bgMusic"},
                       Case{"continue", 3, 4, false, true, "gameScene3", nullptr},
                       Case{"replay", 3, 3, true, true, "gameScene3", "bgMusic"},
                       Case{"back", 3, 3, true, false, "menuScene", "menuMusic"}}) {
    StageRig r(BackendKind::Null, {{"isSoundOn", c.sound}, {"isAdsActive", c.ads}});
    tw::currStage = 1;
    tw::currLevel = c.level;
    openResult(r, {{"remainingCue", 3}, {"accuracy", " 0.60"}, {"score", 300}, {"balls", 3}});
    r.h.advance(kRatedMs);
    ASSERT_TRUE(result()->rated);
    // 300 + 300 + 60 = 660 points against 300 for the balls gives 2 stars.
    EXPECT_EQ(result()->starCount, 2);
    r.h.tap(std::string("id=") + c.id);
    r.h.advance(2000);
    EXPECT_EQ(r.current(), c.goesTo) << c.id;
    EXPECT_EQ(tw::currLevel, c.nextLevel) << c.id;
    int ads = 0;
    for (auto& l : r.logs) ads += l == "showFullscreenAd";
    EXPECT_EQ(ads, c.ads ? 1 : 0) << c.id;
    int music = 0;
    // Picks out music starts by their form: channel 1, endless and faded in over 1000 ms, which
    // keeps sound effects out of the count.
    for (auto& p : audio().playLog()) music += p.channel == 1 && p.loops == -1 && p.fadein == 1000;
    EXPECT_EQ(music, c.music ? 1 : 0) << c.id;
    EXPECT_EQ(r.plays("ingame"), c.music ? 1 : 0) << c.id;  // both tracks are the same file
  }
}
