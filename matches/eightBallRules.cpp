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

const char* playerName(Player p) { return p == Player::user ? "user" : "bot"; }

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

Player other(Player p) { return p == Player::user ? Player::bot : Player::user; }

Group otherGroup(Group g) {
  if (g == Group::solid) return Group::stripe;
  if (g == Group::stripe) return Group::solid;
  return Group::none;
}

namespace {

Group groupOfType(BallType t) {
  if (t == BallType::solid) return Group::solid;
  if (t == BallType::stripe) return Group::stripe;
  return Group::none;
}

Effects potObjectBall(MatchState& s, int n, double v, int pocket) {
  Effects e;
  e.mechanic = Mechanic::pocketObjectBall;
  e.sounds.push_back({SoundId::potSFX});
  s.hasTouched[n] = true;
  const Group t = groupOfType(ballType(n));
  const Player shooter = s.currentPlayer;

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

Effects potCueBall(MatchState& s) {
  Effects e;
  e.mechanic = Mechanic::pocketCueBall;
  e.sounds.push_back({SoundId::foulSFX});
  s.fouled = true;
  return e;
}

double accuracyOf(double numerator, int shots) {
  if (shots <= 0) return 0;
  return std::min(100.0, numerator * 100.0 / shots);
}

}  // namespace

void resetMatch(MatchState& s) { s = MatchState{}; }

void strokeBegins(MatchState& s, Player shooter) {
  if (s.decided) return;
  s.currentPlayer = shooter;
  s.switchTurn = true;
  s.fouled = false;
  s.userFirstHits.clear();
  s.botFirstHits.clear();
  if (shooter == Player::user) s.userShots += 1;
}

Effects firstContact(MatchState& s, int ballIndex) {
  Effects e;
  if (s.decided || ballIndex < 1 || ballIndex > 15) return e;
  auto& list = s.currentPlayer == Player::user ? s.userFirstHits : s.botFirstHits;
  list.push_back(ballType(ballIndex));
  return e;
}

Effects ballPotted(MatchState& s, int ballIndex, double speed, int pocketIndex) {
  if (s.decided || ballIndex < 0 || ballIndex > 15) return {};
  if (ballIndex == 0) return potCueBall(s);
  if (ballIndex == 8) return potEightBall(s);
  if (s.hasTouched[ballIndex]) return {};
  return potObjectBall(s, ballIndex, speed, pocketIndex);
}

Effects onCollision(MatchState& s, const Body& a, const Body& b) {
  using K = Body::Kind;
  if (s.decided) return {};
  const bool cueInvolved = a.kind == K::cueBall || b.kind == K::cueBall;
  auto pick = [&](K x, K y) -> std::pair<const Body*, const Body*> {
    if (a.kind == x && b.kind == y) return {&a, &b};
    if (b.kind == x && a.kind == y) return {&b, &a};
    return {nullptr, nullptr};
  };

  Effects e;
  if (auto [cue, pocket] = pick(K::cueBall, K::pocket); cue && !cue->inHand) {
    e = potCueBall(s);
  } else if (auto [cue2, ball] = pick(K::cueBall, K::ball); cue2 && !cue2->inHand) {
    e = firstContact(s, ball->index);
  } else if (auto [ball2, pocket2] = pick(K::ball, K::pocket); ball2) {
    // A ball already taken meeting a pocket again does nothing.
    e = ballPotted(s, ball2->index, ball2->speed, pocket2->index);
  } else if (pick(K::cushion, K::cueBall).first || pick(K::cushion, K::ball).first) {
    e.mechanic = Mechanic::cushionRecord;
  }
  if (cueInvolved) e.sounds.insert(e.sounds.begin(), Sound{SoundId::ballCollsionSFX});
  return e;
}

bool isWrongFirstHit(MatchState& s) {
  const Player p = s.currentPlayer;
  const auto& list = p == Player::user ? s.userFirstHits : s.botFirstHits;
  const Group g = s.groupOf(p);
  bool wrong = false;
  if (!s.groupsJustAssigned && g != Group::none && s.scoreOf(p) != 7) {
    wrong = list.empty() || groupOfType(list.front()) != g;
  }
  s.userFirstHits.clear();
  s.botFirstHits.clear();
  return wrong;
}

ShotResolution onShotEnd(MatchState& s) {
  ShotResolution r;
  if (s.decided) {
    r.matchOver = true;
    return r;
  }
  r.shooter = s.currentPlayer;
  if (!s.fouled) {
    if (isWrongFirstHit(s)) {
      s.fouled = true;
      r.wrongFirstHit = true;
    }
  } else {
    s.userFirstHits.clear();
    s.botFirstHits.clear();
  }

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
  if (r.nextPlayer == Player::bot) {
    r.startBotTurn = true;
  } else if (s.userGroup != Group::none) {
    r.feedback.push_back({FeedbackKind::showHalo, 0, 0, groupName(s.userGroup)});
  }

  s.fouled = false;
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
  const double a = won ? winAccuracy(s.userScore, s.userShots) : loseAccuracy(s.userScore, s.userShots);
  return {accuracyText(a), s.userShots, time};
}

}  // namespace tw::eightBallRules
