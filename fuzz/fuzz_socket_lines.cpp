// The socket server's line reader and line parser on arbitrary bytes: however the bytes are split into
// reads, the same lines come out, none longer than the bound and none holding a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/lines.h"
#include "server/text.h"

namespace {

struct Out {
  std::vector<std::string> lines;
  int overlong = 0;
  bool operator==(const Out&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t maxLine = 1 + data[0] % 64;
  const std::size_t step = 1 + data[1] % 17;
  std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);

  auto run = [&](std::size_t chunk) {
    tw::server::LineReader r(maxLine);
    Out o;
    for (std::size_t at = 0; at < in.size(); at += chunk)
      r.feed(
          in.substr(at, chunk),
          [&](std::string_view line) {
            if (line.size() > maxLine || line.find('\n') != std::string_view::npos) std::abort();
            tw::server::SocketCommand c = tw::server::parseSocketLine(line);
            if (c.message && c.message->size() > line.size()) std::abort();
            o.lines.emplace_back(line);
          },
          [&] { ++o.overlong; });
    if (r.pending() > maxLine + 1) std::abort();
    return o;
  };
  if (!(run(in.size() + 1) == run(step))) std::abort();
  return 0;
}
