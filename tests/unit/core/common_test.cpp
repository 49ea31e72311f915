/*
 * Tests the geometry and text helpers through tables of input and expected output, and the file
 * routines against a real temporary directory. The file tests run on the CoreFiles fixture, which
 * redirects Dir::Documents and records log lines, so they can check the returned value, the files
 * left on disk and the logged reason together.
 */
#include "core/common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "core_fixture.h"

using namespace tw::common;

TEST(CoreGeometry, GetAngleByQuadrant) {
  // Angles are in degrees, measured from the positive x axis towards positive y. Identical points
  // have no direction and must give 0. The last row has a run of 1 and a rise of the square root
  // of 3, hence 60.
  struct Case { double x1, y1, x2, y2, deg; } cases[] = {
      {0, 0, 10, 0, 0},     {0, 0, 0, 10, 90},     {0, 0, -10, 0, 180},  {0, 0, 0, -10, 270},
      {0, 0, 10, -10, 315}, {0, 0, 10, 10, 45},    {0, 0, -10, 10, 135}, {0, 0, -10, -10, 225},
      {5, 5, 5, 5, 0},      {-3, 7, -3, 7, 0},     {100, 50, 101, 50 + std::sqrt(3.0), 60},
  };
  for (const auto& c : cases) {
    double a = getAngle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(a, c.deg, 1e-9) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST(CoreGeometry, GetAngleStaysInRange) {
  // A tiny rise to the right must not give 360; non-finite input gives a finite angle.
  double odd[][4] = {{0, 1e-300, 1e10, 0}, {0, 0, 1, -1e-17}, {NAN, 0, 1, 1}, {0, 0, INFINITY, 1}};
  // Adding 360 to a tiny negative angle rounds to exactly 360 in a double, which would fall
  // outside the half-open range checked here.
  for (auto& p : odd) {
    double a = getAngle(p[0], p[1], p[2], p[3]);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 360);
  }
}

TEST(CoreGeometry, DistanceVelocityAndCosine) {
  EXPECT_DOUBLE_EQ(getVelocity(3, -4), 5);
  EXPECT_DOUBLE_EQ(getDistance(1, 1, 4, 5), 5);
  // The values follow the law of cosines for the angle opposite c: for 5, 3, 4 it is (25 + 9 - 16)
  // / 30 = 0.6.
  struct Case { double a, b, c, cosine; } cases[] = {
      {3, 4, 5, 0}, {1, 1, 1, 0.5}, {2, 2, 0, 1}, {1, 1, 2, -1}, {5, 3, 4, 0.6},
  };
  for (const auto& c : cases) EXPECT_NEAR(cosineFormula(c.a, c.b, c.c), c.cosine, 1e-12);
  // A zero side next to the angle makes the quotient 0 / 0, and the result must stay NaN rather
  // than become a number.
  EXPECT_TRUE(std::isnan(cosineFormula(0, 3, 3)));
  EXPECT_TRUE(std::isnan(cosineFormula(3, 0, 3)));
}

TEST(CoreText, ReadString) {
  using Table = std::map<std::string, std::string>;
  // Text without an "&" gives an empty table, even when it holds a valid pair. Parts without "="
  // are skipped, the first "=" splits a pair, a repeated key keeps its last value, and nothing is
  // percent-decoded.
  struct Case { std::string text; Table want; } cases[] = {
      {"cmd=subscribe&res=1", {{"cmd", "subscribe"}, {"res", "1"}}},
      {"cmd=subscribe", {}},
      {"", {}},
      {"a&b", {}},
      {"x=a=b&y=", {{"x", "a=b"}, {"y", ""}}},
      {"cmd=keep&noequals&res=0", {{"cmd", "keep"}, {"res", "0"}}},
      {"&cmd=a&res=1", {{"cmd", "a"}, {"res", "1"}}},
      {"cmd=a&&res=1", {{"cmd", "a"}, {"res", "1"}}},
      {"cmd=a&res=1&", {{"cmd", "a"}, {"res", "1"}}},
      {"k=1&k=2", {{"k", "2"}}},
      {"m=%20+&n=x", {{"m", "%20+"}, {"n", "x"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readString(c.text), c.want) << c.text;
}

TEST(CoreText, UrlEncode) {
  // Letters and digits stay, a space becomes "+", and other bytes are escaped one by one. A line
  // feed expands to CR LF, so an existing "\r\n" comes out with two %0D. The NUL case needs the
  // explicit length, or the string would be empty.
  struct Case { std::string in, out; } cases[] = {
      {"a b", "a+b"},           {"-", "%2D"},         {"\n", "%0D%0A"},       {"._~", "%2E%5F%7E"},
      {"Abc123", "Abc123"},     {"a&b=c", "a%26b%3Dc"}, {"\xC3\xA9", "%C3%A9"}, {"", ""},
      {std::string("\0", 1), "%00"}, {"x\r\ny", "x%0D%0D%0Ay"},
  };
  for (const auto& c : cases) EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
  // An absent value stays absent instead of turning into an empty string.
  EXPECT_EQ(urlEncode(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(urlEncode(std::optional<std::string>("n m")), "n+m");
  EXPECT_EQ(urlEncode("plain"), "plain");
}

using CoreFileRoutines = CoreFiles;
using platform::Dir;

TEST_F(CoreFileRoutines, ReadFile) {
  // The explicit length of 11 keeps the bytes after the embedded NUL, which shows that reading is
  // binary and not cut short.
  std::string bytes("RIFF\0\x01\xFFtail", 11);
  write("voice.wav", bytes);
  EXPECT_EQ(readFile("voice.wav", Dir::Documents), bytes);

  // Reading must work without write permission on the file.
  write("readonly.bin", "ro");
  ::chmod(doc("readonly.bin").c_str(), 0444);
  EXPECT_EQ(readFile("readonly.bin", Dir::Documents), "ro");

  EXPECT_EQ(readFile("missing.wav", Dir::Documents), std::nullopt);
  EXPECT_TRUE(logged("Reason open failed: "));
  // Cleared so that the message from the missing file can't satisfy the next check.
  lines_.clear();
  EXPECT_EQ(readFile("../escape.wav", Dir::Documents), std::nullopt);
  EXPECT_TRUE(logged("Reason open failed: "));
  std::filesystem::create_directory(doc("folder"));
  EXPECT_EQ(readFile("folder", Dir::Documents), std::nullopt);
}

TEST_F(CoreFileRoutines, ExistsAndAttributes) {
  write("a.txt", "12345");
  EXPECT_TRUE(doesFileExist("a.txt", Dir::Documents));
  EXPECT_TRUE(logged("File found: a.txt"));
  EXPECT_FALSE(doesFileExist("b.txt", Dir::Documents));
  EXPECT_TRUE(logged("File does not exist: b.txt"));
  auto attr = getLastModTime("a.txt", Dir::Documents);
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->size, 5);
  EXPECT_GT(attr->modificationTime, 0);
  EXPECT_FALSE(getLastModTime("b.txt", Dir::Documents));
}

TEST_F(CoreFileRoutines, CopyFile) {
  write("src.bin", std::string("a\0b", 3));
  write("old.bin", "old");
  // The steps share old.bin: it must survive the refused copy before the overwriting copy replaces
  // it.
  EXPECT_EQ(copyFile("nope.bin", Dir::Documents, "x.bin", Dir::Documents, true), CopyResult::SourceMissing);
  EXPECT_FALSE(std::filesystem::exists(doc("x.bin")));

  EXPECT_EQ(copyFile("src.bin", Dir::Documents, "old.bin", Dir::Documents, false), CopyResult::TargetExists);
  EXPECT_EQ(read("old.bin"), "old");

  EXPECT_EQ(copyFile("src.bin", Dir::Documents, "old.bin", Dir::Documents, true), CopyResult::Copied);
  EXPECT_EQ(read("old.bin"), std::string("a\0b", 3));

  // The target's folder doesn't exist yet, so the copy has to create it.
  EXPECT_EQ(copyFile("src.bin", Dir::Documents, "sub/new.bin", Dir::Documents, false), CopyResult::Copied);
  EXPECT_EQ(read("sub/new.bin"), std::string("a\0b", 3));

  // A target outside the documents directory must fail even with overwriting allowed, and must
  // leave no file behind.
  EXPECT_EQ(copyFile("src.bin", Dir::Documents, "../out.bin", Dir::Documents, true), CopyResult::Failed);
  EXPECT_TRUE(logged("writeFileName open error!"));
  EXPECT_FALSE(std::filesystem::exists(docs_.path().parent_path() / "out.bin"));
}

TEST_F(CoreFileRoutines, PrintTableNestsAndHidesSecrets) {
  // The ordered JSON type keeps the keys as inserted, which the line-by-line comparison relies on.
  nlohmann::ordered_json t = {{"name", "Ann"}, {"access_token", "abc123"}, {"data", {{"id", 7}}}, {"list", {1, 2}}};
  printTable(t, "reply");
  // Each level adds one tab, and array elements are numbered from 1. The token's key is printed
  // but its value is replaced.
  std::vector<std::string> want = {
      "reply", "\t[name] = Ann", "\t[access_token] = <hidden>", "\t[data] = table", "\t{", "\t\t[id] = 7",
      "\t}", "\t[list] = array", "\t{", "\t\t[1] = 1", "\t\t[2] = 2", "\t}",
  };
  EXPECT_EQ(lines_, want);
  EXPECT_FALSE(logged("abc123"));
}
