/*
 * Escapes each log line, then hands it to the installed sink or, without one, writes it to
 * standard error. One mutex guards both the sink variable and the stderr writes.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// Function-local statics are built on first use, so logging also works during static
// initialisation elsewhere.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

// Length of the valid UTF-8 sequence of two to four bytes at s[i], 0 when there is none: no overlong
// form, no surrogate, nothing above U+10FFFF.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  std::size_t n = 0;
  // The second byte's range is narrowed for certain lead bytes: E0 80 80 is overlong and fails
  // because 80 is below A0.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut off by the end of the text
  // gives 0.
  if (i + n > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  // U+0080 to U+009F are control characters too.
  if (n == 2 && c == 0xC2 && at(i + 1) <= 0x9F) return 0;
  return n;
}

}  // namespace

std::string escapeForLog(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x20 && c < 0x7F && c != '\\') || c == '\t') {
      out += s[i++];
      continue;
    }
    if (c >= 0x80)
      if (const std::size_t n = utf8Sequence(s, i)) {
        out.append(s.substr(i, n));
        i += n;
        continue;
      }
    // A newline (0x0A) becomes \x0A. A backslash becomes \x5C, so a typed "\x0A" comes out as
    // "\x5Cx0A" and stays distinguishable.
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
    ++i;
  }
  return out;
}

void log(const std::string& raw) {
  const std::string line = escapeForLog(raw);
  LogSink sink;
  {
    std::lock_guard<std::mutex> lock(logMutex());
    // The sink is copied under the lock and called after its release; a sink that itself calls log
    // or setLogSink would otherwise deadlock on this non-recursive mutex.
    sink = currentSink();
  }
  if (sink) {
    sink(line);
    return;
  }
  // Held across text, newline and flush so that lines from several threads do not mix.
  std::lock_guard<std::mutex> lock(logMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(logMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace platform
