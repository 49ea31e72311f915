// Buttons, table view, scroll view, progress view and spinner.
#include <gtest/gtest.h>

#include "platform/widgets.h"
#include "support/harness.h"

using namespace platform;
using namespace platform::widgets;
using tw::test::Harness;

namespace {

// The callbacks below capture this, so a ButtonLog has to stay where it is, neither copied nor
// moved, for as long as a button may call it.
struct ButtonLog {
  std::vector<std::string> events;
  int presses = 0, releases = 0;
  // The button is 120 by 40 around (200, 150), so it reaches 60 to either side and 20 up and down.
  // The release test computes with these half sizes, so change them together.
  ButtonOptions options(const std::string& id) {
    ButtonOptions o;
    o.id = id;
    o.x = 200;
    o.y = 150;
    o.width = 120;
    o.height = 40;
    o.cornerRadius = 10;
    o.label = "PLAY";
    o.onPress = [this](ButtonEvent&) { ++presses; };
    o.onRelease = [this](ButtonEvent&) { ++releases; };
    // The phase and the inside flag are folded into one string, such as "moved" or "moved-out", so
    // that a single vector comparison checks order and position together.
    o.onEvent = [this](ButtonEvent& e) { events.push_back(e.phase + (e.inside ? "" : "-out")); };
    return o;
  }
};

TEST(Button, ActsOnceOnReleaseInsideOnly) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> moves;  // offsets from the centre; the last is the release
    int releases;
    std::vector<std::string> events;
  };
  // In "leave and come back" the move to 90 is past the half width of 60, so it logs "moved-out"
  // and the button is not pressed. The release at 10 is inside again and counts as one release.
  const Case cases[] = {
      {"tap", {{0, 0}}, 1, {"began", "ended"}},
      {"wobble inside", {{20, 5}, {-30, 0}}, 1, {"began", "moved", "ended"}},
      {"leave and release outside", {{0, 60}, {0, 80}}, 0, {"began", "moved-out", "ended-out"}},
      {"leave and come back", {{90, 0}, {10, 0}}, 1, {"began", "moved-out", "ended"}},
  };
  for (auto& c : cases) {
    Harness h;
    ButtonLog log;
    auto b = newButton(log.options("play"), &display::sceneLayer());
    h.touch("began", 200, 150);
    EXPECT_TRUE(b->isPressed()) << c.what;
    // Stops one short of the end, because the last entry is sent as the release. "tap" has a
    // single entry and so sends no move. A case needs at least one entry, since back() is read
    // below.
    for (size_t i = 0; i + 1 < c.moves.size(); ++i) {
      h.touch("moved", 200 + c.moves[i].first, 150 + c.moves[i].second);
      EXPECT_EQ(b->isPressed(), std::abs(c.moves[i].first) <= 60 && std::abs(c.moves[i].second) <= 20) << c.what;
    }
    h.touch("ended", 200 + c.moves.back().first, 150 + c.moves.back().second);
    // The press is reported once in each case, even where the release falls outside and onRelease
    // stays silent.
    EXPECT_EQ(log.presses, 1) << c.what;
    EXPECT_EQ(log.releases, c.releases) << c.what;
    EXPECT_FALSE(b->isPressed()) << c.what;
    EXPECT_EQ(log.events, c.events) << c.what;
  }
}

TEST(Button, FoundByIdShowsPressedFrameAndCanBeDisabled) {
  Harness h;
  ButtonLog log;
  auto b = newButton(log.options("playButton"), &display::sceneLayer());
  auto found = h.find("playButton");
  ASSERT_EQ(found, b);
  EXPECT_EQ(b->getLabel(), "PLAY");
  b->setEnabled(false);
  h.tap("playButton");
  // Both counters start at 0 and can only grow, so a sum of 0 means that neither callback ran
  // while the button was disabled.
  EXPECT_EQ(log.releases + log.presses, 0);
  b->setEnabled(true);
  h.tap("text=PLAY");
  EXPECT_EQ(log.releases, 1);
  b->setLabel("AGAIN");
  EXPECT_TRUE(h.shown("text=AGAIN"));
}

TEST(Button, ReleaseThatRemovesTheButtonIsSafe) {
  Harness h;
  ButtonOptions o;
  o.id = "close";
  o.x = 100;
  o.y = 100;
  int n = 0;
  // The handler takes its own button out of the scene while the button is still dispatching. The
  // test keeps no handle from newButton, so nothing here holds the button alive during the call.
  o.onRelease = [&](ButtonEvent& e) {
    ++n;
    e.target->removeSelf();
  };
  newButton(o, &display::sceneLayer());
  h.tap("close");
  // Taps by coordinates, as there should be no "close" left to find by id. A count of 2 would mean
  // that the removed button still takes touches.
  h.tapAt(100, 100);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(h.shown("close"));
}

// ---------------------------------------------------------------- table view

struct Table {
  TableViewPtr view;
  std::vector<std::string> touches;
  int renders = 0;
  // The box spans y 100 to 310 on the screen. Both callbacks capture this, so a Table must not be
  // moved or copied while its view lives.
  Table(int rows, double rowHeight = 32) {
    TableViewOptions o;
    o.id = "list";
    o.left = 4;
    o.top = 100;
    o.width = 548;
    o.height = 210;
    o.hideBackground = true;
    o.onRowRender = [this](RowRenderEvent& e) {
      ++renders;
      auto t = display::newText(e.row, "Row " + std::to_string(e.index), 16, e.height / 2, "", 13);
      // With the anchor at the left edge, x 16 is where the text starts, whatever its length.
      t->anchorX = 0;
    };
    o.onRowTouch = [this](RowTouchEvent& e) { touches.push_back(e.phase + " " + std::to_string(e.index)); };
    view = newTableView(o, &display::sceneLayer());
    for (int i = 0; i < rows; ++i) {
      RowOptions r;
      r.rowHeight = rowHeight;
      r.rowColorDefault = {1, 1, 1, 0};
      view->insertRow(r);
    }
  }
};

// Twenty rows of 32 make 640 of content in a box of 210, so the position runs from 0 at the top
// down to 210 - 640 = -430. Scrolling towards later rows makes it more negative.
TEST(TableView, DrawsOnlyRowsNearTheBoxAndClampsScrolling) {
  Harness h;
  Table t(20);
  EXPECT_EQ(t.view->getNumRows(), 20);
  EXPECT_TRUE(h.shown("text=Row 1"));
  EXPECT_FALSE(h.shown("text=Row 20")) << "far below the box";
  EXPECT_EQ(t.view->getContentPosition(), 0);

  ASSERT_TRUE(h.drag("text=Row 3", 0, -100));
  EXPECT_NEAR(t.view->getContentPosition(), -100, 0.01);
  h.drag("text=Row 5", 0, -2000);
  const double bottom = 210 - 20 * 32;
  EXPECT_NEAR(t.view->getContentPosition(), bottom, 0.01) << "clamped at the last row";
  EXPECT_TRUE(h.shown("text=Row 20"));
  h.drag("text=Row 18", 0, 5000);
  EXPECT_EQ(t.view->getContentPosition(), 0) << "clamped at the top";
  EXPECT_TRUE(t.touches.empty()) << "drags are not row touches: " << t.touches.size();

  // Row 10 starts at 9 * 32 = 288, which is within reach. Row 15 starts at 14 * 32 = 448, beyond
  // the limit of 430, so the position stops at the bottom instead.
  t.view->scrollToIndex(10);
  EXPECT_NEAR(t.view->getContentPosition(), -9 * 32, 0.01);
  t.view->scrollToIndex(15);
  EXPECT_NEAR(t.view->getContentPosition(), bottom, 0.01) << "row 15 cannot reach the top";
  t.view->scrollToIndex(20, 300);
  // Runs longer than the 300 given to the scroll, so the animation is over when the position is
  // read.
  h.advance(400);
  EXPECT_NEAR(t.view->getContentPosition(), bottom, 0.01);
  EXPECT_TRUE(h.shown("text=Row 20")) << "rows appear while an animated scroll runs";
}

TEST(TableView, RowTouchPhases) {
  Harness h;
  // Eleven rows of 24 make 264, so the content can move up by 54 at most. Row 6 lies at 120 to 144
  // of the content and is then well inside the box.
  Table t(11, 24);
  t.view->scrollToIndex(4);  // row 4 at the top of the box
  h.frames(1);
  ASSERT_TRUE(h.tap("text=Row 6"));
  EXPECT_EQ(t.touches, std::vector<std::string>{"tap 6"});

  t.touches.clear();
  // Holding for 200 before the release turns the touch into "press" and "release", where the quick
  // touch above gave a lone "tap".
  h.press("text=Row 7");
  h.advance(200);
  h.release("text=Row 7");
  EXPECT_EQ(t.touches, (std::vector<std::string>{"press 7", "release 7"}));

  t.touches.clear();
  // A sideways drag is reported as a swipe named after the sign of its distance, with no tap or
  // press beside it.
  h.drag("text=Row 9", -80, 0);
  h.drag("text=Row 9", 80, 0);
  EXPECT_EQ(t.touches, (std::vector<std::string>{"swipeLeft 9", "swipeRight 9"}));
}

TEST(TableView, PressThenScrollIsCancelled) {
  Harness h;
  Table t(20);
  auto row = h.find("text=Row 2");
  ASSERT_TRUE(row);
  Point c = finder::centre(*row);
  h.touch("began", c.x, c.y);
  // The hold makes the row report its press first. The moves that follow take the touch away from
  // the row, which must hear "cancelled" and not "release".
  h.advance(200);
  for (int dy = 10; dy <= 60; dy += 10) h.touch("moved", c.x, c.y - dy);
  h.touch("ended", c.x, c.y - 60);
  EXPECT_EQ(t.touches, (std::vector<std::string>{"press 2", "cancelled 2"}));
  // The content follows the finger by the full 60, so the distance spent before the scroll was
  // recognised is not lost.
  EXPECT_NEAR(t.view->getContentPosition(), -60, 0.01);
}

TEST(TableView, DeleteAndReload) {
  Harness h;
  // Five rows of 32 need 160 of the 210 in the box, so a missing "Row 5" later comes from the new
  // numbering and not from being out of view.
  Table t(5);
  t.view->deleteRow(1);
  EXPECT_EQ(t.view->getNumRows(), 4);
  t.view->reloadData();
  EXPECT_TRUE(h.shown("text=Row 4"));
  EXPECT_FALSE(h.shown("text=Row 5")) << "rows are numbered afresh";
  t.view->deleteAllRows();
  EXPECT_EQ(t.view->getNumRows(), 0);
  EXPECT_FALSE(h.shown("text=Row 1"));
  h.tapAt(100, 150);  // an empty table takes touches quietly
  EXPECT_TRUE(t.touches.empty());
}

TEST(TableView, RowsOutsideTheBoxTakeNoTouches) {
  Harness h;
  Table t(20);
  // Row 7 spans 192..224 of the content; the box ends at 210.
  ASSERT_TRUE(t.view->getRowAtIndex(7));
  // 215 is inside row 7 but below the end of the box, while 205 is inside both. The row was
  // checked to exist first, so the silence here is due to the box.
  h.tapAt(100, 100 + 215);
  EXPECT_TRUE(t.touches.empty());
  h.tapAt(100, 100 + 205);
  EXPECT_EQ(t.touches, std::vector<std::string>{"tap 7"});
}

// ---------------------------------------------------------------- scroll view

TEST(ScrollView, DragScrollsWithoutTappingItsChildren) {
  Harness h;
  ScrollViewOptions o;
  o.id = "cards";
  o.left = 0;
  o.top = 100;
  o.width = 568;
  o.height = 220;
  // 160 cards at a pitch of 110 give 17600. With a window of 568 the lowest position is 568 -
  // 17600 = -17032.
  o.scrollWidth = 17600;
  o.scrollHeight = 220;
  o.verticalScrollDisabled = true;
  o.hideBackground = true;
  auto sv = newScrollView(o, &display::sceneLayer());
  std::vector<int> taps;
  int buttonReleases = 0;
  for (int k = 1; k <= 160; ++k) {
    auto card = display::newRect(&sv->content(), 56 + 110 * (k - 1), 110, 100, 200);
    card->name = "card" + std::to_string(k);
    card->addEventListener("tap", [&taps, k](Event&) {
      taps.push_back(k);
      return true;
    });
  }
  ButtonOptions bo;
  bo.id = "inner";
  bo.x = 56;
  bo.y = 20;
  bo.width = 60;
  bo.height = 30;
  bo.onRelease = [&](ButtonEvent&) { ++buttonReleases; };
  // Added after the cards and placed over the first one, so a drag can start on a button inside
  // the scrolling content.
  newButton(bo, &sv->content());

  ASSERT_TRUE(h.drag("card2", -300, 40));
  EXPECT_TRUE(taps.empty()) << "a drag is no tap";
  EXPECT_NEAR(sv->getContentPosition().x, -300, 0.01);
  EXPECT_EQ(sv->getContentPosition().y, 0) << "vertical scrolling is off";

  // Out and back to the start: still a drag.
  auto card = h.find("card5");
  Point c = finder::centre(*card);
  // The finger ends where it began, so a check of the distance between press and release alone
  // would take this for a tap. Having moved 60 on the way has to be enough to rule it out.
  h.touch("began", c.x, c.y);
  h.touch("moved", c.x - 60, c.y);
  h.touch("moved", c.x, c.y);
  h.touch("ended", c.x, c.y);
  EXPECT_TRUE(taps.empty());
  EXPECT_NEAR(sv->getContentPosition().x, -300, 0.01);

  ASSERT_TRUE(h.tap("card5"));
  EXPECT_EQ(taps, std::vector<int>{5});

  h.drag("card6", 5000, 0);
  EXPECT_EQ(sv->getContentPosition().x, 0) << "clamped at the start";
  ASSERT_TRUE(h.drag("inner", -100, 0));
  EXPECT_EQ(buttonReleases, 0) << "a drag that starts on a button scrolls instead";
  EXPECT_NEAR(sv->getContentPosition().x, -100, 0.01);

  sv->scrollTo(-1e9, 0);
  EXPECT_EQ(sv->getContentPosition().x, 568 - 17600);
}

TEST(ScrollView, PositionKeptWhileTheObjectLives) {
  Harness h;
  ScrollViewOptions o;
  o.width = 200;
  o.height = 100;
  o.scrollHeight = 1000;
  auto sv = newScrollView(o, &display::sceneLayer());
  // The lowest position is 100 - 1000 = -900, so -400 is stored as given and not clamped.
  sv->scrollTo(0, -400);
  sv->isVisible = false;
  h.frames(5);
  sv->isVisible = true;
  EXPECT_EQ(sv->getContentPosition().y, -400);
}

// ---------------------------------------------------------------- progress and spinner

TEST(ProgressView, ClampsAndAnimates) {
  Harness h;
  auto p = newProgressView(174, 264, 220, 32, &display::sceneLayer());
  // NAN needs its own care: comparisons with it are false, so a plain clamp to 0..1 would let it
  // through. Here it must come out as 0.
  for (auto [in, want] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {-1, 0}, {7, 1}, {NAN, 0}}) {
    p->setProgress(in);
    EXPECT_EQ(p->getProgress(), want) << in;
  }
  p->isAnimated = true;
  p->setProgress(0.25);
  EXPECT_EQ(p->getProgress(), 0.25) << "the value is at once, the look follows";
  h.advance(300);
  // The width runs from the bar's height of 32, where the round ends meet, to the full 220. At
  // 0.25 that is 32 + 188 * 0.25 = 79.
  EXPECT_NEAR(p->child(1)->width(), 32 + (220 - 32) * 0.25, 1e-9) << "the fill keeps round ends";
}

TEST(Spinner, TurnsOnlyWhileStarted) {
  Harness h;
  SpinnerOptions so;
  so.x = 284;
  so.y = 240;
  so.width = so.height = 56;
  so.turnTime = 600;
  auto s = newSpinner(so, &display::sceneLayer());
  auto ring = std::dynamic_pointer_cast<Group>(s->child(1));
  ASSERT_TRUE(ring);
  h.advance(200);
  EXPECT_EQ(ring->rotation, 0);
  s->start();
  h.advance(200);
  EXPECT_TRUE(s->isSpinning());
  // Stopping must leave the ring at the angle it has reached, neither turning on nor jumping back
  // to 0.
  double turned = ring->rotation;
  EXPECT_GT(turned, 0);
  s->stop();
  h.advance(200);
  EXPECT_EQ(ring->rotation, turned);
  s->start();
  s.reset();  // dropped while spinning: its frame listener must go with it
  // With the test's handle gone, this drops the layer's as well. A frame listener left behind
  // would run in the advance below on a spinner that no longer exists.
  display::sceneLayer().removeAllChildren();
  h.advance(100);
}

}  // namespace
