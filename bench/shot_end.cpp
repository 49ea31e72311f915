// The wait at the end of a shot: from the last visible motion (a ball at 3 points per second or more, or a
// pocketing fade under way) to the shot end, over random strokes of the user in headless 8-ball matches.
// Reports the distribution in seconds, and the largest move in one frame of a ball slower than 3 points per
// second. TW_BENCH_STROKES overrides the number of strokes (default 200); TW_BENCH_OUTCOMES names a file
// that gets each stroke's first contact and pots, one line a stroke, to compare two builds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/physics.h"
#include "scenario/gamescene/match_driver.h"

namespace {

constexpr double kVisibleSpeed = 3;  // points per second

int strokeCount() {
  const char* v = std::getenv("TW_BENCH_STROKES");
  return v ? std::max(1, std::atoi(v)) : 200;
}

double speedOf(const tw::gameObjects::Ball& b) {
  const auto v = b.body->getLinearVelocity();
  return std::hypot(v.x, v.y);
}

bool inMotion(const tw::gameObjects::Ball* b) {
  if (!b || !b->body || !b->body->isActive()) return false;
  if (b->alpha > 0 && b->alpha < 1) return true;  // a pocketing fade
  return speedOf(*b) >= kVisibleSpeed;
}

bool anyInMotion(const tw::TableScene& s) {
  if (inMotion(s.cueBall.get())) return true;
  return std::any_of(s.balls.begin(), s.balls.end(), [](const auto& b) { return inMotion(b.get()); });
}

// The largest move in one frame of a ball on the table that is slower than kVisibleSpeed before and after
// it, over all frames and over the frames that leave every ball on the table that slow (the last creep; in
// the others a faster ball may have pushed it within the frame).
struct SlowMoves {
  struct Seen {
    tw::gameObjects::Ball* ball;
    double x, y;
  };
  std::vector<Seen> before;
  double largest = 0, largestAllSlow = 0;

  static bool onTable(const tw::gameObjects::Ball* b) {
    return b && b->body && b->body->isActive() && b->alpha == 1 && !b->hasTouched;
  }
  static bool slow(const tw::gameObjects::Ball* b) { return speedOf(*b) < kVisibleSpeed; }
  template <class F> static void each(const tw::TableScene& s, F f) {
    f(s.cueBall.get());
    for (auto& b : s.balls) f(b.get());
  }
  void look(const tw::TableScene& s) {
    before.clear();
    each(s, [&](tw::gameObjects::Ball* b) {
      if (onTable(b) && slow(b)) before.push_back({b, b->x, b->y});
    });
  }
  void compare(const tw::TableScene& s) {
    bool allSlow = true;
    each(s, [&](tw::gameObjects::Ball* b) { allSlow = allSlow && (!onTable(b) || slow(b)); });
    for (auto& seen : before) {
      if (!onTable(seen.ball) || !slow(seen.ball)) continue;
      const double move = std::hypot(seen.ball->x - seen.x, seen.ball->y - seen.y);
      largest = std::max(largest, move);
      if (allSlow) largestAllSlow = std::max(largestAllSlow, move);
    }
  }
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(std::lround(q * double(v.size() - 1)))];
}

void BM_ShotEndAfterLastMotion(benchmark::State& state) {
  platform::setLogSink([](const std::string&) {});
  std::vector<double> waits;
  SlowMoves moves;
  std::ofstream outcomes;
  if (const char* path = std::getenv("TW_BENCH_OUTCOMES")) outcomes.open(path);
  for (auto _ : state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), power(0.1, 1.0);
    uint64_t seed = 1;
    auto d = std::make_unique<tw::test::MatchDriver>(platform::BackendKind::Null, seed);
    while (int(waits.size()) < strokeCount()) {
      if (d->decided() || !d->waitForUser() || d->decided()) {
        d.reset();  // one app at a time
        d = std::make_unique<tw::test::MatchDriver>(platform::BackendKind::Null, ++seed);
        continue;
      }
      auto* s = d->scene;
      if (s->cueBall->isFindingPlace) d->placeBallInHand();
      const size_t ends = s->shotEnds.size();
      const double a = angle(rng);
      d->aim({std::cos(a), std::sin(a)});
      int firstContact = -1;
      const auto listener = platform::physics::addCollisionListener([&](platform::CollisionEvent& e) {
        if (e.phase != "began" || firstContact >= 0) return;
        for (int i = 1; i <= 15; ++i)
          if (auto b = s->ball(i); b && ((e.object1 == s->cueBall && e.object2 == b) ||
                                         (e.object2 == s->cueBall && e.object1 == b)))
            firstContact = i;
      });
      d->strike(power(rng));
      double lastMotion = d->h.now();
      const double giveUpAt = lastMotion + 120e3;
      while (s->shotEnds.size() == ends && !d->decided() && d->h.now() < giveUpAt) {
        moves.look(*s);
        d->h.frames(1);
        if (s->shotEnds.size() == ends) moves.compare(*s);  // the shot end may put the cue ball back
        if (anyInMotion(*s)) lastMotion = d->h.now();
      }
      platform::physics::removeCollisionListener(listener);
      if (outcomes.is_open()) {
        outcomes << "seed " << seed << " stroke " << waits.size() << " first " << firstContact << " potted";
        for (int i = 1; i <= 15; ++i)
          if (auto b = s->ball(i); b && b->hasTouched) outcomes << ' ' << i;
        outcomes << (s->cueBall->isFindingPlace ? " in hand\n" : "\n");
      }
      if (d->decided()) continue;  // the 8 fell: the match ends at once, with no shot end
      if (s->shotEnds.size() == ends) break;  // no shot end: reported by the count
      waits.push_back((s->shotEnds.back().atMs - lastMotion) / 1000);
    }
  }
  double mean = 0;
  for (double w : waits) mean += w;
  if (!waits.empty()) mean /= double(waits.size());
  state.counters["strokes"] = double(waits.size());
  state.counters["wait_mean_s"] = mean;
  state.counters["wait_median_s"] = percentile(waits, 0.5);
  state.counters["wait_p90_s"] = percentile(waits, 0.9);
  state.counters["wait_max_s"] = percentile(waits, 1);
  state.counters["slow_ball_frame_move_max_pt"] = moves.largest;
  state.counters["all_slow_frame_move_max_pt"] = moves.largestAllSlow;
  std::printf("last visible motion to shot end over %zu strokes (s): min %.2f, p10 %.2f, median %.2f, mean %.2f, "
              "p90 %.2f, max %.2f\n",
              waits.size(), percentile(waits, 0), percentile(waits, 0.1), percentile(waits, 0.5), mean,
              percentile(waits, 0.9), percentile(waits, 1));
  std::printf("largest move in one frame of a ball slower than %.0f points/s: %.3f points; in a frame that "
              "leaves every ball that slow: %.3f points\n",
              kVisibleSpeed, moves.largest, moves.largestAllSlow);
  platform::setLogSink({});
}
BENCHMARK(BM_ShotEndAfterLastMotion)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
