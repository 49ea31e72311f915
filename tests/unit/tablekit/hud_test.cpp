/*
 * Checks the on-screen controls built by hud::create and the clock that times a turn. The result
 * of create() is used as a plain object, as a narrower type through as<>(), or as the icon
 * manager. Controls are tapped at their position to see what reaches their callback, while
 * blinking, the achievement bar and the clock are stepped through time with h. The clock also
 * reports by runtime events and sounds, so those are recorded with their times.
 */
#include <stdexcept>

#include "core/clock.h"
#include "core/hudObjects.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "platform/audio.h"
#include "platform/widgets.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

namespace hud = tw::hudObjects;

class Hud : public KitTest {};

TEST_F(Hud, UnknownKindFails) {
  try {
    hud::create("radar", root());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ERROR: object type not found");
  }
}

TEST_F(Hud, ControlsReportTheirIds) {
  struct Case {
    const char* kind;
    const char* id;
  } cases[] = {{"pauseButton", "pause"},       {"menuButton", "pause"},       {"rightRotBtn", "rightRotate"},
               {"leftRotBtn", "leftRotate"},   {"hintButton", "hint"},        {"contactPointBtn", "contactPoint"},
               {"confirmCBPosBtn", "confirm"}, {"leftMoveBtn", "moveLeft"},   {"rightMoveBtn", "moveRight"},
               {"upMoveBtn", "moveUp"},        {"downMoveBtn", "moveDown"},   {"zoomInBtn", "zoomIn"},
               {"recBtn", "recording"},        {"rcvSoundBtn", "playRcvSound"}};
  double x = 30;
  for (auto& c : cases) {
    std::vector<std::string> phases;
    std::string target;
    hud::Options o;
    o.x = x;
    o.y = 200;
    o.func = [&](Event& e) {
      // A tap must call func with began first and ended last. target keeps the id from the latest
      // event that had one.
      phases.push_back(e.phase);
      if (e.target) target = e.target->id;
      return true;
    };
    auto obj = hud::create(c.kind, root(), o).object;
    ASSERT_TRUE(obj) << c.kind;
    EXPECT_EQ(obj->id, c.id) << c.kind;
    h.tapAt(x, 200);
    ASSERT_FALSE(phases.empty()) << c.kind;
    EXPECT_EQ(phases.front(), "began") << c.kind;
    EXPECT_EQ(phases.back(), "ended") << c.kind;
    EXPECT_EQ(target, c.id) << c.kind;
    // Each control is created at the same spot, so the old one must go before the next tap.
    obj->removeSelf();
  }
}

TEST_F(Hud, PlacingAndScaling) {
  hud::Options o;
  o.x = 100;
  o.y = 50;
  // Not every kind applies the 0.8: the icon and zoomInBtn take it, nameFrameL ends at 1.2, and
  // powerSlider and leftMoveBtn stay at 1.
  o.scaleX = o.scaleY = 0.8;
  auto left = hud::create("playerLeft", root(), o).object;
  EXPECT_EQ(left->anchorX, 1);
  EXPECT_EQ(hud::create("playerRight", root(), o).object->anchorX, 0);
  EXPECT_EQ(hud::create("nameFrameL", root(), o).object->xScale, 1.2);
  auto icon = hud::create("playerIconBot", root(), o).as<Sprite>();
  EXPECT_EQ(icon->sequence(), "robotIcon");
  EXPECT_EQ(icon->anchorX, 1);
  EXPECT_EQ(icon->xScale, 0.8);
  EXPECT_EQ(hud::create("powerSlider", root(), o).object->xScale, 1);
  EXPECT_EQ(hud::create("leftMoveBtn", root(), o).object->xScale, 1);
  EXPECT_EQ(hud::create("zoomInBtn", root(), o).object->xScale, 0.8);
  auto vs = hud::create("vsLabel", root(), o).as<TextObject>();
  EXPECT_EQ(vs->text(), "VS");
  // vsLabel and joystick have places of their own and ignore the x and y given; the clock uses the
  // x of 100.
  EXPECT_EQ(vs->x, _W / 2);
  EXPECT_EQ(vs->y, 20);
  auto clk = hud::create("clock", root(), o).as<tw::clock::Clock>();
  ASSERT_TRUE(clk);
  EXPECT_EQ(clk->fontSize(), 13);
  EXPECT_EQ(clk->x, 100);
  auto js = hud::create("joystick", root(), o).object;
  EXPECT_EQ(js->x, 12);
  EXPECT_EQ(js->y, _H - 72);
}

TEST_F(Hud, PlayerTextBlinks) {
  auto plain = hud::create("playerText", root(), {}).as<hud::PlayerText>();
  EXPECT_EQ(plain->text(), "Unknown");
  EXPECT_EQ(plain->align(), TextObject::Align::Center);
  plain->alpha = 0.4;
  // With no blink running, pausing leaves alpha alone, but stopping still sets it to 1.
  plain->pauseBlinking();
  EXPECT_EQ(plain->alpha, 0.4);
  plain->stopBlinking();
  EXPECT_EQ(plain->alpha, 1);
  EXPECT_FALSE(plain->blinkTrans);

  hud::Options o;
  o.text = "Bot";
  auto t = hud::create("playerText", root(), o).as<hud::PlayerText>();
  t->startBlinking();
  // One blink takes 800 ms, down to 0 and back to 1. The pause comes 200 ms into the second one,
  // partway down, so any further change in alpha would show.
  h.advance(400);
  EXPECT_NEAR(t->alpha, 0, 0.05);
  h.advance(400);
  EXPECT_NEAR(t->alpha, 1, 0.05);
  h.advance(200);
  t->pauseBlinking();
  double a = t->alpha;
  h.advance(1000);
  EXPECT_EQ(t->alpha, a);
  t->resumeBlinking();
  h.advance(100);
  EXPECT_NE(t->alpha, a);
  t->stopBlinking();
  h.advance(500);
  EXPECT_EQ(t->alpha, 1);
}

TEST_F(Hud, AchievementBarTimeline) {
  auto bar = hud::create("achievementBar", root(), {}).as<hud::AchievementBar>();
  EXPECT_EQ(bar->y, -24);
  EXPECT_EQ(bar->label->text(), "New achievement!");
  // showAchievement picks its text by achievementIndex and clears the achievementShow flag, so
  // both are set before the call.
  tw::savedData::existData["achievementShow"] = true;
  tw::achievementIndex = 2;
  bar->showAchievement();
  EXPECT_EQ(tw::savedData::existData["achievementShow"], false);
  EXPECT_EQ(bar->label->text(), "Amazing! You can extend path length now, upgrade in the STORE!");
  // atMs counts from the call. The bar has not moved at 200 ms, is 20 lower at 600, still there at
  // 5600 and back at 6000.
  struct Mark {
    double atMs, y, tol;
  } marks[] = {{200, -24, 0}, {600, -4, 0.01}, {5600, -4, 0.01}, {6000, -24, 0.01}};
  double now = 0;
  for (auto& m : marks) {
    h.advance(m.atMs - now);
    now = m.atMs;
    EXPECT_NEAR(bar->y, m.y, m.tol) << m.atMs;
  }
}

TEST_F(Hud, IconRowsGrowOutwards) {
  hud::Options o;
  o.leftX = 200;
  o.rightX = 370;
  o.y = 30;
  auto mgr = hud::create("ballIconManager", root(), o).iconManager;
  ASSERT_TRUE(mgr);
  for (int i : {3, 5, 7}) mgr->addIcon("user", i);
  for (int i : {9, 10}) mgr->addIcon("bot", i);
  mgr->addIcon("referee", 1);
  auto& users = *mgr->userIcons;
  auto& bots = *mgr->botIcons;
  ASSERT_EQ(users.size(), 3u);
  ASSERT_EQ(bots.size(), 2u);
  // Icons take up 0.4 of their width, w. Users run left from 200, at 200 - w/2, then 200 - 3w/2;
  // bots run right from 370 in the same way.
  double w = users[0]->width() * 0.4;
  ASSERT_GT(w, 0);
  EXPECT_DOUBLE_EQ(users[0]->x, 200 - w / 2);
  EXPECT_DOUBLE_EQ(users[1]->x, users[0]->x - w);
  EXPECT_DOUBLE_EQ(users[2]->x, users[1]->x - w);
  EXPECT_EQ(users[2]->sequence(), "ball7");
  EXPECT_DOUBLE_EQ(bots[0]->x, 370 + w / 2);
  EXPECT_DOUBLE_EQ(bots[1]->x, bots[0]->x + w);
  EXPECT_EQ(users[0]->y, 30);
  size_t before = root().numChildren();
  mgr->clearIcons();
  // clearIcons takes the 3 + 2 icons off the parent and also empties the lists, so the next icon
  // starts at the first place again.
  EXPECT_EQ(root().numChildren(), before - 5);
  EXPECT_TRUE(users.empty() && bots.empty());
  mgr->addIcon("user", 1);
  EXPECT_DOUBLE_EQ(users[0]->x, 200 - w / 2);
}

// ---------------------------------------------------------------- the clock

TEST(ClockFormat, Cases) {
  // Hours are not wrapped at a day: 360000 / 3600 = 100. 3725 is 1 hour, 2 minutes and 5 seconds.
  struct Case {
    int s;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {61, "00:01:01"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
  for (auto& c : cases) EXPECT_EQ(tw::clock::Clock::format(c.s), c.text) << c.s;
}

class Clock : public KitTest {};

TEST_F(Clock, CountsUpAndPauses) {
  auto c = tw::clock::newClock(13);
  root().insert(c);
  EXPECT_EQ(c->text(), "00:00:00");
  c->start();
  h.advance(3000);
  EXPECT_EQ(c->getTicks(), 3);
  EXPECT_EQ(c->text(), "00:00:03");
  h.advance(500);
  c->pause();
  h.advance(5000);
  EXPECT_EQ(c->getTicks(), 3);
  c->resume();
  h.advance(520);
  EXPECT_EQ(c->getTicks(), 4);  // the half second already run counts
  c->reset();
  EXPECT_EQ(c->getCurrTime(), "00:00:00");
  // reset() must also stop the clock: 2 s later it still stands at 0.
  h.advance(2000);
  EXPECT_EQ(c->getTicks(), 0);
  EXPECT_THROW(c->setTicks(0), std::runtime_error);
  // setTicks throws for 0, and for 7 it changes no text by itself.
  c->setTicks(7);
  EXPECT_EQ(c->text(), "00:00:00");
}

TEST_F(Clock, FortyFiveSecondTurn) {
  auto c = tw::clock::newClock(13);
  root().insert(c);
  c->setInitTime(30);  // where the previous turn stopped
  std::vector<std::pair<double, std::string>> events;
  double t0 = h.now();
  runtime::addEventListener("playerTimesUp", [&](Event& e) {
    events.push_back({h.now() - t0, e.params.value("type", "")});
    return false;
  });
  audio().stop();
  audio().clearPlayLog();
  c->countdown(45);
  // The text shows the 30 from setInitTime until the first tick, then 45 - 1 = 44.
  h.advance(500);
  EXPECT_EQ(c->text(), "00:00:30");
  h.advance(600);
  EXPECT_EQ(c->text(), "00:00:44");
  h.advance(46000);
  ASSERT_EQ(events.size(), 2u);
  // The alert comes with 45 - 35 = 10 s left. The beeps come with 3, 2 and 1 s left, so at about
  // 42, 43 and 44 s.
  EXPECT_EQ(events[0].second, "showClockAlert");
  EXPECT_NEAR(events[0].first, 35000, 20);
  EXPECT_EQ(events[1].second, "countdown0");
  EXPECT_NEAR(events[1].first, 45000, 20);
  EXPECT_EQ(c->text(), "00:00:00");
  std::vector<std::pair<std::string, int64_t>> beeps;
  for (auto& r : audio().playLog()) beeps.push_back({r.sound, r.atMs - int64_t(t0)});
  ASSERT_EQ(beeps.size(), 3u);
  EXPECT_EQ(beeps[0].first, tw::count3SFX.name());
  EXPECT_EQ(beeps[1].first, tw::count2SFX.name());
  EXPECT_EQ(beeps[2].first, tw::count1SFX.name());
  EXPECT_NEAR(double(beeps[0].second), 42000, 20);
  EXPECT_NEAR(double(beeps[2].second), 44000, 20);

  // Stopped at 12 s left: no event, and a new countdown starts afresh.
  events.clear();
  c->countdown(20);
  h.advance(8000);
  c->stop();
  h.advance(20000);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(c->getTicks(), 12);
  c->countdown(3);
  h.advance(3100);
  // A countdown from 3 starts below the 10 s mark, so no alert is sent and the only event is the
  // end.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, "countdown0");
  // Counting up after a countdown goes on from the ticks left.
  c->countdown(10);
  h.advance(4000);
  c->start();
  h.advance(1000);
  // 10 - 4 = 6 were left, and one second of counting up gives 7.
  EXPECT_EQ(c->getTicks(), 7);
}

}  // namespace
}  // namespace tablekit
