// The loop clock, timers, transitions and easings.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

using namespace platform;

namespace {
// Each test starts the app afresh, so times are counted from the start of the test.
struct ClockTest : ::testing::Test {
  void SetUp() override { app().init(AppOptions{}); }
  void TearDown() override { app().shutdown(); }
  // Steps until the loop clock reaches an absolute time, and does nothing if it is already there.
  // The small tolerance keeps rounding in the summed frame times from costing an extra frame.
  void runUntil(double ms) {
    while (app().now() < ms - 1e-6) app().step();
  }
};
}  // namespace

TEST_F(ClockTest, FadeWithDelayEndsAtDelayPlusTime) {
  auto obj = display::newRect(&display::stage(), 0, 0, 10, 10);
  double doneAt = -1;
  TweenParams p;
  p.delay = 1600;
  p.time = 800;
  p.alpha = 0;
  p.onComplete = [&](DisplayObject*) { doneAt = app().now(); };
  transition::to(obj, p);
  runUntil(1600);
  EXPECT_DOUBLE_EQ(obj->alpha, 1.0);
  runUntil(2000);
  // At 2000 ms the fade has run 400 of its 800 ms. One frame changes alpha by about 0.02, which
  // the tolerance covers.
  EXPECT_NEAR(obj->alpha, 0.5, 0.03);
  runUntil(2500);
  EXPECT_DOUBLE_EQ(obj->alpha, 0.0);
  // The first frame at or after 2400 ms.
  EXPECT_GE(doneAt, 2400 - 1e-6);
  EXPECT_LT(doneAt, 2400 + App::kFrameMs);
}

TEST_F(ClockTest, RepeatingTimerTicksOnItsOwnSchedule) {
  std::vector<std::pair<int, double>> ticks;
  timer::performWithDelay(80, [&](const TimerEvent& e) { ticks.emplace_back(e.count, e.time); }, 10);
  runUntil(2000);
  // Ten ticks are due by 800 ms, so running on to 2000 would reveal an eleventh.
  ASSERT_EQ(ticks.size(), 10u);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(ticks[size_t(k - 1)].first, k);
    // Each tick on the first frame at or after k * 80 ms: no drift accumulates.
    EXPECT_GE(ticks[size_t(k - 1)].second, 80.0 * k - 1e-6);
    // At sixty frames a second 80 ms is 4.8 frames. If each delay were counted from the late tick
    // before it, every gap would grow to 5 frames and the tenth tick would come at 833 ms, past
    // the limit of about 817.
    EXPECT_LT(ticks[size_t(k - 1)].second, 80.0 * k + App::kFrameMs);
  }
}

TEST_F(ClockTest, PausedTimerKeepsTheElapsedPart) {
  double firedAt = -1;
  auto t = timer::performWithDelay(1000, [&] { firedAt = app().now(); });
  runUntil(400);
  timer::pause(t);
  EXPECT_NEAR(timer::remaining(t), 600, App::kFrameMs);
  runUntil(3000);
  EXPECT_LT(firedAt, 0);
  timer::resume(t);
  runUntil(5000);
  // 400 ms had passed before the pause, so 600 remain after the resume at 3000.
  EXPECT_NEAR(firedAt, 3600, 2 * App::kFrameMs);
}

TEST_F(ClockTest, CancelledAndFinishedTimersIgnoreFurtherCalls) {
  int n = 0;
  auto t = timer::performWithDelay(100, [&] { ++n; });
  runUntil(200);
  EXPECT_EQ(n, 1);
  timer::pause(t);
  timer::resume(t);
  timer::cancel(t);
  // Cancelling a null handle is allowed and does nothing.
  timer::cancel(nullptr);
  runUntil(400);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(timer::isActive(t));
}

TEST_F(ClockTest, PausedTransitionKeepsTheElapsedPart) {
  auto obj = display::newRect(&display::stage(), 0, 0, 10, 10);
  TweenParams p;
  p.time = 1000;
  p.x = 100;
  auto h = transition::to(obj, p);
  runUntil(500);
  double mid = obj->x;
  EXPECT_NEAR(mid, 50, 2);
  transition::pause(h);
  runUntil(2000);
  EXPECT_DOUBLE_EQ(obj->x, mid);
  // Resumes through the object, whereas the pause was made through the handle; both must reach the
  // same transition.
  transition::resume(obj.get());
  runUntil(2400);
  // 500 ms before the pause and 400 after it make 900 of 1000, so x is near 90. The end falls at
  // 2500, and by 2600 x is exactly 100.
  EXPECT_NEAR(obj->x, 90, 2);
  runUntil(2600);
  EXPECT_DOUBLE_EQ(obj->x, 100);
  // An ended transition can be paused, resumed or cancelled without effect.
  transition::pause(h);
  transition::resume(h);
  transition::cancel(h);
  EXPECT_DOUBLE_EQ(obj->x, 100);
}

TEST_F(ClockTest, RemovedObjectEndsItsTransitionQuietly) {
  auto obj = display::newRect(&display::stage(), 0, 0, 10, 10);
  bool completed = false;
  TweenParams p;
  p.time = 500;
  p.x = 100;
  p.onComplete = [&](DisplayObject*) { completed = true; };
  transition::to(obj, p);
  runUntil(100);
  obj->removeSelf();
  // Gives up the test's own reference as well, so the frames that follow run without the test
  // keeping the object alive.
  obj.reset();
  runUntil(1000);
  EXPECT_FALSE(completed);
  // The transition must be dropped, not just left idle, and its completion callback must not run.
  EXPECT_EQ(transition::activeCount(), 0u);
}

TEST_F(ClockTest, FromStartsAtTheGivenValues) {
  auto obj = display::newRect(&display::stage(), 0, 0, 10, 10);
  obj->xScale = 1;
  TweenParams p;
  p.time = 200;
  p.xScale = 0.1;
  transition::from(obj, p);
  // The given value is in place at once, before any frame runs; the transition then leads back to
  // the 1 the object had before the call.
  EXPECT_DOUBLE_EQ(obj->xScale, 0.1);
  runUntil(300);
  EXPECT_DOUBLE_EQ(obj->xScale, 1);
}

TEST(Easing, ValuesAtAFewPoints) {
  struct Case { const char* name; double t, want; };
  // The halves of inOutQuad mirror each other: 2 * 0.25 * 0.25 = 0.125 and 1 - 0.125 = 0.875.
  // inExpo at 0.5 is 2 to the power -5, yet at 0 it must give exactly 0. An unknown name behaves
  // as linear.
  const Case cases[] = {
      {"linear", 0.25, 0.25},   {"inQuad", 0.5, 0.25},      {"outQuad", 0.5, 0.75},
      {"inOutQuad", 0.25, 0.125}, {"inOutQuad", 0.75, 0.875}, {"inExpo", 0, 0},
      {"inExpo", 1, 1},          {"outExpo", 1, 1},          {"inExpo", 0.5, 0.03125},
      {"outExpo", 0.5, 0.96875}, {"inOutExpo", 0.5, 0.5},    {"outBounce", 1, 1},
      {"continuousLoop", 0.5, 1}, {"unknownName", 0.3, 0.3},
  };
  for (auto& c : cases) EXPECT_NEAR(easing::byName(c.name)(c.t), c.want, 1e-9) << c.name << " at " << c.t;
}

TEST(RealtimeClock, RealtimePacesFramesOnAHeadlessBackend) {
  using steady = std::chrono::steady_clock;
  AppOptions o;
  o.realtime = true;
  app().init(o);
  EXPECT_TRUE(app().realtime());
  auto start = steady::now();
  app().run(12);
  // Frames run one call at a time, as a script steps them, keep the same pace.
  for (int i = 0; i < 12; ++i) app().run(1);
  const double ms = std::chrono::duration<double, std::milli>(steady::now() - start).count();
  // 24 frames take about 400 ms. Only a lower bound is checked, because a busy machine may take
  // longer; the 5 ms allow for timer precision.
  EXPECT_GE(ms, 24 * App::kFrameMs - 5);
  EXPECT_DOUBLE_EQ(app().now(), 24 * App::kFrameMs) << "the loop clock is the same either way";
  app().shutdown();
  // Starting again with default options must not keep the realtime setting of the earlier run.
  app().init(AppOptions{});
  EXPECT_FALSE(app().realtime());
  app().shutdown();
}
