#pragma once
// Input checks and the socket line format shared by the servers.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tw::server {

bool isValidUtf8(std::string_view s);
// UTF-8, no control characters, 1..maxBytes long (0 allowed when allowEmpty).
bool isPlainText(std::string_view s, std::size_t maxBytes, bool allowEmpty = false);
// Device identifiers: 1..128 of letters, digits and . _ : -
bool isDeviceId(std::string_view s);
// User names travel inside socket topics unescaped, so '&', '=' and blanks at either end are refused.
bool isUserName(std::string_view s);
// Short keys of the key-value store and feed ids: 1..64 of letters, digits and . _ -
bool isKey(std::string_view s);
// A whole decimal number in [lo, hi], nothing else around it.
std::optional<std::int64_t> parseInt(std::string_view s, std::int64_t lo, std::int64_t hi);
// Form decoding of a query text: "%XX" becomes its byte and '+' a blank; a broken escape stays as it is.
std::string percentDecode(std::string_view s);
// The key=value pairs of a query text (after the '?'), both sides decoded, in order.
std::multimap<std::string, std::string> parseQuery(std::string_view query);
// Hexadecimal text of `bytes` random bytes from the system's random source.
std::string randomHex(std::size_t bytes);

// The text with every byte outside printable ASCII, and the backslash, written as "\xHH", so that
// outside input in a log line can neither end the line nor pass for an escape of ours.
std::string escapeForLog(std::string_view s);
// Writes one log line to standard error: escaped, with its line end, in a single write that lines
// from other threads do not interleave with.
void logLine(std::string_view line);

// One line of the publish / subscribe protocol, "cmd=...&topic=...&message=...". The message is the
// rest of the line after the first "&message=", so it may hold '&' and '=' itself.
struct SocketCommand {
  std::string cmd;
  std::optional<std::string> topic;
  std::optional<std::string> message;
};
SocketCommand parseSocketLine(std::string_view line);

}  // namespace tw::server
