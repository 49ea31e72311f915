/*
 * Turns shots chosen by the game's own bot code into touches on the harness, so a test can play
 * one stroke or a whole match through the same input a player uses. The play loops step frames
 * until the user may act, place the cue ball if it is in hand, then pass a bot shot to shoot,
 * which adds random error before aim and strike. Scores, turns and positions are not cached in the
 * driver but read from the live scene, so the matching table scene must be current.
 */
#pragma once
// Boots the 9-ball scene and practice headless and plays the user's side: aims by a drag on the table,
// strikes with the power slider, places the ball in hand, with a small seeded aiming error.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/composerCanvas.h"
#include "core/setupFile.h"
#include "matches/gameScene2.h"
#include "matches/practiceScene.h"
#include "scenario/gamescene/match_driver.h"
#include "support/stand_in.h"

namespace tw::test {

// The 9-ball scene with a note of every shot end and of the arrow at each user turn.
struct WatchedNineBall : tw::gameScene2 {
  struct ShotEnd {
    nineBallRules::ShotResolution resolution;
    bool arrowShown = false;  // a bounce has just begun
    bool targetOnTable = false;
    int userScore = 0, botScore = 0;
  };
  std::vector<ShotEnd> shotEnds;

  void onShotEnd() override {
    // The base handler runs first, so the note below holds the rules, scores and arrow as they
    // stand after it.
    tw::gameScene2::onShotEnd();
    ShotEnd s;
    if (lastResolution) s.resolution = *lastResolution;
    s.arrowShown = targetArrow->isVisible && arrowCount == 0;
    s.targetOnTable = rules.targetBall && ballOnTable(*rules.targetBall);
    s.userScore = rules.userScore;
    s.botScore = rules.botScore;
    shotEnds.push_back(s);
  }
};

class TableDriver {
public:
  TableDriver(const std::string& first, platform::BackendKind backend = platform::BackendKind::Null, uint64_t seed = 1)
      : h(backend, seed), rng(uint32_t(seed)) {
    tw::test::loadGame();
    using platform::composer::registerScene;
    registerScene("gameScene2", [] { return std::make_unique<WatchedNineBall>(); });
    registerScene("practiceScene", [] { return std::make_unique<tw::practiceScene>(); });
    registerScene("composerCanvas", [] { return std::make_unique<tw::composerCanvas>(); });
    useStandIns({"pauseScene", "pointSelOverlay", "winOverlay", "loseOverlay", "modeScene", "menuScene"});
    go(first);
  }

  Harness h;
  std::mt19937 rng;
  // Half-width of the uniform error, so 1.0 turns a shot by up to one degree either way; it is
  // read at each shot and must not be negative.
  double aimErrorDeg = 1.0;

  void go(const std::string& scene) {
    platform::composer::gotoScene(scene);
    h.frames(2);
  }
  // Null when the current scene is not a table; cuePos, aim, strike and the placement methods
  // dereference it unchecked.
  TableScene* table() const { return dynamic_cast<TableScene*>(platform::composer::getScene(platform::composer::getSceneName())); }
  WatchedNineBall* nine() const { return dynamic_cast<WatchedNineBall*>(platform::composer::getScene("gameScene2")); }
  tw::practiceScene* practice() const { return dynamic_cast<tw::practiceScene*>(platform::composer::getScene("practiceScene")); }

  platform::Point cuePos() const { return {table()->cueBall->x, table()->cueBall->y}; }

  // Only the direction of dir counts: the drag ends 60 units behind the cue ball, so a ball at
  // (100, 100) with dir (1, 0) is aimed from (40, 100). A zero vector sends no touch.
  void aim(platform::Point dir) {
    const double len = std::hypot(dir.x, dir.y);
    if (len == 0) return;
    const auto c = cuePos();
    h.touch("began", constants::_W / 2, constants::_H / 2 + 40);
    h.touch("moved", c.x - 60 * dir.x / len, c.y - 60 * dir.y / len);
    h.touch("ended", c.x - 60 * dir.x / len, c.y - 60 * dir.y / len);
  }

  // p is the fraction of the slider's height; the move stops at 0.999 of it even when the release
  // goes to 1.
  void strike(double p) {
    auto* s = table();
    const double top = s->sliderTop(), height = s->sliderHeight();
    h.touch("began", s->powerSlider->x, s->powerSlider->y);
    h.touch("moved", s->powerSlider->x, top + height * std::min(p, 0.999));
    h.touch("ended", s->powerSlider->x, top + height * p);
  }

  bool dragBallInHand(double x, double y) {
    const auto c = cuePos();
    h.touch("began", c.x, c.y);
    h.touch("moved", x, y);
    h.touch("ended", x, y);
    h.frames(1);
    return table()->cueBall->canPlace;
  }

  // An alert means the spot was refused: it is answered and false tells placeBallInHand to try the
  // next spot.
  bool confirm() {
    h.tap("id=confirm");
    if (platform::native::isAlertShown()) {
      platform::native::answerAlert(1);
      h.frames(1);
      return false;
    }
    return !table()->cueBall->isFindingPlace;
  }

  // Tries the spots in order and stops at the first one accepted; if none is, it returns with the
  // ball still in hand. Without a target the pocket lines are skipped.
  void placeBallInHand(std::optional<int> target) {
    std::vector<platform::Point> spots;
    const auto view = table()->tableView();
    const auto place = nineBallRules::botPlaceCueBall(view, target);
    if (place.found) spots.push_back(place.pos);
    // Behind the target on each pocket line, then anywhere.
    if (auto b = target ? table()->ball(*target) : nullptr)
      for (int p = 1; p <= 6; ++p) {
        auto pk = table()->pocket(p);
        const double dx = pk->x - b->x, dy = pk->y - b->y, len = std::hypot(dx, dy);
        // Subtracting the ball-to-pocket direction puts the spot on the far side of the ball from
        // the pocket, so cue ball, target and pocket lie in line.
        for (double k : {3.5, 2.5, 5.0}) spots.push_back({b->x - k * view.D * dx / len, b->y - k * view.D * dy / len});
      }
    for (double fx : {0.75, 0.6, 0.4, 0.25, 0.85, 0.15})
      for (double fy : {0.5, 0.3, 0.7, 0.2, 0.8})
        spots.push_back({(constants::_W - game::tableWidth) / 2 + game::tableWidth * fx,
                         (constants::_H - game::tableHeight) / 2 + game::tableHeight * fy});
    for (const auto& p : spots)
      if (dragBallInHand(p.x, p.y) && confirm()) return;
  }

  void shoot(const botPlayer::BotShot& shot) {
    std::uniform_real_distribution<double> err(-aimErrorDeg, aimErrorDeg);
    const double a = std::atan2(shot.forceVector.y, shot.forceVector.x) + err(rng) * M_PI / 180;
    aim({std::cos(a), std::sin(a)});
    std::uniform_real_distribution<double> boost(1.0, 1.25);
    // The boost comes before the clamp: 0.9 of MAX_FORCE boosted by 1.2 gives 1.08 and is struck
    // at 1.0, while very weak shots are raised to 0.12.
    strike(std::clamp(shot.force / constants::MAX_FORCE * boost(rng), 0.12, 1.0));
  }

  // ---- 9-ball

  bool nineDecided() const { return nine()->rules.decided.has_value(); }
  bool userToActNine() const {
    auto* s = nine();
    return s->isPlaying && s->canAim && !s->sleepCheckTimer && !s->botShotTransition &&
           s->rules.currentPlayer == nineBallRules::Player::user;
  }
  // The condition is tested before each frame, and the limit is measured on the harness clock, not
  // in real time.
  bool waitFor(const std::function<bool()>& ready, double maxMs = 120000) {
    const double end = h.now() + maxMs;
    while (h.now() < end) {
      if (ready()) return true;
      h.frames(1);
    }
    return false;
  }
  // The bot's choice for the target, aimed at its ghost point.
  void playNineShot() {
    auto* s = nine();
    if (s->cueBall->isFindingPlace) placeBallInHand(s->rules.targetBall.value_or(1));
    // The view is taken after any placement, so the bot sees the cue ball where it now lies.
    shoot(nineBallRules::botTurn(s->tableView(), s->rules.targetBall));
  }
  // False means either that a wait timed out or that the strokes ran out undecided.
  bool playNineMatch(int maxStrokes = 150) {
    for (int i = 0; i < maxStrokes; ++i) {
      if (!waitFor([&] { return nineDecided() || userToActNine(); })) return false;
      if (nineDecided()) return true;
      playNineShot();
    }
    return nineDecided();
  }

  // ---- practice: the widest clear cut over every ball on the table, else the nearest ball

  bool practiceDone() const { return practice()->overlayState == "winOverlay"; }
  bool userToActPractice() const {
    auto* s = practice();
    return s->isPlaying && s->canAim && practice::touchIsAvailable && !s->sleepCheckTimer;
  }
  void playPracticeShot() {
    auto* s = practice();
    if (s->cueBall->isFindingPlace) placeBallInHand(std::nullopt);
    const auto view = s->tableView();
    std::optional<int> bestBall, bestPocket;
    double bestAngle = 0;
    for (const auto& b : view.balls) {
      if (!b.onTable) continue;
      const auto t = nineBallRules::botChooseTarget(view, b.index);
      if (!t.ball || !t.pocket) continue;
      const double a = botPlayer::cutAngle(view, *t.pocket, *t.ball).value_or(0);
      // The strict comparison keeps the earlier ball on a tie: angles 150, 170, 170 choose the
      // second. A missing angle counts as 0 but can still win if no other ball beats it.
      if (!bestBall || a > bestAngle) bestBall = t.ball, bestPocket = t.pocket, bestAngle = a;
    }
    if (!bestBall) bestBall = nineBallRules::nearestBall(view, 1, 15);
    if (!bestBall) return;
    auto shot = botPlayer::botShoot(view, *bestBall, bestPocket);
    // With no pocket to aim for, the force is fixed at half, which shoot's boost turns into a
    // strike between 0.5 and 0.625.
    if (!bestPocket) shot.force = constants::MAX_FORCE * 0.5;
    shoot(shot);
  }
  bool playPractice(int maxStrokes = 250) {
    for (int i = 0; i < maxStrokes; ++i) {
      if (!waitFor([&] { return practiceDone() || userToActPractice(); })) return false;
      if (practiceDone()) return true;
      playPracticeShot();
    }
    return practiceDone();
  }
};

}  // namespace tw::test
