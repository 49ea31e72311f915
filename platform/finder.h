#pragma once
// Finding display objects by their id, name or text (the script runner and the test harness).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display.h"

namespace platform::finder {

// True when the object and all its ancestors are visible (alpha above 0).
bool isShown(const DisplayObject& o);
// Query forms: "id=X", "name=X", "text=X", or a bare X matching id, name or text, in that order.
std::vector<ObjectPtr> findAll(const std::string& query, bool shownOnly = true);
ObjectPtr find(const std::string& query, bool shownOnly = true);  // the frontmost match
Point centre(const DisplayObject& o);                             // content coordinates
// Where a player touches the object: its centre, or nothing when that lies off the screen.
std::optional<Point> reach(const DisplayObject& o);
// The shown display tree as JSON (type, id, name, text, bounds, children).
nlohmann::json dumpTree(const Group& root);

}  // namespace platform::finder
