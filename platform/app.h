#pragma once
// The application: backend, loop clock, input, frame order, random source, screenshots.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/renderer.h"

namespace platform {

struct AppOptions {
  BackendKind backend = BackendKind::Null;
  int windowWidth = 1136, windowHeight = 640;
  std::optional<uint64_t> seed;
  std::string dataDir;      // documents directory; empty = default
  std::string resourceDir;  // assets; empty = default
  std::string title = "Tarnwick";
  bool realtime = false;  // pace frames at 60 a second on any backend (a window always is)
};

class App {
public:
  static App& instance();
  void init(const AppOptions& opts);
  void shutdown();
  bool initialised() const { return initialised_; }

  double now() const { return nowMs_; }   // loop clock, ms
  uint64_t frameCount() const { return frame_; }
  static constexpr double kFrameMs = 1000.0 / 60.0;

  // One frame in the fixed order: input, timers, transitions, physics, per-frame listeners, scene
  // changes, drawing.
  void step();
  // Runs in real time (window, or any backend when realtime) or as fast as possible (headless) until
  // exit or maxFrames. Frames run by successive calls keep the same pace.
  void run(int64_t maxFrames = -1);
  bool realtime() const { return opts_.realtime || opts_.backend == BackendKind::Window; }
  void requestExit() { exitRequested_ = true; }
  bool exitRequested() const { return exitRequested_; }

  Renderer& renderer();  // a null renderer until init
  BackendKind backend() const { return opts_.backend; }
  bool hasPixels() const { return renderer_ && renderer_->hasPixels(); }
  void draw();  // draws the stage now
  bool screenshot(const std::string& path);  // draws and writes a PNG (offscreen/window)

  // Content-to-pixel mapping (letterbox).
  double contentScale() const { return scale_; }
  double offsetX() const { return offX_; }
  double offsetY() const { return offY_; }
  void setPixelScale(double s) { pixelScaleOverride_ = s; }
  double pixelScale() const;

  // Injected input (the harness and the script runner use these as well as the window).
  void touch(const std::string& phase, double x, double y, int id = 0);
  void key(const std::string& keyName, const std::string& phase);
  void systemEvent(const std::string& type);

  // Physics and other per-frame hooks run after the per-frame listeners.
  void setPhysicsStep(std::function<void()> fn) { physicsStep_ = std::move(fn); }
  void addFrameHook(std::function<void(double)> fn) { hooks_.push_back(std::move(fn)); }

  std::mt19937_64& rng() { return rng_; }
  void seed(uint64_t s) { rng_.seed(s); }

private:
  bool initialised_ = false;
  AppOptions opts_;
  std::unique_ptr<Renderer> renderer_;
  double nowMs_ = 0;
  uint64_t frame_ = 0;
  bool exitRequested_ = false;
  double scale_ = 2, offX_ = 0, offY_ = 0;
  double pixelScaleOverride_ = 0;
  std::function<void()> physicsStep_;
  std::vector<std::function<void(double)>> hooks_;
  std::mt19937_64 rng_;
  std::chrono::steady_clock::time_point nextFrame_{};  // when the next paced frame is due
  void pace();
  // A touch sequence belongs to whoever took its beginning: its tap reaches only objects in front of that owner
  // and the owner itself, and none once the owner is gone (an alert closed by the release).
  struct TouchState {
    double xStart = 0, yStart = 0;
    bool down = false, owned = false;
    std::weak_ptr<DisplayObject> owner;
  };
  TouchState touches_[8];
  bool backTakenByAlert_ = false;  // the back key's press went to an open alert, so its release does too
  void pollWindowEvents();
  void updateLetterbox();
  std::shared_ptr<DisplayObject> dispatchTouch(Event& e);
  void dispatchTap(const TouchState& ts, double x, double y);
  static std::vector<std::shared_ptr<DisplayObject>> reachable(const TouchState& ts, double x, double y);
};

inline App& app() { return App::instance(); }

// Random numbers from the app's source: random() in [0,1), random(n) in 1..n, random(m,n) in m..n.
double random();
int64_t random(int64_t n);
int64_t random(int64_t m, int64_t n);
void randomseed(uint64_t s);

}  // namespace platform
