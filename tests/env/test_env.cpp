// Every test program runs headless: offscreen video, dummy audio, the build's assets (unless set already),
// and a cache directory of its own, so nothing a test does reaches the user's cache.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
struct HeadlessDefaults {
  HeadlessDefaults() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#ifdef TW_TEST_ASSET_DIR
    setenv("TW_RESOURCE_DIR", TW_TEST_ASSET_DIR, 0);
#endif
    std::string tmpl = (std::filesystem::temp_directory_path() / "tw-xdg-cache-XXXXXX").string();
    if (mkdtemp(tmpl.data())) {
      cacheHome = tmpl;
      setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    }
  }
  ~HeadlessDefaults() {
    std::error_code ec;
    if (!cacheHome.empty()) std::filesystem::remove_all(cacheHome, ec);
  }
  std::string cacheHome;
} headlessDefaults;
}  // namespace
