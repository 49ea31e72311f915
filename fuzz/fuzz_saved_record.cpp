// The saved record as read at start: the bounded reader member by member, completion from the defaults,
// the equipped cue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/savedData.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto members = platform::readObjectMembers(text);
  // A whole object reads member by member as it reads at once.
  if (auto whole = platform::readOrderedJson(text); whole && whole->is_object())
    if (!members || members->unreadable != 0 || members->object != *whole) std::abort();
  if (!members) return 0;
  auto record = std::optional<nlohmann::ordered_json>(std::move(members->object));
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
