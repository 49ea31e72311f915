// The HTTP request parser on arbitrary bytes: it never crashes, and a request given in pieces reads
// exactly as the same request given whole. The first byte picks the piece size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/http.h"

namespace {

struct Outcome {
  bool done = false, failed = false;
  int status = 0;
  std::size_t used = 0;
  tw::server::http::Request req;
};

Outcome run(std::string_view text, std::size_t piece, const tw::server::http::ParserLimits& limits) {
  tw::server::http::RequestParser p(limits);
  Outcome o;
  while (o.used < text.size() && !p.done() && !p.failed()) {
    std::string_view chunk = text.substr(o.used, piece);
    std::size_t n = p.feed(chunk);
    if (n > chunk.size()) __builtin_trap();
    o.used += n;
    if (n < chunk.size() && !p.done() && !p.failed()) __builtin_trap();  // it stops only at an end
  }
  o.done = p.done();
  o.failed = p.failed();
  o.status = p.errorStatus();
  if (o.done) o.req = p.take();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 16;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  tw::server::http::ParserLimits limits;
  limits.maxHead = 2048;
  limits.maxTarget = 512;
  limits.maxHeaders = 16;
  limits.maxBody = 4096;
  Outcome whole = run(text, text.size() + 1, limits);
  Outcome split = run(text, piece, limits);
  if (whole.done != split.done || whole.failed != split.failed || whole.status != split.status) __builtin_trap();
  if (whole.done) {
    if (whole.used != split.used || whole.req.method != split.req.method || whole.req.path != split.req.path ||
        whole.req.query != split.req.query || whole.req.body != split.req.body ||
        whole.req.keepAlive != split.req.keepAlive || whole.req.headers != split.req.headers)
      __builtin_trap();
    if (whole.req.body.size() > limits.maxBody) __builtin_trap();
    // The body's memory followed what came, whatever the head declared.
    if (whole.req.body.capacity() > std::max<std::size_t>(2 * whole.req.body.size(), 64)) __builtin_trap();
  }
  return 0;
}
