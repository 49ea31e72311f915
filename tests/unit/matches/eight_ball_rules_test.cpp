/*
 * Plays eight-ball strokes against the rules without physics, feeding in events by hand. A stroke
 * opens with strokeBegins(), takes contacts and pots, and closes with onShotEnd(), which judges it
 * and names the next player. Groups, scores and the foul flag live in the MatchState that is
 * passed along, so strokes within one test build on each other. Sounds, feedback and log lines
 * come back as plain values to compare.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "matches/eightBallRules.h"

namespace {

using namespace tw::eightBallRules;

// The delay must match exactly, so a sound due after 800 ms is not found with the default of 0.
bool hasSound(const Effects& e, SoundId id, int delay = 0) {
  return std::find(e.sounds.begin(), e.sounds.end(), Sound{id, delay}) != e.sounds.end();
}

bool hasFeedback(const std::vector<Feedback>& fb, FeedbackKind k) {
  return std::any_of(fb.begin(), fb.end(), [&](const Feedback& f) { return f.kind == k; });
}

// A stroke by `who`: first contacts, then pots (ball, speed), then the shot end.
ShotResolution stroke(MatchState& s, Player who, std::vector<int> contacts, std::vector<int> pots = {},
                      double speed = 10) {
  // Contacts are reported before pots, so a scratch in this helper always follows the touches.
  // Pots share one speed and go to pocket 1; tests that care about either call ballPotted()
  // themselves.
  strokeBegins(s, who);
  for (int c : contacts) firstContact(s, c);
  for (int p : pots) ballPotted(s, p, speed, 1);
  return onShotEnd(s);
}

TEST(EightBallRules, BreakWithoutPotPassesTurnWithoutFoul) {
  MatchState s;
  auto r = stroke(s, Player::user, {15});
  EXPECT_FALSE(r.fouled);
  EXPECT_TRUE(r.turnPassed);
  EXPECT_EQ(r.nextPlayer, Player::bot);
  EXPECT_FALSE(r.ballInHand);
  EXPECT_TRUE(r.startBotTurn);
  EXPECT_EQ(s.userShots, 1);
  EXPECT_EQ(s.userGroup, Group::none);

  // A bot stroke touching nothing before the groups exist is no foul either.
  r = stroke(s, Player::bot, {});
  EXPECT_FALSE(r.fouled);
  EXPECT_EQ(r.nextPlayer, Player::user);
  // Only the user's strokes are counted here, so the bot's turn leaves the 1 from the break.
  EXPECT_EQ(s.userShots, 1);
}

TEST(EightBallRules, FirstPotAssignsGroupsAndKeepsTurn) {
  MatchState s;
  strokeBegins(s, Player::user);
  firstContact(s, 15);
  Effects e = ballPotted(s, 3, 20, 4);
  EXPECT_EQ(e.mechanic, Mechanic::pocketObjectBall);
  EXPECT_EQ(s.userGroup, Group::solid);
  EXPECT_EQ(s.botGroup, Group::stripe);
  EXPECT_EQ(s.userScore, 1);
  EXPECT_TRUE(hasSound(e, SoundId::potSFX));
  EXPECT_TRUE(hasSound(e, SoundId::niceShotSFX, 800));
  // The order of the list is checked too. addIcon carries the ball number 3, and showFlashEffect
  // carries pocket 4.
  EXPECT_EQ(e.feedback, (std::vector<Feedback>{{FeedbackKind::addIcon, 0, 3, "user"},
                                               {FeedbackKind::showCongratInfo, 0, 0, ""},
                                               {FeedbackKind::displayYeah, 400, 1, ""},
                                               {FeedbackKind::showFlashEffect, 0, 4, ""}}));
  EXPECT_EQ(e.logLines, std::vector<std::string>{"user get score, 3 in pocket"});

  // The stroke that assigned the groups is spared the first-contact test (it touched a stripe).
  auto r = onShotEnd(s);
  EXPECT_FALSE(r.fouled);
  EXPECT_FALSE(r.turnPassed);
  EXPECT_EQ(r.nextPlayer, Player::user);
  EXPECT_EQ(r.feedback, (std::vector<Feedback>{{FeedbackKind::showHalo, 0, 0, "solid"}}));

  // The next stroke is judged: a stripe first is a foul, ball in hand for the bot.
  r = stroke(s, Player::user, {12, 2});
  // Only the first touch counts: the user owns solids, and reaching the 2 after the 12 does not
  // save the stroke.
  EXPECT_TRUE(r.wrongFirstHit);
  EXPECT_TRUE(r.resetCueball);
  EXPECT_EQ(r.ballInHand, Player::bot);
  EXPECT_EQ(r.feedback, (std::vector<Feedback>{{FeedbackKind::showFouledInfo, 0, 0, "You"}}));
}

TEST(EightBallRules, BotPotAddsIconAndCheerOnly) {
  MatchState s;
  stroke(s, Player::user, {1});
  strokeBegins(s, Player::bot);
  firstContact(s, 9);
  Effects e = ballPotted(s, 9, 30, 2);
  EXPECT_EQ(s.botGroup, Group::stripe);
  EXPECT_EQ(s.botScore, 1);
  EXPECT_EQ(e.feedback, (std::vector<Feedback>{{FeedbackKind::addIcon, 0, 9, "bot"},
                                               {FeedbackKind::displayYeah, 400, 2, ""},
                                               {FeedbackKind::showFlashEffect, 0, 2, ""}}));
  EXPECT_FALSE(hasSound(e, SoundId::niceShotSFX, 800));
  auto r = onShotEnd(s);
  // startBotTurn is set although the turn did not pass, because the bot has to be started again
  // for its next stroke.
  EXPECT_TRUE(r.startBotTurn);
  EXPECT_FALSE(r.turnPassed);
}

TEST(EightBallRules, SolidThenStripeInOneStrokeIsAFoul) {
  MatchState s;
  strokeBegins(s, Player::user);
  firstContact(s, 4);
  ballPotted(s, 4, 5, 1);
  // The 4 has just made the user solid, so the 11 belongs to the bot: it raises the bot's score
  // and turns a stroke that began well into a foul.
  Effects e = ballPotted(s, 11, 5, 2);
  EXPECT_EQ(s.userGroup, Group::solid);
  EXPECT_EQ(s.userScore, 1);
  EXPECT_EQ(s.botScore, 1);
  EXPECT_FALSE(hasFeedback(e.feedback, FeedbackKind::addIcon));
  EXPECT_EQ(e.logLines, std::vector<std::string>{"user or bot fouled - stripe"});
  auto r = onShotEnd(s);
  EXPECT_TRUE(r.fouled);
  EXPECT_EQ(r.ballInHand, Player::bot);
  EXPECT_TRUE(r.startBotTurn);
}

TEST(EightBallRules, OtherGroupPotRaisesOtherScoreAndFouls) {
  MatchState s;
  s.userGroup = Group::solid;
  s.botGroup = Group::stripe;
  strokeBegins(s, Player::bot);
  firstContact(s, 10);
  Effects e = ballPotted(s, 2, 40, 3);
  EXPECT_EQ(s.userScore, 1);
  EXPECT_EQ(s.botScore, 0);
  // Even at speed 40 there is no flash, since a pot for the other side earns no feedback.
  EXPECT_TRUE(e.feedback.empty());
  EXPECT_EQ(e.logLines, std::vector<std::string>{"user or bot fouled"});
  auto r = onShotEnd(s);
  EXPECT_FALSE(r.wrongFirstHit);  // the pot foul stands; the contact is not tested
  EXPECT_EQ(r.ballInHand, Player::user);
  EXPECT_EQ(r.feedback, (std::vector<Feedback>{{FeedbackKind::showFouledInfo, 0, 0, "Bot"},
                                               {FeedbackKind::showHalo, 0, 0, "solid"}}));
}

TEST(EightBallRules, EightBallDecidesAtOnce) {
  // Seven own balls is the dividing line: the 8 wins at 7 and loses below it, for either player. A
  // scratch in the same stroke changes nothing, as the two rows at 7 with scratch show.
  struct Case {
    Player shooter;
    int shooterScore;
    bool scratch;
    Outcome outcome;
    EndReason reason;
  } cases[] = {
      {Player::user, 0, false, Outcome::userLoses, EndReason::userPottedEightEarly},
      {Player::user, 6, false, Outcome::userLoses, EndReason::userPottedEightEarly},
      {Player::user, 7, false, Outcome::userWins, EndReason::userClearedAndPottedEight},
      {Player::user, 7, true, Outcome::userWins, EndReason::userClearedAndPottedEight},
      {Player::user, 6, true, Outcome::userLoses, EndReason::userPottedEightEarly},
      {Player::bot, 3, false, Outcome::userWins, EndReason::botPottedEightEarly},
      {Player::bot, 7, false, Outcome::userLoses, EndReason::botClearedAndPottedEight},
      {Player::bot, 7, true, Outcome::userLoses, EndReason::botClearedAndPottedEight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << playerName(c.shooter) << " at " << c.shooterScore << " scratch " << c.scratch);
    MatchState s;
    strokeBegins(s, Player::user);  // the user always breaks
    // The row with the user at 0 skips this and runs with no groups assigned, covering an 8 that
    // drops on the break.
    if (c.shooterScore > 0 || c.shooter == Player::bot) {
      s.userGroup = Group::solid;
      s.botGroup = Group::stripe;
    }
    s.scoreOf(c.shooter) = c.shooterScore;
    strokeBegins(s, c.shooter);
    // Ball 0 is the cue ball, and it goes down before the 8 so that the foul already stands when
    // the match is decided.
    if (c.scratch) ballPotted(s, 0, 10, 2);
    Effects e = ballPotted(s, 8, 10, 5);
    EXPECT_EQ(e.mechanic, Mechanic::pocketEightBall);
    EXPECT_FALSE(hasSound(e, SoundId::potSFX));
    ASSERT_TRUE(e.matchEnd);
    EXPECT_EQ(*e.matchEnd, (MatchEnd{c.outcome, c.reason}));
    EXPECT_TRUE(hasSound(e, c.outcome == Outcome::userWins ? SoundId::niceShotSFX : SoundId::crowdSFX));

    // Once decided, nothing more happens: the 8 meeting another pocket, the shot end.
    EXPECT_FALSE(ballPotted(s, 8, 10, 6).matchEnd);
    EXPECT_TRUE(onShotEnd(s).matchOver);
  }
}

TEST(EightBallRules, FirstContactTest) {
  // The user is solid in each row. At a score of 7 the user is on the 8 and no first contact is
  // wrong, not even none; at 3 the first touch has to be a solid.
  struct Case {
    const char* what;
    std::vector<int> contacts;
    int score;
    bool wrong;
  } cases[] = {
      {"no contact", {}, 3, true},
      {"no contact on the 8", {}, 7, false},
      {"other group first", {10, 2}, 3, true},
      {"the 8 first", {8}, 3, true},
      {"the 8 first on the 8", {8}, 7, false},
      {"any ball on the 8", {12}, 7, false},
      {"own group first", {2, 10}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatchState s;
    s.userGroup = Group::solid;
    s.botGroup = Group::stripe;
    s.userScore = c.score;
    auto r = stroke(s, Player::user, c.contacts);
    EXPECT_EQ(r.wrongFirstHit, c.wrong);
    EXPECT_EQ(r.fouled, c.wrong);
    EXPECT_EQ(r.ballInHand.has_value(), c.wrong);
    EXPECT_TRUE(s.userFirstHits.empty());
  }
}

TEST(EightBallRules, FoulStrokeListDoesNotLeakIntoNextStroke) {
  MatchState s;
  s.userGroup = Group::solid;
  s.botGroup = Group::stripe;
  // The user touches a stripe and scratches: the scratch is the foul, the list is dropped.
  auto r = stroke(s, Player::user, {9}, {0});
  EXPECT_TRUE(r.fouled);
  EXPECT_FALSE(r.wrongFirstHit);
  r = stroke(s, Player::bot, {10});
  EXPECT_FALSE(r.fouled);
  // If the 9 from the user's earlier stroke were still listed, it would count as the first touch
  // here and make this a foul.
  r = stroke(s, Player::user, {3});
  EXPECT_FALSE(r.fouled);
}

TEST(EightBallRules, FlashEffectNeedsSpeed) {
  // The limits are exclusive: 18 gives no flash and 18.5 does. The user's stripes need only more
  // than 15, while the bot potting the same 12 at 16 gets none.
  struct Case {
    Player shooter;
    int ball;
    double speed;
    bool flash;
  } cases[] = {
      {Player::user, 2, 18, false}, {Player::user, 2, 18.5, true}, {Player::user, 12, 15, false},
      {Player::user, 12, 15.5, true}, {Player::bot, 12, 16, false}, {Player::bot, 12, 18.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << playerName(c.shooter) << " ball " << c.ball << " at " << c.speed);
    MatchState s;
    // The shooter must own the ball, since a foul pot would give no feedback whatever the speed;
    // the swap below does this for the bot.
    s.userGroup = c.ball < 8 ? Group::solid : Group::stripe;
    s.botGroup = otherGroup(s.userGroup);
    if (c.shooter == Player::bot) std::swap(s.userGroup, s.botGroup);
    strokeBegins(s, c.shooter);
    Effects e = ballPotted(s, c.ball, c.speed, 6);
    EXPECT_EQ(hasFeedback(e.feedback, FeedbackKind::showFlashEffect), c.flash);
  }
}

TEST(EightBallRules, CollisionDispatch) {
  using K = Body::Kind;
  MatchState s;
  strokeBegins(s, Player::user);

  // Bodies arrive in either order, so the cue ball stands second here and first in the last call.
  Effects e = onCollision(s, {K::cushion, 0}, {K::cueBall, 0});
  EXPECT_EQ(e.mechanic, Mechanic::cushionRecord);
  EXPECT_EQ(e.sounds, std::vector<Sound>{{SoundId::ballCollsionSFX}});

  e = onCollision(s, {K::pocket, 2}, {K::cueBall, 0, true});  // in hand: the sound only
  EXPECT_EQ(e.mechanic, Mechanic::none);
  EXPECT_EQ(e.sounds, std::vector<Sound>{{SoundId::ballCollsionSFX}});
  EXPECT_FALSE(s.fouled);

  e = onCollision(s, {K::ball, 7}, {K::cueBall, 0});
  EXPECT_EQ(s.userFirstHits, std::vector<BallType>{BallType::solid});

  e = onCollision(s, {K::ball, 7}, {K::ball, 9});
  EXPECT_EQ(e.mechanic, Mechanic::none);
  EXPECT_TRUE(e.sounds.empty());

  e = onCollision(s, {K::pocket, 3}, {K::ball, 12, false, 20});
  EXPECT_EQ(e.mechanic, Mechanic::pocketObjectBall);
  // The same ball meets a second pocket with the bodies reversed; the score must stay at 1.
  e = onCollision(s, {K::ball, 12, false, 20}, {K::pocket, 4});  // taken already
  EXPECT_EQ(e.mechanic, Mechanic::none);
  EXPECT_EQ(s.userScore, 1);

  e = onCollision(s, {K::cueBall, 0}, {K::pocket, 1});
  EXPECT_EQ(e.mechanic, Mechanic::pocketCueBall);
  EXPECT_EQ(e.sounds, (std::vector<Sound>{{SoundId::ballCollsionSFX}, {SoundId::foulSFX}}));
  EXPECT_TRUE(s.fouled);
}

TEST(EightBallRules, Achievements) {
  const std::vector<int> stored{3, 1, 1};
  // With these levels, index 1 comes at 3, 6, 21, 36 and 60 wins, which are multiples of 3. Index
  // 2 comes at 20 and index 3 at 35; 70 gives nothing, so 35 does not repeat.
  struct Case {
    int wins;
    std::optional<int> index;
  } cases[] = {{1, std::nullopt}, {3, 1}, {6, 1}, {20, 2}, {21, 1}, {35, 3}, {36, 1}, {60, 1}, {70, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wins);
    EXPECT_EQ(achievementAfterWin(c.wins, stored), c.index);
  }
  // A raised path level moves its announcement to the next cost.
  EXPECT_EQ(achievementAfterWin(60, {3, 2, 1}), 2);
  // With the second level at 2, the 20 that announced index 2 above is silent, while at 60 index 2
  // takes precedence over index 1.
  EXPECT_EQ(achievementAfterWin(20, {3, 2, 1}), std::nullopt);
  // A short saved record announces no upgrade.
  EXPECT_EQ(achievementAfterWin(20, {3}), std::nullopt);
}

TEST(EightBallRules, AccuracyText) {
  EXPECT_EQ(accuracyText(100), "100.00");
  EXPECT_EQ(accuracyText(7.5), " 7.50");
  // A win counts the 8 as one more ball: (6 + 1) / 10 is 70 percent. With 7 balls in 4 strokes
  // that would be 200, so it is capped at 100, and a loss with no strokes gives 0 and not a
  // division by zero.
  EXPECT_EQ(accuracyText(winAccuracy(6, 10)), "70.00");
  EXPECT_EQ(accuracyText(winAccuracy(7, 4)), "100.00");
  EXPECT_EQ(accuracyText(loseAccuracy(1, 3)), "33.33");
  EXPECT_EQ(accuracyText(loseAccuracy(0, 0)), " 0.00");

  MatchState s;
  strokeBegins(s, Player::user);
  strokeBegins(s, Player::bot);  // the bot drops the 8 early: a win on one stroke
  ballPotted(s, 8, 1, 1);
  // The user has no ball but one stroke, so the winning formula gives (0 + 1) / 1, and the bot's
  // stroke stays out of totalCues.
  ResultFields f = resultFields(s, "00:01:05");
  EXPECT_EQ(f.accuracy, "100.00");
  EXPECT_EQ(f.totalCues, 1);
  EXPECT_EQ(f.time, "00:01:05");
}

}  // namespace
