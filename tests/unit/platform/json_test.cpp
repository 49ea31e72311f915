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

TEST(JsonReader, ObjectMembersAreReadOneByOne) {
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string text;
    std::string members;  // the object kept, as JSON; empty: no object at all
    std::size_t unreadable;
  } cases[] = {
      {R"( {"a":[1,{"b":"x,}"}],"c":null,"d":"\"}"} )", R"({"a":[1,{"b":"x,}"}],"c":null,"d":"\"}"})", 0},
      {"\xEF\xBB\xBF{}", "{}", 0},
      {R"({"a":1,"a":2})", R"({"a":2})", 0},
      {R"({"a":1,"zz":)" + nested + R"(,"b":2})", R"({"a":1,"b":2})", 1},
      {R"({"a":1e400,"b":2})", R"({"b":2})", 1},
      {R"({"a":,"b":[1,,2],"c":3})", R"({"c":3})", 2},
      {R"({"a":1,"b":"\ud800","c":3})", R"({"a":1,"c":3})", 1},
      {R"({"a":1,"b":[2,3)", R"({"a":1})", 1},  // cut inside a value
      {R"({"a":1,"bb)", R"({"a":1})", 1},       // cut inside a key
      {R"({"a":1,})", R"({"a":1})", 1},
      {R"({"a":1} x)", R"({"a":1})", 1},
      {R"({"a" 1,"b":2})", "{}", 1},
      {"{", "{}", 1},
      {"[1,2]", "", 0},
      {"", "", 0},
      {R"("{}")", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto m = readObjectMembers(c.text);
    ASSERT_EQ(m.has_value(), !c.members.empty());
    if (!m) continue;
    EXPECT_EQ(m->object, nlohmann::ordered_json::parse(c.members));
    EXPECT_EQ(m->unreadable, c.unreadable);
    // A whole object reads as the plain reader reads it.
    if (c.unreadable == 0) {
      EXPECT_EQ(m->object, readOrderedJson(c.text));
    }
  }
  // Keys keep their order; a member nested to the bound is read, one deeper is not.
  EXPECT_EQ(readObjectMembers(R"({"z":1,"a":2})")->object.begin().key(), "z");
  const auto nestedTo = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(readObjectMembers("{\"a\":" + nestedTo(kMaxJsonDepth - 1) + "}")->unreadable, 0u);
  EXPECT_EQ(readObjectMembers("{\"a\":" + nestedTo(kMaxJsonDepth) + "}")->unreadable, 1u);
}
