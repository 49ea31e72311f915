// The game server's query parser and the input checks it feeds, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto params = tw::server::parseQuery(text);
  std::size_t total = 0;
  for (const auto& [k, v] : params) {
    total += k.size() + v.size();
    tw::server::isUserName(v);
    tw::server::isDeviceId(v);
    tw::server::isKey(k);
    tw::server::parseInt(v, -1000, 1000);
  }
  if (total > size) __builtin_trap();  // decoding never makes text longer
  std::string escaped = tw::server::escapeForLog(text);
  for (char c : escaped)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
  tw::server::parseSocketLine(text);
  return 0;
}
