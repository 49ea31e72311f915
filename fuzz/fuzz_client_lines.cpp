// The client's socket line reader: a byte stream cut into reads at points the input chooses, framed into
// lines, each split into its key=value pairs as the client does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/common.h"
#include "platform/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t maxLength = 1 + data[0] % 64;
  platform::network::LineFramer framer(maxLength);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t cut = 1;
  while (!rest.empty()) {
    // Reads of 1 to 16 bytes, varying with the stream itself.
    cut = 1 + (cut * 7 + static_cast<unsigned char>(rest[0])) % 16;
    const std::string_view chunk = rest.substr(0, cut);
    rest.remove_prefix(chunk.size());
    framer.feed(chunk);
    while (auto line = framer.next()) {
      if (line->size() > maxLength || line->find('\n') != std::string::npos) std::abort();
      (void)tw::common::readString(*line);
    }
  }
  return 0;
}
