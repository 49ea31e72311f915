#pragma once
// Boots the app headless with its own documents and cache directories and a seeded random source.
#include <filesystem>
#include <string>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/finder.h"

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
  std::filesystem::path docs_, cache_;
  bool ownDocs_ = false, ownCache_ = false;
};

// What the game loads at start before any scene: the sheets, sounds and effects, audio reset, and the
// saved record read from the documents directory (made with its defaults when missing).
void loadGame();

// A scratch directory removed at destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
private:
  std::filesystem::path path_;
};

}  // namespace tw::test
