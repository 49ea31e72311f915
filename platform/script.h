#pragma once
// A line-based script of player actions and checks, run against the live game.
//   wait MS | frames N | tap Q | press Q | release Q | drag Q DX DY [MS] | touch PHASE X Y
//   key NAME | alert K | screenshot PATH | dump PATH | expect Q | expectNot Q | log TEXT
//   type TEXT (into the text field that has the keyboard; the rest of the line, or "TEXT" without its quotes)
// Q finds an object: id=X, name=X, text=X or a bare X (id, name or text). Lines starting with # are comments.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::script {

struct Result {
  bool ok = true;
  int line = 0;
  std::string error;
};

Result runFile(const std::string& path);
Result runLines(const std::vector<std::string>& lines);
Result runLine(const std::string& line);

// Hooks the game and the native stand-ins install.
void setStateProvider(std::function<nlohmann::json()> fn);       // extra state in "dump"
void setAlertAnswerer(std::function<bool(int button)> fn);       // "alert K": 1-based button

// Actions shared with the test harness.
bool tapAt(double x, double y);
void stepFor(double ms);

}  // namespace platform::script
