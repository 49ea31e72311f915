/*
 * Builds a scrolling row of cue cards once and keeps it in step with the saved wins and the
 * equipped cue. A tap on a card goes to equipCue, which checks the wins, writes the choice to the
 * saved record and starts the flash. Both refresh and flash move the marker through placeMarker,
 * which relies on the lock positions laid out in create. The back button and the back key share
 * leave, whose one-shot flag is cleared at the next show.
 */
#include "screens/storeScene.h"

#include <algorithm>

#include "core/catalogue.h"
#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "platform/log.h"
#include "platform/native.h"
#include "screens/menuScene.h"

namespace tw::store {

// Cue 1 needs 0 wins, cue 2 needs 3 and cue 160 needs 477.
int winsToUnlock(int k) { return 3 * (k - 1); }

// Integer division does the rounding down: 7 wins give 7 / 3 + 1 = 3, so cues 1 to 3 are open and
// cue 4 waits for 9. A negative count is treated as 0.
bool isCueUnlocked(int k, int totalWin) { return k >= 1 && k <= std::max(totalWin, 0) / 3 + 1; }

// Card 1 is centred at 56 and card 2 at 166.
double cardX(int k) { return 56 + CARD_PITCH * (k - 1); }

int savedTotalWin() { return savedData::totalWin(); }

int equippedCue() { return savedData::equippedCue(); }

}  // namespace tw::store

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;

// The listener and the flash tween both call back into this scene, so they end with it.
storeScene::~storeScene() {
  menuKit::stopListening(backListener_);
  transition::cancel(flashAnim_);
}

void storeScene::create(SceneEvent&) {
  Group& v = viewGroup();
  background = display::newImage(&v, "IMG/storeBG.png", _W / 2, _H / 2);
  // A picture without a size would cause a division by zero, so it keeps its scale.
  if (background->width() > 0 && background->height() > 0) {
    background->xScale = _W / background->width();
    background->yScale = _H / background->height();
  }
  background->setFillColor(0.84f, 1, 1);

  backSprite = newSheetSprite(&v, storeSheet, storeSequenceData, "storeBack");
  backSprite->id = "storeBack";
  // The scale comes before the position, because the 6 point margins are reckoned from the scaled
  // size.
  backSprite->xScale = backSprite->yScale = 0.7;
  backSprite->x = 6 + backSprite->contentWidth() / 2;
  backSprite->y = 6 + backSprite->contentHeight() / 2;
  menuKit::tapButton(*backSprite, [this] { leave(); });

  title = newSheetSprite(&v, storeSheet, storeSequenceData, "selectStick");
  title->x = _W / 2;
  title->y = 24 + title->contentHeight() / 2;

  winsText = display::newText(&v, "Your WINs: 0", 0, 0, constants::BOLD_FONT, 14);
  // Anchored at its top right corner, the text grows to the left as the number gets longer.
  winsText->anchorX = 1;
  winsText->anchorY = 0;
  winsText->x = _W - 4;
  winsText->y = title->y + title->contentHeight() / 2 + 16;

  widgets::ScrollViewOptions so;
  so.id = "cueRow";
  so.left = 0;
  so.top = _H - store::ROW_HEIGHT;
  so.width = _W;
  so.height = store::ROW_HEIGHT;
  // 160 cards of 110 points make a strip of 17600.
  so.scrollWidth = store::CUE_COUNT * store::CARD_PITCH;
  so.scrollHeight = store::ROW_HEIGHT;
  so.verticalScrollDisabled = true;
  so.hideBackground = true;
  scrollView = widgets::newScrollView(so, &v);
  Group& content = scrollView->content();

  const int wins = store::savedTotalWin();
  const double mid = store::ROW_HEIGHT / 2;
  cards.reserve(store::CUE_COUNT);
  for (int k = 1; k <= store::CUE_COUNT; ++k) {
    Card c;
    const double cx = store::cardX(k);
    c.group = display::newGroup(&content);
    c.group->index = k;
    c.group->name = "cueCard";
    Group& g = *c.group;

    // The whole slot takes the tap, between the pictures too.
    auto hit = display::newRect(&g, cx, mid, store::CARD_PITCH, store::ROW_HEIGHT);
    // The rectangle is not drawn, yet it still has to receive taps, hence the second flag.
    hit->isVisible = false;
    hit->isHitTestable = true;
    hit->index = k;
    hit->addEventListener("tap", [this, k](Event&) {
      equipCue(k);
      return true;
    });

    // The four card pictures take turns: cue 1 gets cueRect2, cue 3 gets cueRect4 and cue 4 gets
    // cueRect1.
    c.back = newSheetSprite(&g, storeSheet, storeSequenceData, "cueRect" + std::to_string(k % 4 + 1));
    c.back->setPosition(cx, mid);

    c.cue = newSheetSprite(&g, cueSheet, cueSequenceData, "cue" + std::to_string(k));
    c.cue->xScale = c.cue->yScale = 0.7;
    c.cue->rotation = 112;
    c.cue->setPosition(cx + 8, mid);

    const double left = cx - store::CARD_PITCH / 2 + 12;
    c.name = display::newText(&g, catalogue::cueName[size_t(k - 1)], left, 16, constants::BOLD_FONT, 12);
    c.name->anchorX = 0;
    c.name->anchorY = 0;
    c.name->id = "cueName";
    // A long name is drawn smaller so that it keeps the card's margin at the right as at the left, and
    // stops short of the cue's tip.
    const double margin = left - (cx - c.back->contentWidth() / 2);
    // The name starts 43 points left of the card's centre. On a back picture 100 wide that is a
    // margin of 7, which leaves 100 - 14 - 10 = 76 for the name.
    menuKit::fitWidth(*c.name, c.back->contentWidth() - 2 * margin - store::CUE_TIP_ROOM);

    // Wrapped narrow enough that a three-figure count stays clear of the cue, on a line of its own.
    c.needText = display::newText(&g, "To Unlock: " + std::to_string(store::winsToUnlock(k)) + " WINs", left,
                                  16 + 12 + c.name->contentHeight(), constants::BOLD_FONT, 12, store::NEED_WIDTH);
    // The text hangs from its top left corner, below the name's height as measured after fitting.
    c.needText->anchorX = 0;
    c.needText->anchorY = 0;
    c.needText->setFillColor(0.7f);

    c.lock = newSheetSprite(&g, storeSheet, storeSequenceData, "lock");
    c.lock->id = "lock";
    c.lock->x = cx + store::CARD_PITCH / 2 - 8 - c.lock->contentWidth() / 2;
    c.lock->y = store::ROW_HEIGHT - 12 - c.lock->contentHeight() / 2;
    // Open cards get a lock too, merely hidden, because placeMarker takes the marker's place from
    // it.
    c.lock->isVisible = !store::isCueUnlocked(k, wins);
    cards.push_back(std::move(c));
  }

  // One rectangle serves the whole row; flash moves it to the chosen card, and it is transparent
  // at rest.
  flashRect = display::newRoundedRect(&content, store::cardX(1), mid, 106, 214, 8);
  flashRect->setFillColor(1);
  flashRect->alpha = 0;
  flashRect->id = "flashRect";

  selectMarker = newSheetSprite(&content, storeSheet, storeSequenceData, "selectIcon");
  selectMarker->id = "selectIcon";
  // Comes last, since it needs both the marker and the finished card list.
  placeMarker(store::equippedCue());
}

void storeScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    leaving_ = false;
    // The wins may have changed since create, so the text, locks and marker are brought up to date
    // before the screen is seen.
    refresh();
    return;
  }
  menuKit::listenBackKey(backListener_, [this] { leave(); });
}

void storeScene::hide(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  menuKit::stopListening(backListener_);
  // Clears the pressed tint, so the button is not grey on the next visit.
  if (backSprite) backSprite->tint = Color::grey(1);
}

void storeScene::destroy(SceneEvent&) { common::removeAll(viewGroup()); }

void storeScene::leave() {
  if (leaving_) return;
  leaving_ = true;
  menuKit::fadeTo("menuScene", 300);
}

void storeScene::refresh() {
  const int wins = store::savedTotalWin();
  if (winsText) winsText->setText("Your WINs: " + std::to_string(wins));
  for (int k = 1; k <= int(cards.size()); ++k)
    if (auto& lock = cards[size_t(k - 1)].lock) lock->isVisible = !store::isCueUnlocked(k, wins);
  placeMarker(store::equippedCue());
}

// The marker sits 34 points left of the lock's centre and 10 below it. A number outside the row
// leaves it where it is.
void storeScene::placeMarker(int k) {
  if (!selectMarker || k < 1 || k > int(cards.size())) return;
  const auto& lock = cards[size_t(k - 1)].lock;
  selectMarker->setPosition(lock->x - 34, lock->y + 10);
  selectMarker->toFront();
}

void storeScene::equipCue(int k) {
  if (k < 1 || k > store::CUE_COUNT) return;
  log("select this cue, id=" + std::to_string(k));
  const int need = store::winsToUnlock(k);
  // The wins are read afresh from the record; the lock icon plays no part in the decision.
  if (!store::isCueUnlocked(k, store::savedTotalWin())) {
    native::showAlert("CANNOT EQUIP",
                      "Win other player (or bot) " + std::to_string(need) + " times to unlock this stick:)", {"OK"});
    return;
  }
  auto& d = savedData::existData;
  auto it = d.find("purchasesData");
  // The equipped cue is the first element. A missing, ill-typed or empty list is replaced whole;
  // otherwise the other elements are kept.
  if (it == d.end() || !it->is_array() || it->empty()) d["purchasesData"] = nlohmann::ordered_json::array({k, 1, 1});
  else (*it)[0] = k;
  savedData::save();
  flash(k);
}

void storeScene::flash(int k) {
  // A new tap ends the running flash first, or two chains of steps would drive the same rectangle.
  transition::cancel(flashAnim_);
  flashRect->x = store::cardX(k);
  flashRect->alpha = 0;
  flashRect->toFront();
  // Called after the rectangle went to the front, so that the marker ends up above it.
  placeMarker(k);
  flashStep(0);
}

// Six steps of 80 ms: up to 0.7, down to 0, three times over.
void storeScene::flashStep(int step) {
  // After 6 * 80 = 480 ms the chain stops. The last step is odd and fades to 0, so the rectangle
  // is left invisible.
  if (step >= 6) {
    flashAnim_.reset();
    return;
  }
  TweenParams t;
  t.time = 80;
  // Even steps light the card up and odd steps dim it; the end of one starts the next.
  t.alpha = step % 2 == 0 ? 0.7 : 0.0;
  t.onComplete = [this, step](DisplayObject*) { flashStep(step + 1); };
  flashAnim_ = transition::to(flashRect, t);
}

}  // namespace tw
