// One stage level headless: the layout on the table, the cue budget, the clear and the failure.
#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.h"
#include "platform/finder.h"
#include "scenario/stages/stage_rig.h"

using namespace platform;
using tw::test::StageRig;
using tw::test::StandIn;
using tw::constants::_H;
using tw::constants::_W;

namespace {

// A placed cue ball in hand goes back into play.
void backKey(StageRig& r) {
  runtime::dispatchEvent("backToPrevScene");
  r.h.frames(1);
}

void confirmInHand(StageRig& r) {
  // Does nothing unless the cue ball is waiting for a place, so it can follow any shot.
  if (r.scene()->cueBall->isFindingPlace) r.h.tap("id=confirm");
}

}  // namespace

TEST(StageLayouts, EveryLevelFitsOnTheClothWithoutOverlaps) {
  const double kHalfW = 179, kHalfH = 87, kMinGap = 13.9;  // cloth less a ball radius; a ball's width
  for (int s = 1; s <= 4; ++s)
    for (int l = 1; l <= 15; ++l) {
      const auto& L = tw::layoutOf(s, l);
      ASSERT_GE(L.count(), 1) << s << "-" << l;
      std::vector<tw::levelBall> all = L.balls;
      // The cue ball joins the list so it is checked against the others too. Layout positions
      // count from the table centre, so the default CUEBALL_X, a screen position, has half the
      // width taken off.
      all.push_back(L.cueBallX ? tw::levelBall{*L.cueBallX, *L.cueBallY} : tw::levelBall{tw::constants::CUEBALL_X - _W / 2, 0});
      for (size_t i = 0; i < all.size(); ++i) {
        // The sideways limit has 2 units of slack, 181 in all; the vertical one has none.
        EXPECT_LE(std::abs(all[i].x), kHalfW + 2) << s << "-" << l << " #" << i;
        EXPECT_LE(std::abs(all[i].y), kHalfH) << s << "-" << l << " #" << i;
        // Starting at i + 1 compares a pair once and never a ball with itself.
        for (size_t j = i + 1; j < all.size(); ++j)
          EXPECT_GE(std::hypot(all[i].x - all[j].x, all[i].y - all[j].y), kMinGap) << s << "-" << l << " " << i << "/" << j;
      }
    }
  EXPECT_EQ(tw::layoutOf(1, 7).count(), 8);
  EXPECT_EQ(tw::layoutOf(1, 14).cueBallX.value_or(0), -140);
  EXPECT_FALSE(tw::layoutOf(1, 15).cueBallX.has_value());
  // Compares addresses: stage and level beyond the range must give the very layout of 4-15, not an
  // equal copy.
  EXPECT_EQ(&tw::layoutOf(9, 99), &tw::layoutOf(4, 15));
}

TEST(StageLevel, AccuracyTextAndLossRule) {
  // The first number is divided by the second, with two decimals, and padded on the left to five
  // characters: 8 / 10 gives " 0.80", while "15.00" already fills the width.
  EXPECT_EQ(tw::stageLevel::accuracyText(8, 10), " 0.80");
  EXPECT_EQ(tw::stageLevel::accuracyText(3, 1), " 3.00");
  EXPECT_EQ(tw::stageLevel::accuracyText(1, 1), " 1.00");
  EXPECT_EQ(tw::stageLevel::accuracyText(15, 1), "15.00");
  // Arguments are the cues left and the losses still in flight, before the new loss is added. With
  // 3 left and 1 in flight the new loss leaves 1, so play goes on; with 2 in flight it leaves 0
  // and the level fails.
  EXPECT_FALSE(tw::stageLevel::lossFails(5, 0));
  EXPECT_FALSE(tw::stageLevel::lossFails(3, 1));
  EXPECT_TRUE(tw::stageLevel::lossFails(1, 0));
  EXPECT_TRUE(tw::stageLevel::lossFails(3, 2));
}

TEST(StageLevel, RacksTheLayoutWithItsOwnHudAndPockets) {
  StageRig r;
  auto* s = r.level(1, 14);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->spriteInstance().size(), 9u);
  // Layout offsets are added to the screen centre, so an x of 128 in the layout lands at _W / 2 +
  // 128.
  EXPECT_NEAR(s->ball(1)->x, _W / 2 + 128, 1e-4);
  EXPECT_NEAR(s->ball(4)->y, _H / 2 - 64, 1e-4);
  EXPECT_NEAR(s->cueBall->x, _W / 2 - 140, 1e-4);
  for (auto& b : s->spriteInstance()) {
    EXPECT_EQ(b->name, "ball");
    EXPECT_EQ(b->id, "spriteBall");
    ASSERT_NE(b->body, nullptr);
    EXPECT_FALSE(b->body->isFixedRotation());
    EXPECT_TRUE(b->body->isBullet());
    EXPECT_EQ(b->face->sequence().rfind("ballColor", 0), 0u);
  }
  ASSERT_EQ(s->levelPockets.size(), 6u);
  // Pocket offsets shrink with the table, so they are multiplied by its scale. The list runs down
  // one column before the next: index 0 is the top of column 1, index 3 the bottom of column 2.
  const double k = s->tableScale;
  EXPECT_NEAR(s->levelPockets[0]->x, _W / 2 - 474 * k, 1e-9);  // column 1, top
  EXPECT_NEAR(s->levelPockets[0]->y, _H / 2 - 249 * k, 1e-9);
  EXPECT_NEAR(s->levelPockets[3]->y, _H / 2 + 249 * k, 1e-9);  // column 2, bottom
  for (auto& p : s->levelPockets) EXPECT_NE(p->body, nullptr);

  EXPECT_TRUE(r.h.shown("text=Cue x5"));
  EXPECT_TRUE(r.h.shown("text=Score: 0"));
  EXPECT_TRUE(r.h.shown("text=Level 1-14"));
  // A level has no opponent, so the two player names must be absent from the HUD.
  EXPECT_FALSE(r.h.shown("text=Me"));
  EXPECT_FALSE(r.h.shown("text=Bot"));
  EXPECT_FALSE(r.h.shown("id=zoomIn"));
  EXPECT_NEAR(s->pauseButton->x, _W / 2, 1e-9);
  EXPECT_TRUE(r.h.shown("text=Level 14"));  // the banner, passing
  r.h.advance(2200);
  EXPECT_FALSE(r.h.shown("text=Level 14"));
}

TEST(StageLevel, ClearingLevelOneOpensTheNextAndHandsOnTheResult) {
  StageRig r;
  auto* s = r.level(1, 1);
  r.stroke();
  r.pot(1);
  EXPECT_TRUE(s->levelEnded());
  // One ball in one stroke gives accuracy 1 / 1 and 100 points, and no cue is lost. The accuracy
  // travels as padded text, so the leading space is part of the expected value.
  EXPECT_EQ(s->levelResultParams,
            (nlohmann::json{{"remainingCue", 5}, {"accuracy", " 1.00"}, {"score", 100}, {"balls", 1}}));
  // The stage key holds the highest open level, so clearing level 1 writes 2.
  EXPECT_EQ(r.savedFile()["stage1"], 2);
  r.h.advance(1200);
  EXPECT_EQ(r.current(), "statisticsScene");
  auto* st = dynamic_cast<tw::statisticsScene*>(composer::getScene("statisticsScene"));
  EXPECT_EQ(st->result.remainingCue, 5);
  EXPECT_EQ(st->result.balls, 1);
}

TEST(StageLevel, TheStageKeyOnlyEverRises) {
  struct Case {
    int level, saved, expected;
  };
  // Replaying level 1 with 5 open leaves 5, level 15 has no successor and stays 15, and clearing
  // level 4 when it is the highest open one raises the key to 5.
  for (const Case c : {Case{1, 5, 5}, Case{15, 15, 15}, Case{4, 4, 5}}) {
    StageRig r(BackendKind::Null, {{"stage2", c.saved}});
    auto* s = r.level(2, c.level);
    r.stroke();
    // Spreads the balls over the pockets: ball 1 goes to pocket 2, ball 5 to 6 and ball 6 to 1.
    for (int i = 1; i <= s->levelBallCount; ++i) r.pot(i, 1 + i % 6);
    ASSERT_TRUE(s->levelEnded()) << c.level;
    EXPECT_EQ(r.savedFile()["stage2"], c.expected) << c.level;
  }
}

TEST(StageLevel, CueBudget) {
  struct Case {
    const char* what;
    bool pot, scratch;
    int left;  // once every "-1 Cue" has landed
  };
  // An empty stroke and a scratch cost one cue apiece and add up, so a scratch without a pot takes
  // 5 down to 3. A pot spares the first loss but not the second.
  for (const Case c : {Case{"pot", true, false, 5}, Case{"nothing", false, false, 4},
                       Case{"scratch and pot", true, true, 4}, Case{"scratch alone", false, true, 3}}) {
    StageRig r;
    auto* s = r.level(1, 2);
    r.stroke();
    if (c.pot) r.pot(1);
    if (c.scratch) r.scratch();
    ASSERT_TRUE(r.waitShotEnd()) << c.what;
    EXPECT_EQ(s->getRemainingCue(), 5) << c.what;  // nothing has landed yet
    r.h.advance(1300);
    EXPECT_EQ(s->getRemainingCue(), c.left) << c.what;
    EXPECT_EQ(s->lossesInFlight, 0) << c.what;
    EXPECT_TRUE(r.h.shown("text=Cue x" + std::to_string(c.left))) << c.what;
    EXPECT_EQ(s->score, c.pot ? 100 : 0) << c.what;
    // A scratch leaves the cue ball in hand, waiting to be placed, even when a ball was potted in
    // the same stroke.
    EXPECT_EQ(s->cueBall->isFindingPlace, c.scratch) << c.what;
  }
}

TEST(StageLevel, AnEmptyStrokeShowsTheLossAboveTheCueBallAndItLandsLater) {
  StageRig r;
  auto* s = r.level(1, 2);
  r.stroke();
  ASSERT_TRUE(r.waitShotEnd());
  auto t = r.h.find("text=-1 Cue");
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->x, s->cueBall->x, 1e-6);
  EXPECT_LT(t->y, s->cueBall->y);
  EXPECT_EQ(s->lossesInFlight, 1);
  // The loss lands between 1100 and 1300 ms after the shot ends; until then the counter keeps its
  // old value although the loss is already in flight.
  r.h.advance(1100);
  EXPECT_EQ(s->getRemainingCue(), 5);
  r.h.advance(200);
  EXPECT_EQ(s->getRemainingCue(), 4);
  EXPECT_FALSE(r.h.shown("text=-1 Cue"));
}

TEST(StageLevel, FifthEmptyStrokeFailsTheLevelAndOpensTheLossOverlayBare) {
  StageRig r;
  auto* s = r.level(1, 2);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_FALSE(s->levelEnded()) << i;
    r.stroke();
    ASSERT_TRUE(r.waitShotEnd()) << i;
  }
  EXPECT_TRUE(s->levelEnded());
  // Zero at once, without waiting for the last "-1 Cue" to land: the failure settles the counter
  // itself.
  EXPECT_EQ(s->getRemainingCue(), 0);
  EXPECT_EQ(s->overlayState, "loseOverlay");
  EXPECT_FALSE(s->isPlaying);
  EXPECT_TRUE(physics::isPaused());
  r.h.advance(700);
  EXPECT_EQ(r.overlay(), "loseOverlay");
  ASSERT_FALSE(StandIn::shown.empty());
  EXPECT_EQ(StandIn::shown.back().first, "loseOverlay");
  // The second half of the entry is the parameter record, and this overlay is opened without one.
  EXPECT_FALSE(StandIn::shown.back().second);
  EXPECT_EQ(r.plays("crowd"), 1);
  EXPECT_EQ(r.h.readDoc("savedData.json").find("\"stage1\": 2"), std::string::npos);
  // Once decided, the back key leaves for the mode choice.
  backKey(r);
  r.h.advance(700);
  EXPECT_EQ(r.current(), "modeScene");
}

TEST(StageLevel, LossesInFlightCountTowardsTheFailure) {
  // Three empty strokes struck as fast as each shot ends: the losses have not all landed when the
  // next stroke ends, and a scratch with one cue left fails the level the moment the ball drops.
  StageRig r;
  auto* s = r.level(1, 2);
  r.stroke();
  ASSERT_TRUE(r.waitShotEnd());
  r.stroke();
  // The first stroke's loss is still in flight, and the scratch adds its own as the ball drops,
  // before the stroke ends.
  r.scratch();  // 2 losses in flight now, none landed
  EXPECT_EQ(s->lossesInFlight, 2);
  ASSERT_TRUE(r.waitShotEnd());
  // Sums landed and flying losses, because the first may land while the shot is still rolling. The
  // total is 3: the first empty stroke, the scratch, and the second stroke potting nothing.
  EXPECT_EQ(s->lossesInFlight + (5 - s->getRemainingCue()), 3);
  confirmInHand(r);
  r.stroke();
  r.scratch();  // 4 lost
  ASSERT_TRUE(r.waitShotEnd());
  confirmInHand(r);
  r.stroke(0.5, 0);  // toward the balls
  r.h.frames(20);
  r.scratch();
  EXPECT_TRUE(s->levelEnded());
  EXPECT_EQ(s->overlayState, "loseOverlay");
  // Exact equality below is intended: physics stops when the level is decided, so a ball must not
  // move at all.
  const auto frozen = s->ball(1)->x;
  r.h.advance(500);
  EXPECT_EQ(s->ball(1)->x, frozen);
  // Late landings change nothing.
  r.h.advance(2000);
  EXPECT_EQ(s->getRemainingCue(), 0);
}

TEST(StageLevel, TheLastBallEndsTheLevelAtOnceAndALaterScratchCostsNothing) {
  StageRig r;
  auto* s = r.level(1, 3);
  r.stroke();
  r.pot(1);
  r.pot(2, 3);
  r.pot(3, 5);
  ASSERT_TRUE(s->levelEnded());
  // Sent after the last ball has decided the level, so it must neither take a cue, change the
  // stored result nor play the foul sound.
  r.scratch();
  EXPECT_EQ(s->levelResultParams["remainingCue"], 5);
  // Three balls in one stroke give 3 / 1, so accuracy can exceed 1.
  EXPECT_EQ(s->levelResultParams["accuracy"], " 3.00");
  EXPECT_EQ(s->levelResultParams["score"], 300);
  EXPECT_EQ(r.plays("foul"), 0);
}

TEST(StageLevel, LeavingAndComingBackStartsAFreshBudget) {
  StageRig r;
  auto* s = r.level(1, 2);
  r.stroke();
  ASSERT_TRUE(r.waitShotEnd());
  EXPECT_EQ(s->lossesInFlight, 1);
  backKey(r);  // pauses
  EXPECT_EQ(s->overlayState, "pauseScene");
  EXPECT_FALSE(s->isPlaying);
  // Leaves through the relay scene and returns to the same level. The pointer s is still used
  // afterwards, so this relies on the scene object being kept and its state being set afresh.
  composer::gotoScene("composerCanvas", {"fade", 300, makeParams({{"nextScene", "gameScene3"}}), false});
  // Longer than a loss takes to land, so the one left in flight would show up in the new budget if
  // it were not dropped.
  r.h.advance(1500);
  ASSERT_EQ(r.current(), "gameScene3");
  EXPECT_EQ(s->getRemainingCue(), 5);
  EXPECT_EQ(s->shotCount, 0);
  EXPECT_EQ(s->score, 0);
  EXPECT_EQ(s->spriteInstance().size(), 2u);
  EXPECT_TRUE(s->isPlaying);
  EXPECT_TRUE(r.h.shown("text=Cue x5"));
}

TEST(StageLevel, BackKeyPausesAndResumes) {
  StageRig r;
  auto* s = r.level(1, 1);
  backKey(r);
  // overlayState changes with the key press, while the composer's overlay name is checked after
  // the 400 ms that let the overlay open or close.
  EXPECT_EQ(s->overlayState, "pauseScene");
  EXPECT_TRUE(physics::isPaused());
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "pauseScene");
  backKey(r);
  EXPECT_EQ(s->overlayState, "normal");
  EXPECT_TRUE(s->isPlaying);
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "");
}
