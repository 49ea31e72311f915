// Headless matches of the bot against a user side that plays with the bot's own geometry and a small aim
// error: 200 of 9-ball and 200 of 8-ball. Reports strokes per match (mean, max), the bot's pot and foul
// rates and the matches not decided within 300 strokes (goal: none).
// TW_BENCH_MATCHES overrides the number of matches of each kind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/log.h"
#include "scenario/ninepractice/table_driver.h"

namespace {

constexpr int kMaxStrokes = 300;

int matchCount() {
  const char* v = std::getenv("TW_BENCH_MATCHES");
  return v ? std::max(1, std::atoi(v)) : 200;
}

struct Tally {
  int matches = 0, unfinished = 0;
  long strokes = 0;
  int maxStrokes = 0;
  long botStrokes = 0, botPotStrokes = 0, botFoulStrokes = 0;
};

// What the loop needs to know of one match, whichever the rules.
struct Match {
  tw::TableScene* scene = nullptr;
  std::function<bool()> decided, userToAct;
  std::function<void()> playUser;
  std::function<size_t()> shotEnds;
  std::function<bool()> lastShotFouled;
  std::function<tw::test::Harness&()> harness;
};

int ballsOff(const tw::TableScene& s) {
  int n = 0;
  for (int i = 1; i <= int(s.balls.size()); ++i)
    if (!s.ballOnTable(i)) ++n;
  return n;
}

// Plays one match to its end or to kMaxStrokes strokes of both sides; adds its figures to t.
void play(Match& m, Tally& t) {
  auto& h = m.harness();
  size_t judged = 0;  // strokes already counted for pots and fouls
  size_t endsSeen = m.shotEnds();
  int offBefore = ballsOff(*m.scene);
  auto judge = [&](bool fouled) {
    const auto& st = m.scene->strikes;
    if (judged >= st.size()) return;
    const int off = ballsOff(*m.scene);
    if (st.back().byBot) {
      ++t.botStrokes;
      if (off > offBefore) ++t.botPotStrokes;
      if (fouled) ++t.botFoulStrokes;
    }
    offBefore = off;
    judged = st.size();
  };
  const double giveUpAt = h.now() + 3600e3;  // an hour of play: a stuck match
  while (!m.decided() && m.scene->strikes.size() < size_t(kMaxStrokes) && h.now() < giveUpAt) {
    if (m.shotEnds() != endsSeen) {
      endsSeen = m.shotEnds();
      judge(m.lastShotFouled());
    }
    if (m.userToAct()) m.playUser();
    else h.frames(1);
  }
  if (m.decided()) judge(false);
  const int n = int(m.scene->strikes.size());
  ++t.matches;
  t.strokes += n;
  t.maxStrokes = std::max(t.maxStrokes, n);
  if (!m.decided()) ++t.unfinished;
}

void report(benchmark::State& state, const char* kind, const Tally& t) {
  state.counters["matches"] = t.matches;
  state.counters["strokes_mean"] = t.matches ? double(t.strokes) / t.matches : 0;
  state.counters["strokes_max"] = t.maxStrokes;
  state.counters["bot_pot_rate"] = t.botStrokes ? double(t.botPotStrokes) / double(t.botStrokes) : 0;
  state.counters["bot_foul_rate"] = t.botStrokes ? double(t.botFoulStrokes) / double(t.botStrokes) : 0;
  state.counters["not_ended"] = t.unfinished;
  std::printf("%s: %d matches, strokes per match mean %.1f max %d, bot strokes %ld, pot rate %.3f, foul rate %.3f, "
              "not ended within %d strokes: %d\n",
              kind, t.matches, t.matches ? double(t.strokes) / t.matches : 0.0, t.maxStrokes, t.botStrokes,
              t.botStrokes ? double(t.botPotStrokes) / double(t.botStrokes) : 0.0,
              t.botStrokes ? double(t.botFoulStrokes) / double(t.botStrokes) : 0.0, kMaxStrokes, t.unfinished);
}

// Plays matchCount() matches, one per seed, of the driver that make builds; bind tells the loop how
// the driver's side acts.
template <class Make, class Bind>
void playMatches(benchmark::State& state, const char* kind, Make make, Bind bind) {
  platform::setLogSink([](const std::string&) {});
  Tally t;
  for (auto _ : state) {
    for (int seed = 1; seed <= matchCount(); ++seed) {
      auto d = make(uint64_t(seed));
      Match m = bind(*d);
      m.harness = [&]() -> tw::test::Harness& { return d->h; };
      play(m, t);
    }
  }
  report(state, kind, t);
  platform::setLogSink({});
}

template <class Scene>
void watchShotEnds(Match& m, Scene* s) {
  m.scene = s;
  m.shotEnds = [s] { return s->shotEnds.size(); };
  m.lastShotFouled = [s] { return !s->shotEnds.empty() && s->shotEnds.back().resolution.fouled; };
}

void BM_NineBallMatches(benchmark::State& state) {
  playMatches(
      state, "9-ball",
      [](uint64_t seed) { return std::make_unique<tw::test::TableDriver>("gameScene2", platform::BackendKind::Null, seed); },
      [](tw::test::TableDriver& d) {
        Match m;
        watchShotEnds(m, d.nine());
        m.decided = [&d] { return d.nineDecided(); };
        m.userToAct = [&d] { return d.userToActNine(); };
        m.playUser = [&d] { d.playNineShot(); };
        return m;
      });
}
BENCHMARK(BM_NineBallMatches)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EightBallMatches(benchmark::State& state) {
  playMatches(
      state, "8-ball",
      [](uint64_t seed) { return std::make_unique<tw::test::MatchDriver>(platform::BackendKind::Null, seed); },
      [](tw::test::MatchDriver& d) {
        Match m;
        watchShotEnds(m, d.scene);
        m.decided = [&d] { return d.decided(); };
        m.userToAct = [&d] { return d.userToAct(); };
        m.playUser = [&d] { d.playUserShot(); };
        return m;
      });
}
BENCHMARK(BM_EightBallMatches)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
