#include "scenario/walk/walk_rig.h"

#include <cstdlib>

#include "core/main.h"
#include "core/scenes.h"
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

void lookAtScreen(Harness& h, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(walkFolder(), ec);
  if (h.app().hasPixels()) {
    EXPECT_TRUE(h.screenshot(walkFolder() / (name + ".png"))) << name;
  }
  for (const auto& fault : layout::check()) {
    const AllowedFault* allowed = nullptr;
    for (const auto& a : kAllowedFaults)
      if (name.rfind(a.screen, 0) == 0 && fault.find(a.part) != std::string::npos) allowed = &a;
    if (!allowed) ADD_FAILURE() << name << ": " << fault;
  }
}

}  // namespace tw::test
