// Scene manager: lifecycle order, fades, overlays, parameters by reference.
#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/scene.h"
#include "platform/transition.h"

using namespace platform;

namespace {
// Drives the scene manager frame by frame and checks which lifecycle steps run, in what order and
// with which parameters. A requested change takes effect when frames run, so the tests make a
// request, run frames and then read the manager's log or state. The manager builds scenes through
// a factory, so Recorder keeps what it receives in static vectors shared by its instances, and
// SetUp empties them for each test.
struct Recorder : Scene {
  static inline std::vector<SceneParams> seen;
  static inline std::vector<std::string> parents;
  void create(SceneEvent& e) override { seen.push_back(e.params); }
  // Runs for both the will and the did phase, so a newly built scene adds three entries to seen:
  // one from create and two from here.
  void show(SceneEvent& e) override {
    seen.push_back(e.params);
    // A scene without a parent adds an empty name, which keeps one entry per show call.
    parents.push_back(e.parent ? e.parent->sceneName : "");
  }
};

struct SceneTest : ::testing::Test {
  void SetUp() override {
    app().init(AppOptions{});
    Recorder::seen.clear();
    Recorder::parents.clear();
    for (auto n : {"a", "b", "ov1", "ov2"}) composer::registerScene(n, [] { return std::make_unique<Recorder>(); });
  }
  void TearDown() override { app().shutdown(); }
  void frames(int n) { app().run(n); }
};
}  // namespace

TEST_F(SceneTest, ChangesHappenBetweenFramesInLifecycleOrder) {
  composer::gotoScene("a");
  EXPECT_EQ(composer::getSceneName(), "");  // not before the frame ends
  frames(1);
  EXPECT_EQ(composer::getSceneName(), "a");
  // Drops the entries of a's own opening, so the comparisons below start at the change to b.
  composer::lifecycleLog().clear();
  SceneOptions o;
  o.effect = "fade";
  o.time = 800;
  composer::gotoScene("b", o);
  frames(1);
  // The outgoing scene's hide (will) runs before the incoming scene's show (will); the dids come after the fade.
  EXPECT_EQ(composer::lifecycleLog(), (std::vector<std::string>{"b:create", "a:hide:will", "b:show:will"}));
  // These frames must outlast the 800 ms fade for the two did entries to appear.
  frames(60);
  EXPECT_EQ(composer::lifecycleLog(),
            (std::vector<std::string>{"b:create", "a:hide:will", "b:show:will", "a:hide:did", "b:show:did"}));
  // Scenes are built once per run.
  composer::lifecycleLog().clear();
  composer::gotoScene("a");
  frames(1);
  // With no effect given, the will and did steps fall within one frame. There is no a:create,
  // since a was built on its first visit.
  EXPECT_EQ(composer::lifecycleLog(),
            (std::vector<std::string>{"b:hide:will", "a:show:will", "b:hide:did", "a:show:did"}));
  EXPECT_EQ(composer::getSceneName("previous"), "b");
}

TEST_F(SceneTest, FadeTakesItsTime) {
  composer::gotoScene("a");
  frames(1);
  SceneOptions o;
  o.effect = "fade";
  o.time = 800;
  composer::gotoScene("b", o);
  frames(1);
  double start = app().now();
  while (composer::isChanging()) frames(1);
  // The start and end of the fade are seen only at frame boundaries, so the measured time may be
  // off by up to two frames.
  EXPECT_NEAR(app().now() - start, 800, 2 * App::kFrameMs);
}

TEST_F(SceneTest, OverlaysOneAtATimeWithParametersByReference) {
  composer::gotoScene("a");
  frames(1);
  Recorder::seen.clear();
  auto params = makeParams({{"mode", "tutorialMode"}});
  SceneOptions o;
  o.params = params;
  composer::showOverlay("ov1", o);
  frames(1);
  ASSERT_EQ(Recorder::seen.size(), 3u);  // create, show will, show did
  // Compares addresses, not contents: a copy of the parameters with equal values would fail.
  for (auto& p : Recorder::seen) EXPECT_EQ(p.get(), params.get());
  EXPECT_EQ(Recorder::parents.back(), "a");
  EXPECT_EQ(composer::getSceneName("overlay"), "ov1");
  composer::showOverlay("ov2");
  frames(1);
  EXPECT_EQ(composer::getSceneName("overlay"), "ov2");
  // A reference, so the entries added by the later steps are seen through it too.
  auto& log = composer::lifecycleLog();
  // An entry that is absent gives log.size(), so a missing ov1:destroy fails the comparison below.
  auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  EXPECT_LT(pos("ov1:destroy"), pos("ov2:create"));
  composer::hideOverlay();
  frames(1);
  EXPECT_EQ(composer::getSceneName("overlay"), "");
  // An overlay is built afresh at each opening.
  composer::showOverlay("ov1");
  frames(1);
  // The log is not cleared in this test, so the count covers the first opening and the reopening.
  EXPECT_EQ(std::count(log.begin(), log.end(), "ov1:create"), 2);
}

TEST_F(SceneTest, UnknownSceneIsLoggedAndIgnored) {
  composer::gotoScene("a");
  frames(1);
  composer::gotoScene("nowhere");
  frames(1);
  EXPECT_EQ(composer::getSceneName(), "a");
}

TEST_F(SceneTest, KeptViewsStayLiveBetweenVisits) {
  composer::gotoScene("a");
  frames(1);
  // The pointer is used again after the change to b, which works because a scene that is left is
  // kept, with its view merely hidden.
  auto* a = composer::currentScene();
  auto box = display::newRect(a->view.get(), 0, 0, 10, 10);
  composer::gotoScene("b");
  frames(1);
  EXPECT_FALSE(a->view->isVisible);
  composer::gotoScene("a");
  frames(1);
  // A transition started on the kept view's objects runs normally.
  TweenParams p;
  p.time = 100;
  p.x = 50;
  transition::to(box, p);
  frames(10);
  // An exact comparison: ten frames outlast the 100 ms tween, which must land on its target and
  // not just near it.
  EXPECT_DOUBLE_EQ(box->x, 50);
  EXPECT_FALSE(box->isRemoved());
}
