/*
 * Reads JSON text under a nesting bound and reports failure by an empty result. jsonDepth scans
 * the brackets first, and the parser behind readJson and readOrderedJson runs only on text that
 * passes. readObjectMembers instead cuts an object into key and value slices by hand and sends
 * each through that same reader, so one bad value does not cost the others.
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
      if (++depth > deepest) deepest = depth;
      // Stops at the first bracket past the limit: with limit 2, "[[[[" returns 3 without reading
      // the fourth.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Unmatched closing brackets are ignored, since the unsigned depth would otherwise wrap
      // below zero.
      --depth;
    }
  }
  return deepest;
}

namespace {
template <class Json>
std::optional<Json> read(std::string_view text, std::size_t maxDepth) {
  // This must precede the parse, as it keeps over-deep text from being built into a value at all.
  if (jsonDepth(text, maxDepth) > maxDepth) return std::nullopt;
  try {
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

namespace {
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the string that opens at `at` ends (one past its closing quote); npos when the text is cut.
std::size_t stringEnd(std::string_view t, std::size_t at) {
  for (std::size_t i = at + 1; i < t.size(); ++i) {
    // Skips the escaped character, so the inner quote of "a\"b" does not end the string.
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Where the value that starts at `at` ends: the ',' or '}' that follows it outside any string and bracket;
// npos when the text is cut. A loop with a counter, so a deep value costs no recursion.
std::size_t valueEnd(std::string_view t, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t i = at; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '"') {
      i = stringEnd(t, i);
      if (i == std::string_view::npos) return i;
      // stringEnd points one past the quote, and the loop's own increment would then miss the
      // character there.
      --i;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // A stray ']' at depth 0 stays in the slice, which the parser then refuses.
      if (depth == 0 && c == '}') return i;
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}
}  // namespace

std::optional<ObjectMembers> readObjectMembers(std::string_view t, std::size_t maxDepth) {
  std::size_t i = t.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  auto skip = [&] {
    while (i < t.size() && space(t[i])) ++i;
  };
  skip();
  // The object itself uses one level of maxDepth, hence the refusal of 0 here and the maxDepth - 1
  // for its values.
  if (i == t.size() || t[i] != '{' || maxDepth == 0) return std::nullopt;
  ++i;
  ObjectMembers m;
  skip();
  if (i < t.size() && t[i] == '}') {
    ++i;
  } else {
    for (;;) {
      skip();
      const std::size_t keyEnd = i < t.size() && t[i] == '"' ? stringEnd(t, i) : std::string_view::npos;
      std::optional<nlohmann::ordered_json> key;
      // Parsing the key as a JSON string resolves its escapes; depth 0 suffices because a string
      // nests nothing.
      if (keyEnd != std::string_view::npos) key = read<nlohmann::ordered_json>(t.substr(i, keyEnd - i), 0);
      i = keyEnd;
      if (i != std::string_view::npos) {
        skip();
        i = i < t.size() && t[i] == ':' ? i + 1 : std::string_view::npos;
      }
      const std::size_t end = i == std::string_view::npos ? i : valueEnd(t, i);
      if (end == std::string_view::npos) {  // no member can follow
        ++m.unreadable;
        return m;
      }
      auto value = read<nlohmann::ordered_json>(t.substr(i, end - i), maxDepth - 1);
      // {"a":1,"b":x,"c":2} yields a and c with unreadable at 1. A repeated key keeps its first
      // position and takes the last value that could be read.
      if (key && key->is_string() && value)
        m.object[key->get<std::string>()] = std::move(*value);
      else
        ++m.unreadable;
      i = end + 1;
      if (t[end] == '}') break;
    }
  }
  skip();
  // Text after the closing brace counts once, however long it is.
  if (i < t.size()) ++m.unreadable;
  return m;
}

}  // namespace platform
