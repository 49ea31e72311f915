// The particle emitter loader: description checks, emission on the loop clock, start / pause / stop.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/particles.h"
#include "platform/storage.h"
#include "support/harness.h"

using namespace platform;
using namespace platform::particles;
using tw::test::Harness;

namespace {

// At 40 a second and about a second of life some 40 particles would be alive, so the limit of 20
// is what holds. The longest life is 1000 + 200 = 1200. A duration of -1 emits without end, and
// the last key checks that unknown ones are ignored.
const char* kDescription = R"({
  "texture": "IMG/air_star.png", "maxParticles": 20, "emissionRate": 40, "duration": -1,
  "lifespan": 1000, "lifespanVariance": 200, "speed": 60, "speedVariance": 20, "angle": 270,
  "angleVariance": 20, "positionVarianceX": 100, "gravityY": -8,
  "startColor": [1, 0.9, 0.5, 1], "endColor": [1, 0.7, 0.3, 0], "startSize": 16, "endSize": 4,
  "blend": "add", "someKeyOfTheFuture": true
})";

TEST(ParticleDescription, ParsesAndRejects) {
  auto d = EmitterDescription::parse(kDescription);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->maxParticles, 20);
  EXPECT_EQ(d->texture, "IMG/air_star.png");
  EXPECT_EQ(d->endColor.a, 0);
  EXPECT_EQ(d->duration, -1);

  struct Case {
    const char* text;
    const char* why;
  };
  // The short descriptions leave out the other keys, and the reason still names the one bad value,
  // so missing keys are no error.
  const Case bad[] = {
      {"not json", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {R"({"maxParticles": "many"})", "bad value for maxParticles"},
      {R"({"maxParticles": 1e9})", "bad value for maxParticles"},
      {R"({"lifespan": -5})", "bad value for lifespan"},
      {R"({"startColor": [1, 2, 0]})", "bad value for startColor"},
      {R"({"endColor": [1]})", "bad value for endColor"},
      {R"({"texture": "../../etc/passwd"})", "bad texture"},
      {R"({"texture": 7})", "bad texture"},
  };
  for (auto& c : bad) {
    // Fresh for each case, so a reason left from the one before cannot satisfy the check.
    std::string why;
    EXPECT_FALSE(EmitterDescription::parse(c.text, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Particles are children of the emitter, so these positions are relative to it. Hidden children
// are left out.
std::vector<std::pair<double, double>> positions(const Emitter& e) {
  std::vector<std::pair<double, double>> out;
  for (auto& c : e.children())
    if (c->isVisible) out.emplace_back(c->x, c->y);
  return out;
}

TEST(Emitter, RunsOnTheLoopClockDeterministically) {
  std::vector<std::pair<double, double>> runs[2];
  for (auto& run : runs) {
    // A new harness with the same seed restarts the clock and the random numbers for each run,
    // which is what makes the exact comparison at the end possible.
    Harness h(BackendKind::Null, 42);
    auto e = newEmitter(*EmitterDescription::parse(kDescription), &display::sceneLayer());
    e->x = 284;
    e->y = 320;
    h.advance(100);
    EXPECT_GT(e->particleCount(), 0u);
    h.advance(2000);
    EXPECT_LE(e->particleCount(), 20u) << "never more than maxParticles";
    EXPECT_GE(e->particleCount(), 15u) << "40 a second for about a second of life, capped at 20";
    for (auto& [px, py] : positions(*e)) {
      EXPECT_LE(py, 0) << "rising from the emitter";
      // 100 is positionVarianceX of the description; the 30 leaves room for the sideways part of
      // the speed.
      EXPECT_LE(std::abs(px), 100 + 30) << "within the position spread and a little drift";
    }
    run = positions(*e);
  }
  EXPECT_EQ(runs[0], runs[1]) << "the same seed gives the same particles";
}

TEST(Emitter, PauseFreezesStopDrainsStartResumes) {
  Harness h;
  auto e = newEmitter(*EmitterDescription::parse(kDescription), &display::sceneLayer());
  h.advance(500);
  e->pause();
  auto frozen = positions(*e);
  // The count is compared as well as the positions, since a paused emitter must neither add nor
  // retire particles.
  size_t count = e->particleCount();
  h.advance(2000);
  EXPECT_EQ(positions(*e), frozen);
  EXPECT_EQ(e->particleCount(), count);

  e->start();
  h.advance(100);
  EXPECT_NE(positions(*e), frozen);
  e->stop();
  // 1300 exceeds the longest life of 1200, so every particle born before the stop has run out.
  h.advance(1300);  // longer than the longest life
  EXPECT_EQ(e->particleCount(), 0u);
  e->start();
  h.advance(200);
  EXPECT_GT(e->particleCount(), 0u);
}

TEST(Emitter, DurationEndsEmission) {
  Harness h;
  auto d = *EmitterDescription::parse(kDescription);
  // 250 at 40 a second makes 10 particles. Without variance each lives 1000, so none has died at
  // 300 and the last is gone by about 1250, before the check at 1400.
  d.duration = 250;
  d.lifespanVariance = 0;
  auto e = newEmitter(d, &display::sceneLayer());
  h.advance(300);
  size_t made = e->particleCount();
  EXPECT_NEAR(double(made), 10, 2);
  h.advance(1100);
  EXPECT_EQ(e->particleCount(), 0u);
  EXPECT_EQ(e->state(), Emitter::State::Running) << "still running, just spent";
}

TEST(Emitter, LoadsTheGameDescriptionAndSurvivesBadFiles) {
  Harness h;
  // The game's own file is checked where it is present and passed over otherwise, so the test does
  // not depend on it.
  if (storage().fileExists("air_stars.json", Dir::Resource)) {
    auto stars = newEmitter("air_stars.json", &display::sceneLayer());
    EXPECT_GT(stars->description().maxParticles, 0);
    h.advance(1000);
    EXPECT_GT(stars->particleCount(), 0u);
  }
  tw::test::TempDir dir;
  // In turn a value out of range, broken JSON and an empty file. Each must still give an emitter
  // that can be used but emits nothing.
  for (const char* content : {"{\"maxParticles\": -3}", "{{{{", ""}) {
    auto file = (dir.path() / "bad.json").string();
    // The stream is a temporary, so it is closed and its content written by the end of this
    // statement, before the emitter reads the file.
    std::ofstream(file) << content;
    auto e = newEmitter(file, &display::sceneLayer());
    h.advance(200);
    EXPECT_EQ(e->particleCount(), 0u) << content;
  }
  auto missing = newEmitter("no_such_particles.json", &display::sceneLayer());
  h.advance(200);
  EXPECT_EQ(missing->particleCount(), 0u);
}

}  // namespace
