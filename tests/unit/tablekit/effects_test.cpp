/*
 * Steps the visual effects and the on-screen joystick through time and compares their properties
 * with the values the timelines should have reached. A typical test makes an object under root(),
 * starts an effect, moves the clock on with h, and then looks at position, scale, alpha or the
 * count of running transitions. The fade cycle is shared through fx::fadeTrans, so starting one on
 * a second target affects the first. Explosions and flashes draw into a common layer, which is
 * measured before and after.
 */
#include <cmath>

#include "core/Glintra/Glintra_Lib.h"
#include "core/commonEffects.h"
#include "core/joystick.h"
#include "core/myEffect.h"
#include "table_fixture.h"

namespace tablekit {
namespace {

namespace fx = tw::myEffect;

class Effects : public KitTest {
protected:
  // Samples a property every frame until it settles, returning (time, value) of each change of sign.
  std::shared_ptr<RectShape> target() { return display::newRect(&root(), 100, 100, 20, 20); }
};

TEST_F(Effects, JitterTimeline) {
  // Every row follows pairs = count + 2: -1 gives 1 swing, 4 gives 6.
  struct Case {
    int count;
    int pairs;
  } cases[] = {{-1, 1}, {0, 2}, {2, 4}, {4, 6}};
  for (auto& c : cases) {
    auto t = target();
    t->rotation = 0;
    fx::jitter(t, c.count);
    // A peak is counted when the rotation falls after having risen, so one swing up and back adds
    // exactly 1. Sampling goes frame by frame because a larger step could jump over a swing.
    int peaks = 0;
    double prev = t->rotation;
    bool rising = false;
    double start = h.now();
    while (h.now() - start < 1000) {
      h.frames(1);
      if (t->rotation > prev) rising = true;
      if (rising && t->rotation < prev) {
        ++peaks;
        rising = false;
      }
      prev = t->rotation;
    }
    EXPECT_EQ(peaks, c.pairs) << c.count;
    EXPECT_EQ(t->rotation, 0) << c.count;
    EXPECT_EQ(transition::activeCount(), 0u);
  }
  // The whole shake lasts 60 ms a pair.
  auto t = target();
  fx::jitter(t);
  // The default shake ends between 230 and 260 ms, which fits 4 pairs: 4 * 60 = 240.
  h.advance(230);
  EXPECT_GT(transition::activeCount(), 0u);
  h.advance(30);
  EXPECT_EQ(transition::activeCount(), 0u);
}

TEST_F(Effects, BubbleTimeline) {
  auto t = target();
  t->isVisible = false;
  t->xScale = t->yScale = 2;
  bool done = false;
  fx::bubble(t, [&] { done = true; });
  EXPECT_TRUE(t->isVisible);
  EXPECT_DOUBLE_EQ(t->xScale, 0.4);
  // Times count from the call, while advance() takes a step, hence m.at - now: for the mark at 700
  // the step is 200. The scale swings above and below 1 in turn before it settles.
  struct Mark {
    double at, scale;
  } marks[] = {{300, 1.3}, {500, 0.8}, {700, 1.2}, {900, 0.9}};
  double now = 0;
  for (auto& m : marks) {
    h.advance(m.at - now);
    now = m.at;
    EXPECT_NEAR(t->xScale, m.scale, 0.03) << m.at;
    EXPECT_FALSE(done);
  }
  h.advance(220);
  EXPECT_TRUE(done);
  EXPECT_EQ(t->xScale, 1);
  EXPECT_EQ(t->yScale, 1);
}

TEST_F(Effects, FadeCycleAndItsControls) {
  fx::fadeInOutPause();
  fx::fadeInOutResume();
  fx::fadeInOutStop();  // nothing running: nothing happens
  auto a = target();
  a->alpha = 0;
  fx::fadeInOut(a, 0);  // two cycles
  // A cycle takes 1200 ms, 600 up and 600 down. Paused time does not count: 600 + 1200 = 1800 is
  // the second top, and 620 more passes the end at 2400.
  h.advance(600);
  EXPECT_NEAR(a->alpha, 1, 0.03);
  fx::fadeInOutPause();
  h.advance(1000);
  EXPECT_NEAR(a->alpha, 1, 0.03);
  fx::fadeInOutResume();
  h.advance(1200);
  EXPECT_NEAR(a->alpha, 1, 0.05);  // the second cycle at its top
  h.advance(620);
  EXPECT_EQ(a->alpha, 0);
  EXPECT_FALSE(fx::fadeTrans);
  fx::fadeInOutPause();  // an ended cycle ignores the controls
  fx::fadeInOutResume();
  fx::fadeInOutStop();

  // A second target's cycle stops the first where it was.
  fx::fadeInOut(a);
  h.advance(300);
  double kept = a->alpha;
  auto b = target();
  b->alpha = 0;
  fx::fadeInOut(b);
  h.advance(300);
  EXPECT_EQ(a->alpha, kept);
  EXPECT_GT(b->alpha, 0.4);
  fx::fadeInOutStop();
  EXPECT_FALSE(fx::fadeTrans);
  double bk = b->alpha;
  h.advance(300);
  EXPECT_EQ(b->alpha, bk);
}

TEST_F(Effects, ScalingAndBlink) {
  // A missing target is ignored by scaling but makes blink throw.
  fx::scaling(nullptr);
  auto t = target();
  bool called = false;
  fx::scaling(t, [&] { called = true; });
  EXPECT_DOUBLE_EQ(t->xScale, 0.8);
  h.advance(120);
  EXPECT_TRUE(called);
  EXPECT_EQ(t->xScale, 1);
  EXPECT_THROW(fx::blink(nullptr), std::runtime_error);
  auto tm = fx::blink(t, 100);
  h.advance(110);
  EXPECT_FALSE(t->isVisible);
  h.advance(100);
  EXPECT_TRUE(t->isVisible);
  timer::cancel(tm);
}

TEST_F(Effects, EmitterParticles) {
  auto lib = tw::Glintra::New();
  EXPECT_EQ(lib->lib_path, "Glintra/");
  auto em = lib->createEmitter(150, 2, 2000, 1, 0.1);
  EXPECT_TRUE(em->isactive);
  EXPECT_FALSE(em->colorR);
  auto g = display::newGroup(&root());
  struct Flight {
    ObjectPtr p;
    double x0, y0;
  };
  std::vector<Flight> flights;
  for (int i = 0; i < 30; ++i) flights.push_back({em->emit(*g, 200, 150), 200, 150});
  auto first = std::dynamic_pointer_cast<RectShape>(flights[0].p);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fill.color1, (Color{1, 1, 1, 1}));  // never given a colour: white
  EXPECT_EQ(first->width(), 2);
  h.advance(1990);
  for (auto& f : flights) {
    // After 1990 of 2000 ms the particles are almost at the end of their flight. The bounds lie
    // about 30 % either side of the 150 given to createEmitter: 150 * 0.7 = 105 and 150 * 1.3 =
    // 195, with 0.5 of slack.
    double d = std::hypot(f.p->x - f.x0, f.p->y - f.y0);
    EXPECT_GE(d, 104.5);
    EXPECT_LE(d, 195.5);
    EXPECT_NEAR(f.p->alpha, 0.1, 0.01);
  }
  h.advance(30);
  EXPECT_EQ(g->numChildren(), 0u);

  em->Deactivate();
  EXPECT_FALSE(em->emit(*g, 10, 10));
  em->Activate();
  // The emitter is active again, so it is the missing x alone that stops it from emitting.
  EXPECT_FALSE(em->emit(*g, std::nullopt, 10));
  em->setColor();
  EXPECT_EQ(*em->colorR, -1);
  // After setColor() without arguments the particles take varying colours. A set drops repeats, so
  // its size is the number of different ones among 10.
  std::set<std::tuple<float, float, float>> colours;
  for (int i = 0; i < 10; ++i) {
    auto p = em->emit(*g, 10, 10);
    colours.insert({p->fill.color1.r, p->fill.color1.g, p->fill.color1.b});
  }
  EXPECT_GT(colours.size(), 5u);
  auto v = tw::Glintra::Emitter::VecFromAngleFixed(0, 10);
  EXPECT_NEAR(v.x, 0, 1e-9);
  EXPECT_NEAR(v.y, 10, 1e-9);  // 0 points down the screen
  v = tw::Glintra::Emitter::VecFromAngleFixed(90);
  EXPECT_NEAR(v.x, -1, 1e-9);
}

TEST_F(Effects, ExplosionAndFlashLeaveNothingBehind) {
  auto& layer = tw::common::effectLayer();
  // The layer is shared, so counts are taken relative to what it held before; child(before + i) is
  // the particle with colour i.
  size_t before = layer.numChildren();
  ASSERT_EQ(tw::common::explosionColors.size(), 20u);
  for (auto& c : tw::common::explosionColors)
    for (double ch : c) EXPECT_TRUE(ch == 0 || ch == 1);
  tw::common::explosionEffect(300, 160);
  ASSERT_EQ(layer.numChildren(), before + 20);
  for (size_t i = 0; i < 20; ++i) {
    auto& c = tw::common::explosionColors[i];
    auto& p = *layer.child(before + i);
    EXPECT_EQ(p.fill.color1, (Color{float(c[0]), float(c[1]), float(c[2]), 1}));
  }
  h.advance(2050);
  EXPECT_EQ(layer.numChildren(), before);

  auto flash = tw::common::showFlashEffect(120, 80);
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->x, 120);
  h.advance(550);
  EXPECT_FALSE(flash->isRemoved());
  h.advance(100);
  EXPECT_TRUE(flash->isRemoved());
  EXPECT_EQ(layer.numChildren(), before);
}

TEST_F(Effects, RemoveAllDropsListenersOnly) {
  auto g = display::newGroup(&root());
  auto inner = display::newGroup(g.get());
  auto r = display::newRect(inner.get(), 50, 50, 40, 40);
  int touches = 0;
  r->addEventListener("touch", [&](Event&) { return ++touches, true; });
  g->addEventListener("touch", [&](Event&) { return ++touches, true; });
  h.tapAt(50, 50);
  EXPECT_GT(touches, 0);
  touches = 0;
  // removeAll reaches the listener on r inside the nested group, yet r keeps its parent and stays
  // visible.
  tw::common::removeAll(*g);
  h.tapAt(50, 50);
  EXPECT_EQ(touches, 0);
  EXPECT_EQ(r->parent(), inner.get());
  EXPECT_TRUE(r->isVisible);
}

// ---------------------------------------------------------------- joystick

class Joystick : public KitTest {
protected:
  std::shared_ptr<tw::joystick::Joystick> make(double alpha = 1, bool fade = false) {
    tw::joystick::JoystickOptions o;
    o.outerRadius = 42;
    o.innerRadius = 12;  // joyMax 30
    o.position_x = 100;
    o.position_y = 100;
    o.backgroundImage = "IMG/ballMask.png";
    o.joystickAlpha = alpha;
    o.joystickFade = fade;
    auto j = tw::joystick::newJoystick(o);
    root().insert(j);
    return j;
  }
};

TEST_F(Joystick, ReadingsByDirection) {
  auto j = make();
  EXPECT_DOUBLE_EQ(j->joyMax, 30);
  double cx = 100 + j->joyCentreX, cy = 100 + j->joyCentreY;
  std::vector<std::string> events;
  runtime::addEventListener("joystickEvent", [&](Event& e) {
    events.push_back(e.params.value("type", ""));
    return false;
  });
  // dx and dy are the finger's offset from the centre; x, y and vec are fractions of joyMax,
  // capped at 1. A move of 100 goes past the 30 and reads 1, while 15 reads 15 / 30 = 0.5. Angles
  // run clockwise from up, with y growing downwards.
  struct Case {
    double dx, dy, angle, x, y, vec;
  } cases[] = {
      {100, 0, 90, 1, 0, 1}, {0, -100, 0, 0, -1, 1}, {0, 100, 180, 0, 1, 1}, {-100, 0, 270, -1, 0, 1},
      {15, 0, 90, 0.5, 0, 0.5},
  };
  for (auto& c : cases) {
    h.touch("began", cx, cy);
    h.touch("moved", cx + c.dx, cy + c.dy);
    ASSERT_TRUE(j->joyAngle) << c.dx << "," << c.dy;
    EXPECT_NEAR(*j->joyAngle, c.angle, 1e-9);
    EXPECT_NEAR(*j->joyX, c.x, 1e-9);
    EXPECT_NEAR(*j->joyY, c.y, 1e-9);
    EXPECT_NEAR(*j->joyVector, c.vec, 1e-9);
    EXPECT_EQ(j->joystickInner->x, std::floor(j->joyCentreX + c.x * 30));
    EXPECT_EQ(j->joystickInner->y, std::floor(j->joyCentreY + c.y * 30));
    h.touch("ended", cx + c.dx, cy + c.dy);
    // Outside a touch the readings are empty, not zero, so code that uses them must test them
    // first.
    EXPECT_FALSE(j->joyAngle || j->joyX || j->joyY || j->joyVector);
    EXPECT_EQ(j->joystickInner->x, std::floor(j->joyCentreX));
    EXPECT_EQ(j->joystickTouch->x, j->joyCentreX);
  }
  // Five cases with one touch and one release event each make 10; moves add none.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0], "joystickTouch");
  EXPECT_EQ(events[1], "joystickRelease");

  j->joystickStop();
  h.touch("began", cx, cy);
  EXPECT_EQ(events.size(), 10u);
  j->joystickStart();
  h.touch("began", cx, cy);
  EXPECT_EQ(events.size(), 11u);
}

TEST_F(Joystick, FadesWhenTouched) {
  auto j = make(0.5, true);
  double cx = 100 + j->joyCentreX, cy = 100 + j->joyCentreY;
  double start = h.now();
  h.touch("began", cx, cy);
  // Subtracts any time the touch itself used up, so the check falls 75 ms after the start, halfway
  // through the fade: 0.5 + 0.25 = 0.75.
  h.advance(75 - (h.now() - start));
  EXPECT_NEAR(j->alpha, 0.75, 0.06);  // 150 ms from 0.5 to 1
  h.advance(90);
  EXPECT_NEAR(j->alpha, 1, 1e-6);
  h.touch("ended", cx, cy);
  // Full alpha is held for about 2 s after release and then fades back: still 1 at 1950 ms, 0.5 by
  // 2250.
  h.advance(1950);
  EXPECT_NEAR(j->alpha, 1, 1e-6);
  h.advance(300);
  EXPECT_NEAR(j->alpha, 0.5, 0.01);
}

}  // namespace
}  // namespace tablekit
