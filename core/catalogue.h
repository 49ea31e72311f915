#pragma once
// The game's fixed catalogue: store rows, cue names, built-in chat phrases and the search-screen names.
#include <array>
#include <string>
#include <vector>

namespace tw::catalogue {

struct shopLevel {
  std::string description;
  int cost = 0;  // won matches at which the level opens
  int value = 0;
};

struct shopItem {
  std::string id;
  std::string img;
  int width = 63;
  int height = 54;
  std::string description;
  // The cue row.
  bool hasArrows = false;
  int startIdx = 0;
  int endIdx = 0;
  // The upgrade rows: levels 1 to 3 at indices 0 to 2.
  std::vector<shopLevel> levelsData;
};

// Rows 1 to 3 at indices 0 to 2.
extern const std::vector<shopItem> shopData;

// Display names of the cues; cue number n is at index n - 1. Numbers 40 to 91 are flags.
inline constexpr int CUE_NAME_COUNT = 180;
inline constexpr int FLAG_FIRST = 40;
inline constexpr int FLAG_LAST = 91;
inline constexpr int SHOWN_CUE_COUNT = 160;  // the store shows cues 1 to 160
extern const std::array<std::string, CUE_NAME_COUNT> cueName;

// The 11 built-in quick chat phrases. The saved record takes its own copy at the first launch.
extern const std::vector<std::string> defaultMsgs;

// Short names shown on the opponent's board while a match is searched.
extern const std::vector<std::string> fakePlayerName;

// The upgrade to announce after a win: 2 (path length), 3 (power) or 0 for none. pathLevel and
// powerLevel are the stored levels (1 to 3); totalWin already counts the new win.
int upgradeToAnnounce(int totalWin, int pathLevel, int powerLevel);

}  // namespace tw::catalogue
