#pragma once
// The stage challenge: the fixed ball layouts of the four stages of fifteen levels, and the chosen
// stage and level.
#include <array>
#include <optional>
#include <vector>

namespace tw {

namespace levels {
inline constexpr int STAGE_COUNT = 4;
inline constexpr int LEVEL_COUNT = 15;
inline constexpr int CUE_BUDGET = 5;
}  // namespace levels

// One object ball: its centre as an offset from the screen centre (x right, y down), in content units.
struct levelBall {
  double x = 0, y = 0;
};

// One level's layout; the balls take their index 1..n from their order.
struct levelLayout {
  std::vector<levelBall> balls;
  std::optional<double> cueBallX, cueBallY;  // the cue ball's start offset; none: the usual start
  int count() const { return int(balls.size()); }
};

using stageLayouts = std::array<levelLayout, levels::LEVEL_COUNT>;

// Stage s (1..4), level l (1..15) at levelData[s - 1][l - 1].
extern const std::array<stageLayouts, levels::STAGE_COUNT> levelData;

// The layout of a stage and level; numbers out of range are brought into 1..4 and 1..15.
const levelLayout& layoutOf(int stage, int level);

// The stage chosen on the stage pages and the level chosen on the level grid.
inline int currStage = 1;
inline int currLevel = 1;

}  // namespace tw
