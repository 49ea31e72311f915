// Every test program runs headless: offscreen video, dummy audio, the build's assets (unless set already).
#include <cstdlib>

namespace {
struct HeadlessDefaults {
  HeadlessDefaults() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#ifdef TW_TEST_ASSET_DIR
    setenv("TW_RESOURCE_DIR", TW_TEST_ASSET_DIR, 0);
#endif
  }
} headlessDefaults;
}  // namespace
