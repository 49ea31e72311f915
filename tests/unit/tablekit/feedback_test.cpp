/*
 * Checks the feedback a player gets at the table: numbers dropped over the balls, halos round the
 * target group, floating notices and cheers. The number and halo displays go by which ball bodies
 * are active, so the tests switch bodies off to take balls out of play. The shared canShowNum and
 * fadeTrans tell whether a display is running, and h moves time on to catch it before, during and
 * after.
 */
#include <algorithm>
#include <cmath>

#include "core/myEffect.h"
#include "platform/audio.h"
#include "platform/finder.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

class Feedback : public KitTest {};

TEST_F(Feedback, BallNumbersDropForThreeSeconds) {
  auto t = buildTable(root());
  t.rack();
  auto numbers = game::createBallNumber(15);
  root().insert(numbers);
  ASSERT_EQ(numbers->numChildren(), 15u);
  EXPECT_TRUE(game::canShowNum);
  t.balls[4]->body->setActive(false);  // ball 5 is off the table
  physics::pause();                    // the rack holds still

  game::showBallNumber(t.balls, *numbers);
  EXPECT_FALSE(game::canShowNum);
  h.advance(1200);
  for (size_t i = 0; i < 15; ++i) {
    auto& n = *numbers->child(i);
    if (i == 4) {
      // -50 is the height where a number waits when not shown; the number of an inactive ball
      // stays there.
      EXPECT_EQ(n.y, -50);
      continue;
    }
    // Each number lands over its own ball: in the tight rack no other ball is as near.
    size_t nearest = 0;
    for (size_t j = 1; j < 15; ++j)
      if (std::hypot(n.x - t.balls[j]->x, n.y - t.balls[j]->y) <
          std::hypot(n.x - t.balls[nearest]->x, n.y - t.balls[nearest]->y))
        nearest = j;
    EXPECT_EQ(nearest, i) << "number " << i + 1;
    EXPECT_LT(std::hypot(n.x - t.balls[i]->x, n.y - t.balls[i]->y), 17 * t.s) << "number " << i + 1;
  }
  game::showBallNumber(t.balls, *numbers);  // a second press within the 3 s does nothing
  // This is 1200 + 1900 = 3100 ms after the first press. Had the press at 1200 restarted the wait,
  // canShowNum would still be false here.
  h.advance(1900);
  EXPECT_TRUE(game::canShowNum);
  EXPECT_EQ(numbers->child(0)->y, -50);
  game::showBallNumber(t.balls, *numbers);  // 3.1 s after the first
  EXPECT_FALSE(game::canShowNum);

  // Hiding cancels the drops under way: nothing lands afterwards.
  game::hideBallNumber(t.balls, *numbers);
  EXPECT_TRUE(game::canShowNum);
  h.advance(1500);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(numbers->child(i)->y, -50) << i;
}

TEST_F(Feedback, HalosOfTheGroup) {
  auto t = buildTable(root());
  t.rack();
  game::createHalo(*t.hudGroup, t.balls, t.s);
  ASSERT_TRUE(t.hudGroup->haloGroup);
  auto& halos = *t.hudGroup->haloGroup;
  ASSERT_EQ(halos.numChildren(), 15u);
  EXPECT_EQ(halos.alpha, 0);

  game::showHalo(*t.hudGroup, t.balls, std::nullopt);  // no group yet: nothing at all
  EXPECT_FALSE(tw::myEffect::fadeTrans);

  t.balls[2]->body->setActive(false);
  game::showHalo(*t.hudGroup, t.balls, "stripe");
  // Stripes are the indices 8 to 14. Each halo has its own alpha of 0 or 1, while the fade runs on
  // the group that holds them.
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(halos.child(i)->alpha, i >= 8 ? 1 : 0) << i;
  EXPECT_TRUE(tw::myEffect::fadeTrans);
  h.advance(600);
  EXPECT_NEAR(halos.alpha, 1, 0.05);
  h.advance(4500);
  EXPECT_EQ(halos.alpha, 0);  // hidden 5 s after the call

  // Every solid gone: the eight is the target.
  game::destroyHalo(*t.hudGroup);
  EXPECT_FALSE(t.hudGroup->haloGroup);
  game::createHalo(*t.hudGroup, t.balls, t.s);
  // Indices 0 to 6 are the solids; with all of them inactive the single halo shown moves on to
  // index 7.
  for (int i = 0; i < 7; ++i) t.balls[size_t(i)]->body->setActive(false);
  game::showHalo(*t.hudGroup, t.balls, "solid");
  auto& h2 = *t.hudGroup->haloGroup;
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(h2.child(i)->alpha, i == 7 ? 1 : 0) << i;
  EXPECT_EQ(h2.child(7)->x, t.balls[7]->x);
  game::hideHalo(nullptr);  // harmless
}

TEST_F(Feedback, FloatingNotices) {
  game::showFouledInfo("Bot");
  game::showFouledInfo("You");
  auto foul = h.find("text=Bot fouled!");
  ASSERT_TRUE(foul == nullptr);  // transparent at first
  // The false lets findAll return transparent texts too; find passed over the same notice.
  auto all = finder::findAll("text=Bot fouled!", false);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(finder::findAll("text=You fouled!", false).size(), 1u);
  auto t = all[0];
  EXPECT_EQ(t->x, _W / 2);
  EXPECT_EQ(t->y, _H / 2);
  h.advance(1000);
  EXPECT_NEAR(t->alpha, 1, 0.02);
  h.advance(1050);
  EXPECT_TRUE(t->isRemoved());

  game::showCongratInfo();
  auto& layer = game::noticeLayer();
  // Both foul notices have removed themselves by now, so the praise is the only child.
  ASSERT_EQ(layer.numChildren(), 1u);
  auto praise = std::dynamic_pointer_cast<TextObject>(layer.child(0));
  ASSERT_TRUE(praise);
  const std::vector<std::string> words = {"Great!", "Nice!", "Well Done!", "Good Job!"};
  EXPECT_NE(std::find(words.begin(), words.end(), praise->text()), words.end());
  EXPECT_NEAR(praise->y, 2 * _H / 3, 1e-9);
  h.advance(800);
  // The praise climbs from 2/3 to 1/2 of the screen height within 800 ms and is gone by 1650.
  EXPECT_NEAR(praise->y, _H / 2, 0.6);
  h.advance(850);
  EXPECT_TRUE(praise->isRemoved());
}

TEST_F(Feedback, CheersComeFromTheirList) {
  for (int kind : {1, 2}) {
    audio().stop();
    audio().clearPlayLog();
    for (int i = 0; i < 24; ++i) game::displayYeah(kind);
    const auto& list = kind == 1 ? tw::yeahs : tw::yeahs2;
    std::set<std::string> played;
    for (auto& r : audio().playLog()) {
      played.insert(r.sound);
      EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const Sound& s) { return s.name() == r.sound; }))
          << kind << " " << r.sound;
    }
    // Every sound played is in the list, so equal sizes mean that each one came up at least once
    // in the 24 calls.
    EXPECT_EQ(played.size(), list.size()) << kind;
  }
}

}  // namespace
}  // namespace tablekit
