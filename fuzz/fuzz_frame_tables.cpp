// The frame tables beside the image sheets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/display.h"

// Hands the raw bytes to the frame table parser as text and ends quietly when they are refused. In
// an accepted table the numbers of each frame and the content size must be finite, or the run
// aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::FrameTable t;
  if (!platform::parseFrameTable(std::string(reinterpret_cast<const char*>(data), size), t)) return 0;
  for (const auto& f : t.frames)
    for (double v : {f.x, f.y, f.width, f.height, f.sourceX, f.sourceY, f.sourceWidth, f.sourceHeight})
      if (!std::isfinite(v)) std::abort();
  if (!std::isfinite(t.contentWidth) || !std::isfinite(t.contentHeight)) std::abort();
  return 0;
}
