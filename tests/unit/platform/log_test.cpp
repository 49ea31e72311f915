// Log lines are escaped: outside bytes can neither end a line nor pass for an escape; UTF-8 text stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"

using namespace platform;

TEST(LogEscape, ControlBytesBrokenUtf8AndBackslashesAreWrittenAsEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text & more = 1", "plain text & more = 1"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\r\nforged line", "line\\x0D\\x0Aforged line"},
      {"\t[key] = value", "\t[key] = value"},
      {"\x1b[2J\x07\x7f", "\\x1B[2J\\x07\\x7F"},
      {"C:\\x41", "C:\\x5Cx41"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb1", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb1"},
      {"\xff\xfe", "\\xFF\\xFE"},
      {"\xc3", "\\xC3"},                          // cut short at the end
      {"\xc3(", "\\xC3("},                        // a lead byte without its continuation
      {"\xc0\xaf", "\\xC0\\xAF"},                 // overlong slash
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},        // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xc2\x85", "\\xC2\\x85"},                 // C1 control
      {"\xc2\xa0", "\xc2\xa0"},                   // the first after the C1 block
  };
  for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.in), c.out) << c.out;
}

TEST(LogEscape, TheSinkGetsTheEscapedLine) {
  std::vector<std::string> lines;
  auto previous = setLogSink([&](const std::string& l) { lines.push_back(l); });
  log(std::string("peer said \xff\n", 12));
  setLogSink(previous);
  EXPECT_EQ(lines, std::vector<std::string>{"peer said \\xFF\\x0A"});
}
