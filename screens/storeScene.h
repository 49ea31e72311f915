#pragma once
// The cue store: 160 cue cards in one horizontally scrolling row. Cue k opens at 3 × (k − 1) won matches;
// a tap on an open card equips that cue (saved at once), a tap on a closed one tells the wins it needs.
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/scene.h"
#include "platform/transition.h"
#include "platform/widgets.h"

namespace tw::store {

inline constexpr int CUE_COUNT = 160;
inline constexpr double CARD_PITCH = 110;  // each card's slot in the row
inline constexpr double ROW_HEIGHT = 220;
inline constexpr double NEED_WIDTH = 52;    // the wrap width of "To Unlock: N WINs"
inline constexpr double CUE_TIP_ROOM = 10;  // what a name leaves free at its right for the cue's tip

// Wins that cue k needs: 3 × (k − 1).
int winsToUnlock(int k);
// Cue k is open with totalWin wins: k ≤ floor(totalWin / 3) + 1.
bool isCueUnlocked(int k, int totalWin);
// Centre of card k in the scroll content.
double cardX(int k);

// The saved wins (0 when missing or ill-typed) and the equipped cue (the record's, when the wins have
// opened it, else cue 1).
int savedTotalWin();
int equippedCue();

}  // namespace tw::store

namespace tw {

class storeScene : public platform::Scene {
public:
  ~storeScene() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // Equips card k when it is open, else raises the "CANNOT EQUIP" alert.
  void equipCue(int k);
  // Wins text and lock icons from the saved record; the marker on the equipped card.
  void refresh();

  struct Card {
    platform::GroupPtr group;
    std::shared_ptr<platform::Sprite> back, cue, lock;
    std::shared_ptr<platform::TextObject> name, needText;
  };

  // What the screen is made of (tests look at these).
  std::shared_ptr<platform::ImageObject> background;
  std::shared_ptr<platform::Sprite> backSprite, title, selectMarker;
  std::shared_ptr<platform::TextObject> winsText;
  platform::widgets::ScrollViewPtr scrollView;
  std::shared_ptr<platform::RectShape> flashRect;
  std::vector<Card> cards;  // card k at [k - 1]

private:
  platform::ListenerId backListener_ = 0;
  platform::TransitionHandle flashAnim_;
  bool leaving_ = false;
  void placeMarker(int k);
  void flash(int k);
  void flashStep(int step);
  void leave();
};

}  // namespace tw
