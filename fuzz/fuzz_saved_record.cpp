// The saved record as read at start: the bounded reader, completion from the defaults, the equipped cue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/savedData.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = platform::readOrderedJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record || !record->is_object()) return 0;
  tw::savedData::complete(*record);
  // A completed record is complete: a second pass changes nothing.
  auto again = *record;
  if (tw::savedData::complete(again) || again != *record) std::abort();
  (void)record->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  tw::savedData::existData = std::move(*record);
  const int cue = tw::savedData::equippedCue();
  if (cue < 1 || cue > 160) std::abort();
  return 0;
}
