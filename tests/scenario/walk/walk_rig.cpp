/*
 * Starts the whole game offscreen with its log silenced, and turns missing signs, layout faults
 * and overlapping controls into test failures. A look saves its picture before it checks anything,
 * so a screen that fails still leaves its image. The constructor's order matters: the harness
 * provides the documents directory, the record is written there, and only then does the game start
 * and read it.
 */
#include "scenario/walk/walk_rig.h"

#include <algorithm>
#include <cstdlib>

#include "app/scenes.h"
#include "app/startup.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "scenario/walk/layout_check.h"
#include "screens/menuScene.h"
#include "screens/modeScene.h"

namespace tw::test {

std::filesystem::path walkFolder() {
  const char* d = std::getenv("TW_WALK_DIR");
  return d && *d ? std::filesystem::path(d) : std::filesystem::temp_directory_path() / "tw-walk";
}

Walk::Walk(const std::string& savedRecord) {
  h = std::make_unique<Harness>(platform::BackendKind::Offscreen);
  if (!savedRecord.empty()) h->writeDoc("savedData.json", savedRecord);
  platform::setLogSink([](const std::string&) {});
  startGame();
  h->advance(kStartMs);
}

Walk::~Walk() {
  while (platform::native::isAlertShown()) platform::native::answerAlert(1);
  platform::setLogSink({});
  h.reset();
}

void lookAtScreen(Harness& h, const std::string& name, const std::vector<std::string>& signs) {
  std::error_code ec;
  std::filesystem::create_directories(walkFolder(), ec);
  if (h.app().hasPixels()) {
    EXPECT_TRUE(h.screenshot(walkFolder() / (name + ".png"))) << name;
  }
  if (signs.empty()) ADD_FAILURE() << name << ": a look names nothing that shows the screen is up";
  for (const auto& sign : signs) {
    const auto found = platform::finder::findAll(sign);
    // One match in view is enough; others may lie off the screen.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& o) { return layout::inView(*o); }))
        << name << ": " << sign << " is not on the screen";
  }
  for (const auto& fault : layout::check()) {
    const AllowedFault* allowed = nullptr;
    // rfind from position 0 tests for a prefix, so an entry for "online-card" also covers a look
    // named "online-card-2".
    for (const auto& a : kAllowedFaults)
      if (name.rfind(a.screen, 0) == 0 && fault.find(a.part) != std::string::npos) allowed = &a;
    if (!allowed) ADD_FAILURE() << name << ": " << fault;
  }
}

void expectApart(const std::string& screen, const std::string& query, const std::vector<std::string>& others) {
  const auto o = platform::finder::find(query);
  ASSERT_TRUE(o) << screen << ": " << query << " is not shown";
  const platform::Bounds a = o->contentBounds();
  for (const auto& q : others)
    for (const auto& p : platform::finder::findAll(q)) {
      const platform::Bounds b = p->contentBounds();
      // The comparisons are strict, so boxes that only touch pass: one ending at x = 100 beside
      // one starting at 100.
      EXPECT_FALSE(a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax)
          << screen << ": " << layout::describe(*o) << " lies over " << layout::describe(*p);
    }
}

}  // namespace tw::test
