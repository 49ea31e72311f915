#pragma once
// Boots the whole game headless on the offscreen backend and looks at each screen it is led to: the layout
// checks of layout_check.h, and a screenshot into the folder of screens ($TW_WALK_DIR, default /tmp/tw-walk).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"

namespace tw::test {

// The folder of screens: $TW_WALK_DIR, or tw-walk in the temporary directory.
std::filesystem::path walkFolder();

// A fault the walk allows on one screen: the screen's name, a part of the fault's line, and why.
struct AllowedFault {
  const char* screen;
  const char* part;
  const char* reason;
};
extern const std::vector<AllowedFault> kAllowedFaults;

// Checks the screen as it is now and writes its picture as NAME.png into the folder of screens. Each sign (a
// finder query: what tells that the screen named is up) must be shown on the screen; faults that
// kAllowedFaults does not name are test failures.
void lookAtScreen(Harness& h, const std::string& name, const std::vector<std::string>& signs);

// Fails when the shown object the query names overlaps any shown object the others name.
void expectApart(const std::string& screen, const std::string& query, const std::vector<std::string>& others);

class Walk {
public:
  explicit Walk(const std::string& savedRecord = "");
  ~Walk();

  void look(const std::string& name, const std::vector<std::string>& signs) { lookAtScreen(*h, name, signs); }
  void settle(double ms = 800) { h->advance(ms); }

  std::unique_ptr<Harness> h;
};

}  // namespace tw::test
