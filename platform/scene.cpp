/*
 * Queues requests to change scenes or overlays and applies them in order at the next update,
 * calling the scenes' lifecycle methods and logging each step. Scenes are built on first visit and
 * then kept by name, while one overlay at a time is built for each opening and destroyed on
 * closing. Without a fade, a change runs both its Will and Did phases at once; with one, the Did
 * phase waits for the tween's completion callback. All of this shares a single static state.
 */
#include "platform/scene.h"

#include <map>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/transition.h"

namespace platform {

namespace {
// One queued request. Both flags false means go to a scene, overlay alone means show an overlay,
// and overlay with hide means close the open one.
struct Pending {
  bool overlay = false, hide = false;
  std::string name;
  SceneOptions opts;
};

struct ComposerState {
  std::map<std::string, SceneFactory> factories;
  std::map<std::string, std::unique_ptr<Scene>> scenes;  // built once per run
  Scene* current = nullptr;
  std::string previousName;
  std::unique_ptr<Scene> overlay;  // built afresh at each opening
  std::shared_ptr<Group> overlayBlocker;
  Scene* overlayParent = nullptr;
  std::vector<Pending> pending;
  // Scene changes begun but not finished. It is a count, not a flag, because a second change can
  // start while an earlier fade still runs.
  int changing = 0;
  std::vector<std::string> log;
};

ComposerState& cs() {
  static ComposerState s;
  return s;
}

void note(const std::string& scene, const std::string& what) { cs().log.push_back(scene + ":" + what); }

SceneEvent event(SceneEvent::Phase ph, const SceneParams& p, Scene* parent, const std::string& name) {
  SceneEvent e;
  e.phase = ph;
  e.params = p;
  e.parent = parent;
  e.sceneName = name;
  return e;
}

// Other effect names, and times of zero or less, make the change happen at once.
bool isFade(const SceneOptions& o) { return (o.effect == "fade" || o.effect == "crossFade") && o.time > 0; }

// Second half of closing an overlay, called directly or when its fade ends. A fade can end after
// another request has already closed the overlay, so ov is compared with the open one before it is
// used. The hide and destroy events need the parent and the scene object, so both are released
// last.
void finishHideOverlay(Scene* ov) {
  auto& s = cs();
  if (!s.overlay || s.overlay.get() != ov) return;
  auto e = event(SceneEvent::Phase::Did, nullptr, s.overlayParent, ov->sceneName);
  ov->hide(e);
  note(ov->sceneName, "hide:did");
  ov->destroy(e);
  note(ov->sceneName, "destroy");
  ov->view->removeSelf();
  if (s.overlayBlocker) s.overlayBlocker->removeSelf();
  s.overlayBlocker.reset();
  s.overlay.reset();
  s.overlayParent = nullptr;
}

void doHideOverlay(const std::string& effect, double time) {
  auto& s = cs();
  if (!s.overlay) return;
  Scene* ov = s.overlay.get();
  auto e = event(SceneEvent::Phase::Will, nullptr, s.overlayParent, ov->sceneName);
  ov->hide(e);
  note(ov->sceneName, "hide:will");
  if ((effect == "fade" || effect == "crossFade") && time > 0) {
    TweenParams tp;
    tp.time = time;
    tp.alpha = 0;
    tp.onComplete = [ov](DisplayObject*) { finishHideOverlay(ov); };
    transition::to(ov->view, tp);
  } else {
    finishHideOverlay(ov);
  }
}

void doShowOverlay(const std::string& name, const SceneOptions& opts) {
  auto& s = cs();
  auto it = s.factories.find(name);
  if (it == s.factories.end()) {
    log("ERROR: overlay not found: " + name);
    return;
  }
  // Only one overlay can be open, so the old one is closed without a fade and gets its hide and
  // destroy events before the new one is built.
  if (s.overlay) {
    doHideOverlay("", 0);
  }
  s.overlay = it->second();
  Scene* ov = s.overlay.get();
  ov->sceneName = name;
  s.overlayParent = s.current;
  if (opts.isModal) {
    // A transparent full-screen blocker under the overlay swallows touches meant for the scene.
    s.overlayBlocker = std::make_shared<Group>();
    // From -1000 with a size of 4000, the rectangle reaches 3000 on both axes, well past the
    // screen edges. It is not drawn, but isHitTestable lets it receive touches all the same.
    auto r = std::make_shared<RectShape>(4000, 4000);
    r->x = -1000;
    r->y = -1000;
    r->anchorX = r->anchorY = 0;
    r->isVisible = false;
    r->isHitTestable = true;
    r->addEventListener("touch", [](Event&) { return true; });
    r->addEventListener("tap", [](Event&) { return true; });
    s.overlayBlocker->insert(r);
    display::sceneLayer().insert(s.overlayBlocker);
  }
  display::sceneLayer().insert(ov->view);
  auto ce = event(SceneEvent::Phase::Will, opts.params, s.overlayParent, name);
  ov->create(ce);
  ov->created = true;
  note(name, "create");
  ov->show(ce);
  note(name, "show:will");
  // Runs at once or when the fade-in ends. By then the overlay may have been closed or replaced,
  // in which case no Did event is sent.
  auto did = [ov, params = opts.params]() {
    auto& st = cs();
    if (st.overlay.get() != ov) return;
    auto e = event(SceneEvent::Phase::Did, params, st.overlayParent, ov->sceneName);
    ov->show(e);
    note(ov->sceneName, "show:did");
  };
  if (isFade(opts)) {
    ov->view->alpha = 0;
    TweenParams tp;
    tp.time = opts.time;
    tp.alpha = 1;
    tp.onComplete = [did](DisplayObject*) { did(); };
    transition::to(ov->view, tp);
  } else {
    did();
  }
}

void doGoto(const std::string& name, const SceneOptions& opts) {
  auto& s = cs();
  auto fit = s.factories.find(name);
  if (fit == s.factories.end()) {
    log("ERROR: scene not found: " + name);
    return;
  }
  // This return comes before the overlay is closed, so asking for the current scene also leaves an
  // open overlay as it is.
  if (s.current && s.current->sceneName == name) return;  // going to the scene shown does nothing
  if (s.overlay) doHideOverlay("", 0);
  auto& slot = s.scenes[name];
  if (!slot) {
    slot = fit->second();
    slot->sceneName = name;
  }
  Scene* next = slot.get();
  Scene* prev = s.current;
  ++s.changing;
  // Create runs on the first visit only. Later visits reuse the scene object and its view, and get
  // just the show events.
  if (!next->created) {
    auto e = event(SceneEvent::Phase::Will, opts.params, nullptr, name);
    next->create(e);
    next->created = true;
    note(name, "create");
  }
  if (prev) {
    auto e = event(SceneEvent::Phase::Will, nullptr, nullptr, prev->sceneName);
    prev->hide(e);
    note(prev->sceneName, "hide:will");
  }
  // A scene visited before still has its hidden view in the layer, so it is only raised above the
  // others.
  if (next->view->parent() == &display::sceneLayer()) next->view->toFront();
  else display::sceneLayer().insert(next->view);
  next->view->isVisible = true;
  next->view->alpha = 1;
  {
    auto e = event(SceneEvent::Phase::Will, opts.params, nullptr, name);
    next->show(e);
    note(name, "show:will");
  }
  // Set before any fade starts, so currentScene() already names the new scene while the old one is
  // still fading out.
  s.current = next;
  if (prev) s.previousName = prev->sceneName;
  // Ends the change. If the player has meanwhile gone back to prev, it is the current scene again
  // and must not be hidden: after A to B and quickly back to A, the end of the first fade leaves A
  // visible.
  auto finish = [prev, next, params = opts.params]() {
    auto& st = cs();
    if (prev && prev != st.current) {
      auto e = event(SceneEvent::Phase::Did, nullptr, nullptr, prev->sceneName);
      prev->hide(e);
      note(prev->sceneName, "hide:did");
      // The view is kept (scenes keep their state between visits), hidden until shown again.
      prev->view->isVisible = false;
      prev->view->alpha = 1;
    }
    next->view->alpha = 1;
    auto e = event(SceneEvent::Phase::Did, params, nullptr, next->sceneName);
    next->show(e);
    note(next->sceneName, "show:did");
    --st.changing;
  };
  if (isFade(opts)) {
    bool cross = opts.effect == "crossFade";
    // A "fade" of 500 ms takes 250 ms to fade the old scene out, then 250 ms to fade the new one
    // in. A "crossFade" of 500 ms runs both together for the full 500 ms. With no old scene there
    // is nothing to wait for, so the delay is 0.
    double half = cross ? opts.time : opts.time / 2;
    next->view->alpha = 0;
    if (prev) {
      TweenParams out;
      out.time = half;
      out.alpha = 0;
      transition::to(prev->view, out);
    }
    TweenParams in;
    in.time = half;
    in.delay = (cross || !prev) ? 0 : half;
    in.alpha = 1;
    in.onComplete = [finish](DisplayObject*) { finish(); };
    transition::to(next->view, in);
  } else {
    finish();
  }
}
}  // namespace

namespace composer {
void registerScene(const std::string& name, SceneFactory factory) { cs().factories[name] = std::move(factory); }
bool hasScene(const std::string& name) { return cs().factories.count(name) > 0; }
void gotoScene(const std::string& name, SceneOptions opts) { cs().pending.push_back({false, false, name, std::move(opts)}); }
void showOverlay(const std::string& name, SceneOptions opts) { cs().pending.push_back({true, false, name, std::move(opts)}); }
void hideOverlay(const std::string& effect, double time) {
  SceneOptions o;
  o.effect = effect;
  o.time = time;
  cs().pending.push_back({true, true, "", o});
}
std::string getSceneName(const std::string& which) {
  auto& s = cs();
  if (which == "previous") return s.previousName;
  if (which == "overlay") return s.overlay ? s.overlay->sceneName : "";
  return s.current ? s.current->sceneName : "";
}
Scene* getScene(const std::string& name) {
  auto it = cs().scenes.find(name);
  if (it != cs().scenes.end()) return it->second.get();
  if (cs().overlay && cs().overlay->sceneName == name) return cs().overlay.get();
  return nullptr;
}
Scene* currentScene() { return cs().current; }
Scene* currentOverlay() { return cs().overlay.get(); }
bool isChanging() { return cs().changing > 0; }
void update(double) {
  auto& s = cs();
  // Requests made while applying wait for the next frame.
  auto todo = std::move(s.pending);
  // A moved-from vector has unspecified contents, so it is emptied explicitly before scene
  // callbacks can add new requests to it.
  s.pending.clear();
  for (auto& p : todo) {
    if (p.overlay && p.hide) doHideOverlay(p.opts.effect, p.opts.time);
    else if (p.overlay) doShowOverlay(p.name, p.opts);
    else doGoto(p.name, p.opts);
  }
}
void reset() {
  auto& s = cs();
  // A new run registers its own scenes: nothing registered by an earlier run stays behind.
  s.factories.clear();
  s.overlay.reset();
  s.overlayBlocker.reset();
  s.scenes.clear();
  s.current = nullptr;
  s.previousName.clear();
  s.pending.clear();
  s.changing = 0;
  s.log.clear();
}
std::vector<std::string>& lifecycleLog() { return cs().log; }
}  // namespace composer
}  // namespace platform
