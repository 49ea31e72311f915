// The walk's checks on small trees: each kind of fault is found, and what is meant is let through.
#include <gtest/gtest.h>

#include <functional>

#include "platform/display.h"
#include "scenario/walk/layout_check.h"
#include "support/harness.h"

using namespace platform;

namespace {

// A touch listener is what makes check() count a shape as a control. No touch is sent here, so the
// listener's result plays no part, while the id is what describe() prints in the fault line.
std::shared_ptr<RectShape> button(Group& g, double x, double y, double w, double h, const std::string& id) {
  auto b = display::newRect(&g, x, y, w, h);
  b->id = id;
  b->addEventListener("touch", [](Event&) { return true; });
  return b;
}

// Matches a substring, since a fault line goes on with names and coordinates that depend on font
// measurements.
bool found(const std::vector<std::string>& faults, const std::string& part) {
  for (const auto& f : faults)
    if (f.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(LayoutCheck, FindsEachKindOfFaultAndLetsTheMeantOnesBe) {
  struct Case {
    // With a fault named, other faults may turn up beside it; with nullptr the list must be empty.
    const char* what;
    std::function<void(Group&)> build;
    const char* fault;  // nullptr: nothing to find
  };
  const std::vector<Case> cases = {
      {"a label inside its box",
       [](Group& g) {
         display::newRect(&g, 284, 160, 160, 42);
         display::newText(&g, "Fits", 284, 160, "native.systemFontBold", 14);
       },
       nullptr},
      {"a label wider than its box",
       [](Group& g) {
         // The box spans x 254 to 314. It holds the text's centre and full height, so it still
         // counts as the frame, and only the width fails.
         display::newRect(&g, 284, 160, 60, 42);
         display::newText(&g, "Much too long for it", 284, 160, "native.systemFontBold", 14);
       },
       "outside its frame"},
      {"a text past the screen's edge",
       [](Group& g) { display::newText(&g, "Cut at the right", 560, 160, "native.systemFontBold", 14); },
       "off screen"},
      {"a button partly under another",
       [](Group& g) {
         // Spans x 60 to 140, and the later button covers it from 90. Of the sampled columns at
         // 68, 84, 100, 116 and 132 the last three are covered, which gives 15 of 25 points.
         button(g, 100, 100, 80, 40, "under");
         button(g, 130, 100, 80, 40, "over");
       },
       "covered control: id=under"},
      {"a button under a full-screen shade that swallows touches",
       [](Group& g) {
         button(g, 100, 100, 80, 40, "beneath");
         button(g, 284, 160, 568, 320, "shade");
         button(g, 300, 200, 80, 40, "onTop");
       },
       nullptr},
      {"a text laid over a button it does not label",
       [](Group& g) {
         button(g, 100, 100, 40, 40, "small");
         // This box frames the text but is only a sibling of the button, so the button isn't
         // excused as the text's own.
         display::newRect(&g, 200, 100, 180, 30);
         display::newText(&g, "A long line over the button", 200, 100, "native.systemFontBold", 12);
       },
       "text over a control"},
      {"a picture drawn over a text",
       [](Group& g) {
         display::newText(&g, "Score: 700", 284, 160, "native.systemFontBold", 20);
         display::newRect(&g, 284, 170, 40, 40);
       },
       "drawn over a text"},
      {"a turned stick drawn under a text on its card",
       [](Group& g) {
         display::newRect(&g, 284, 160, 110, 220);
         auto stick = display::newRect(&g, 280, 160, 6, 200);
         // Turning widens the stick's content bounds to about 80 points, so the check measures the
         // turned shape itself against the letters. A turned shape can't frame a text either.
         stick->rotation = 22;
         display::newText(&g, "105 WINs", 260, 140, "native.systemFontBold", 12);
       },
       "drawn across a text"},
      {"a stick on the same card clear of the text",
       [](Group& g) {
         display::newRect(&g, 284, 160, 110, 220);
         auto stick = display::newRect(&g, 330, 160, 6, 200);
         stick->rotation = 22;
         display::newText(&g, "15 WINs", 260, 140, "native.systemFontBold", 12);
       },
       nullptr},
      {"a title across a panel's top edge",
       [](Group& g) {
         display::newRect(&g, 284, 170, 300, 260);
         // The panel's top edge is at y 40, through the title's middle. Half the ink lies inside,
         // short of the two thirds a frame needs.
         display::newText(&g, "LEVEL COMPLETE", 284, 40, "native.systemFontBold", 32);
       },
       "across the edge of its panel"},
      {"a text beneath a shade showing between two buttons",
       [](Group& g) {
         display::newText(&g, "Level 1-1", 284, 290, "native.systemFontBold", 14);
         auto shade = display::newRect(&g, 284, 160, 568, 320);
         shade->alpha = 0.7;
         // The two boxes leave a gap from x 275 to 293. Ink 60 points wide would have 8 of its 12
         // sampled columns hidden, or 66%, between the 10% and 90% limits.
         display::newRect(&g, 230, 290, 90, 40);
         display::newRect(&g, 338, 290, 90, 40);
       },
       "cut beneath the shade"},
      {"the same beneath a shade whose fill is see-through",
       [](Group& g) {
         display::newText(&g, "00:00:41", 284, 290, "native.systemFontBold", 14);
         // Here the object's alpha is untouched; the fill's alpha alone must mark the shade as
         // see-through.
         display::newRect(&g, 284, 160, 568, 320)->setFillColor(0, 0, 0, 0.7f);
         display::newRect(&g, 230, 290, 90, 40);
         display::newRect(&g, 338, 290, 90, 40);
       },
       "cut beneath the shade"},
      {"a text beneath a shade wholly hidden by a panel",
       [](Group& g) {
         display::newText(&g, "Level 1-1", 284, 290, "native.systemFontBold", 14);
         auto shade = display::newRect(&g, 284, 160, 568, 320);
         shade->alpha = 0.7;
         // One box from x 184 to 384 leaves no gap, so the hidden share passes 90%.
         display::newRect(&g, 284, 290, 200, 40);
       },
       nullptr},
      {"a count wrapped away from its label",
       [](Group& g) { display::newText(&g, "Remaining Time: 10", 284, 160, "native.systemFontBold", 16, 160); },
       "a count wrapped onto a line of its own"},
      {"a text's shadow copy beneath it",
       [](Group& g) {
         display::newText(&g, "TITLE", 287, 163, "native.systemFontBold", 20);
         // Equal strings are what excuse the overlap.
         display::newText(&g, "TITLE", 284, 160, "native.systemFontBold", 20);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    // check() walks the whole stage, so each case gets its own harness, which outlives the group
    // declared after it.
    tw::test::Harness h;
    auto g = display::newGroup(&display::sceneLayer());
    c.build(*g);
    const auto faults = tw::test::layout::check();
    if (c.fault) {
      EXPECT_TRUE(found(faults, c.fault)) << c.what;
    } else {
      EXPECT_TRUE(faults.empty()) << c.what << ": " << (faults.empty() ? "" : faults.front());
    }
  }
}
