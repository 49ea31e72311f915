/*
 * Turns physics contacts and stroke ends into 8-ball decisions, changing only the MatchState
 * passed in and returning effects for the caller to carry out. A stroke runs from strokeBegins
 * through onCollision, which hands firstContact and ballPotted to strokeRules as callbacks, to
 * onShotEnd, which hands over isWrongFirstHit to judge the contacts gathered on the way. Potting
 * the 8 sets `decided`, and from then on firstContact and ballPotted do nothing. The remaining
 * functions work out achievements and the result overlay's figures.
 */
#include "matches/eightBallRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tw::eightBallRules {

BallType ballType(int index) {
  if (index <= 0) return BallType::cueBall;
  if (index < 8) return BallType::solid;
  if (index == 8) return BallType::eightBall;
  return BallType::stripe;
}

const char* groupName(Group g) {
  switch (g) {
    case Group::solid: return "solid";
    case Group::stripe: return "stripe";
    default: return "";
  }
}

const char* typeName(BallType t) {
  switch (t) {
    case BallType::cueBall: return "cueBall";
    case BallType::solid: return "solid";
    case BallType::eightBall: return "eightBall";
    default: return "stripe";
  }
}

Group otherGroup(Group g) {
  if (g == Group::solid) return Group::stripe;
  if (g == Group::stripe) return Group::solid;
  return Group::none;
}

namespace {

// The cue ball and the 8 belong to no group, which isWrongFirstHit relies on to reject the 8 as a
// first contact.
Group groupOfType(BallType t) {
  if (t == BallType::solid) return Group::solid;
  if (t == BallType::stripe) return Group::stripe;
  return Group::none;
}

Effects potObjectBall(MatchState& s, int n, double v, int pocket) {
  Effects e;
  e.mechanic = Mechanic::pocketObjectBall;
  e.sounds.push_back({SoundId::potSFX});
  // Marked before scoring, so ballPotted ignores further pocket contacts of the same ball.
  s.hasTouched[n] = true;
  const Group t = groupOfType(ballType(n));
  const Player shooter = s.currentPlayer;

  // This must precede the comparison below, so that the deciding pot already counts for the
  // shooter: if the user pots the 11 first, the user gets stripes, the bot solids, and the user's
  // score becomes 1.
  if (s.groupOf(shooter) == Group::none) {
    s.groupOf(shooter) = t;
    s.groupOf(other(shooter)) = otherGroup(t);
    s.switchTurn = false;
    s.groupsJustAssigned = true;
  }

  if (t == s.groupOf(shooter)) {
    s.scoreOf(shooter) += 1;
    s.switchTurn = false;
    if (shooter == Player::user) {
      e.feedback.push_back({FeedbackKind::addIcon, 0, n, "user"});
      e.feedback.push_back({FeedbackKind::showCongratInfo, 0, 0, ""});
      e.feedback.push_back({FeedbackKind::displayYeah, 400, 1, ""});
      e.sounds.push_back({SoundId::niceShotSFX, 800});
      e.logLines.push_back("user get score, " + std::to_string(n) + " in pocket");
      const double limit = t == Group::stripe ? 15 : 18;
      if (v > limit) e.feedback.push_back({FeedbackKind::showFlashEffect, 0, pocket, ""});
    } else {
      e.feedback.push_back({FeedbackKind::addIcon, 0, n, "bot"});
      e.feedback.push_back({FeedbackKind::displayYeah, 400, 2, ""});
      if (v > 18) e.feedback.push_back({FeedbackKind::showFlashEffect, 0, pocket, ""});
    }
  } else {
    e.logLines.push_back(t == Group::solid ? "user or bot fouled" : "user or bot fouled - stripe");
    // The point goes to the ball's own group even when the opponent pots it. A score is thus the
    // number of that group's balls off the table, and 7 means cleared.
    s.scoreOf(other(shooter)) += 1;
    s.fouled = true;
  }
  return e;
}

Effects potEightBall(MatchState& s) {
  Effects e;
  e.mechanic = Mechanic::pocketEightBall;
  MatchEnd end;
  if (s.currentPlayer == Player::user) {
    // Balls potted earlier in the same stroke already count: at 6 the user loses, at 7 the user
    // wins.
    end = s.userScore < 7 ? MatchEnd{Outcome::userLoses, EndReason::userPottedEightEarly}
                          : MatchEnd{Outcome::userWins, EndReason::userClearedAndPottedEight};
  } else {
    end = s.botScore < 7 ? MatchEnd{Outcome::userWins, EndReason::botPottedEightEarly}
                         : MatchEnd{Outcome::userLoses, EndReason::botClearedAndPottedEight};
  }
  e.sounds.push_back({end.outcome == Outcome::userWins ? SoundId::niceShotSFX : SoundId::crowdSFX});
  s.decided = end;
  e.matchEnd = end;
  return e;
}

double accuracyOf(double numerator, int shots) {
  if (shots <= 0) return 0;
  // The cap matters when one stroke pots several balls: 7 balls in 5 strokes would give 140.
  return std::min(100.0, numerator * 100.0 / shots);
}

}  // namespace

Effects firstContact(MatchState& s, int ballIndex) {
  Effects e;
  if (s.decided || ballIndex < 1 || ballIndex > 15) return e;
  // Each contact is stored in order, but isWrongFirstHit reads only the front one.
  s.firstHitsOf(s.currentPlayer).push_back(ballType(ballIndex));
  return e;
}

Effects ballPotted(MatchState& s, int ballIndex, double speed, int pocketIndex) {
  if (s.decided || ballIndex < 0 || ballIndex > 15) return {};
  if (ballIndex == 0) return strokeRules::potCueBall(s);
  if (ballIndex == 8) return potEightBall(s);
  if (s.hasTouched[ballIndex]) return {};
  return potObjectBall(s, ballIndex, speed, pocketIndex);
}

Effects onCollision(MatchState& s, const Body& a, const Body& b) {
  return strokeRules::onCollision(s, a, b, firstContact, ballPotted);
}

bool isWrongFirstHit(MatchState& s) {
  const Player p = s.currentPlayer;
  const auto& list = s.firstHitsOf(p);
  const Group g = s.groupOf(p);
  bool wrong = false;
  if (!s.groupsJustAssigned && g != Group::none && s.scoreOf(p) != 7) {
    // An empty list means no object ball was touched, which is wrong as well.
    wrong = list.empty() || groupOfType(list.front()) != g;
  }
  // Emptied even when the test was skipped, so that no contact is judged with the next stroke.
  s.clearFirstHits();
  return wrong;
}

ShotResolution onShotEnd(MatchState& s) {
  ShotResolution r = strokeRules::endStroke(s, isWrongFirstHit);
  if (r.matchOver) return r;
  if (r.nextPlayer == Player::user && s.userGroup != Group::none)
    r.feedback.push_back({FeedbackKind::showHalo, 0, 0, groupName(s.userGroup)});
  // Cleared only after endStroke, because isWrongFirstHit, passed to it, reads the flag to spare
  // the stroke that assigned the groups.
  s.groupsJustAssigned = false;
  return r;
}

const std::vector<std::vector<int>>& defaultUpgradeCosts() {
  // Row 1 is the cue row; rows 2 and 3 are path length and power.
  static const std::vector<std::vector<int>> costs{{}, {0, 20, 60}, {0, 35, 70}};
  return costs;
}

std::optional<int> achievementAfterWin(int totalWin, const std::vector<int>& purchasesData,
                                       const std::vector<std::vector<int>>& upgradeCosts) {
  std::optional<int> index;
  if (totalWin > 0 && totalWin % 3 == 0) index = 1;
  for (size_t row = 2; row <= upgradeCosts.size(); ++row) {
    if (row > purchasesData.size()) break;
    // Rows count from 1 and vectors from 0. With level 1 stored for row 2, next is 2 and its cost
    // is levels[1], so 20 wins announce row 2. A row at its last level has no next cost and is
    // passed over.
    const int next = purchasesData[row - 1] + 1;
    const auto& levels = upgradeCosts[row - 1];
    if (next >= 1 && static_cast<size_t>(next) <= levels.size() && totalWin == levels[next - 1]) {
      index = static_cast<int>(row);
    }
  }
  return index;
}

double winAccuracy(int userScore, int userShots) { return accuracyOf(userScore + 1, userShots); }

double loseAccuracy(int userScore, int userShots) { return accuracyOf(userScore, userShots); }

std::string accuracyText(double accuracy) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", accuracy);
  return buf;
}

ResultFields resultFields(const MatchState& s, const std::string& time) {
  const bool won = s.decided && s.decided->outcome == Outcome::userWins;
  // An undecided match takes the losing formula, without the extra ball for the 8.
  const double a = won ? winAccuracy(s.userScore, s.userShots) : loseAccuracy(s.userScore, s.userShots);
  return {accuracyText(a), s.userShots, time};
}

}  // namespace tw::eightBallRules
