/*
 * Advances a 9-ball match from contact and shot-end events and works out the bot's choices from a
 * table view. onCollision passes contacts to firstContact and ballPotted, which record hits, move
 * targetBall and return the effects to carry out. onShotEnd judges the stroke against
 * shotTargetBall, then fixes the target for the next one. The bot functions use only the view and
 * target given to them and change no match state.
 */
#include "matches/nineBallRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/common.h"
#include "core/constants.h"
#include "matches/eightBallRules.h"

namespace tw::nineBallRules {

namespace {

using strokeRules::other;

// The next ball above n still on the table (the 9 never leaves without ending the match).
std::optional<int> nextOnTable(const MatchState& s, int n) {
  // With 4 already gone, the search after ball 3 returns 5.
  for (int i = n + 1; i <= kBalls; ++i)
    if (s.onTable(i)) return i;
  return std::nullopt;
}

// Legal and foul pots alike give the shooter an icon and a point. The point is added last, because
// the end record takes userScore without the deciding 9.
Effects potObjectBall(MatchState& s, int n, double v, int pocket) {
  Effects e;
  e.mechanic = Mechanic::pocketObjectBall;
  e.sounds.push_back({SoundId::potSFX});
  s.hasTouched[size_t(n)] = true;
  const Player shooter = s.currentPlayer;

  if (n == kBalls) {
    const bool shooterWins = !s.targetBall || *s.targetBall == kBalls;
    // If the bot drops the 9 while 4 is the target, both sides of the comparison are false, so the
    // user wins.
    const bool userWins = (shooter == Player::user) == shooterWins;
    MatchEnd end{userWins ? Outcome::userWins : Outcome::userLoses,
                 !s.targetBall ? EndReason::nineOnBreak
                               : (shooterWins ? EndReason::nineAsTarget : EndReason::nineTooEarly),
                 shooter, s.userScore};
    s.decided = end;
    e.matchEnd = end;
    e.sounds.push_back({userWins ? SoundId::niceShotSFX : SoundId::crowdSFX});
  }

  // Without a target any pot clears switchTurn, and breakPotted keeps the branch below from
  // calling it a foul.
  if (!s.targetBall) {
    s.switchTurn = false;
    s.breakPotted = true;
  }

  if (s.targetBall && n == *s.targetBall) {
    if (shooter == Player::user) {
      e.feedback.push_back({FeedbackKind::showCongratInfo, 0, 0, ""});
      e.feedback.push_back({FeedbackKind::displayYeah, 400, 1, ""});
      e.sounds.push_back({SoundId::niceShotSFX, 800});
    } else {
      e.feedback.push_back({FeedbackKind::displayYeah, 400, 2, ""});
    }
    s.switchTurn = false;
    e.logLines.push_back("user get score, " + std::to_string(n) + " in pocket");
    // The target moves within the stroke: with 3 as target, dropping 3 and then 4 is legal for
    // both, while dropping 4 first is a foul.
    if (*s.targetBall < kBalls) s.targetBall = nextOnTable(s, n);
    if (v > 18) e.feedback.push_back({FeedbackKind::showFlashEffect, 0, pocket, ""});
  } else if (!s.breakPotted) {
    e.logLines.push_back("user or bot fouled");
    s.fouled = true;
  }

  e.feedback.push_back({FeedbackKind::addIcon, 0, n, strokeRules::playerName(shooter)});
  s.scoreOf(shooter) += 1;
  return e;
}

}  // namespace

// Counts through the columns, which hold 3 - d balls each. Ball 5 is second in column 3, so d is 0
// and y is (313 + 68) * s. A number outside 1-9 gets the screen centre.
platform::Point rackSpot(int n, double s, double lastBallX) {
  int k = 0;
  for (int c = 1; c <= 5; ++c) {
    const int d = std::abs(3 - c);
    for (int r = 1; r <= 3 - d; ++r)
      if (++k == n) return {constants::_W / 2 - (lastBallX - 27 * c) * s, (313 + 34 * r + 15 * d) * s};
  }
  return {constants::_W / 2, constants::_H / 2};
}

std::optional<int> MatchState::lowestOnTable() const {
  for (int i = 1; i <= kBalls; ++i)
    if (onTable(i)) return i;
  return std::nullopt;
}

Effects firstContact(MatchState& s, int ballIndex) {
  if (s.decided || ballIndex < 1 || ballIndex > kBalls) return {};
  s.firstHitsOf(s.currentPlayer).push_back(ballIndex);
  return {};
}

// A ball already taken off is ignored, so repeated contacts score once; nothing counts after the
// match is decided.
Effects ballPotted(MatchState& s, int ballIndex, double speed, int pocketIndex) {
  if (s.decided || ballIndex < 0 || ballIndex > kBalls) return {};
  if (ballIndex == 0) return strokeRules::potCueBall(s);
  if (s.hasTouched[size_t(ballIndex)]) return {};
  return potObjectBall(s, ballIndex, speed, pocketIndex);
}

Effects onCollision(MatchState& s, const Body& a, const Body& b) {
  return strokeRules::onCollision(s, a, b, firstContact, ballPotted);
}

bool isWrongFirstHit(MatchState& s) {
  bool wrong = false;
  // This stroke's pots are already in the score. After a dry break, touching 2 first and dropping
  // target 1 is wrong, while a stroke that drops nothing passes.
  if (s.userScore + s.botScore > 0 && !s.breakPotted) {
    const auto& list = s.firstHitsOf(s.currentPlayer);
    // targetBall may have moved during the stroke, so the first hit is compared with the target it
    // began with.
    wrong = list.empty() || !s.shotTargetBall || list.front() != *s.shotTargetBall;
  }
  s.clearFirstHits();
  return wrong;
}

ShotResolution onShotEnd(MatchState& s) {
  // Must come first: isWrongFirstHit reads breakPotted and shotTargetBall, which are overwritten
  // below.
  ShotResolution r{strokeRules::endStroke(s, isWrongFirstHit), {}, {}};
  if (r.matchOver) return r;
  r.targetAtTurn = s.targetBall;
  if (!s.targetBall) s.targetBall = s.lowestOnTable();
  s.breakPotted = false;
  s.shotTargetBall = s.targetBall;
  r.targetBall = s.targetBall;
  return r;
}

ResultFields resultFields(const MatchState& s, const std::string& time) {
  const bool won = s.decided && s.decided->outcome == Outcome::userWins;
  // winAccuracy adds the deciding ball itself, so the live score would count a 9 dropped by the
  // user twice.
  const int score = s.decided ? s.decided->userScoreAtEnd : s.userScore;
  const double a = won ? eightBallRules::winAccuracy(score, s.userShots) : eightBallRules::loseAccuracy(score, s.userShots);
  return {eightBallRules::accuracyText(a), s.userShots, time};
}

// ---------------------------------------------------------------- the bot

namespace {

const botPlayer::ObjectBall* onTableIn(const botPlayer::TableView& t, int index) {
  for (const auto& b : t.balls)
    if (b.index == index) return b.onTable ? &b : nullptr;
  return nullptr;
}

}  // namespace

std::optional<int> botTargetBall(const botPlayer::TableView& t, std::optional<int> target) {
  // A given target is returned unchecked; botChooseTarget tests whether it is on the table.
  if (target) return target;
  for (int i = 1; i <= kBalls; ++i)
    if (onTableIn(t, i)) return i;
  return std::nullopt;
}

std::optional<int> nearestBall(const botPlayer::TableView& t, int first, int last) {
  return botPlayer::nearestBall(t, first, last, std::nullopt);
}

int findFallbackTarget(const botPlayer::TableView& t) {
  for (int i = 1; i <= kBalls; ++i)
    if (onTableIn(t, i)) return i;
  return kBalls;
}

botPlayer::Target botChooseTarget(const botPlayer::TableView& t, std::optional<int> target) {
  const auto ball = botTargetBall(t, target);
  if (!ball) return {};
  const botPlayer::Target best = botPlayer::widestCut(t, onTableIn(t, *ball) ? std::vector<int>{*ball} : std::vector<int>{});
  if (best.ball) return best;
  // A range of one ball yields that ball, or none if it is off the table.
  return {nineBallRules::nearestBall(t, *ball, *ball), std::nullopt};
}

botPlayer::BotShot botTurn(const botPlayer::TableView& t, std::optional<int> target) {
  // The qualified names keep argument-dependent lookup from adding botPlayer functions as
  // candidates.
  return botPlayer::turnFor(t, nineBallRules::botChooseTarget(t, target), nineBallRules::findFallbackTarget(t));
}

botPlayer::Placement botPlaceCueBall(const botPlayer::TableView& t, std::optional<int> target) {
  std::vector<int> candidates;
  // A given target that is off the table leaves the list empty; the other balls are not tried
  // instead.
  if (target) {
    if (onTableIn(t, *target)) candidates.push_back(*target);
  } else {
    for (int i = 1; i <= kBalls; ++i)
      if (onTableIn(t, i)) candidates.push_back(i);
  }

  return botPlayer::placeCueBallFor(t, candidates);
}

}  // namespace tw::nineBallRules
