/*
 * Holds the rules of the online 8-ball and 9-ball games and the messages two tables exchange,
 * without drawing or sending anything itself. During a stroke onCollision() records pots, fouls
 * and first hits in a MatchState and returns the effects to play. resolveTurn() then settles the
 * foul, the turn and the next target, and clears the marks of that stroke. wholeTable() puts balls
 * on whole spots by a fixed order of choices, so that equal input gives equal tables. The message
 * builders write the JSON that parseMessage() reads, which hands on a payload only after its
 * checks pass.
 */
#include "online/onlineRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/constants.h"

namespace tw::onlineRules {

using json = nlohmann::json;
using platform::Point;
using namespace tw::constants;

// The words must match those of ballName(), since checkFirstTouchFoul() compares the two. No group
// gives empty text, which matches no ball.
const char* groupName(Group g) {
  switch (g) {
    case Group::solid: return "solid";
    case Group::stripe: return "stripe";
    default: return "";
  }
}

std::string ballName(int index) {
  // The eight belongs to neither group, so touching it first is a foul for a player who still has
  // group balls to pot.
  if (index == 8) return "eightBall";
  return index < 8 ? "solid" : "stripe";
}

// ---------------------------------------------------------------- whole points

double wholeUp(double v) { return std::ceil(v - kWholeTolerance); }
// Rounds each coordinate upward on its own. The tolerance keeps float noise just above a whole
// number from lifting it to the next, so rounding again changes nothing.
Point wholeUp(Point p) { return {wholeUp(p.x), wholeUp(p.y)}; }

WholeTable wholeTable(const std::vector<Point>& balls, const std::vector<bool>& inPlay, std::optional<Point> cueBall,
                      double ballD, double slop) {
  WholeTable out;
  for (const auto& p : balls) out.balls.push_back(wholeUp(p));
  if (cueBall) out.cueBall = wholeUp(*cueBall);

  // Spots are whole, so every difference, square and product below is an exact whole number and both
  // sides decide alike.
  const double minD = std::max(0.0, ballD - slop), minD2 = minD * minD;
  // The farthest a ball may be moved, one point beyond the smallest allowed distance. A diameter
  // of 30 with a slop of 0.5 gives 29.5, hence a reach of 31, enough to leave a single ball lying
  // on the very same spot.
  const int reach = int(std::ceil(minD)) + 1;
  auto sq = [](Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
  auto clear = [&](Point a, const std::vector<Point>& placed) {
    for (const auto& b : placed)
      if (sq(a, b) < minD2) return false;
    return true;
  };
  std::vector<Point> placed;
  auto place = [&](Point& p) {
    // A ball that overlaps none of those already placed keeps its rounded spot; only later balls
    // give way to earlier ones.
    if (!clear(p, placed)) {
      Point away{0, 0};  // from the balls it overlaps
      for (const auto& b : placed)
        if (sq(p, b) < minD2) away = {away.x + p.x - b.x, away.y + p.y - b.y};
      struct Step {
        int dx, dy;
        double along;
      };
      std::vector<Step> steps;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
          if ((dx || dy) && dx * dx + dy * dy <= reach * reach) steps.push_back({dx, dy, dx * away.x + dy * away.y});
      // Shortest steps come first, and among equal lengths the one pointing most away from the
      // overlapped balls. With away = (3, 0) the unit steps sort as (1, 0), (0, -1), (0, 1), (-1,
      // 0). The sort has to be stable: the middle two tie, and their order must not depend on the
      // library.
      std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        const int la = a.dx * a.dx + a.dy * a.dy, lb = b.dx * b.dx + b.dy * b.dy;
        return la != lb ? la < lb : a.along > b.along;
      });
      // Takes the first clear step. If none within reach is clear, the ball stays on its rounded
      // spot and is still added to those placed.
      for (const auto& st : steps) {
        const Point q{p.x + st.dx, p.y + st.dy};
        if (clear(q, placed)) {
          p = q;
          break;
        }
      }
    }
    placed.push_back(p);
  };
  // Already whole: not moved since the last rounding (but for the float noise).
  std::vector<bool> wasWhole;
  for (size_t i = 0; i < balls.size(); ++i)
    wasWhole.push_back(std::abs(out.balls[i].x - balls[i].x) <= kWholeTolerance &&
                       std::abs(out.balls[i].y - balls[i].y) <= kWholeTolerance);
  // Balls that were already whole are placed first and so hold their spots, while those that moved
  // give way to them. Balls out of play, or without an entry in inPlay, are rounded but neither
  // shifted nor treated as obstacles.
  for (const bool firstPass : {true, false})
    for (size_t i = 0; i < out.balls.size(); ++i)
      if (i < inPlay.size() && inPlay[i] && wasWhole[i] == firstPass) place(out.balls[i]);
  // The cue ball comes last and yields to all balls in play.
  if (out.cueBall) place(*out.cueBall);
  return out;
}

// ---------------------------------------------------------------- rack and small texts

Point rackSpot(int mode, int n, double W, double s, double rackOffset) {
  int k = 0;
  for (int c = 1; c <= 5; ++c) {
    // The columns hold 1, 2, 3, 2, 1 balls in 9-ball and 5, 4, 3, 2, 1 otherwise, which makes 9
    // and 15. Counting runs down each column in turn: in 9-ball n = 4 skips one and two balls and
    // lands on c = 3, r = 1.
    const int rows = mode == 9 ? 3 - std::abs(3 - c) : 6 - c;
    for (int r = 1; r <= rows; ++r) {
      if (++k != n) continue;
      // The 15 * |3 - c| term lowers the shorter columns to form the diamond. At s = 1 column 3
      // starts at 313 + 34 = 347, and the single ball of column 1 lies at 313 + 34 + 30 = 377.
      if (mode == 9)
        return wholeUp(Point{W / 2 - (rackOffset - 27 * c) * s, (313 + 34 * r + 15 * std::abs(3 - c)) * s});
      return wholeUp(Point{W / 2 - (rackOffset - 29 * c) * s, (272 + 34 * r + 17 * c) * s});
    }
  }
  // Reached when n is not a spot of the rack, such as 0 or 10 in 9-ball.
  return wholeUp(Point{W / 2, 0});
}

std::string ticking(const std::string& dots, int ticks) {
  if (ticks < 0) throw std::invalid_argument("the input of ticking function should be greater than 0!");
  // Each seventh tick starts over: fed its own result, the text is empty at 0, grows to six dots
  // at tick 6 and is empty again at 7.
  if (ticks % 7 == 0) return "";
  return dots + ".";
}

std::string accuracyText(int localPotted, int localShots) {
  // No shots count as 100, which also avoids dividing by zero. Three potted in five shots give 4 *
  // 100 / 5 = 80.00; five in five would give 120 and are capped at 100.
  double a = localShots == 0 ? 100.0 : std::min(100.0, (localPotted + 1) * 100.0 / localShots);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", a);
  return buf;
}

// ---------------------------------------------------------------- the rules

void resetMatch(MatchState& s, int mode) {
  s = MatchState{};
  // Any mode other than 9 is played as 15, so the rest of the rules need only test for 9.
  s.mode = mode == 9 ? 9 : 15;
}

namespace {

std::vector<int>& hitsOf(MatchState& s, Player p) { return p == Player::local ? s.localFirstHits : s.remoteFirstHits; }
const std::vector<int>& hitsOf(const MatchState& s, Player p) {
  return p == Player::local ? s.localFirstHits : s.remoteFirstHits;
}
int& pottedOf(MatchState& s, Player p) { return p == Player::local ? s.localPotted : s.remotePotted; }
int pottedOf(const MatchState& s, Player p) { return p == Player::local ? s.localPotted : s.remotePotted; }
Group groupOf(const MatchState& s, Player p) { return p == Player::local ? s.localGroup : s.remoteGroup; }

// The index is the ball's number. One that is negative or past the end counts as not in play, so
// callers need no range check.
bool inPlay(const std::vector<bool>& onTable, int i) { return i >= 0 && size_t(i) < onTable.size() && onTable[size_t(i)]; }

// A group ball (solid or stripe) dropped in 8-ball.
void potGroupBall(MatchState& s, Effects& fx, Group ballGroup, int n, double speed) {
  const Player shooter = s.turnOwner;
  const Group otherGroup = ballGroup == Group::solid ? Group::stripe : Group::solid;
  // On an open table the first group ball potted fixes both groups. This must come before the
  // scoring below, so that the same ball already counts as the shooter's own.
  if (shooter == Player::local && s.localGroup == Group::none) {
    s.localGroup = ballGroup;
    s.remoteGroup = otherGroup;
    s.switchTurn = false;
    s.groupsJustAssigned = true;
  } else if (shooter == Player::remote && s.remoteGroup == Group::none) {
    s.remoteGroup = ballGroup;
    s.localGroup = otherGroup;
    s.switchTurn = false;
    s.groupsJustAssigned = true;
  }
  if (s.localGroup == ballGroup && shooter == Player::local) {
    fx.yeah = 1;
    fx.iconTo = Player::local;
    ++s.localPotted;
    fx.congrat = true;
    fx.niceShotDelayMs = ballGroup == Group::solid ? 800 : 0;
    s.switchTurn = false;
    fx.logLines.push_back("user get score, " + std::to_string(n) + " in pocket");
    fx.flash = speed > (ballGroup == Group::solid ? 18 : 15);
  } else if (s.remoteGroup == ballGroup && shooter == Player::remote) {
    fx.yeah = 2;
    fx.iconTo = Player::remote;
    ++s.remotePotted;
    s.switchTurn = false;
  } else {
    fx.logLines.push_back(ballGroup == Group::solid ? "user or bot fouled" : "user or bot fouled - stripe");
    // A ball of the other group counts for the opponent and fouls the stroke. If local plays
    // solids and drops 11, remotePotted goes up and resolveTurn() passes the turn, even if an own
    // ball dropped too.
    ++pottedOf(s, other(shooter));
    s.fouled = true;
  }
}

void eightBallPot(MatchState& s, Effects& fx, const Body& ball, const Body& pocket) {
  fx.ball = ball.index;
  fx.pocket = pocket.index;
  if (ball.index == 8) {
    fx.mechanic = Mechanic::pocketSilently;
    // The eight wins for a shooter with at least seven potted balls and loses otherwise. Balls the
    // opponent dropped for this player are in that count too.
    const bool won = pottedOf(s, s.turnOwner) >= 7;
    s.shooterWon = won;
    fx.shooterWins = won;
    return;
  }
  // A ball already taken can still touch the pocket; without this return it would be scored again.
  if (ball.taken) return;
  fx.mechanic = Mechanic::pocketBall;
  potGroupBall(s, fx, ball.index < 8 ? Group::solid : Group::stripe, ball.index, ball.speed);
}

void nineBallPot(MatchState& s, Effects& fx, const Body& ball, const Body& pocket, const std::vector<bool>& onTable) {
  if (ball.taken) return;
  const Player shooter = s.turnOwner;
  const int n = ball.index;
  fx.ball = n;
  fx.pocket = pocket.index;
  fx.mechanic = Mechanic::pocketBall;
  if (n == 9) {
    // The nine wins on the break, when no target is set yet, or once the target has reached it.
    // With target 4 it drops too early and the shooter loses.
    const bool won = !s.targetBall || *s.targetBall >= 9;
    s.shooterWon = won;
    fx.shooterWins = won;
  }
  // No target means the opening stroke. A pot then keeps the turn, and breakPotted spares the
  // stroke both the wrong-ball foul below and the first-touch check.
  if (!s.targetBall) {
    s.switchTurn = false;
    s.breakPotted = true;
  }
  if (s.targetBall && n == *s.targetBall) {
    if (shooter == Player::local) {
      fx.congrat = true;
      fx.yeah = 1;
      fx.niceShotDelayMs = 800;
    } else {
      fx.yeah = 2;
    }
    fx.yeahDelayMs = 400;
    s.switchTurn = false;
    fx.logLines.push_back("user get score, " + std::to_string(n) + " in pocket");
    if (*s.targetBall < 9) {
      // Advances to the next ball in play, stopping at 9 without testing it. If 3 drops while 4 is
      // gone and 5 is on the table, the target becomes 5.
      int next = *s.targetBall + 1;
      while (next < 9 && (next == n || !inPlay(onTable, next))) ++next;
      s.targetBall = next;
    }
    fx.flash = ball.speed > 18;
  } else if (!s.breakPotted) {
    // Outside the break a ball that is not the current target fouls the stroke: with target 3,
    // dropping 5 does so.
    fx.logLines.push_back("user or bot fouled");
    s.fouled = true;
  }
  fx.iconTo = shooter;
  // Here the pot counts for the shooter even after a foul, unlike in potGroupBall(), which credits
  // the opponent.
  ++pottedOf(s, shooter);
}

}  // namespace

Effects onCollision(MatchState& s, const Body& a0, const Body& b0, const std::vector<bool>& onTable) {
  using K = Body::Kind;
  Effects fx;
  if (s.shooterWon) return fx;  // the match is over: nothing counts any more
  const bool cueInvolved = a0.kind == K::cueBall || b0.kind == K::cueBall;
  fx.collisionSound = cueInvolved;

  // The two bodies come in either order, so they are looked up by kind; a kind that is not
  // involved gives null.
  auto pick = [&](K k) -> const Body* { return a0.kind == k ? &a0 : b0.kind == k ? &b0 : nullptr; };
  const Body* cue = pick(K::cueBall);
  const Body* ball = pick(K::ball);
  const Body* pocket = pick(K::pocket);
  const Body* cushion = pick(K::cushion);

  // A cue ball in hand is being placed, not played, so its contacts with pockets and balls neither
  // foul nor count as hits.
  if (cue && !cue->inHand && pocket) {
    fx.mechanic = Mechanic::pocketCueBall;
    fx.pocket = pocket->index;
    s.fouled = true;
    return fx;
  }
  if (cue && !cue->inHand && ball) {
    // Contacts are kept in order, as checkFirstTouchFoul() judges the first one.
    hitsOf(s, s.turnOwner).push_back(ball->index);
    fx.ball = ball->index;
    return fx;
  }
  if (ball && pocket) {
    if (s.mode == 9) nineBallPot(s, fx, *ball, *pocket, onTable);
    else eightBallPot(s, fx, *ball, *pocket);
    if (fx.mechanic != Mechanic::none || ball->index == 8) return fx;
  }
  if (cushion && (cue || ball)) fx.mechanic = Mechanic::cushion;
  return fx;
}

bool checkFirstTouchFoul(const MatchState& s) {
  const Player p = s.turnOwner;
  const auto& hits = hitsOf(s, p);
  if (s.mode == 9) {
    // Until someone has potted a ball, 9-ball does not judge the first touch.
    if (s.localPotted + s.remotePotted == 0) return false;
    if (s.breakPotted || !s.shotTargetBall) return false;
    // Compares with the target as it stood when the stroke began, because a pot has already moved
    // targetBall on. Hitting nothing is a foul as well.
    return hits.empty() || hits.front() != *s.shotTargetBall;
  }
  const Group g = groupOf(s, p);
  // A player without a group may hit anything, and so may one whose group was fixed by this very
  // stroke, since the table was open when it was struck. With seven balls potted only the eight is
  // left to play for, and ballName() would never match the group.
  if (g == Group::none || s.groupsJustAssigned || pottedOf(s, p) == 7) return false;
  return hits.empty() || ballName(hits.front()) != groupName(g);
}

Resolution resolveTurn(MatchState& s, const std::vector<bool>& onTable) {
  Resolution r;
  r.shooter = s.turnOwner;
  // Must run before the hits are cleared and the turn passes, since the check reads the current
  // shooter's contacts and the marks of this stroke.
  if (!s.fouled && checkFirstTouchFoul(s)) s.fouled = true;
  s.localFirstHits.clear();
  s.remoteFirstHits.clear();
  r.fouled = s.fouled;
  // A foul outweighs a pot: the turn passes even if a ball dropped earlier had set switchTurn to
  // false.
  if (s.fouled) s.switchTurn = true;
  if (s.switchTurn) {
    s.turnOwner = other(s.turnOwner);
    r.turnPassed = true;
    r.ballInHand = r.fouled;
  } else {
    // The turn was kept this time. Passing is the default again for the next stroke, until another
    // pot clears the flag.
    s.switchTurn = true;
  }
  r.next = s.turnOwner;
  s.fouled = false;
  if (s.mode == 9) {
    const int n = 9;
    auto lowest = [&]() -> std::optional<int> {
      for (int i = 1; i <= n; ++i)
        if (inPlay(onTable, i)) return i;
      return std::nullopt;
    };
    // A target the table no longer holds (brought in line by the shooter's table) moves on too.
    if (!s.targetBall || !inPlay(onTable, *s.targetBall)) s.targetBall = lowest();
    s.breakPotted = false;
    r.showArrow = s.turnOwner == Player::local && s.targetBall.has_value();
    // Frozen here for the coming stroke, because pots will move targetBall while the balls are
    // still rolling.
    s.shotTargetBall = s.targetBall;
    r.targetBall = s.targetBall;
  } else {
    s.groupsJustAssigned = false;
  }
  return r;
}

// ---------------------------------------------------------------- match messages

namespace {

constexpr double kMargin = 64;         // positions may lie a little off the screen (pocketed balls)
constexpr double kMaxForce = MAX_FORCE * 10;
constexpr std::size_t kMaxText = 256;

std::optional<double> num(const json& m, const char* key) {
  if (!m.contains(key) || !m[key].is_number()) return std::nullopt;
  const double v = m[key].get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> wholeNumber(const json& v, int lo, int hi) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  // The range is tested on the double, before the cast, as converting a value too large for int
  // would be undefined. A number written as 3.0 is accepted, 3.5 is not.
  if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) return std::nullopt;
  return int(d);
}

std::optional<std::string> boundedText(const json& v, std::size_t maxLen = kMaxText) {
  if (!v.is_string()) return std::nullopt;
  std::string s = v.get<std::string>();
  if (s.size() > maxLen) return std::nullopt;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  return s;
}

bool onScreen(double x, double y, double W, double H) {
  return x >= -kMargin && x <= W + kMargin && y >= -kMargin && y <= H + kMargin;
}

std::optional<std::vector<int>> iconList(const json& v, int n) {
  if (!v.is_array() || v.size() > size_t(n)) return std::nullopt;
  std::vector<int> out;
  for (const auto& e : v) {
    auto i = wholeNumber(e, 1, n);
    if (!i) return std::nullopt;
    out.push_back(*i);
  }
  return out;
}

// Returns empty text on success and otherwise the reason; out is written only once all five values
// have passed.
std::string parseShot(const json& d, double W, double H, ShotData& out) {
  auto r = num(d, "r"), fx = num(d, "xForce"), fy = num(d, "yForce"), cx = num(d, "ctX"), cy = num(d, "ctY");
  if (!r || !fx || !fy || !cx || !cy) return "shot data without five finite numbers";
  if (std::abs(*r) > 3600) return "shot angle out of range";
  // Limits the length of the force, not each part alone, so a diagonal shot cannot exceed a
  // straight one.
  if (std::hypot(*fx, *fy) > kMaxForce) return "shot force out of range";
  if (!onScreen(*cx, *cy, W, H)) return "shot point off the table";
  out = {*r, *fx, *fy, *cx, *cy};
  return "";
}

// Fills out as it reads, so after an error it may be half filled and must not be used.
std::string parseTable(const json& d, int n, double W, double H, TableState& out) {
  auto cue = d.contains("currCue") ? wholeNumber(d["currCue"], 0, 1 << 30) : std::nullopt;
  if (!cue) return "table state without a shot counter";
  out.currCue = *cue;
  // One position more than there are flags: the numbered balls in order, then the cue ball. A
  // 9-ball table has ten positions and nine flags.
  if (!d.contains("ballsPos") || !d["ballsPos"].is_array() || d["ballsPos"].size() != size_t(n + 1))
    return "table state positions of the wrong length";
  for (const auto& p : d["ballsPos"]) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
      return "table state position is no pair of numbers";
    const double x = p[0].get<double>(), y = p[1].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y) || !onScreen(x, y, W, H)) return "table state position out of range";
    out.ballsPos.push_back({x, y});
  }
  if (!d.contains("ballActive") || !d["ballActive"].is_array() || d["ballActive"].size() != size_t(n))
    return "table state flags of the wrong length";
  for (const auto& f : d["ballActive"]) {
    if (!f.is_boolean()) return "table state flag is no boolean";
    out.ballActive.push_back(f.get<bool>());
  }
  if (!d.contains("isPlayerFouled") || !d["isPlayerFouled"].is_boolean()) return "table state without a foul flag";
  out.isPlayerFouled = d["isPlayerFouled"].get<bool>();
  auto mine = d.contains("myBalls") ? wholeNumber(d["myBalls"], 0, n) : std::nullopt;
  auto theirs = d.contains("playerBalls") ? wholeNumber(d["playerBalls"], 0, n) : std::nullopt;
  if (!mine || !theirs) return "table state counts out of range";
  out.myBalls = *mine;
  out.playerBalls = *theirs;
  auto myIcons = d.contains("myBallIcons") ? iconList(d["myBallIcons"], n) : std::nullopt;
  auto theirIcons = d.contains("playerBallIcons") ? iconList(d["playerBallIcons"], n) : std::nullopt;
  if (!myIcons || !theirIcons) return "table state icon rows are no ball lists";
  out.myBallIcons = *myIcons;
  out.playerBallIcons = *theirIcons;
  return "";
}

// Only a bad cue index rejects the card. A name or record that is missing or too long becomes
// empty text, so the opponent can still be shown.
std::string parseIntro(const json& d, PlayerIntro& out) {
  if (d.contains("stickIndex")) {
    auto i = wholeNumber(d["stickIndex"], 1, 99);
    if (!i) return "player card with a bad cue index";
    out.stickIndex = *i;
  }
  auto name = d.contains("realName") ? boundedText(d["realName"], 64) : std::nullopt;
  out.realName = name.value_or("");
  auto wl = d.contains("winsLoses") ? boundedText(d["winsLoses"], 32) : std::nullopt;
  out.winsLoses = wl.value_or("");
  if (d.contains("gender")) {
    // Gender may come as a whole number or as text; both end up as text, 1 becoming "1".
    if (d["gender"].is_number_integer()) out.gender = std::to_string(d["gender"].get<long long>());
    else out.gender = boundedText(d["gender"], 16);
  }
  if (d.contains("fb")) out.fb = boundedText(d["fb"], kMaxText);
  return "";
}

// "scheme://host:port" of an http(s) address, lower case, with the scheme's port made explicit; "" for
// anything else.
std::string origin(const std::string& url) {
  const auto sep = url.find("://");
  if (sep == std::string::npos) return "";
  std::string scheme = url.substr(0, sep);
  for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return "";
  const auto start = sep + 3;
  const auto end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // User info before an '@' is refused, because the text in front of it could be mistaken for the
  // host.
  if (authority.empty() || authority.find('@') != std::string::npos) return "";
  for (auto& c : authority) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto colon = authority.rfind(':');
  // In a bracketed IPv6 host the last colon can lie before the ']', in which case it separates no
  // port.
  const bool hasPort = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
  // With the default port written out, an address that omits 443 under https equals one that names
  // it.
  if (!hasPort) authority += scheme == "https" ? ":443" : ":80";
  else if (colon + 1 == authority.size()) return "";
  return scheme + "://" + authority;
}

// Resting balls touch, pressed together at most by the physics' contact slop (a fraction of a point):
// the rounding at each stroke separates what it pressed deeper (wholeTable). The margin is wide.
constexpr double kOverlapTolerance = 2;
constexpr double kEdgeTolerance = 1;

bool onCloth(Point p, const Cloth& c) {
  if (std::abs(p.x - c.cx) <= c.width / 2 + kEdgeTolerance && std::abs(p.y - c.cy) <= c.height / 2 + kEdgeTolerance)
    return true;
  // A ball can come to rest in a pocket's mouth, past the line of the cushions, without dropping.
  for (const auto& k : c.pockets)
    if (std::hypot(p.x - k.x, p.y - k.y) < 2 * c.ballD) return true;
  return false;
}
// At a diameter of 30 two centres may come as near as 28; only a smaller distance counts as an
// overlap.
bool overlap(Point a, Point b, const Cloth& c) { return std::hypot(a.x - b.x, a.y - b.y) < c.ballD - kOverlapTolerance; }

}  // namespace

std::string layoutError(const TableState& t, const Cloth& c) {
  std::vector<Point> inPlay;
  for (size_t i = 0; i < t.ballActive.size() && i < t.ballsPos.size(); ++i)
    if (t.ballActive[i]) inPlay.push_back(t.ballsPos[i]);
  // After a foul the cue ball is in hand, so its last position is not held against the layout.
  // Balls out of play are left out above for the same reason: their positions mean nothing on the
  // cloth.
  if (!t.isPlayerFouled && !t.ballsPos.empty()) inPlay.push_back(t.ballsPos.back());
  for (const auto& p : inPlay)
    if (!onCloth(p, c)) return "table state ball off the cloth";
  for (size_t i = 0; i < inPlay.size(); ++i)
    for (size_t j = i + 1; j < inPlay.size(); ++j)
      if (overlap(inPlay[i], inPlay[j], c)) return "table state balls overlap";
  return "";
}

// Applies the tests of layoutError() to a single spot; inPlay should hold just the balls on the
// table, without the cue ball itself.
std::string spotError(Point p, const std::vector<Point>& inPlay, const Cloth& c) {
  if (!onCloth(p, c)) return "cue ball off the cloth";
  for (const auto& b : inPlay)
    if (overlap(p, b, c)) return "cue ball over a ball";
  return "";
}

bool onServer(const std::string& url, const std::string& server) {
  const std::string o = origin(url);
  // The empty test matters: two unusable addresses both give an empty origin and would otherwise
  // count as the same server.
  return !o.empty() && o == origin(server);
}

// Sets either error or the one payload that belongs to the state, so callers must look at error
// first. The state is kept even when its data is refused.
Parsed parseMessage(const json& m, int n, double W, double H, const Cloth& cloth) {
  Parsed p;
  if (!m.is_object() || !m.contains("state")) {
    p.error = "message without a state";
    return p;
  }
  auto state = wholeNumber(m["state"], 0, 1000);
  if (!state) {
    p.error = "message state is no whole number";
    return p;
  }
  p.state = *state;
  const bool needsData = p.state != STATE_PLAYER_QUIT && p.state != STATE_ALL_BALL_SLEEP;
  static const json empty = json::object();
  const json& d = m.contains("data") ? m["data"] : empty;
  if (needsData && p.state >= 1 && p.state <= 14 && !d.is_object()) {
    p.error = "message data is no record";
    return p;
  }
  switch (p.state) {
    case STATE_PLAYER_SHOT: {
      ShotData s;
      p.error = parseShot(d, W, H, s);
      // The balls may differ a little between the tables, so only the cloth is checked here.
      if (p.error.empty() && !onCloth({s.ctX, s.ctY}, cloth)) p.error = "shot point off the cloth";
      if (p.error.empty()) p.shot = s;
      break;
    }
    case STATE_SYNCHRONOUS: {
      TableState t;
      p.error = parseTable(d, n, W, H, t);
      // Each check runs only while error is empty, so the first reason found is the one reported.
      // The layout test relies on the lengths parseTable() has verified.
      if (p.error.empty()) p.error = layoutError(t, cloth);
      if (p.error.empty()) p.table = std::move(t);
      break;
    }
    case STATE_PLACE_CUE_BALL: {
      auto x = num(d, "cbX"), y = num(d, "cbY");
      if (!x || !y || !onScreen(*x, *y, W, H)) p.error = "cue-ball placement out of range";
      else if (!onCloth({*x, *y}, cloth)) p.error = "cue-ball placement off the cloth";
      else p.placement = Placement{*x, *y};
      break;
    }
    case STATE_MOVE_STICK: {
      auto r = num(d, "r");
      if (!r || std::abs(*r) > 3600) p.error = "aim angle out of range";
      else p.stickRot = *r;
      break;
    }
    case STATE_GET_PLAYER_STICK_INDEX: {
      PlayerIntro i;
      p.error = parseIntro(d, i);
      if (p.error.empty()) p.intro = i;
      break;
    }
    case STATE_CHAT: {
      auto t = d.contains("contents") ? boundedText(d["contents"]) : std::nullopt;
      if (!t) p.error = "chat phrase is no short text";
      else p.text = t;
      break;
    }
    case STATE_DOWNLOAD_SOUND: {
      auto u = d.contains("url") ? boundedText(d["url"], 1024) : std::nullopt;
      // rfind with position 0 can match only at the start, so this is a prefix test; the scheme
      // must be in lower case.
      if (!u || (u->rfind("http://", 0) != 0 && u->rfind("https://", 0) != 0)) p.error = "voice link is no web address";
      else p.text = u;
      break;
    }
    // States without a payload pass with their number alone; whether they mean anything is left to
    // the caller.
    default: break;
  }
  return p;
}

// The keys here and in the builders below must stay those parseMessage() looks up, or the
// receiving table refuses the message.
json shotMessage(const ShotData& d) {
  return {{"state", STATE_PLAYER_SHOT},
          {"data", {{"r", d.r}, {"xForce", d.xForce}, {"yForce", d.yForce}, {"ctX", d.ctX}, {"ctY", d.ctY}}}};
}

json tableMessage(const TableState& t, double W, double H, Point tableXY) {
  json pos = json::array();
  // Two numbers in braces become a JSON array, the pair parseTable() expects. The cue ball must be
  // the last entry of ballsPos.
  for (const auto& p : t.ballsPos) pos.push_back({p.x, p.y});
  json active = json::array();
  for (bool b : t.ballActive) active.push_back(b);
  return {{"state", STATE_SYNCHRONOUS},
          {"data",
           {{"currCue", t.currCue},
            {"ballsPos", pos},
            {"deviceW", W},
            {"deviceH", H},
            {"tableX", tableXY.x},
            {"tableY", tableXY.y},
            {"isPlayerFouled", t.isPlayerFouled},
            {"myBalls", t.myBalls},
            {"playerBalls", t.playerBalls},
            {"myBallIcons", t.myBallIcons},
            {"playerBallIcons", t.playerBallIcons},
            {"ballActive", active}}}};
}

json placementMessage(const Placement& p) {
  return {{"state", STATE_PLACE_CUE_BALL}, {"data", {{"cbX", p.cbX}, {"cbY", p.cbY}}}};
}

json stickMessage(double r) { return {{"state", STATE_MOVE_STICK}, {"data", {{"r", r}}}}; }

json introMessage(const PlayerIntro& p) {
  json d = {{"stickIndex", p.stickIndex}, {"realName", p.realName}, {"winsLoses", p.winsLoses}};
  // An absent value leaves its key out instead of sending null, so the reader's contains() test
  // stays false.
  if (p.gender) d["gender"] = *p.gender;
  if (p.fb) d["fb"] = *p.fb;
  return {{"state", STATE_GET_PLAYER_STICK_INDEX}, {"data", d}};
}

json chatMessage(const std::string& text) { return {{"state", STATE_CHAT}, {"data", {{"contents", text}}}}; }
json voiceMessage(const std::string& url) { return {{"state", STATE_DOWNLOAD_SOUND}, {"data", {{"url", url}}}}; }
// Fits the quit and all-balls-asleep states, which parseMessage() accepts without data.
json bareMessage(int state) { return {{"state", state}}; }

}  // namespace tw::onlineRules
