/*
 * Runs the program frame by frame and turns window input into touch, tap, key and system events.
 * init must come before run; each step advances a simulated clock by one fixed frame, then drives
 * input, timers, transitions, physics, listeners, audio and scenes in that order. Touches go to a
 * focused object or to the objects under the finger, and to the runtime when none takes them. The
 * letterbox scale and offsets are shared by drawing and input, so both agree on where content
 * lies.
 */
#include "platform/app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/storage.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace platform {

App& App::instance() {
  static App a;
  return a;
}

void App::init(const AppOptions& opts) {
  // A repeated init tears the old run down first, before opts_ is overwritten. This also clears a
  // pixel scale override set earlier.
  if (initialised_) shutdown();
  opts_ = opts;
  if (!opts.dataDir.empty()) storage().setDocumentsDir(opts.dataDir);
  if (!opts.resourceDir.empty()) storage().setResourceDir(opts.resourceDir);
  systemServices().reset();
  systemServices().setLaunchEnabled(opts.backend == BackendKind::Window);
  SDL_SetMainReady();
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  renderer_ = makeRenderer(opts.backend, opts.windowWidth, opts.windowHeight, opts.title);
  // If the requested backend gives no pixels, the app goes on as Null: step then skips drawing and
  // pollWindowEvents returns at once.
  if (!renderer_->hasPixels() && opts.backend != BackendKind::Null) opts_.backend = BackendKind::Null;
  updateLetterbox();
  // A given seed, 0 included, makes the random sequence repeatable; otherwise the clock supplies
  // one.
  uint64_t s = opts.seed ? *opts.seed
                         : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  rng_.seed(s);
  nowMs_ = 0;
  frame_ = 0;
  exitRequested_ = false;
  for (auto& t : touches_) t = {};
  backTakenByAlert_ = false;
  initialised_ = true;
}

void App::shutdown() {
  composer::reset();
  physics::stop();
  timer::cancelAll();
  transition::cancelAll();
  transition::update(nowMs_);
  runtime::reset();
  display::resetStage();
  physicsStep_ = nullptr;
  hooks_.clear();
  renderer_.reset();
  audio().shutdown();
  initialised_ = false;
  pixelScaleOverride_ = 0;
}

Renderer& App::renderer() {
  // Creates a Null renderer on demand, so callers get a valid reference even before init or after
  // shutdown.
  if (!renderer_) renderer_ = makeRenderer(BackendKind::Null, opts_.windowWidth, opts_.windowHeight, opts_.title);
  return *renderer_;
}

// Fits the content into the output at one scale and centres it. Content of 320 by 480 in an output
// of 640 by 1136 gives scale min(2, 2.37) = 2, offX_ 0 and offY_ (1136 - 960) / 2 = 88. It must
// run again whenever the output size changes.
void App::updateLetterbox() {
  int w = renderer_ ? renderer_->outputWidth() : opts_.windowWidth;
  int h = renderer_ ? renderer_->outputHeight() : opts_.windowHeight;
  scale_ = std::min(w / display::contentWidth(), h / display::contentHeight());
  offX_ = (w - display::contentWidth() * scale_) / 2;
  offY_ = (h - display::contentHeight() * scale_) / 2;
}

double App::pixelScale() const { return pixelScaleOverride_ > 0 ? pixelScaleOverride_ : scale_; }

void App::step() {
  ++frame_;
  // Multiplying the frame number, rather than adding up, keeps rounding errors from piling up. The
  // time does not depend on how long a frame really took.
  nowMs_ = double(frame_) * kFrameMs;
  pollWindowEvents();
  timer::update(nowMs_);
  transition::update(nowMs_);
  display::updateSprites(nowMs_);
  // The step first, so that what the per-frame listeners draw from a body (shadows, numbers, markers)
  // stands where the body does in this frame's picture.
  if (physicsStep_) physicsStep_();
  Event ef;
  ef.name = "enterFrame";
  ef.time = nowMs_;
  runtime::dispatchEvent(ef);
  for (auto& h : hooks_) h(nowMs_);
  audio().update(nowMs_);
  if (systemServices().exitRequested()) exitRequested_ = true;
  composer::update(nowMs_);
  if (opts_.backend == BackendKind::Window) draw();
}

void App::pace() {
  const auto frame = std::chrono::microseconds(16667);
  const auto now = std::chrono::steady_clock::now();
  // After a pause between runs, or a frame that overran, the pace starts afresh: no catching up.
  if (nextFrame_ + frame < now) nextFrame_ = now;
  nextFrame_ += frame;
  if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
}

// A negative maxFrames means no limit. The exit flag is tested between frames, so the step that
// sets it still completes.
void App::run(int64_t maxFrames) {
  for (int64_t i = 0; (maxFrames < 0 || i < maxFrames) && !exitRequested_; ++i) {
    step();
    if (realtime()) pace();
  }
}

void App::draw() {
  Renderer& r = renderer();
  r.beginFrame({0, 0, 0, 1});
  Affine toPixels = Affine::translate(offX_, offY_) * Affine::scale(scale_, scale_);
  DrawContext ctx(&r, toPixels);
  // The default background fills the whole output, letterbox bands included.
  Color bg = display::defaultBackground();
  // The output's corners are taken back to content units, because the rectangle is drawn through
  // toPixels. With scale 2 and offY_ 88, an output 1136 high spans -44 to 524.
  Affine inv = toPixels.inverse();
  Point tl = inv.apply(0, 0), br = inv.apply(r.outputWidth(), r.outputHeight());
  ctx.fillRect(Affine::translate(tl.x, tl.y), br.x - tl.x, br.y - tl.y, Paint::solid(bg), {1, 1, 1, 1}, 1, false);
  display::stage().draw(ctx, {}, 1.0f);
  r.endFrame();
}

bool App::screenshot(const std::string& path) {
  if (!renderer_ || !renderer_->hasPixels()) {
    log("Screenshots need the offscreen or window backend");
    return false;
  }
  // Draws afresh, since step itself draws only with the window backend.
  draw();
  return renderer_->writePNG(path);
}

void App::pollWindowEvents() {
  if (opts_.backend == BackendKind::Null) return;
  SDL_Event ev;
  // Undoes the letterbox; it reads the current offsets at each call, so events queued after a
  // resize use the new ones. Points in the bands lie outside the content's range.
  auto toContent = [this](int px, int py) {
    return Point{(px - offX_) / scale_, (py - offY_) / scale_};
  };
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        systemEvent("applicationExit");
        exitRequested_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          renderer_->resize(ev.window.data1, ev.window.data2);
          updateLetterbox();
        } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          systemEvent("applicationSuspend");
        } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          systemEvent("applicationResume");
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT) {
          Point p = toContent(ev.button.x, ev.button.y);
          touch("began", p.x, p.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.state & SDL_BUTTON_LMASK) {
          Point p = toContent(ev.motion.x, ev.motion.y);
          touch("moved", p.x, p.y);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT) {
          Point p = toContent(ev.button.x, ev.button.y);
          touch("ended", p.x, p.y);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Escape acts as the back key, so it also reaches the alert handling in key.
        std::string name = ev.key.keysym.sym == SDLK_ESCAPE ? "back" : SDL_GetKeyName(ev.key.keysym.sym);
        if (ev.key.keysym.sym == SDLK_BACKSPACE) name = "deleteBack";
        if (ev.key.keysym.sym == SDLK_RETURN) name = "enter";
        // Holding a key down sends a single "down"; the repeats are dropped.
        if (ev.type == SDL_KEYDOWN && ev.key.repeat) break;
        key(name, ev.type == SDL_KEYDOWN ? "down" : "up");
        break;
      }
      case SDL_TEXTINPUT: {
        Event e;
        e.name = "textInput";
        e.type = ev.text.text;
        runtime::dispatchEvent(e);
        break;
      }
      default: break;
    }
  }
}

void App::touch(const std::string& phase, double x, double y, int id) {
  // The mask keeps the index within 0 to 7, so ids 0 and 8 share one slot.
  auto& ts = touches_[id & 7];
  if (phase == "began") {
    ts.xStart = x;
    ts.yStart = y;
    ts.down = true;
  } else if (!ts.down) {
    return;  // moves and releases without a press
  }
  Event e;
  e.name = "touch";
  e.phase = phase;
  e.x = x;
  e.y = y;
  e.xStart = ts.xStart;
  e.yStart = ts.yStart;
  e.id = id;
  e.time = nowMs_;
  auto handler = dispatchTouch(e);
  if (phase == "began") {
    // owned is kept beside the weak owner to tell a touch nobody took from one whose owner has
    // since been destroyed; reachable treats the two differently.
    ts.owned = handler != nullptr;
    ts.owner = handler;
  }
  if (phase == "ended" || phase == "cancelled") {
    ts.down = false;
    // The tap follows the "ended" touch, so an owner removed by that handler gets no tap, nor does
    // anything behind it. Only the distance from start to end counts: a shift of 6 and 8 is
    // exactly 10 and is no tap.
    if (phase == "ended" && std::hypot(x - ts.xStart, y - ts.yStart) < 10) dispatchTap(ts, x, y);
    ts.owned = false;
    ts.owner.reset();
  }
}

// The objects at (x, y) that a touch sequence's tap may reach: all of them when nothing took the beginning,
// else those in front of the owner and the owner itself, and none once the owner is gone or no longer under
// the finger.
std::vector<std::shared_ptr<DisplayObject>> App::reachable(const TouchState& ts, double x, double y) {
  auto hits = display::objectsAt(x, y);
  if (!ts.owned) return hits;
  auto owner = ts.owner.lock();
  auto it = owner && !owner->isRemoved() ? std::find(hits.begin(), hits.end(), owner) : hits.end();
  if (it == hits.end()) return {};
  // Cuts off what lies behind the owner: hits A, B, C with owner B leave A and B.
  hits.erase(it + 1, hits.end());
  return hits;
}

void App::dispatchTap(const TouchState& ts, double x, double y) {
  Event t;
  t.name = "tap";
  t.x = x;
  t.y = y;
  t.time = nowMs_;
  for (auto& o : reachable(ts, x, y)) {
    t.target = o;
    // The first object whose handler returns true ends the search.
    if (o->hasEventListener("tap") && o->dispatchEvent(t)) return;
  }
}

// Returns the object that took the event, or nullptr when none did.
std::shared_ptr<DisplayObject> App::dispatchTouch(Event& e) {
  // A focused object gets the event wherever the finger is, and counts as its taker whatever its
  // handler returns.
  if (auto f = display::focus(e.id)) {
    e.target = f;
    f->dispatchEvent(e);
    return f;
  }
  for (auto& o : display::objectsAt(e.x, e.y)) {
    if (!o->hasEventListener("touch")) continue;
    e.target = o;
    if (o->dispatchEvent(e)) return o;
  }
  // The runtime listeners hear only touches that no object took, and their answer does not make
  // them an owner.
  e.target.reset();
  runtime::dispatchEvent(e);
  return nullptr;
}

void App::key(const std::string& keyName, const std::string& phase) {
  // An open alert takes the back key: its release closes the alert as cancelled, and the scene below hears
  // nothing of the press.
  if (keyName == "back") {
    // The choice is made at the press and held until the release, so an alert that opens or closes
    // in between cannot split the pair.
    if (phase == "down") backTakenByAlert_ = native::isAlertShown();
    if (backTakenByAlert_) {
      if (phase == "up") {
        backTakenByAlert_ = false;
        native::cancelShownAlert();
      }
      return;
    }
  }
  Event e;
  e.name = "key";
  e.keyName = keyName;
  e.phase = phase;
  e.time = nowMs_;
  runtime::dispatchEvent(e);
}

void App::systemEvent(const std::string& type) {
  Event e;
  e.name = "system";
  e.type = type;
  e.time = nowMs_;
  runtime::dispatchEvent(e);
}

double random() { return std::uniform_real_distribution<double>(0.0, 1.0)(app().rng()); }
// The result lies in 1 to n, both included. For n below 1 it is 1, and the generator does not
// advance.
int64_t random(int64_t n) { return n < 1 ? 1 : std::uniform_int_distribution<int64_t>(1, n)(app().rng()); }
int64_t random(int64_t m, int64_t n) {
  // The distribution requires its lower bound first, so reversed arguments are swapped: random(5,
  // 2) draws from 2 to 5.
  if (n < m) std::swap(m, n);
  return std::uniform_int_distribution<int64_t>(m, n)(app().rng());
}
void randomseed(uint64_t s) { app().seed(s); }

}  // namespace platform
