// The script runner: finding objects, acting on them, checks and dumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/native.h"
#include "platform/script.h"
#include "support/temp_dir.h"

using namespace platform;

namespace {
// Feeds script lines to the runner and watches what reaches the objects on the stage. Each test
// gets a freshly started app with default options, puts objects with ids and listeners on the
// stage, and runs steps through runLine or runLines. The result carries ok, the error text and the
// failing line, while the listeners record which events really arrived. The state provider is set
// outside the app object, so the test that sets it also clears it.
struct ScriptTest : ::testing::Test {
  void SetUp() override { app().init(AppOptions{}); }
  void TearDown() override { app().shutdown(); }
};
}  // namespace

TEST_F(ScriptTest, TapsByIdNameAndTextAndChecks) {
  std::vector<std::string> hits;
  auto a = display::newRect(&display::stage(), 100, 100, 50, 50);
  a->id = "play";
  a->addEventListener("tap", [&](Event&) { hits.push_back("play"); return true; });
  auto t = display::newText(&display::stage(), "MORE GAMES", 300, 100, "", 16);
  t->addEventListener("touch", [&](Event& e) { hits.push_back("more:" + e.phase); return true; });
  auto r = script::runLines({"# a comment", "tap play", "tap \"text=MORE GAMES\"", "wait 100", "expect id=play",
                             "expectNot nothing"});
  EXPECT_TRUE(r.ok) << r.error;
  // One tap on the text reaches its touch listener twice, as began and then ended, whereas the tap
  // listener is called once.
  EXPECT_EQ(hits, (std::vector<std::string>{"play", "more:began", "more:ended"}));
  EXPECT_GE(app().now(), 100);
}

TEST_F(ScriptTest, FailuresNameTheLine) {
  auto r = script::runLines({"wait 10", "tap missing"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 2);
  r = script::runLines({"fly away"});
  EXPECT_FALSE(r.ok);
  r = script::runLines({"wait soon"});
  EXPECT_FALSE(r.ok);
  // An object shown but off the screen cannot be touched: each touching step fails, and nothing is hit.
  bool hit = false;
  auto far = display::newRect(&display::stage(), display::contentWidth() + 200, 100, 50, 50);
  far->id = "far";
  far->addEventListener("touch", [&](Event&) { return hit = true; });
  // The drag would end on the screen, 100 points inside the right edge, but it is refused because
  // it starts outside.
  for (const char* line : {"tap far", "press far", "release far", "drag far -300 0"}) {
    r = script::runLine(line);
    EXPECT_FALSE(r.ok) << line;
    EXPECT_NE(r.error.find("off the screen"), std::string::npos) << r.error;
  }
  EXPECT_FALSE(hit);
}

TEST_F(ScriptTest, DumpWritesTheShownTreeAndState) {
  auto a = display::newRect(&display::stage(), 100, 100, 50, 50);
  a->id = "shown";
  auto b = display::newRect(&display::stage(), 100, 100, 50, 50);
  b->id = "hidden";
  b->isVisible = false;
  script::setStateProvider([] { return nlohmann::json{{"scene", "menuScene"}}; });
  tw::test::TempDir scratch;
  auto file = scratch.path() / "dump.json";
  ASSERT_TRUE(script::runLine("dump " + file.string()).ok);
  std::ifstream in(file);
  auto j = nlohmann::json::parse(in);
  std::string text = j.dump();
  EXPECT_NE(text.find("\"shown\""), std::string::npos);
  // Searching with the quotes matches the whole id, not a part of some longer word.
  EXPECT_EQ(text.find("\"hidden\""), std::string::npos);
  EXPECT_EQ(j["state"]["scene"], "menuScene");
  // Cleared so that a dump in a later test does not call this provider.
  script::setStateProvider({});
  std::filesystem::remove(file);
}

TEST_F(ScriptTest, TypeWritesIntoTheFieldThatHasTheKeyboard) {
  auto r = script::runLine("type Ace");
  EXPECT_FALSE(r.ok) << "no field has the keyboard";
  auto field = native::newTextField(&display::stage(), 200, 100, 180, 24);
  field->id = "nameField";
  std::vector<std::string> edits;
  field->addEventListener("userInput", [&](Event& e) {
    if (e.phase == "editing") edits.push_back(e.params.value("text", ""));
    return true;
  });
  // The tap comes first because it gives the field the keyboard. Unquoted text runs to the end of
  // the line; quotes keep the leading, doubled and trailing spaces. The second step appends to the
  // first.
  r = script::runLines({"tap nameField", "type Ace & Co", "type \"  two  words \""});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(field->text(), "Ace & Co  two  words ");
  // Fatal on purpose: edits[0] below must exist.
  ASSERT_EQ(edits.size(), 2u) << "each typed text is one edit, as from the keyboard";
  EXPECT_EQ(edits[0], "Ace & Co");
  // A field that is covered takes no typing.
  auto cover = display::newRect(&display::stage(), 200, 100, 300, 100);
  // The cover is centred on the field and larger, 300 x 100 over 180 x 24, and its listener takes
  // the touch.
  cover->addEventListener("touch", [](Event&) { return true; });
  EXPECT_FALSE(script::runLine("type more").ok);
  EXPECT_EQ(field->text(), "Ace & Co  two  words ");
}
