#pragma once
// 9-ball against the bot, as a plain state machine, with the bot's choices for this game.
//
// The scene drives it like the 8-ball rules:
//   strokeBegins   when a stroke is struck (user or bot);
//   onCollision    for every contact that begins (or the narrower firstContact / ballPotted);
//   onShotEnd      once every ball sleeps.
// Each call returns what the scene must do; nothing here draws, plays or touches physics.
//
// The target is the ball that must be touched first and may be pocketed: none during the break, then
// the lowest ball on the table, rising as targets drop. The 9 decides the match the moment it drops:
// a win for the shooter when it fell on the break or as the target, a loss while a lower ball was the
// target. Outside the break, pocketing any ball but the target is a foul.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "matches/botPlayer.h"
#include "matches/strokeRules.h"
#include "platform/types.h"

namespace tw::nineBallRules {

using strokeRules::Body;
using strokeRules::Feedback;
using strokeRules::FeedbackKind;
using strokeRules::Mechanic;
using strokeRules::Outcome;
using strokeRules::Player;
using strokeRules::Sound;
using strokeRules::SoundId;

constexpr int kBalls = 9;

// Rack spot of ball n (1-9) in the diamond: columns of 1, 2, 3, 2, 1 balls, the 1 alone at the back,
// the 9 at the apex nearest the cue ball. `lastBallX` is the side cushion image's width less 40.
platform::Point rackSpot(int n, double s, double lastBallX);

enum class EndReason {
  nineOnBreak,   // the 9 fell while there was no target yet: the shooter wins
  nineAsTarget,  // the 9 was the target: the shooter wins
  nineTooEarly,  // a lower ball was still the target: the shooter loses
};

struct MatchEnd {
  Outcome outcome;
  EndReason reason;
  Player shooter = Player::user;
  int userScoreAtEnd = 0;  // the user's pots before the deciding 9 was counted
  bool operator==(const MatchEnd&) const = default;
};

using Effects = strokeRules::Effects<MatchEnd>;

struct MatchState : strokeRules::Turn<int, MatchEnd> {
  std::optional<int> targetBall;      // none during the break
  std::optional<int> shotTargetBall;  // the target when the current stroke began
  bool breakPotted = false;           // a ball fell while there was no target
  std::array<bool, kBalls + 1> hasTouched{};  // object balls taken off the table

  bool onTable(int n) const { return n >= 1 && n <= kBalls && !hasTouched[size_t(n)]; }
  std::optional<int> lowestOnTable() const;
};

using strokeRules::resetMatch;
using strokeRules::strokeBegins;

// The cue ball (not in hand) touched ball `ballIndex`.
Effects firstContact(MatchState& s, int ballIndex);
// A ball met a pocket: 0 is the cue ball (a scratch). `speed` is the ball's speed just before.
Effects ballPotted(MatchState& s, int ballIndex, double speed, int pocketIndex);
// The collision listener: the cue ball's contact sound, then the first case that fits.
Effects onCollision(MatchState& s, const Body& a, const Body& b);

// First-contact test of the current shooter; empties both lists. Nothing is wrong until some ball
// has been pocketed in the match, nor in a stroke that pocketed on the break.
bool isWrongFirstHit(MatchState& s);

// The common outcome (feedback: showFouledInfo), with the target.
struct ShotResolution : strokeRules::StrokeOutcome {
  // The target as the bot's turn and placement see it (none right after the break).
  std::optional<int> targetAtTurn;
  // The target after the shot end; the user's arrow points at it.
  std::optional<int> targetBall;
};
ShotResolution onShotEnd(MatchState& s);

// Accuracy of the result: a win counts the deciding 9 as well.
using strokeRules::ResultFields;
ResultFields resultFields(const MatchState& s, const std::string& time);

// ---------------------------------------------------------------- the bot

// The ball the bot plays at: the target, or the lowest ball on the table while there is none.
std::optional<int> botTargetBall(const botPlayer::TableView& t, std::optional<int> target);
// The ball on the table nearest the cue ball among first..last; ties go to the higher number.
std::optional<int> nearestBall(const botPlayer::TableView& t, int first, int last);
// The first ball on the table, else the 9.
int findFallbackTarget(const botPlayer::TableView& t);
// The widest cut of the target into a clear pocket; without one the target itself with no pocket.
botPlayer::Target botChooseTarget(const botPlayer::TableView& t, std::optional<int> target);
// Choice, fall-back and the stroke, with the turn's log lines.
botPlayer::BotShot botTurn(const botPlayer::TableView& t, std::optional<int> target);
// Ball in hand for the target alone (every ball while there is none).
botPlayer::Placement botPlaceCueBall(const botPlayer::TableView& t, std::optional<int> target);

}  // namespace tw::nineBallRules
