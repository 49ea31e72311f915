#pragma once
// Boots the 8-ball scene headless and plays the user's side with the bot's own geometry: the same choice
// of ball and pocket, aimed by a drag on the table and struck with the power slider, with a small
// seeded error so that different seeds give different matches.
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "matches/botPlayer.h"
#include "matches/gameScene.h"
#include "platform/audio.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "support/harness.h"
#include "support/stand_in.h"

namespace tw::test {

// The 8-ball scene with a note of every shot end.
struct WatchedGameScene : tw::gameScene {
  struct ShotEnd {
    double atMs = 0;
    eightBallRules::ShotResolution resolution;
    eightBallRules::Group userGroup = eightBallRules::Group::none, botGroup = eightBallRules::Group::none;
    int userScore = 0, botScore = 0;
    int solidsTaken = 0, stripesTaken = 0;
    bool userInHand = false;  // the user's placement is on
  };
  std::vector<ShotEnd> shotEnds;
  std::function<void()> afterShotEnd;

  void onShotEnd() override {
    tw::gameScene::onShotEnd();
    ShotEnd s;
    s.atMs = platform::app().now();
    if (lastResolution) s.resolution = *lastResolution;
    s.userGroup = rules.userGroup;
    s.botGroup = rules.botGroup;
    s.userScore = rules.userScore;
    s.botScore = rules.botScore;
    for (int i = 1; i <= 15; ++i) {
      auto b = ball(i);
      if (!b || !b->hasTouched) continue;
      if (i < 8) ++s.solidsTaken;
      if (i > 8) ++s.stripesTaken;
    }
    s.userInHand = cueBall && cueBall->isFindingPlace && placementGroup->isVisible;
    shotEnds.push_back(s);
    if (afterShotEnd) afterShotEnd();
  }
};

class MatchDriver {
public:
  explicit MatchDriver(platform::BackendKind backend = platform::BackendKind::Null, uint64_t seed = 1)
      : h(backend, seed), rng(uint32_t(seed)) {
    tw::test::loadGame();
    platform::composer::registerScene("gameScene", [] { return std::make_unique<WatchedGameScene>(); });
    useStandIns({"pauseScene", "pointSelOverlay", "winOverlay", "loseOverlay", "modeScene", "menuScene"});
    platform::composer::gotoScene("gameScene");
    h.frames(2);
    scene = dynamic_cast<WatchedGameScene*>(platform::composer::getScene("gameScene"));
  }

  Harness h;
  WatchedGameScene* scene = nullptr;
  std::mt19937 rng;
  double aimErrorDeg = 1.0;  // largest seeded aim error

  bool decided() const { return scene->rules.decided.has_value(); }

  // The user may act: aim and strike, or place the cue ball.
  bool userToAct() const {
    return scene->isPlaying && scene->canAim && !scene->sleepCheckTimer &&
           scene->rules.currentPlayer == eightBallRules::Player::user && !scene->botShotTransition;
  }

  // Steps frames until the user may act or the match is decided; false after maxMs.
  bool waitForUser(double maxMs = 120000) {
    const double end = h.now() + maxMs;
    while (h.now() < end) {
      if (decided() || userToAct()) return true;
      h.frames(1);
    }
    return false;
  }

  platform::Point cuePos() const { return {scene->cueBall->x, scene->cueBall->y}; }

  // Turns the cue by a drag on the table so that the stroke goes along dir.
  void aim(platform::Point dir) {
    const double len = std::hypot(dir.x, dir.y);
    if (len == 0) return;
    const auto c = cuePos();
    h.touch("began", constants::_W / 2, constants::_H / 2 + 40);
    h.touch("moved", c.x - 60 * dir.x / len, c.y - 60 * dir.y / len);
    h.touch("ended", c.x - 60 * dir.x / len, c.y - 60 * dir.y / len);
  }

  // Presses the power slider and lets go at the height of power p.
  void strike(double p) {
    auto& s = *scene->powerSlider;
    const double top = scene->sliderTop(), height = scene->sliderHeight();
    h.touch("began", s.x, s.y);
    h.touch("moved", s.x, top + height * std::min(p, 0.999));
    h.touch("ended", s.x, top + height * p);
  }

  // Drags the ball in hand to (x, y); true when the spot is free.
  bool dragBallInHand(double x, double y) {
    const auto c = cuePos();
    h.touch("began", c.x, c.y);
    h.touch("moved", x, y);
    h.touch("ended", x, y);
    h.frames(1);
    return scene->cueBall->canPlace;
  }

  bool confirm() {
    h.tap("id=confirm");
    if (platform::native::isAlertShown()) {
      platform::native::answerAlert(1);
      h.frames(1);
      return false;
    }
    return !scene->cueBall->isFindingPlace;
  }

  // The table as the user's own side would see it with the bot's rules of choice.
  botPlayer::TableView userView() const {
    auto t = scene->tableView();
    t.botGroup = scene->rules.userGroup;
    t.botScore = scene->rules.userScore;
    return t;
  }

  void placeBallInHand() {
    std::vector<platform::Point> spots;
    const auto place = botPlayer::botPlaceCueBall(userView());
    if (place.found) spots.push_back(place.pos);
    for (double fx : {0.75, 0.6, 0.4, 0.25, 0.85, 0.15})
      for (double fy : {0.5, 0.3, 0.7, 0.2, 0.8}) {
        const double x = (constants::_W - game::tableWidth) / 2 + game::tableWidth * fx;
        const double y = (constants::_H - game::tableHeight) / 2 + game::tableHeight * fy;
        spots.push_back({x, y});
      }
    for (const auto& p : spots)
      if (dragBallInHand(p.x, p.y) && confirm()) return;
  }

  // One turn of the user: placement when in hand, then the bot's choice struck with a seeded error.
  void playUserShot() {
    if (scene->cueBall->isFindingPlace) placeBallInHand();
    const auto shot = botPlayer::botTurn(userView());
    std::uniform_real_distribution<double> err(-aimErrorDeg, aimErrorDeg);
    const double a = std::atan2(shot.forceVector.y, shot.forceVector.x) + err(rng) * M_PI / 180;
    aim({std::cos(a), std::sin(a)});
    std::uniform_real_distribution<double> boost(1.0, 1.25);
    const double p = std::clamp(shot.force / constants::MAX_FORCE * boost(rng), 0.12, 1.0);
    strike(p);
  }

  // Plays until the match is decided; false when it does not end within maxStrokes user turns.
  bool playMatch(int maxStrokes = 150) {
    for (int i = 0; i < maxStrokes; ++i) {
      if (!waitForUser()) return false;
      if (decided()) return true;
      playUserShot();
    }
    return decided();
  }
};

}  // namespace tw::test
