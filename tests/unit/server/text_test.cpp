// Input checks and the socket line parse.
#include <gtest/gtest.h>

#include "server/text.h"

namespace tw::server {
namespace {

TEST(SocketLine, MessageIsTheRestAfterTheFirstMessageKey) {
  struct Case {
    const char* line;
    const char* cmd;
    // nullopt means the key did not occur; an empty string means it occurred with nothing after
    // it. The line ending in "message=" expects "", the one holding only "cmd=keep" expects
    // nullopt.
    std::optional<std::string> topic, message;
  } cases[] = {
      {"cmd=keep", "keep", std::nullopt, std::nullopt},
      {"cmd=subscribe&topic=stat_Ann", "subscribe", "stat_Ann", std::nullopt},
      {"cmd=publish&topic=t&message={\"a\":\"x&y=z\"}", "publish", "t", "{\"a\":\"x&y=z\"}"},
      {"cmd=publish&topic=t&message=a&message=b", "publish", "t", "a&message=b"},
      {"cmd=publish&topic=t&message=", "publish", "t", ""},
      {"topic=t&cmd=publish&junk", "publish", "t", std::nullopt},
      {"nothing", "", std::nullopt, std::nullopt},
  };
  // The text after the first "message=" is taken as it stands, so JSON may contain & and =.
  for (const auto& c : cases) {
    SocketCommand s = parseSocketLine(c.line);
    EXPECT_EQ(s.cmd, c.cmd) << c.line;
    EXPECT_EQ(s.topic, c.topic) << c.line;
    EXPECT_EQ(s.message, c.message) << c.line;
  }
}

TEST(Query, ValuesAreDecoded) {
  // A broken escape such as %zz or a trailing %4 stays literal, and only the first = splits, so
  // a=b=c gives "b=c".
  auto q = parseQuery("device_id=d1&uid=Ann+Lee&to_uid=Cantrel%5F4821&x=%zz%4&flag&a=b=c&uid=second");
  EXPECT_EQ(q.find("uid")->second, "Ann Lee");  // the first of a repeated key
  EXPECT_EQ(q.find("to_uid")->second, "Cantrel_4821");
  EXPECT_EQ(q.find("x")->second, "%zz%4");
  EXPECT_EQ(q.find("flag")->second, "");
  EXPECT_EQ(q.find("a")->second, "b=c");
  EXPECT_EQ(percentDecode("%26%3D%0D%0A%2B"), "&=\r\n+");
}

TEST(InputChecks, NamesAndNumbers) {
  EXPECT_TRUE(isUserName("Ann Lee"));
  EXPECT_TRUE(isUserName("Cantrel_4821"));
  EXPECT_TRUE(isUserName("J\xC3\xBCrgen"));
  // \xC3 alone is a UTF-8 lead byte without its second byte, and \xC0\xAF is an overlong form of a
  // slash.
  for (std::string bad : {std::string(""), std::string(" Ann"), std::string("A&B"), std::string("a=b"),
                          std::string("tab\there"), std::string("\xC3"), std::string("\xC0\xAF"), std::string(65, 'x')})
    EXPECT_FALSE(isUserName(bad)) << bad;
  EXPECT_TRUE(isDeviceId("a1b2-C3:d.e_f"));
  EXPECT_FALSE(isDeviceId("../x"));
  EXPECT_EQ(parseInt("9", 8, 9), 9);
  // Both bounds are inclusive; the twenty nines do not fit in 64 bits and must fail, not wrap.
  for (const char* bad : {"", "10", "7", "8x", " 8", "-", "99999999999999999999"}) EXPECT_FALSE(parseInt(bad, 8, 9)) << bad;
}

}  // namespace
}  // namespace tw::server
