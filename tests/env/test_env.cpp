// Every test program runs headless: offscreen video, dummy audio, the build's assets (unless set already),
// and a cache directory of its own, so nothing a test does reaches the user's cache.
#include <cstdlib>

#include "support/temp_dir.h"

namespace {
struct HeadlessDefaults {
  HeadlessDefaults() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#ifdef TW_TEST_ASSET_DIR
    setenv("TW_RESOURCE_DIR", TW_TEST_ASSET_DIR, 0);
#endif
    setenv("XDG_CACHE_HOME", cacheHome.path().c_str(), 1);
  }
  tw::test::TempDir cacheHome{"tw-xdg-cache-"};
} headlessDefaults;
}  // namespace
