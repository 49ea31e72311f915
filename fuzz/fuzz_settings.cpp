// The settings file in the documents directory, read through the storage's table loader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "platform/storage.h"

namespace {
// Creates a temporary documents directory once and points the storage at it. Each input is then
// written there as settings.json, reloaded through the settings code and queried for four keys.
const std::filesystem::path& docs() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tw-fuzz-settings-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    std::filesystem::path p = made ? made : "";
    platform::storage().setDocumentsDir(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(docs(), ec);
    });
    return p;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The path is empty when the directory could not be made, and then nothing is written.
  if (docs().empty()) return 0;
  platform::storage().writeFile("settings.json", platform::Dir::Documents,
                                std::string(reinterpret_cast<const char*>(data), size));
  // Without the reload the lookups below would not be sure to see the file just written.
  tw::settings::reload();
  for (const char* key : {"gameServer", "socketHost", "socketPort", "voiceServer"})
    (void)tw::settings::get(key, "built-in");
  return 0;
}
