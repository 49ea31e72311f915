#pragma once
// The one reader of JSON text from outside the program: server replies, socket messages, saved files,
// settings, frame tables. No exception escapes it, and text nested deeper than a bound is refused, so no
// later walk, copy or dump of a decoded value recurses without a bound.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Deep enough for every record the game reads (the deepest holds a few levels).
inline constexpr std::size_t kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in text, counting no further than limit + 1 (brackets inside
// strings are skipped). The text need not be valid JSON.
std::size_t jsonDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The value of text, or nothing when it is not JSON or nests deeper than maxDepth.
std::optional<nlohmann::json> readJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);
// The same, keeping the order of object keys.
std::optional<nlohmann::ordered_json> readOrderedJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// The members of the object in text, in order, each value read on its own (with the bound above): a
// member that cannot be read (not JSON, nested too deep, a number out of range), a cut end and text after
// the object are left out and counted. Nothing when text holds no object.
struct ObjectMembers {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  std::size_t unreadable = 0;
};
std::optional<ObjectMembers> readObjectMembers(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace platform
