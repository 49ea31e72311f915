#pragma once
// The match routines every table scene shares: the aiming path, the ball bounds, the ball-in-hand clamp,
// the resets of cue and cue ball, and the feedback shown to the player (cheers, notices, numbers, halos).
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gameObjects.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw::game {

using gameObjects::BallPtr;

// Degrees, clockwise from +x: from the cue ball's centre towards the cue. The stroke goes the other way.
inline double rot = 0;
// The cloth between the end cushions and between the side cushions (content units).
inline double tableWidth = 0, tableHeight = 0;
// Left, top, right, bottom of the cue ball in hand.
inline std::array<double, 4> overlapBox{0, 0, 0, 0};
// One bound per ball given to createBallBound; empty after destroyBallBound.
inline std::vector<std::shared_ptr<platform::CircleShape>> ballBoundArray;

// The scenes' HUD layer; it keeps the halo group.
class HudGroup : public platform::Group {
public:
  std::shared_ptr<platform::Group> haloGroup;
};

// ---------------------------------------------------------------- aiming and ball in hand

void clearPath(platform::Group& group);
void drawPath(platform::Group& group, const gameObjects::Ball& cueBall, double scale);
void moveCueBall0(std::optional<double> x, std::optional<double> y, gameObjects::Ball& cueBall,
                  const platform::ObjectPtr& freeBall, const platform::ObjectPtr& forbidden, double scale);
void resetCueGroup(platform::Group* cueGroup, gameObjects::Ball* cueBall, platform::DisplayObject* cue);
void resetCueball(gameObjects::Ball& cueBall);
void createBallBound(const std::vector<BallPtr>& balls, double scale);
void destroyBallBound();
void hideBallBound();
void showBallBound(const std::vector<BallPtr>& balls);

// ---------------------------------------------------------------- table building helpers

// The cushion's polygon in its own frame at table scale s: "End" or "Side".
std::vector<platform::Point> bumperPolygon(const std::string& type, double s);
// Gives a cushion image its static polygon body (density, friction and bounce of the cushions).
platform::Body* addBumperBody(const platform::ObjectPtr& bumper, double s);

// ---------------------------------------------------------------- feedback

// True when the ball numbers may be shown again.
inline bool canShowNum = true;

void displayYeah(int kind);
void showFouledInfo(const std::string& who);
void showCongratInfo();
std::shared_ptr<platform::Group> createBallNumber(int n);
void showBallNumber(const std::vector<BallPtr>& balls, platform::Group& numbers);
void hideBallNumber(const std::vector<BallPtr>& balls, platform::Group& numbers);
void createHalo(HudGroup& hud, const std::vector<BallPtr>& balls, double scale);
void destroyHalo(HudGroup& hud);
void hideHalo(HudGroup* hud);
void showHalo(HudGroup& hud, const std::vector<BallPtr>& balls, const std::optional<std::string>& groupName);

// The layer over everything where notices float.
platform::Group& noticeLayer();

}  // namespace tw::game
