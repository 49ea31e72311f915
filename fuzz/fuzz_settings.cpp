// The settings file in the documents directory, read through the storage's table loader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "platform/storage.h"
#include "tests/support/temp_dir.h"

namespace {
// The documents directory, made and set once.
void useScratchDocs() {
  static const tw::test::TempDir dir("tw-fuzz-settings-");
  static const bool set = [] {
    platform::storage().setDocumentsDir(dir.path());
    return true;
  }();
  (void)set;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  useScratchDocs();
  platform::storage().writeFile("settings.json", platform::Dir::Documents,
                                std::string(reinterpret_cast<const char*>(data), size));
  tw::settings::reload();
  for (const char* key : {"gameServer", "socketHost", "socketPort", "voiceServer"})
    (void)tw::settings::get(key, "built-in");
  return 0;
}
