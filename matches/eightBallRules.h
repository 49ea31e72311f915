#pragma once
// 8-ball house rules against the bot, as a plain state machine.
//
// The table scene feeds it from its physics events and applies what comes back:
//   strokeBegins   when a stroke is struck (user or bot);
//   onCollision    for every contact that begins (or the narrower firstContact / ballPotted);
//   onShotEnd      once every ball sleeps.
// Each call returns a record of what the scene must do: the mechanical step to run on the bodies,
// sounds, feedback routines with their arguments, log lines and, once the 8 drops, the end of the
// match. Nothing here draws, plays or touches physics.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "matches/strokeRules.h"

namespace tw::eightBallRules {

using strokeRules::Body;
using strokeRules::Feedback;
using strokeRules::FeedbackKind;
using strokeRules::Mechanic;
using strokeRules::other;
using strokeRules::Outcome;
using strokeRules::Player;
using strokeRules::playerName;
using strokeRules::Sound;
using strokeRules::SoundId;

enum class Group { none, solid, stripe };
enum class BallType { cueBall, solid, eightBall, stripe };

BallType ballType(int index);  // 0 cue ball, 1-7 solid, 8 the 8, 9-15 stripe
const char* groupName(Group g);    // "solid" / "stripe" / ""
const char* typeName(BallType t);  // "cueBall" / "solid" / "eightBall" / "stripe"
Group otherGroup(Group g);

enum class EndReason {
  userPottedEightEarly,       // user potted the 8 before clearing its group: loses
  userClearedAndPottedEight,  // user at 7 potted the 8: wins
  botPottedEightEarly,        // bot potted the 8 before clearing its group: user wins
  botClearedAndPottedEight,   // bot at 7 potted the 8: user loses
};
struct MatchEnd {
  Outcome outcome;
  EndReason reason;
  bool operator==(const MatchEnd&) const = default;
};

using Effects = strokeRules::Effects<MatchEnd>;

struct MatchState : strokeRules::Turn<BallType, MatchEnd> {
  bool groupsJustAssigned = false;
  Group userGroup = Group::none;
  Group botGroup = Group::none;
  std::array<bool, 16> hasTouched{};  // object balls taken off the table

  Group& groupOf(Player p) { return p == Player::user ? userGroup : botGroup; }
  Group groupOf(Player p) const { return p == Player::user ? userGroup : botGroup; }
};

// A new match; a stroke struck by `shooter` (the user's strokes are counted).
using strokeRules::resetMatch;
using strokeRules::strokeBegins;

// The cue ball (not in hand) touched object ball `ballIndex`.
Effects firstContact(MatchState& s, int ballIndex);

// A ball met a pocket: 0 is the cue ball (a scratch). `speed` is the ball's speed just before,
// in content units per second; `pocketIndex` (1-6) places the flash effect.
Effects ballPotted(MatchState& s, int ballIndex, double speed, int pocketIndex);

// The collision listener: cue-ball sound, then the first case that fits.
Effects onCollision(MatchState& s, const Body& a, const Body& b);

// First-contact test of the current shooter; empties both lists.
bool isWrongFirstHit(MatchState& s);

// The common outcome; for the user's turn once groups exist, showHalo follows showFouledInfo.
using ShotResolution = strokeRules::StrokeOutcome;
// On a passed turn the scene switches the cue skin ("cue1" for the bot, the equipped one for the
// user) and starts / stops the blink of the bot's name.
ShotResolution onShotEnd(MatchState& s);

// The achievement to announce after a win, with totalWin already raised: 1 on every third win,
// row r (2, 3) when totalWin equals the cost of that row's next level; a later row wins.
// purchasesData holds entry 1 (the cue) first, then the stored level of each upgrade row.
// upgradeCosts holds, per shop row from row 1, the cost of each level (empty for the cue row).
const std::vector<std::vector<int>>& defaultUpgradeCosts();
std::optional<int> achievementAfterWin(int totalWin, const std::vector<int>& purchasesData,
                                       const std::vector<std::vector<int>>& upgradeCosts = defaultUpgradeCosts());

// Accuracy in per cent, capped at 100; a win counts the 8 as well. 0 when no stroke was made.
double winAccuracy(int userScore, int userShots);
double loseAccuracy(int userScore, int userShots);
std::string accuracyText(double accuracy);  // "%5.2f"

// Fields handed to the result overlay.
using strokeRules::ResultFields;
ResultFields resultFields(const MatchState& s, const std::string& time);

}  // namespace tw::eightBallRules
