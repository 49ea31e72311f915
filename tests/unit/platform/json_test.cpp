// The shared JSON reader: no exception escapes, and nesting beyond the bound is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/json.h"

using namespace platform;

TEST(JsonReader, ReadsWhatIsJsonAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"a":[1,{"b":"x"}],"c":null})", true},
      {R"("[[[[ brackets in a string are text \" ]]")", true},
      {"  42 ", true},
      {"", false},
      {"{", false},
      {R"({"a":1,})", false},
      {"[1] [2]", false},
      {std::string("\xff\xfe{}", 4), false},
      {R"({"a":"\ud800"})", false},  // a lone surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readJson(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(readOrderedJson(c.text).has_value(), c.ok) << c.text;
  }
}

TEST(JsonReader, NestingIsBounded) {
  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(readJson(nested(kMaxJsonDepth)).has_value());
  EXPECT_FALSE(readJson(nested(kMaxJsonDepth + 1)).has_value());
  EXPECT_FALSE(readJson(nested(200000)).has_value());
  EXPECT_FALSE(readOrderedJson("{\"a\":" + nested(100000) + "}").has_value());
  EXPECT_TRUE(readJson(nested(3), 3).has_value());
  EXPECT_FALSE(readJson(nested(4), 3).has_value());
  // Unclosed brackets count as well: the text is refused before it is parsed.
  EXPECT_EQ(jsonDepth(std::string(500, '{'), 10), 11u);
  EXPECT_EQ(jsonDepth(R"([{"k":"]]]]"},[[]]])"), 3u);
}
