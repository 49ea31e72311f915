/*
 * Loads a settings file that holds a value nested 100000 arrays deep and a number too large for a
 * double, then checks that the readable entries still apply while those two fall back to the
 * caller's default.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include "core_fixture.h"

class CoreSettings : public CoreFiles {
protected:
  void TearDown() override {
    tw::settings::reload();
    CoreFiles::TearDown();
  }
};

TEST_F(CoreSettings, AnUnreadableValueLeavesTheOthersInForce) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  write("settings.json", R"({"gameServer":"http://mine","zz":)" + deep + R"(,"socketPort":1e400,"voiceServer":"http://v"})");
  tw::settings::reload();
  EXPECT_EQ(tw::settings::get("gameServer", "built-in"), "http://mine");
  EXPECT_EQ(tw::settings::get("voiceServer", "built-in"), "http://v");
  EXPECT_EQ(tw::settings::get("socketPort", "built-in"), "built-in");
  EXPECT_EQ(tw::settings::get("zz", "built-in"), "built-in");
}
