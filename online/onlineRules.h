#pragma once
// The online match as pure logic: the rack, the collision rules of 8-ball and 9-ball with the shooter
// taken from the turn owner, the first-contact foul, the turn resolution, and the match messages with
// the checks every incoming one must pass before the scene uses it.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "matches/strokeRules.h"
#include "platform/types.h"

namespace tw::onlineRules {

enum class Player { local, remote };
enum class Group { none, solid, stripe };

inline Player other(Player p) { return p == Player::local ? Player::remote : Player::local; }
const char* groupName(Group g);         // "solid", "stripe", "" for none
std::string ballName(int index);        // "solid", "eightBall", "stripe"

// ---------------------------------------------------------------- whole points

// Both tables start every stroke from whole-point positions. The physics keeps positions in single
// precision, so a ball set at 174 reads 174.0000057: a coordinate within kWholeTolerance of a whole
// number is that number, any other is rounded up.
constexpr double kWholeTolerance = 1e-3;
double wholeUp(double v);
platform::Point wholeUp(platform::Point p);

// The table a stroke starts from, computed alike by both sides: every ball rounded by wholeUp, then
// the balls in play that the rounding pressed into one another deeper than `slop` moved apart by whole
// points. Balls already whole keep their spots and are placed first, the others after them, each in
// number order; the cue ball, when given, comes last. A ball that overlaps one placed before it takes
// the nearest whole-point spot that overlaps none, moving away from them where spots are as near.
struct WholeTable {
  std::vector<platform::Point> balls;
  std::optional<platform::Point> cueBall;
};
WholeTable wholeTable(const std::vector<platform::Point>& balls, const std::vector<bool>& inPlay,
                      std::optional<platform::Point> cueBall, double ballD, double slop);

// ---------------------------------------------------------------- rack and small texts

// Object ball n (1-based) of the rack for mode 15 or 9, every coordinate rounded up (wholeUp).
platform::Point rackSpot(int mode, int n, double W, double s, double rackOffset);
inline int ballCount(int mode) { return mode == 9 ? 9 : 15; }

// The dots of the finding screen after `ticks` seconds: empty at every seventh, else one more dot.
// Throws for a negative count.
std::string ticking(const std::string& dots, int ticks);

// "%5.2f" of the game-over accuracy: 100 with no stroke, else (potted + 1) * 100 / shots, at most 100.
std::string accuracyText(int localPotted, int localShots);

// ---------------------------------------------------------------- the rules

struct MatchState {
  int mode = 15;
  Player turnOwner = Player::local;
  Group localGroup = Group::none, remoteGroup = Group::none;
  std::optional<int> targetBall, shotTargetBall;
  bool breakPotted = false;
  std::vector<int> localFirstHits, remoteFirstHits;  // ball numbers touched first by the cue ball, in order
  int localPotted = 0, remotePotted = 0;
  bool switchTurn = true, fouled = false, groupsJustAssigned = false;
  std::optional<bool> shooterWon;  // the match ended at a pot of the 8 or the 9
};

void resetMatch(MatchState& s, int mode);

// One side of a contact, as the table scenes read it.
using Body = strokeRules::Body;

enum class Mechanic { none, pocketCueBall, pocketBall, pocketSilently, cushion };

struct Effects {
  Mechanic mechanic = Mechanic::none;
  int ball = 0;                 // the object ball of the contact
  int pocket = 0;               // the pocket of the contact
  bool collisionSound = false;  // a contact of the cue ball
  std::optional<Player> iconTo;  // the pocketed ball's icon goes to that row
  bool congrat = false;
  std::optional<int> yeah;      // displayYeah kind
  int yeahDelayMs = 0;
  std::optional<int> niceShotDelayMs;
  bool flash = false;           // at the pocket
  std::vector<std::string> logLines;
  std::optional<bool> shooterWins;  // the match ends now
};

// A contact began; onTable[i] tells whether ball i (1-based, [0] unused) is still in play.
Effects onCollision(MatchState& s, const Body& a, const Body& b, const std::vector<bool>& onTable);

bool checkFirstTouchFoul(const MatchState& s);

struct Resolution {
  Player shooter = Player::local;
  bool fouled = false;
  bool turnPassed = false;
  Player next = Player::local;
  bool ballInHand = false;       // after a foul: the next player places the cue ball
  std::optional<int> targetBall;  // 9-ball
  bool showArrow = false;         // 9-ball, the local player is on turn
};

// Once per stroke on each device.
Resolution resolveTurn(MatchState& s, const std::vector<bool>& onTable);

// ---------------------------------------------------------------- match messages

struct ShotData {
  double r = 0, xForce = 0, yForce = 0, ctX = 0, ctY = 0;
};
struct TableState {
  int currCue = 0;
  std::vector<platform::Point> ballsPos;  // n object balls then the cue ball
  std::vector<bool> ballActive;           // n
  bool isPlayerFouled = false;
  int myBalls = 0, playerBalls = 0;
  std::vector<int> myBallIcons, playerBallIcons;
};
struct Placement {
  double cbX = 0, cbY = 0;
};
struct PlayerIntro {
  int stickIndex = 1;
  std::string realName, winsLoses;
  std::optional<std::string> gender, fb;
};

// What a message carries once checked; a message that fails is reported with the reason.
struct Parsed {
  int state = 0;
  std::optional<ShotData> shot;
  std::optional<TableState> table;
  std::optional<Placement> placement;
  std::optional<PlayerIntro> intro;
  std::optional<double> stickRot;
  std::optional<std::string> text;  // chat phrase or voice url
  std::string error;                // non-empty: drop the message
};

// The cloth the balls roll on: its centre and size, the balls' diameter, and the pockets' centres, whose
// mouths reach past the cushions' line (content units).
struct Cloth {
  double cx = 0, cy = 0, width = 0, height = 0, ballD = 0;
  std::vector<platform::Point> pockets;
};

// Why a table state cannot be a table at rest: a ball in play whose centre lies off the cloth, or two
// balls in play that overlap by more than a small tolerance; "" when it can be. The cue ball is in play
// unless the shooter fouled (then it may lie in a pocket, and it is put back anyway).
std::string layoutError(const TableState& t, const Cloth& cloth);

// Why a cue-ball spot from the opponent cannot be taken: off the cloth, or over one of the balls in
// play on this table; "" when it can be.
std::string spotError(platform::Point p, const std::vector<platform::Point>& inPlay, const Cloth& cloth);

// Checks a received match message for a table of n object balls on a W x H screen; a table state must
// also lie on the cloth (layoutError), and the cue ball of a stroke or a placement on the cloth.
Parsed parseMessage(const nlohmann::json& m, int n, double W, double H, const Cloth& cloth);

// True when url lies on the server whose base address is given: same scheme, host and port.
bool onServer(const std::string& url, const std::string& server);

nlohmann::json shotMessage(const ShotData& d);
nlohmann::json tableMessage(const TableState& t, double W, double H, platform::Point tableXY);
nlohmann::json placementMessage(const Placement& p);
nlohmann::json stickMessage(double r);
nlohmann::json introMessage(const PlayerIntro& p);
nlohmann::json chatMessage(const std::string& text);
nlohmann::json voiceMessage(const std::string& url);
nlohmann::json bareMessage(int state);  // quit and the all-asleep acknowledgement

}  // namespace tw::onlineRules
