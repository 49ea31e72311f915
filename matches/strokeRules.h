#pragma once
// What the 8-ball and 9-ball rule machines share: the words of their records, the turn they keep, the
// order in which a contact is read, and the turn resolution at the shot end. Each machine adds its own
// judgement (which pots score, what a wrong first contact is, when the match is decided).
#include <optional>
#include <string>
#include <vector>

namespace tw::strokeRules {

enum class Player { user, bot };
const char* playerName(Player p);  // "user" / "bot"
Player other(Player p);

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

// One side of a contact, as the scene reads it from the physics bodies.
struct Body {
  enum class Kind { cueBall, ball, pocket, cushion, other, none = other } kind = Kind::other;
  int index = 0;        // ball number or pocket index
  bool inHand = false;  // cue ball being placed
  double speed = 0;     // ball speed just before the contact
  bool taken = false;   // object ball already off the table
};

// What a contact asks of the rules, read in this order: the cue ball (not in hand) in a pocket, the
// cue ball (not in hand) on an object ball, an object ball in a pocket, a ball on a cushion.
struct Contact {
  enum class Kind { none, scratch, cueOnBall, ballInPocket, cushion } kind = Kind::none;
  int ball = 0;    // cueOnBall, ballInPocket
  int pocket = 0;  // scratch, ballInPocket
  double speed = 0;
  bool cueInvolved = false;  // the cue ball's contact sound plays first
};
Contact readContact(const Body& a, const Body& b);

// What one event asks of the scene: the mechanical step to run on the bodies, sounds, feedback
// routines with their arguments, log lines and, from the event that decided the match, its end.
template <class End>
struct Effects {
  Mechanic mechanic = Mechanic::none;
  std::vector<Sound> sounds;
  std::vector<Feedback> feedback;
  std::vector<std::string> logLines;
  std::optional<End> matchEnd;
};

// The turn both games keep. `Hit` is what a first contact is recorded as; `End` the game's match end.
template <class Hit, class End>
struct Turn {
  Player currentPlayer = Player::user;
  bool switchTurn = true;
  bool fouled = false;
  int userScore = 0;
  int botScore = 0;
  std::vector<Hit> userFirstHits;
  std::vector<Hit> botFirstHits;
  int userShots = 0;
  std::optional<End> decided;  // once set, every further event is ignored

  int& scoreOf(Player p) { return p == Player::user ? userScore : botScore; }
  int scoreOf(Player p) const { return p == Player::user ? userScore : botScore; }
  std::vector<Hit>& firstHitsOf(Player p) { return p == Player::user ? userFirstHits : botFirstHits; }
  const std::vector<Hit>& firstHitsOf(Player p) const { return p == Player::user ? userFirstHits : botFirstHits; }
  void clearFirstHits() {
    userFirstHits.clear();
    botFirstHits.clear();
  }
};

// A stroke's outcome at its shot end, as the scene applies it.
struct StrokeOutcome {
  bool matchOver = false;  // the match was already decided: nothing to do
  Player shooter = Player::user;
  bool wrongFirstHit = false;
  bool fouled = false;
  bool resetCueball = false;  // put the cue ball back on its spot (after a foul)
  bool turnPassed = false;    // the turn went to the other side
  Player nextPlayer = Player::user;
  std::optional<Player> ballInHand;  // who places the cue ball
  bool startBotTurn = false;
  // showFouledInfo first; a game may add its own after it.
  std::vector<Feedback> feedback;
};

// Fields handed to the result overlay.
struct ResultFields {
  std::string accuracy;
  int totalCues = 0;
  std::string time;
};

// A new match.
template <class State>
void resetMatch(State& s) {
  s = State{};
}

// A stroke is struck by `shooter`; the user's strokes are counted.
template <class Hit, class End>
void strokeBegins(Turn<Hit, End>& s, Player shooter) {
  if (s.decided) return;
  s.currentPlayer = shooter;
  s.switchTurn = true;
  s.fouled = false;
  s.clearFirstHits();
  if (shooter == Player::user) s.userShots += 1;
}

// The scratch, in both games.
template <class End, class Hit>
Effects<End> potCueBall(Turn<Hit, End>& s) {
  Effects<End> e;
  e.mechanic = Mechanic::pocketCueBall;
  e.sounds.push_back({SoundId::foulSFX});
  s.fouled = true;
  return e;
}

// The collision listener of a game: the cue ball's contact sound, then the first case that fits, handed
// to the game's own firstContact and ballPotted (ball 0 is the cue ball).
template <class State, class Fx>
Fx onCollision(State& s, const Body& a, const Body& b, Fx (*firstContact)(State&, int),
               Fx (*ballPotted)(State&, int, double, int)) {
  if (s.decided) return {};
  const Contact c = readContact(a, b);
  Fx e;
  switch (c.kind) {
    case Contact::Kind::scratch: e = ballPotted(s, 0, c.speed, c.pocket); break;
    case Contact::Kind::cueOnBall: e = firstContact(s, c.ball); break;
    case Contact::Kind::ballInPocket: e = ballPotted(s, c.ball, c.speed, c.pocket); break;
    case Contact::Kind::cushion: e.mechanic = Mechanic::cushionRecord; break;
    case Contact::Kind::none: break;
  }
  if (c.cueInvolved) e.sounds.insert(e.sounds.begin(), Sound{SoundId::ballCollsionSFX});
  return e;
}

// The turn at the shot end: a wrong first contact (the game's judgement, asked only when the stroke did
// not already foul) is a foul; a foul passes the turn with the cue ball in the other side's hand; a
// stroke that kept the turn keeps it once. Both first-contact lists are emptied.
template <class State>
StrokeOutcome endStroke(State& s, bool (*isWrongFirstHit)(State&)) {
  StrokeOutcome r;
  if (s.decided) {
    r.matchOver = true;
    return r;
  }
  r.shooter = s.currentPlayer;
  if (!s.fouled && isWrongFirstHit(s)) {
    s.fouled = true;
    r.wrongFirstHit = true;
  }
  s.clearFirstHits();

  if (s.fouled) {
    r.fouled = true;
    r.resetCueball = true;
    r.feedback.push_back({FeedbackKind::showFouledInfo, 0, 0, r.shooter == Player::user ? "You" : "Bot"});
    s.switchTurn = true;
  }
  if (s.switchTurn) {
    s.currentPlayer = other(s.currentPlayer);
    r.turnPassed = true;
    if (s.fouled) r.ballInHand = s.currentPlayer;
  } else {
    s.switchTurn = true;
  }
  r.nextPlayer = s.currentPlayer;
  r.startBotTurn = r.nextPlayer == Player::bot;
  s.fouled = false;
  return r;
}

}  // namespace tw::strokeRules
