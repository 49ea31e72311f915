// The cue store, headless: the unlock rule, equipping and saving, the "CANNOT EQUIP" alert, drags, the
// refresh at each visit and the ways back to the menu.
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/savedData.h"
#include "platform/finder.h"
#include "platform/native.h"
#include "platform/transition.h"
#include "scenario/storetut/rig.h"
#include "screens/storeScene.h"

using namespace platform;
using tw::test::Rig;

namespace {

// Opens the real store scene on a given number of wins and finds its cards by screen position, as
// a finger would.
struct StoreRig : Rig {
  tw::storeScene* store = nullptr;

  explicit StoreRig(int totalWin, BackendKind backend = BackendKind::Null) : Rig(backend) {
    // Must come before the scene is opened, because the locks and the wins label are built from
    // the record.
    setWins(totalWin);
    composer::registerScene("storeScene", [] { return std::make_unique<tw::storeScene>(); });
    composer::gotoScene("storeScene");
    h.frames(2);
    // Not owned here: the composer keeps the scene, and the pointer is still used after a trip to
    // the menu and back. It is null if the scene is missing or of another type.
    store = dynamic_cast<tw::storeScene*>(composer::getScene("storeScene"));
  }

  // Screen point of card k as the row is scrolled now.
  Point cardAt(int k) const {
    // The content position turns negative as the row moves left. At -300 each card is drawn 300
    // further left, so adding it gives the place on screen. Nothing is scrolled here: the card
    // must already be in view to take a tap.
    auto p = store->scrollView->getContentPosition();
    return {store->scrollView->x + p.x + tw::store::cardX(k), store->scrollView->y + 110};
  }
  void tapCard(int k) {
    auto c = cardAt(k);
    h.tapAt(c.x, c.y);
    h.frames(1);
  }
  // The highest opacity of the flash rectangle over the next ms.
  double peakFlash(double ms) {
    double peak = 0;
    // The end is fixed before the loop because now() moves on with each frame. The opacity is
    // sampled once per frame, so the result can fall slightly short of the true peak, and callers
    // allow 0.05.
    for (const double end = h.now() + ms; h.now() < end;) {
      h.frames(1);
      peak = std::max(peak, store->flashRect->alpha);
    }
    return peak;
  }
  void backKey() {
    runtime::dispatchEvent("backToPrevScene");
    h.frames(1);
  }
  int markerCard() const {
    // The marker has no card number to read, so the card is recognised by the marker's fixed
    // offset from its lock. Cards count from 1 while the vector counts from 0; the result 0 means
    // that the marker is at no card.
    for (int k = 1; k <= int(store->cards.size()); ++k) {
      const auto& lock = store->cards[size_t(k - 1)].lock;
      if (store->selectMarker->x == lock->x - 34 && store->selectMarker->y == lock->y + 10) return k;
    }
    return 0;
  }
};

}  // namespace

TEST(CueStore, UnlockRuleByWins) {
  struct Case {
    int k, wins;
    bool open;
  };
  // Cue k needs 3 * (k - 1) wins: cue 3 needs 6 and is shut at 5, cue 10 needs 27 and is shut at
  // 26. Cue 1 is open even at -4 wins, and cue 0 does not exist, so it stays shut at 99.
  for (const Case c : {Case{1, 0, true}, Case{2, 0, false}, Case{2, 3, true}, Case{2, 5, true}, Case{3, 5, false},
                       Case{3, 6, true}, Case{10, 26, false}, Case{10, 27, true}, Case{160, 476, false},
                       Case{160, 477, true}, Case{1, -4, true}, Case{0, 99, false}})
    EXPECT_EQ(tw::store::isCueUnlocked(c.k, c.wins), c.open) << c.k << " at " << c.wins;
  EXPECT_EQ(tw::store::winsToUnlock(160), 477);
}

TEST(CueStore, BuildsTheRowOfCardsWithLocksByTheSavedWins) {
  // With 5 wins cards 1 and 2 (0 and 3 wins) are open, and card 3 (6 wins) is the first locked
  // one.
  StoreRig r(5);
  auto* s = r.store;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->cards.size(), 160u);
  EXPECT_EQ(s->winsText->text(), "Your WINs: 5");
  EXPECT_NEAR(s->winsText->contentBounds().xMax, tw::constants::_W - 4, 0.5);
  EXPECT_FALSE(s->cards[0].lock->isVisible);
  EXPECT_FALSE(s->cards[1].lock->isVisible);
  EXPECT_TRUE(s->cards[2].lock->isVisible);
  EXPECT_TRUE(s->cards[159].lock->isVisible);
  // Card backs cycle 2, 3, 4, 1; names from the catalogue; the wins each needs.
  EXPECT_EQ(s->cards[0].back->sequence(), "cueRect2");
  // The number in the name is k % 4 + 1: card 4 gives 1 and card 5 gives 2 again.
  EXPECT_EQ(s->cards[3].back->sequence(), "cueRect1");
  EXPECT_EQ(s->cards[4].back->sequence(), "cueRect2");
  EXPECT_EQ(s->cards[9].cue->sequence(), "cue10");
  EXPECT_EQ(s->cards[9].name->text(), tw::catalogue::cueName[9]);
  EXPECT_EQ(s->cards[9].needText->text(), "To Unlock: 27 WINs");
  EXPECT_EQ(r.markerCard(), 1);
  EXPECT_EQ(s->flashRect->alpha, 0);
}

TEST(CueStore, EquippingAnOpenCueSavesItAndFlashesTheCard) {
  // Exactly the wins that cue 3 needs, so this also covers the edge of the rule.
  StoreRig r(6);
  r.tapCard(3);
  EXPECT_TRUE(native::openAlerts().empty());
  // The equipped cue is the first entry; the other two must stay as they were.
  EXPECT_EQ(r.savedFile()["purchasesData"], nlohmann::json::array({3, 1, 1}));
  EXPECT_EQ(r.markerCard(), 3);
  EXPECT_TRUE(r.logged("select this cue, id=3"));
  EXPECT_NEAR(r.store->flashRect->x, tw::store::cardX(3), 1e-9);
  EXPECT_NEAR(r.peakFlash(160), 0.7, 0.05);
  // Together with the 160 ms above this makes 500 ms, by which time the flash has faded out
  // completely.
  r.h.advance(340);
  EXPECT_EQ(r.store->flashRect->alpha, 0);

  // The equipped card again: the same value saved, a new flash.
  std::filesystem::remove(r.h.docs() / "savedData.json");
  r.tapCard(3);
  // The file was deleted before this tap, so being able to read it again proves that the tap
  // saved, though the cue was already equipped.
  EXPECT_EQ(r.savedFile()["purchasesData"][0], 3);
  EXPECT_NEAR(r.peakFlash(160), 0.7, 0.05);
}

TEST(CueStore, ALockedCueRaisesTheAlertAndChangesNothing) {
  StoreRig r(0);
  // The whole text is kept, so a change to any key of the record would show up.
  const std::string before = r.h.readDoc("savedData.json");
  r.tapCard(2);
  auto alerts = native::openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "CANNOT EQUIP");
  EXPECT_EQ(alerts[0].message, "Win other player (or bot) 3 times to unlock this stick:)");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(native::answerAlert(1));
  EXPECT_EQ(r.h.readDoc("savedData.json"), before);
  EXPECT_EQ(r.markerCard(), 1);
  EXPECT_EQ(tw::store::equippedCue(), 1);
}

TEST(CueStore, TheTapOnTheAlertsOkDoesNotEquipTheCardBehindIt) {
  StoreRig r(6);  // cues 1 to 3 open
  const std::string before = r.h.readDoc("savedData.json");
  // Cue 4 needs 9 wins and there are 6, which raises the alert.
  r.tapCard(4);
  ASSERT_TRUE(native::isAlertShown());
  // The alert's OK lies over card 3: the tap that closes the alert ends there.
  ASSERT_TRUE(r.h.tap("alertButton1"));
  // Gives a tap that had slipped through to card 3 time to equip it. That card is open, so the
  // leak would show in the record.
  r.h.frames(2);
  EXPECT_FALSE(native::isAlertShown());
  EXPECT_EQ(r.h.readDoc("savedData.json"), before);
  EXPECT_EQ(tw::store::equippedCue(), 1);
}

TEST(CueStore, ADragScrollsTheRowAndEquipsNothing) {
  // 30 wins open the cues up to 11, so card 8, which needs 21, can be equipped at the end and no
  // lock can hide a wrong tap.
  StoreRig r(30);
  const std::string before = r.h.readDoc("savedData.json");
  const auto c = r.cardAt(3);
  r.h.touch("began", c.x, c.y);
  // Ten moves of 30 bring the finger 300 to the left, and the row must follow by exactly that
  // distance.
  for (int i = 1; i <= 10; ++i) r.h.touch("moved", c.x - 30 * i, c.y);
  r.h.touch("ended", c.x - 300, c.y);
  r.h.frames(2);
  EXPECT_NEAR(r.store->scrollView->getContentPosition().x, -300, 1e-6);
  EXPECT_EQ(r.h.readDoc("savedData.json"), before);
  EXPECT_TRUE(native::openAlerts().empty());
  // Card 8 is now where card 3 was drawn before the drag and takes the tap.
  r.tapCard(8);
  EXPECT_EQ(tw::store::equippedCue(), 8);
}

TEST(CueStore, EachVisitShowsTheLatestWinsAndTheEquippedCueAndTheRowStaysWhereItWas) {
  StoreRig r(3);
  r.tapCard(2);
  r.store->scrollView->scrollTo(-220, 0);
  r.backKey();
  r.h.advance(400);
  EXPECT_EQ(composer::getSceneName(), "menuScene");

  // Changed in memory only, without a save, so the store has to read the live record on each
  // visit. 9 wins open card 4, while card 5 needs 12.
  tw::savedData::existData["totalWin"] = 9;
  composer::gotoScene("storeScene");
  r.h.advance(100);
  EXPECT_EQ(r.store->winsText->text(), "Your WINs: 9");
  EXPECT_FALSE(r.store->cards[3].lock->isVisible);
  EXPECT_TRUE(r.store->cards[4].lock->isVisible);
  EXPECT_EQ(r.markerCard(), 2);
  // Neither the move to the menu nor the refresh may reset the scroll position.
  EXPECT_NEAR(r.store->scrollView->getContentPosition().x, -220, 1e-6);
}

TEST(CueStore, TheBackSpriteTintsWhilePressedAndLeavesOnRelease) {
  StoreRig r(0);
  auto back = r.store->backSprite;
  r.h.touch("began", back->x, back->y);
  // The tint is checked between press and release, because the release restores full brightness
  // before the scene changes.
  EXPECT_EQ(back->tint, Color::grey(0.5f));
  r.h.touch("ended", back->x, back->y);
  EXPECT_EQ(back->tint, Color::grey(1));
  r.h.advance(400);
  EXPECT_EQ(composer::getSceneName(), "menuScene");
  // The back key no longer acts once the store is gone.
  r.backKey();
  EXPECT_EQ(composer::getSceneName(), "menuScene");
}

TEST(CueStore, Screenshot) {
  StoreRig r(7, BackendKind::Offscreen);
  if (!r.h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer";
  r.tapCard(3);
  // Taken shortly after equipping, while the flash is still running.
  r.h.advance(40);
  EXPECT_TRUE(r.h.screenshot("/tmp/tw-store.png"));
}
