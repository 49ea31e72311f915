// A picture of the controls on the offscreen backend, for people to look at: /tmp/tw-widgets.png
// (TW_WIDGETS_SHOT names another file).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/native.h"
#include "platform/particles.h"
#include "platform/widgets.h"
#include "support/harness.h"

using namespace platform;
using namespace platform::widgets;

// Fills one screen with the controls, lets them run, lays an alert over them and saves the picture
// while a button is held. The checks cover finding that button and writing the file; the look is
// left to the viewer.
TEST(WidgetsScreenshot, AlertOverTableAndField) {
  tw::test::Harness h(BackendKind::Offscreen);
  if (!h.app().hasPixels()) GTEST_SKIP() << "no offscreen renderer here";
  auto& layer = display::sceneLayer();
  auto bg = display::newRect(&layer, 284, 160, 568, 320);
  bg->fill = Paint::linear({0.1f, 0.35f, 0.2f, 1}, {0.02f, 0.15f, 0.08f, 1});

  auto title = display::newText(&layer, "LEADERBOARD", 284, 20, "Gorlock", 24);
  title->fill = Paint::solid({1, 0.85f, 0.3f, 1});

  TableViewOptions o;
  o.left = 20;
  o.top = 44;
  o.width = 300;
  o.height = 200;
  o.hideBackground = true;
  o.onRowRender = [](RowRenderEvent& e) {
    auto rank = display::newText(e.row, std::to_string(e.index), 16, e.height / 2, "", 13);
    rank->anchorX = 0;
    // Multiplying and taking the remainder shuffles the numbers: row 1 gives 7 and row 4 gives 28
    // % 23 = 5.
    auto name = display::newText(e.row, "Player " + std::to_string(e.index * 7 % 23), 56, e.height / 2, "", 13);
    name->anchorX = 0;
    auto score = display::newText(e.row, std::to_string(400 - e.index * 13), e.width - 16, e.height / 2, "", 13);
    // Anchored at its right edge, so scores of different lengths line up 16 from the end of the
    // row.
    score->anchorX = 1;
    for (auto& t : {rank, name, score}) t->fill = Paint::solid(Color::grey(0.9f));
  };
  auto table = newTableView(o, &layer);
  for (int i = 0; i < 12; ++i) {
    RowOptions r;
    r.rowHeight = 32;
    r.rowColorDefault = {1, 1, 1, 0};
    r.lineColor = Color::grey(0.7f);
    table->insertRow(r);
  }
  table->scrollToY(-12);  // a row cut by the box's top edge shows the clipping

  auto field = native::newTextField(&layer, 440, 80, 180, 24);
  field->setPlaceholder("Your name");
  auto typed = native::newTextField(&layer, 440, 120, 180, 24);
  native::setKeyboardFocus(typed);
  // A long text for a field 180 wide, to show how the end is handled while typing. The field above
  // stays empty and shows its placeholder.
  native::typeText("Cue Master 2000 and a very long name");

  auto progress = newProgressView(350, 160, 180, 8, &layer);
  progress->setProgress(0.6);
  SpinnerOptions so;
  so.x = 440;
  so.y = 210;
  so.width = so.height = 40;
  newSpinner(so, &layer)->start();
  ButtonOptions bo;
  bo.x = 440;
  bo.y = 270;
  bo.width = 140;
  bo.height = 36;
  bo.cornerRadius = 10;
  bo.fillDefault = {0.94f, 0.8f, 0.5f, 1};
  bo.fillOver = {0.8f, 0.65f, 0.35f, 1};
  bo.label = "YES";
  bo.fontSize = 16;
  newButton(bo, &layer);

  auto stars = particles::newEmitter("air_stars.json", &layer);
  stars->x = 284;
  stars->y = 320;
  // Gives the stars time to spread and the spinner time to turn before the alert opens.
  h.advance(2500);
  native::showAlert("EDIT INFO", "Do you want to edit your NICK NAME or MESSAGES?",
                    {"Edit Name", "Edit Messages", "Cancel"});
  h.frames(3);
  auto cell = h.find("alertButton2");
  ASSERT_TRUE(cell);
  Point c = finder::centre(*cell);
  // The touch is held until the picture is written. Releasing it sooner would answer the alert and
  // close it.
  h.touch("began", c.x, c.y);  // shows the pressed look

  const char* env = std::getenv("TW_WIDGETS_SHOT");
  // A variable that is set but empty counts as not set.
  std::string file = env && *env ? env : "/tmp/tw-widgets.png";
  ASSERT_TRUE(h.screenshot(file));
  h.touch("ended", c.x, c.y);
}
