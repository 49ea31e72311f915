// The bot's choice of shot on a full rack, and a whole headless 8-ball match from the break to the result.
#include <benchmark/benchmark.h>

#include "platform/log.h"
#include "scenario/gamescene/match_driver.h"

namespace {

void quiet() {
  platform::setLogSink([](const std::string&) {});
}

// Goal: under 0.2 ms per choice, with the real ray casts of the physics world.
void BM_BotChooseTargetFullRack(benchmark::State& state) {
  quiet();
  tw::test::MatchDriver d;
  const auto view = d.scene->botView();
  for (auto _ : state) {
    auto target = tw::botPlayer::botChooseTarget(view);
    benchmark::DoNotOptimize(target);
  }
  platform::setLogSink({});
}
BENCHMARK(BM_BotChooseTargetFullRack)->Unit(benchmark::kMicrosecond);

// The whole turn as the scene runs it: the table read from the bodies, the choice and the stroke.
void BM_BotTurnFromTheScene(benchmark::State& state) {
  quiet();
  tw::test::MatchDriver d;
  for (auto _ : state) {
    auto shot = tw::botPlayer::botTurn(d.scene->botView());
    benchmark::DoNotOptimize(shot);
  }
  platform::setLogSink({});
}
BENCHMARK(BM_BotTurnFromTheScene)->Unit(benchmark::kMicrosecond);

// Goal: under 3 s of wall time from the break to the result overlay.
void BM_WholeMatch(benchmark::State& state) {
  quiet();
  uint64_t seed = 1;
  int64_t strokes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<tw::test::MatchDriver>(platform::BackendKind::Null, seed++);
    state.ResumeTiming();
    const bool done = d->playMatch();
    state.PauseTiming();
    if (!done) state.SkipWithError("the match did not end");
    strokes += int64_t(d->scene->strikes.size());
    d.reset();
    state.ResumeTiming();
  }
  state.counters["strokes"] = benchmark::Counter(double(strokes), benchmark::Counter::kAvgIterations);
  platform::setLogSink({});
}
BENCHMARK(BM_WholeMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
