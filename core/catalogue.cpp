/*
 * Holds the fixed tables of the store and the chat, and picks the upgrade whose cost a new win has
 * just reached. upgradeToAnnounce takes its costs from shopData, so the store rows and the
 * announcement share one set of numbers. Position carries meaning: row, level and cue numbers
 * start at 1, and their entries sit one index lower. The tables are built during static
 * initialisation, so initialisers in other source files must not rely on them.
 */
#include "core/catalogue.h"

namespace tw::catalogue {

// Order matters: upgradeToAnnounce finds the path and power rows by position, not by id.
const std::vector<shopItem> shopData = {
    {"1", "cueIcon", 63, 54, "Equip your favorite stick", true, 2, 160, {}},
    {"2", "pathIcon", 63, 54, "Extend white ball path length", false, 0, 0,
     {{"(Path Length x1)", 0, 2}, {"(Path Length x1.5)", 20, 2}, {"(Path Length x2)", 60, 4}}},
    {"3", "powerIcon", 63, 54, "Power up", false, 0, 0,
     {{"(Power x1)", 0, 2}, {"(Power x1.2)", 35, 2}, {"(Power x1.5)", 70, 2}}},
};

// Inserting or removing a name renumbers all cues behind it and shifts the flag range: Flag USA at
// index 39 is cue 40, Flag ROU at index 90 is cue 91. A list that is too short still compiles and
// leaves empty names at the end.
const std::array<std::string, CUE_NAME_COUNT> cueName = {
    "Rookie", "Classic", "Walnut", "Maple", "Ash Wood", "Ebony", "Birch", "Cherry", "Oak", "Rosewood",
    "Bamboo", "Cedar", "Teak", "Hickory", "Mahogany", "Pine Line", "Elm Stroke", "Willow", "Beech", "Alder",
    "Redwood", "Sandal", "Olive Grain", "Juniper", "Spruce", "Larch", "Yew Bow", "Hazel", "Linden", "Poplar",
    "Cypress", "Acacia", "Bubinga", "Padauk", "Wenge", "Zebrano", "Cocobolo", "Ironwood", "Amboyna",
    "Flag USA", "Flag GBR", "Flag FRA", "Flag DEU", "Flag ITA", "Flag ESP", "Flag PRT", "Flag NLD",
    "Flag BEL", "Flag CHE", "Flag AUT", "Flag SWE", "Flag NOR", "Flag DNK", "Flag FIN", "Flag ISL",
    "Flag IRL", "Flag POL", "Flag CZE", "Flag HUN", "Flag GRC", "Flag TUR", "Flag RUS", "Flag UKR",
    "Flag CHN", "Flag JPN", "Flag KOR", "Flag IND", "Flag THA", "Flag VNM", "Flag IDN", "Flag MYS",
    "Flag SGP", "Flag PHL", "Flag AUS", "Flag NZL", "Flag CAN", "Flag MEX", "Flag BRA", "Flag ARG",
    "Flag CHL", "Flag COL", "Flag PER", "Flag ZAF", "Flag EGY", "Flag NGA", "Flag KEN", "Flag MAR",
    "Flag SAU", "Flag ARE", "Flag ISR", "Flag ROU", "Ruby Fang", "Jade Fang", "Amber Fang", "Onyx Fang",
    "Pearl Fang", "Cobalt Fang", "Crimson Fang", "Ivory Fang", "Silver Fang", "Golden Fang", "Frost Fang",
    "Storm Fang", "Ember Fang", "Shadow Fang", "Solar Fang", "Lunar Fang", "Thunder Fang", "Velvet Fang",
    "Copper Fang", "Neon Fang", "Arctic Fang", "Desert Fang", "Ruby Comet", "Jade Comet", "Amber Comet",
    "Onyx Comet", "Pearl Comet", "Cobalt Comet", "Crimson Comet", "Ivory Comet", "Silver Comet",
    "Golden Comet", "Frost Comet", "Storm Comet", "Ember Comet", "Shadow Comet", "Solar Comet",
    "Lunar Comet", "Thunder Comet", "Velvet Comet", "Copper Comet", "Neon Comet", "Arctic Comet",
    "Desert Comet", "Ruby Viper", "Jade Viper", "Amber Viper", "Onyx Viper", "Pearl Viper", "Cobalt Viper",
    "Crimson Viper", "Ivory Viper", "Silver Viper", "Golden Viper", "Frost Viper", "Storm Viper",
    "Ember Viper", "Shadow Viper", "Solar Viper", "Lunar Viper", "Thunder Viper", "Velvet Viper",
    "Copper Viper", "Neon Viper", "Arctic Viper", "Desert Viper", "Ruby Lance", "Jade Lance", "Amber Lance",
    "Onyx Lance", "Pearl Lance", "Cobalt Lance", "Crimson Lance", "Ivory Lance", "Silver Lance",
    "Golden Lance", "Frost Lance", "Storm Lance", "Ember Lance", "Shadow Lance", "Solar Lance",
    "Lunar Lance", "Thunder Lance", "Velvet Lance", "Copper Lance", "Neon Lance", "Arctic Lance",
    "Desert Lance", "Ruby Arrow"
};

const std::vector<std::string> defaultMsgs = {
    "Wow~~~",   "Nice shot!!!", "Amazing game!", "Hey, are you still playing, buddy", "Come on!",
    "Thanks:)", "Love you:)",   "What's up?",    "Oops..",
    "I'm male, and you?",       "I'm female, and you?",
};

const std::vector<std::string> fakePlayerName = {
    "Corvin", "Maelis", "Dorran", "Talsey", "Brenna", "Osric", "Wilder", "Hadley", "Quenby", "Larkin", "Ferrow",
};

// Costs are compared for equality, so an upgrade comes up only at the win that lands on its cost,
// and only for the level after the stored one. With pathLevel 1, 20 wins give 2, but 60 wins give
// 0 because level 2 is still next.
int upgradeToAnnounce(int totalWin, int pathLevel, int powerLevel) {
  int chosen = 0;
  const int levels[] = {pathLevel, powerLevel};
  for (int r = 2; r <= 3; ++r) {
    const auto& rows = shopData[static_cast<std::size_t>(r - 1)].levelsData;
    int next = levels[r - 2] + 1;  // level number of the next upgrade
    // The bounds are tested before the index is used: stored level 3 makes next 4, past the three
    // entries. If both rows matched, power would win, being tested last.
    if (next >= 2 && next <= static_cast<int>(rows.size()) &&
        totalWin == rows[static_cast<std::size_t>(next - 1)].cost)
      chosen = r;
  }
  return chosen;
}

}  // namespace tw::catalogue
