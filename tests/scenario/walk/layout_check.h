#pragma once
// Checks of the shown display tree: texts inside the screen and inside the picture or box that frames them,
// clear of the edges of the panels beneath them and of pictures drawn across their letters, over or under;
// no stray piece of a text showing between what lies over it beyond a see-through shade; no text over a
// control it does not label, and no control that takes touches covered by another one.
#include <string>
#include <vector>

#include "platform/display.h"

namespace tw::test::layout {

// One line per fault on the stage as it is now, each naming the objects involved.
std::vector<std::string> check();

// True when the object is shown and its centre lies on the screen, inside every clip of its ancestors.
bool inView(const platform::DisplayObject& o);

// The object's id, name or text and its content bounds, for the reports.
std::string describe(const platform::DisplayObject& o);

}  // namespace tw::test::layout
