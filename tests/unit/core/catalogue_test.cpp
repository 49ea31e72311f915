/*
 * Pins the fixed data of the catalogue and a few constants to literal values, so that an
 * accidental edit to a name, price or index shows up as a failure. Sizes are asserted before
 * elements are indexed. The expected upgrade announcements depend on the costs in the shop rows,
 * so a change of price concerns both tests.
 */
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "core/constants.h"

using namespace tw::catalogue;

TEST(CoreCatalogue, CueNamesAndFlagRange) {
  ASSERT_EQ(cueName.size(), 180u);
  EXPECT_EQ(std::set<std::string>(cueName.begin(), cueName.end()).size(), 180u);
  // Cue numbers count from 1, the array from 0.
  for (int number = 1; number <= CUE_NAME_COUNT; ++number) {
    const std::string& name = cueName[static_cast<std::size_t>(number - 1)];
    EXPECT_GE(name.size(), 1u) << number;
    EXPECT_LE(name.size(), 15u) << number;
    // A flag name is "Flag " followed by three capitals, 8 characters in total. The casts are
    // needed because isupper is undefined for negative char values.
    bool flag = name.size() == 8 && name.rfind("Flag ", 0) == 0 && std::isupper(static_cast<unsigned char>(name[5])) &&
                std::isupper(static_cast<unsigned char>(name[6])) && std::isupper(static_cast<unsigned char>(name[7]));
    // Works in both directions: each number in the flag range must have such a name, and no number
    // outside it may.
    EXPECT_EQ(flag, number >= FLAG_FIRST && number <= FLAG_LAST) << number << " " << name;
  }
  EXPECT_EQ(FLAG_LAST - FLAG_FIRST + 1, 52);
}

TEST(CoreCatalogue, ShopRows) {
  ASSERT_EQ(shopData.size(), 3u);
  const char* ids[] = {"1", "2", "3"};
  const char* imgs[] = {"cueIcon", "pathIcon", "powerIcon"};
  const char* texts[] = {"Equip your favorite stick", "Extend white ball path length", "Power up"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shopData[i].id, ids[i]);
    EXPECT_EQ(shopData[i].img, imgs[i]);
    EXPECT_EQ(shopData[i].description, texts[i]);
    EXPECT_EQ(shopData[i].width, 63);
    EXPECT_EQ(shopData[i].height, 54);
  }
  EXPECT_TRUE(shopData[0].hasArrows);
  EXPECT_EQ(shopData[0].startIdx, 2);
  EXPECT_EQ(shopData[0].endIdx, 160);
  // The first row has no levels; it carries an index range instead, while the other two rows have
  // three levels each.
  EXPECT_TRUE(shopData[0].levelsData.empty());

  struct Level { std::size_t row, level; const char* text; int cost, value; } levels[] = {
      {1, 0, "(Path Length x1)", 0, 2}, {1, 1, "(Path Length x1.5)", 20, 2}, {1, 2, "(Path Length x2)", 60, 4},
      {2, 0, "(Power x1)", 0, 2},       {2, 1, "(Power x1.2)", 35, 2},       {2, 2, "(Power x1.5)", 70, 2},
  };
  for (const auto& l : levels) {
    ASSERT_EQ(shopData[l.row].levelsData.size(), 3u);
    const auto& got = shopData[l.row].levelsData[l.level];
    EXPECT_EQ(got.description, l.text);
    EXPECT_EQ(got.cost, l.cost);
    EXPECT_EQ(got.value, l.value);
  }
}

TEST(CoreCatalogue, UpgradeAnnouncement) {
  // An announcement needs the exact number of wins: 20 gives 2, but 21 gives 0. The win counts
  // equal the costs of the next level, 20 and 60 for path, 35 and 70 for power. Level 3 has
  // nothing left to announce.
  struct Case { int wins, path, power, want; } cases[] = {
      {20, 1, 1, 2}, {21, 1, 1, 0}, {35, 1, 1, 3}, {36, 1, 1, 0}, {0, 1, 1, 0},
      {60, 2, 1, 2}, {60, 1, 1, 0}, {70, 1, 2, 3}, {20, 3, 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(upgradeToAnnounce(c.wins, c.path, c.power), c.want) << c.wins;
}

TEST(CoreCatalogue, PhrasesAndSearchNames) {
  const std::vector<std::string> want = {"Wow~~~", "Nice shot!!!", "Amazing game!", "Hey, are you still playing, buddy",
                                         "Come on!", "Thanks:)", "Love you:)", "What's up?", "Oops..",
                                         "I'm male, and you?", "I'm female, and you?"};
  EXPECT_EQ(defaultMsgs, want);
  // size() counts bytes, not characters.
  for (const auto& m : defaultMsgs) EXPECT_LE(m.size(), tw::constants::MAX_MESSAGE_LENGTH) << m;
  ASSERT_EQ(fakePlayerName.size(), 11u);
  for (const auto& n : fakePlayerName) {
    EXPECT_GE(n.size(), 4u) << n;
    EXPECT_LE(n.size(), 9u) << n;
  }
}

TEST(CoreConstants, ValuesOthersRelyOn) {
  using namespace tw::constants;
  // Works out to about 386.67.
  EXPECT_DOUBLE_EQ(CUEBALL_X, 568.0 * 2 / 3 + 8);
  EXPECT_DOUBLE_EQ(CUEBALL_Y, 160);
  EXPECT_EQ(std::string(PORT), "7001");
  EXPECT_EQ(STATE_MOVE_STICK, 14);
  EXPECT_FALSE(IP().empty());
}
