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

namespace tw::eightBallRules {

enum class Player { user, bot };
enum class Group { none, solid, stripe };
enum class BallType { cueBall, solid, eightBall, stripe };

BallType ballType(int index);  // 0 cue ball, 1-7 solid, 8 the 8, 9-15 stripe
const char* playerName(Player p);  // "user" / "bot"
const char* groupName(Group g);    // "solid" / "stripe" / ""
const char* typeName(BallType t);  // "cueBall" / "solid" / "eightBall" / "stripe"
Player other(Player p);
Group otherGroup(Group g);

enum class SoundId { ballCollsionSFX, potSFX, foulSFX, niceShotSFX, crowdSFX };
struct Sound {
  SoundId id;
  int delayMs = 0;
  bool operator==(const Sound&) const = default;
};

// Which feedback routine to call, with what.
enum class FeedbackKind { addIcon, showCongratInfo, displayYeah, showFlashEffect, showFouledInfo, showHalo };
struct Feedback {
  FeedbackKind kind;
  int delayMs = 0;
  int value = 0;     // addIcon: ball number; displayYeah: cheer set 1 or 2; showFlashEffect: pocket index
  std::string text;  // addIcon: "user" / "bot"; showFouledInfo: "You" / "Bot"; showHalo: group name
  bool operator==(const Feedback&) const = default;
};

// The body step the scene runs for a contact.
enum class Mechanic {
  none,
  pocketObjectBall,  // fade the ball out, mark it taken, velocity (1, 1)
  pocketEightBall,   // the same without the pot sound
  pocketCueBall,     // the scratch: fade the cue ball, velocity (1, 1), angular velocity 1
  cushionRecord,     // mirror record for the straight part of a cushion
};

enum class Outcome { userWins, userLoses };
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

struct Effects {
  Mechanic mechanic = Mechanic::none;
  std::vector<Sound> sounds;
  std::vector<Feedback> feedback;
  std::vector<std::string> logLines;
  std::optional<MatchEnd> matchEnd;  // set by the event that decided the match
};

struct MatchState {
  Player currentPlayer = Player::user;
  bool switchTurn = true;
  bool fouled = false;
  bool groupsJustAssigned = false;
  Group userGroup = Group::none;
  Group botGroup = Group::none;
  int userScore = 0;
  int botScore = 0;
  std::vector<BallType> userFirstHits;
  std::vector<BallType> botFirstHits;
  int userShots = 0;
  std::array<bool, 16> hasTouched{};  // object balls taken off the table
  std::optional<MatchEnd> decided;    // once set, every further event is ignored

  Group& groupOf(Player p) { return p == Player::user ? userGroup : botGroup; }
  Group groupOf(Player p) const { return p == Player::user ? userGroup : botGroup; }
  int& scoreOf(Player p) { return p == Player::user ? userScore : botScore; }
  int scoreOf(Player p) const { return p == Player::user ? userScore : botScore; }
};

void resetMatch(MatchState& s);

// A stroke is struck by `shooter`; the user's strokes are counted.
void strokeBegins(MatchState& s, Player shooter);

// The cue ball (not in hand) touched object ball `ballIndex`.
Effects firstContact(MatchState& s, int ballIndex);

// A ball met a pocket: 0 is the cue ball (a scratch). `speed` is the ball's speed just before,
// in content units per second; `pocketIndex` (1-6) places the flash effect.
Effects ballPotted(MatchState& s, int ballIndex, double speed, int pocketIndex);

// One side of a contact, as the scene reads it from the physics bodies.
struct Body {
  enum class Kind { cueBall, ball, pocket, cushion, other } kind = Kind::other;
  int index = 0;        // ball number or pocket index
  bool inHand = false;  // cue ball being placed
  double speed = 0;     // ball speed just before the contact
};

// The collision listener: cue-ball sound, then the first case that fits.
Effects onCollision(MatchState& s, const Body& a, const Body& b);

// First-contact test of the current shooter; empties both lists.
bool isWrongFirstHit(MatchState& s);

struct ShotResolution {
  bool matchOver = false;  // the match was already decided: nothing to do
  Player shooter = Player::user;
  bool wrongFirstHit = false;
  bool fouled = false;
  bool resetCueball = false;  // put the cue ball back on its spot (after a foul)
  bool turnPassed = false;    // the turn went to the other side
  Player nextPlayer = Player::user;
  std::optional<Player> ballInHand;  // who places the cue ball
  bool startBotTurn = false;
  // showFouledInfo first, then showHalo for the user's turn once groups exist.
  std::vector<Feedback> feedback;
};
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
struct ResultFields {
  std::string accuracy;
  int totalCues = 0;
  std::string time;
};
ResultFields resultFields(const MatchState& s, const std::string& time);

}  // namespace tw::eightBallRules
