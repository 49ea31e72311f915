// Linked into the sanitized build only. SDL unloads the GL driver (EGL, GL, Mesa's DRI driver) when its window
// closes, and the leak check at exit would then report the driver's own allocations from an unknown module,
// which no suppression can name. Opened here once with RTLD_NODELETE, the driver stays loaded to the end and
// what it still holds counts as reachable. A library that is missing is skipped.
#include <dlfcn.h>

#include <initializer_list>

namespace {
const bool kKept = [] {
  for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", TW_DRI_DRIVER})
    dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  return true;
}();
}  // namespace
