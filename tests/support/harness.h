#pragma once
// Boots the app headless with its own documents and cache directories and a seeded random source.
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/finder.h"
#include "support/temp_dir.h"

namespace tw::test {

class Harness {
public:
  // Directories the caller keeps, so that a second harness on them is the next start of the same
  // install; an empty one is made fresh and removed with the harness.
  struct Dirs {
    std::filesystem::path docs, cache;
  };
  explicit Harness(platform::BackendKind backend = platform::BackendKind::Null, uint64_t seed = 1, Dirs dirs = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  const std::filesystem::path& docs() const { return docs_; }
  const std::filesystem::path& cache() const { return cache_; }
  platform::App& app() { return platform::app(); }

  void frames(int n);
  void advance(double ms);  // steps frames until the clock has moved by ms
  double now() const { return platform::app().now(); }

  platform::ObjectPtr find(const std::string& query) const { return platform::finder::find(query); }
  bool shown(const std::string& query) const { return find(query) != nullptr; }
  // The touching steps: each fails the test when its object is not shown or lies off the screen.
  std::optional<platform::Point> reach(const std::string& query) const;  // centre, when on the screen
  bool tap(const std::string& query);
  bool tapAt(double x, double y);
  bool press(const std::string& query);
  bool release(const std::string& query);
  bool drag(const std::string& query, double dx, double dy, double ms = 300);
  void touch(const std::string& phase, double x, double y);
  void key(const std::string& name);  // down and up
  bool screenshot(const std::filesystem::path& file);
  std::string readDoc(const std::string& name) const;
  void writeDoc(const std::string& name, const std::string& bytes) const;

private:
  std::unique_ptr<TempDir> ownDocs_, ownCache_;
  std::filesystem::path docs_, cache_;
};

// The sheets, sounds and effects the game's objects are drawn and heard with.
void loadAssets();

// Steps of the start-up beyond what loadGame always does.
struct StartSteps {
  bool musicChannel = false;  // channel 1 kept for the music
  bool gameFont = false;      // texts in the game's own font
};

// What the game loads at start before any scene: audio reset, the assets, and the saved record read from
// the documents directory (made with its defaults when missing).
void loadGame(StartSteps more = {});

// The program's start-up as a launch runs it, on the harness's app: audio reset, the menus in the state a
// new process has them, every scene registered, then `replace` (to put stand-ins in place of some
// scenes), then the start itself. The first scene is in place kStartMs later.
void startGame(const std::function<void()>& replace = {});
inline constexpr double kStartMs = 3400;

}  // namespace tw::test
