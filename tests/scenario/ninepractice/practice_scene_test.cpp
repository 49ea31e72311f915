// Practice, headless: the rack by defaultPracticeMode, pots and scratches, and whole practices of 15
// and of 9 balls to the win overlay.
#include <gtest/gtest.h>

#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "scenario/ninepractice/table_driver.h"

using namespace platform;
using tw::test::StandIn;
using tw::test::TableDriver;

namespace {

struct PracticeTest : ::testing::Test {
  void TearDown() override { tw::defaultPracticeMode = 15; }
};

// Puts a ball on the lip of a pocket, rolling in.
void rollInto(const tw::TableScene& s, const tw::gameObjects::BallPtr& b, int pocket) {
  auto pk = s.pocket(pocket);
  const double dx = tw::constants::_W / 2 - pk->x, dy = tw::constants::_H / 2 - pk->y, len = std::hypot(dx, dy);
  b->setPosition(pk->x + 12 * dx / len, pk->y + 12 * dy / len);
  b->body->setLinearVelocity(-200 * dx / len, -200 * dy / len);
}

// The pocket nearest a ball.
int nearestPocket(const tw::TableScene& s, const tw::gameObjects::BallPtr& b) {
  int best = 1;
  for (int p = 2; p <= 6; ++p)
    if (std::hypot(s.pocket(p)->x - b->x, s.pocket(p)->y - b->y) <
        std::hypot(s.pocket(best)->x - b->x, s.pocket(best)->y - b->y))
      best = p;
  return best;
}

// A soft stroke, and the cue ball on its way into the right-hand corner pocket.
void scratchStroke(TableDriver& d) {
  auto* s = d.practice();
  d.aim({1, 0.02});
  d.strike(0.1);
  rollInto(*s, s->cueBall, 6);
}

}  // namespace

TEST_F(PracticeTest, RackFollowsDefaultPracticeModeAtEveryVisit) {
  tw::defaultPracticeMode = 9;
  TableDriver d("practiceScene");
  auto* s = d.practice();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rackSize, 9);
  ASSERT_EQ(s->balls.size(), 9u);
  EXPECT_EQ(tw::practice::spriteInstance.size(), 9u);
  for (int n = 1; n <= 9; ++n) {
    const auto p = tw::nineBallRules::rackSpot(n, s->tableScale, tw::lastBallX);
    EXPECT_NEAR(s->ball(n)->x, p.x, 3);
    EXPECT_EQ(s->ball(n)->name, "ball");
    EXPECT_EQ(s->ball(n)->id, "spriteBall");
  }
  // The HUD: counter, score, pause at the top centre, no boards or names.
  EXPECT_TRUE(d.h.shown("text=Cue x0"));
  EXPECT_TRUE(d.h.shown("text=Score: 0"));
  EXPECT_FALSE(d.h.shown("text=Bot"));
  EXPECT_FALSE(d.h.shown("text=Me"));
  EXPECT_FALSE(d.h.shown("text=VS"));
  EXPECT_DOUBLE_EQ(s->pauseButton->x, tw::constants::_W / 2);
  EXPECT_NEAR(s->cueCountText->contentBounds().xMin, 8, 1e-6);
  EXPECT_EQ(s->hudGroup->haloGroup, nullptr);
  EXPECT_TRUE(tw::practice::touchIsAvailable);

  d.go("modeScene");
  tw::defaultPracticeMode = 15;
  d.go("practiceScene");
  EXPECT_EQ(s->rackSize, 15);
  ASSERT_EQ(s->balls.size(), 15u);
  for (int n = 1; n <= 15; ++n) {
    EXPECT_NEAR(s->ball(n)->x, tw::tableScene::rackSpot(n, s->tableScale, s->rackOffset).x, 3);
    EXPECT_EQ(s->ball(n)->name, "ball");
  }
}

TEST_F(PracticeTest, PotsScoreAHundredEachAndAScratchGivesBallInHand) {
  TableDriver d("practiceScene");
  auto* s = d.practice();
  // A stroke that sends two balls down: 200.
  d.aim({1, 0.02});
  d.strike(0.1);
  ASSERT_EQ(s->strikes.size(), 1u);
  rollInto(*s, s->ball(1), 1);
  rollInto(*s, s->ball(5), 4);
  ASSERT_TRUE(d.waitFor([&] { return d.userToActPractice(); }, 20000));
  EXPECT_EQ(s->pottedCount, 2);
  EXPECT_EQ(s->score, 200);
  EXPECT_TRUE(d.h.shown("text=Score: 200"));
  EXPECT_EQ(s->getRemainingCue(), 1);
  EXPECT_FALSE(s->placementGroup->isVisible);

  // The scratch: the foul text, the cue ball back on its spot and in hand; the stroke counts, the score stays.
  scratchStroke(d);
  ASSERT_TRUE(d.waitFor([&] { return s->fouled; }, 8000));
  ASSERT_TRUE(d.waitFor([&] { return !s->sleepCheckTimer; }, 20000));
  d.h.advance(600);  // the foul text fades in
  EXPECT_TRUE(d.h.shown("text=You fouled!"));
  EXPECT_EQ(s->getRemainingCue(), 2);
  EXPECT_TRUE(d.h.shown("text=Cue x2"));
  EXPECT_EQ(s->score, 200);
  EXPECT_FALSE(s->fouled);
  EXPECT_TRUE(s->cueBall->isFindingPlace);
  EXPECT_TRUE(s->placementGroup->isVisible);
  EXPECT_NEAR(s->cueBall->x, tw::constants::CUEBALL_X, 1e-3);
  EXPECT_DOUBLE_EQ(s->cueBall->alpha, 1);
  // The placement row has no ball-number button.
  for (size_t i = 0; i < s->placementGroup->numChildren(); ++i) {
    const auto& c = s->placementGroup->child(i);
    EXPECT_TRUE(c->id != "zoomIn" || !c->isVisible);
  }
  ASSERT_TRUE(d.dragBallInHand(430, 200));
  EXPECT_TRUE(d.confirm());
  EXPECT_TRUE(s->controlGroup->isVisible);
}

// The applause for a pot comes 800 ms after it, and not at all once the player has left the table.
TEST_F(PracticeTest, APotsApplauseStaysWithTheTable) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "left the table" : "stayed");
    TableDriver d("practiceScene");
    auto* s = d.practice();
    d.aim({1, 0.02});
    d.strike(0.1);
    rollInto(*s, s->ball(1), 1);
    ASSERT_TRUE(d.waitFor([&] { return s->pottedCount == 1; }, 8000));
    const auto pottedAt = audio().now();
    if (leave) d.go("modeScene");
    d.h.advance(1500);
    int applause = 0;
    for (const auto& r : audio().playLog())
      if (r.sound == tw::niceShotSFX.name() && r.atMs >= pottedAt) ++applause;
    EXPECT_EQ(applause, leave ? 0 : 1);
  }
}

TEST_F(PracticeTest, ScratchOnTheLastPotHasNoEffect) {
  tw::defaultPracticeMode = 9;
  TableDriver d("practiceScene");
  auto* s = d.practice();
  s->pottedCount = 8;  // as if eight were down already
  scratchStroke(d);
  rollInto(*s, s->ball(1), nearestPocket(*s, s->ball(1)));
  ASSERT_TRUE(d.waitFor([&] { return d.practiceDone(); }, 8000));
  d.h.advance(3000);
  EXPECT_FALSE(d.h.shown("text=You fouled!"));
  EXPECT_FALSE(s->placementGroup->isVisible);
  EXPECT_EQ(s->getRemainingCue(), 1);
  ASSERT_FALSE(StandIn::opened.empty());
  EXPECT_EQ(StandIn::opened.back().first, "winOverlay");
  EXPECT_EQ(StandIn::opened.back().second["totalCues"], 1);
  EXPECT_EQ(StandIn::opened.back().second["accuracy"], "100.00");
}

TEST_F(PracticeTest, WholePracticesRunToTheWinOverlay) {
  for (int rack : {9, 15}) {
    tw::defaultPracticeMode = rack;
    TableDriver d("practiceScene", BackendKind::Null, uint64_t(rack));
    auto* s = d.practice();
    const std::string savedBefore = d.h.readDoc("savedData.json");
    ASSERT_TRUE(d.playPractice()) << rack;
    d.h.frames(2);
    EXPECT_EQ(s->pottedCount, rack);
    EXPECT_EQ(s->score, 100 * rack);
    EXPECT_FALSE(s->isPlaying);
    ASSERT_FALSE(StandIn::opened.empty());
    const auto& [overlay, params] = StandIn::opened.back();
    EXPECT_EQ(overlay, "winOverlay");
    const int strokes = s->getRemainingCue();
    EXPECT_GE(strokes, 1);
    EXPECT_EQ(params["totalCues"], strokes);
    EXPECT_EQ(params["accuracy"], tw::practice::accuracyText(rack, strokes));
    EXPECT_EQ(params["time"], s->hudItems.clock->getCurrTime());
    EXPECT_EQ(d.h.readDoc("savedData.json"), savedBefore);  // practice saves nothing
    std::printf("%d balls in %d strokes, accuracy %s, time %s\n", rack, strokes,
                params["accuracy"].get<std::string>().c_str(), params["time"].get<std::string>().c_str());

    // PLAY AGAIN through the relay: a fresh rack, the counter and the clock at zero.
    composer::gotoScene("composerCanvas", {"fade", 300, makeParams({{"nextScene", "practiceScene"}}), false});
    d.h.advance(1500);
    ASSERT_EQ(composer::getSceneName(), "practiceScene");
    EXPECT_EQ(s->getRemainingCue(), 0);
    EXPECT_EQ(s->score, 0);
    EXPECT_EQ(s->pottedCount, 0);
    EXPECT_EQ(s->overlayState, "normal");
    EXPECT_EQ(s->hudItems.clock->getCurrTime().substr(0, 7), "00:00:0");
    for (int n = 1; n <= rack; ++n) EXPECT_TRUE(s->ballOnTable(n));

    // Completed again (by hand), the back key leaves for the mode choice.
    s->practiceComplete();
    runtime::dispatchEvent("backToPrevScene");
    d.h.advance(800);
    EXPECT_EQ(composer::getSceneName(), "modeScene");
  }
}
