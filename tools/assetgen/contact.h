#pragma once
#include <string>

namespace ag {

// Writes <dir>/<sheet>.png for every sheet (frames labelled by name) and <dir>/table.png (a racked table).
bool writeContactSheets(const std::string& dir);

}  // namespace ag
