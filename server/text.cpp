/*
 * Checks, decodes and logs text. The yes-or-no checks only judge a string and change nothing;
 * parseQuery() splits a query before percentDecode() touches its pieces, while parseSocketLine()
 * takes a socket line apart without decoding. logLine() passes its text through escapeForLog(), so
 * callers hand it raw text. Nothing changeable is kept between calls but the lock in logLine().
 */
#include "server/text.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <random>

namespace tw::server {

// The lead byte gives the length and the top bits, and each following byte adds six more: C3 A9
// starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// The limit counts bytes, not characters. Tabs and line breaks are refused along with the other
// ASCII control characters.
bool isPlainText(std::string_view s, std::size_t maxBytes, bool allowEmpty) {
  if (s.empty()) return allowEmpty;
  if (s.size() > maxBytes) return false;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return isValidUtf8(s);
}

bool isDeviceId(std::string_view s) {
  if (s.empty() || s.size() > 128) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool isUserName(std::string_view s) {
  if (!isPlainText(s, 64)) return false;
  // These are the separators that parseQuery() and parseSocketLine() split on.
  if (s.find_first_of("&=") != std::string_view::npos) return false;
  return s.front() != ' ' && s.back() != ' ';
}

bool isKey(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// The whole string must be a number: "12" passes, "12x", "+12" and " 12" do not. Nineteen
// characters hold the largest int64 value, and from_chars reports those that overflow.
std::optional<std::int64_t> parseInt(std::string_view s, std::int64_t lo, std::int64_t hi) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// Decodes once, left to right: "a+b%26" gives "a b&" and "%2541" gives "%41". A percent sign
// without two hex digits after it is kept, so "50%" is unchanged.
std::string percentDecode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Cutting comes before decoding, so an encoded & or = stays inside its value. "a=1&a=2&b" gives a
// twice, in that order, and b with an empty value.
std::multimap<std::string, std::string> parseQuery(std::string_view query) {
  std::multimap<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    out.emplace(percentDecode(key), percentDecode(value));
  }
  return out;
}

std::string randomHex(std::size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::random_device rd;
  std::string out;
  out.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    auto b = static_cast<unsigned>(rd()) & 0xFF;
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

std::string escapeForLog(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // The backslash is escaped too, so that text cannot imitate an escape. A line break becomes
    // \x0A, which keeps one logLine() call on one line.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

void logLine(std::string_view line) {
  static std::mutex mu;
  std::string whole = escapeForLog(line);
  whole += '\n';
  // write() may take only part of the line, so the lock spans the whole loop; otherwise lines from
  // other threads could land in the middle.
  std::lock_guard lock(mu);
  std::size_t off = 0;
  while (off < whole.size()) {
    ssize_t n = ::write(STDERR_FILENO, whole.data() + off, whole.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

// The first "&message=" ends the header and everything after it is the message, separators
// included: "cmd=publish&topic=T&message=a&cmd=auth" gives cmd publish, topic T and message
// "a&cmd=auth".
SocketCommand parseSocketLine(std::string_view line) {
  SocketCommand out;
  std::string_view head = line;
  constexpr std::string_view kMessage = "&message=";
  if (auto m = line.find(kMessage); m != std::string_view::npos) {
    out.message = std::string(line.substr(m + kMessage.size()));
    head = line.substr(0, m);
  }
  // The first cmd counts even when its value is empty, which out.cmd alone could not show.
  bool haveCmd = false;
  while (!head.empty()) {
    auto amp = head.find('&');
    std::string_view piece = head.substr(0, amp);
    head = amp == std::string_view::npos ? std::string_view{} : head.substr(amp + 1);
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = piece.substr(0, eq), value = piece.substr(eq + 1);
    if (key == "cmd" && !haveCmd) {
      out.cmd = std::string(value);
      haveCmd = true;
    } else if (key == "topic" && !out.topic) {
      out.topic = std::string(value);
    }
  }
  return out;
}

}  // namespace tw::server
