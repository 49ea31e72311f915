/*
 * Decodes JSON only after a linear scan has bounded its nesting, and turns failures into an empty
 * optional. Both public readers share one template and differ only in the type they produce.
 */
#include "platform/json.h"

namespace platform {

std::size_t jsonDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first bracket past the limit: with limit 2, "[[[" returns 3 and the rest goes
      // unread.
      if (++depth > deepest) deepest = depth;
      // Closers without an opener are ignored below, since depth is unsigned and would wrap.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

namespace {
template <class Json>
std::optional<Json> read(std::string_view text, std::size_t maxDepth) {
  if (jsonDepth(text, maxDepth) > maxDepth) return std::nullopt;
  try {
    // The false argument makes a syntax error yield a discarded value instead of an exception; the
    // catch covers other failures, such as running out of memory.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

std::optional<nlohmann::json> readJson(std::string_view text, std::size_t maxDepth) {
  return read<nlohmann::json>(text, maxDepth);
}

std::optional<nlohmann::ordered_json> readOrderedJson(std::string_view text, std::size_t maxDepth) {
  return read<nlohmann::ordered_json>(text, maxDepth);
}

}  // namespace platform
