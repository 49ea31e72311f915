// Touch dispatch: hit testing, focus, propagation, modal overlays.
#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/scene.h"

using namespace platform;

namespace {
// Sends touches at content coordinates into the app and checks which listeners get them and in
// what order. box() makes 100-point squares whose listeners append "name:phase" to the shared log,
// and touch() sends one phase and runs a step, so the log is read after delivery. Objects added
// later lie on top and are asked first; a listener that returns true stops the event from going
// further down.
struct TouchTest : ::testing::Test {
  std::vector<std::string> log;
  void SetUp() override { app().init(AppOptions{}); }
  void TearDown() override { app().shutdown(); }
  std::shared_ptr<RectShape> box(const std::string& name, double x, double y, bool handles) {
    auto r = display::newRect(&display::sceneLayer(), x, y, 100, 100);
    r->name = name;
    // The name and the answer are captured by value, since the listener outlives this call. It
    // also writes to the fixture's log, so the fixture must outlive the box.
    r->addEventListener("touch", [this, name, handles](Event& e) {
      log.push_back(name + ":" + e.phase);
      return handles;
    });
    return r;
  }
  void touch(const std::string& phase, double x, double y) {
    app().touch(phase, x, y);
    app().step();
  }
};
}  // namespace

TEST_F(TouchTest, DispatchRules) {
  struct Case {
    const char* what;
    bool bottomHandles, topHandles, topHidden, topTransparent, topHitTestable;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"handled event stops at the top", true, true, false, false, false, {"top:began"}},
      {"unhandled event falls through", true, false, false, false, false, {"top:began", "bottom:began"}},
      {"hidden objects are not hit", true, true, true, false, false, {"bottom:began"}},
      {"transparent objects are not hit", true, true, false, true, false, {"bottom:began"}},
      {"hit-testable hidden objects are hit", true, true, true, false, true, {"top:began"}},
  };
  for (auto& c : cases) {
    // The cases share one app, so squares left from the case before would be hit as well.
    display::sceneLayer().removeAllChildren();
    log.clear();
    box("bottom", 100, 100, c.bottomHandles);
    auto top = box("top", 100, 100, c.topHandles);
    top->isVisible = !c.topHidden;
    top->alpha = c.topTransparent ? 0 : 1;
    top->isHitTestable = c.topHitTestable;
    // Both squares span 50 to 150, so this touch falls on their shared corner, which counts as a
    // hit.
    touch("began", 150, 150);
    EXPECT_EQ(log, c.want) << c.what;
    // Ends the touch before the next case begins one. Whatever it logs is cleared at the top of
    // the loop.
    touch("ended", 150, 150);
  }
}

TEST_F(TouchTest, FocusKeepsTheTouchAfterTheFingerLeaves) {
  auto a = box("a", 0, 0, true);
  box("b", 300, 0, true);
  // Replaces the listener from box() with one that also takes and releases the focus.
  a->removeEventListeners("touch");
  a->addEventListener("touch", [&](Event& e) {
    log.push_back("a:" + e.phase);
    if (e.phase == "began") display::setFocus(e.target);
    // The release happens while the ended phase is being handled, so a still receives that phase
    // and the next touch goes by position again.
    if (e.phase == "ended") display::setFocus(nullptr);
    return true;
  });
  touch("began", 50, 50);
  touch("moved", 350, 50);  // over b now
  touch("ended", 350, 50);
  touch("began", 350, 50);  // focus released: b gets the next touch
  EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:moved", "a:ended", "b:began"}));
}

TEST_F(TouchTest, GroupsReceiveTouchesOfTheirChildren) {
  auto g = display::newGroup(&display::sceneLayer());
  g->x = 200;
  // The group's offset puts the square's centre at (200, 0), covering x from 190 to 210. The group
  // has no area of its own, so it is reached through this child.
  auto r = display::newRect(g.get(), 0, 0, 20, 20);
  g->addEventListener("touch", [&](Event& e) {
    log.push_back("group:" + e.phase);
    return true;
  });
  touch("began", 200, 0);  // the rect is centred on its position
  touch("began", 250, 50);  // outside any child
  EXPECT_EQ(log, (std::vector<std::string>{"group:began"}));
}

TEST_F(TouchTest, GlobalListenerGetsUnhandledTouches) {
  box("a", 0, 0, false);
  runtime::addEventListener("touch", [&](Event& e) {
    log.push_back("global:" + e.phase);
    return true;
  });
  touch("began", 50, 50);
  touch("began", 400, 300);
  // The first touch passes a, which does not handle it, and then reaches the global listener. The
  // second lies outside a, which ends at 50, and goes straight there.
  EXPECT_EQ(log, (std::vector<std::string>{"a:began", "global:began", "global:began"}));
}

namespace {
// Uses the base class's lifecycle steps as they are, since the modal test needs nothing more than
// a scene to open.
struct EmptyScene : Scene {};
}  // namespace

TEST_F(TouchTest, ModalOverlaySwallowsTouchesBelowIt) {
  composer::registerScene("below", [] { return std::make_unique<EmptyScene>(); });
  composer::registerScene("modal", [] { return std::make_unique<EmptyScene>(); });
  composer::gotoScene("below");
  // The scene change happens in this step; before it, currentScene() would not yet give the new
  // scene.
  app().step();
  auto r = display::newRect(composer::currentScene()->view.get(), 100, 100, 100, 100);
  r->addEventListener("touch", [&](Event& e) {
    log.push_back("below:" + e.phase);
    return true;
  });
  SceneOptions o;
  o.isModal = true;
  composer::showOverlay("modal", o);
  app().step();
  touch("began", 100, 100);
  // The overlay has nothing drawn at this point, yet the touch does not get through: being modal
  // is enough.
  EXPECT_TRUE(log.empty());
  composer::hideOverlay();
  app().step();
  touch("began", 100, 100);
  // The same touch arrives once the overlay has closed, which shows that the silence before came
  // from the overlay and not from a missed square.
  EXPECT_EQ(log, (std::vector<std::string>{"below:began"}));
}
