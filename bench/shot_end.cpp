// The wait at the end of a shot: from the last visible motion (a ball at 3 points per second or more, or a
// pocketing fade under way) to the shot end, over random strokes of the user in headless 8-ball matches.
// Reports the distribution in seconds. TW_BENCH_STROKES overrides the number of strokes (default 200).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/log.h"
#include "scenario/gamescene/match_driver.h"

namespace {

constexpr double kVisibleSpeed = 3;  // points per second

int strokeCount() {
  const char* v = std::getenv("TW_BENCH_STROKES");
  return v ? std::max(1, std::atoi(v)) : 200;
}

bool inMotion(const tw::gameObjects::Ball* b) {
  if (!b || !b->body || !b->body->isActive()) return false;
  if (b->alpha > 0 && b->alpha < 1) return true;  // a pocketing fade
  const auto v = b->body->getLinearVelocity();
  return std::hypot(v.x, v.y) >= kVisibleSpeed;
}

bool anyInMotion(const tw::TableScene& s) {
  if (inMotion(s.cueBall.get())) return true;
  return std::any_of(s.balls.begin(), s.balls.end(), [](const auto& b) { return inMotion(b.get()); });
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(std::lround(q * double(v.size() - 1)))];
}

void BM_ShotEndAfterLastMotion(benchmark::State& state) {
  platform::setLogSink([](const std::string&) {});
  std::vector<double> waits;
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
      d->strike(power(rng));
      double lastMotion = d->h.now();
      const double giveUpAt = lastMotion + 120e3;
      while (s->shotEnds.size() == ends && !d->decided() && d->h.now() < giveUpAt) {
        d->h.frames(1);
        if (anyInMotion(*s)) lastMotion = d->h.now();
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
  std::printf("last visible motion to shot end over %zu strokes (s): min %.2f, p10 %.2f, median %.2f, mean %.2f, "
              "p90 %.2f, max %.2f\n",
              waits.size(), percentile(waits, 0), percentile(waits, 0.1), percentile(waits, 0.5), mean,
              percentile(waits, 0.9), percentile(waits, 1));
  platform::setLogSink({});
}
BENCHMARK(BM_ShotEndAfterLastMotion)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
