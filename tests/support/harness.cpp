/*
 * Drives the real app for a test, turning queries into touches and keys and running the frames
 * that let the game react. A touching step asks reach for a point, which fails the test if there
 * is none, then sends the touch and runs one frame for each event. The app is a single object for
 * the whole process, started by the constructor and shut down by the destructor, so one harness
 * must be gone before the next is made.
 */
#include "support/harness.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/commonEffects.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/script.h"
#include "platform/storage.h"

namespace tw::test {

void loadAssets() {
  tw::loadFlashSheet();
  tw::loadSheets();
  tw::loadSounds();
  tw::common::initEffects();
}

void loadGame(StartSteps more) {
  platform::audio().reset();
  if (more.musicChannel) platform::audio().reserveChannels(1);
  loadAssets();
  // The record comes from the documents directory, so a harness must already have set that up.
  tw::savedData::loadOrCreate();
  if (more.gameFont) tw::customFont = "Gorlock";
}

Harness::Harness(platform::BackendKind backend, uint64_t seed, Dirs dirs) {
  if (dirs.docs.empty()) ownDocs_ = std::make_unique<TempDir>("tw-docs-");
  if (dirs.cache.empty()) ownCache_ = std::make_unique<TempDir>("tw-cache-");
  docs_ = ownDocs_ ? ownDocs_->path() : dirs.docs;
  cache_ = ownCache_ ? ownCache_->path() : dirs.cache;
  platform::storage().setTemporaryDir(cache_);
  platform::AppOptions o;
  o.backend = backend;
  o.seed = seed;
  o.dataDir = docs_.string();
  platform::app().init(o);
}

// The owned directories are members, destroyed after this body, so the app is down before its
// files are removed.
Harness::~Harness() { platform::app().shutdown(); }

void Harness::frames(int n) { platform::app().run(n); }
void Harness::advance(double ms) { platform::script::stepFor(ms); }

bool Harness::tapAt(double x, double y) { return platform::script::tapAt(x, y); }

// A player can touch only what lies on the screen: a step whose object is missing or off screen fails the
// test, whether or not its caller checks the answer.
std::optional<platform::Point> Harness::reach(const std::string& q) const {
  auto o = find(q);
  if (!o) {
    ADD_FAILURE() << "nothing shown to touch: " << q;
    return {};
  }
  auto at = platform::finder::reach(*o);
  if (!at) ADD_FAILURE() << "off the screen, out of a player's reach: " << q;
  return at;
}

bool Harness::tap(const std::string& q) {
  auto c = reach(q);
  return c && tapAt(c->x, c->y);
}

bool Harness::press(const std::string& q) {
  auto c = reach(q);
  if (!c) return false;
  touch("began", c->x, c->y);
  return true;
}

bool Harness::release(const std::string& q) {
  // The object is looked up again, so the touch ends where it is now. If it has gone, no end is
  // sent.
  auto c = reach(q);
  if (!c) return false;
  touch("ended", c->x, c->y);
  return true;
}

bool Harness::drag(const std::string& q, double dx, double dy, double ms) {
  auto r = reach(q);
  if (!r) return false;
  const auto c = *r;
  touch("began", c.x, c.y);
  // One move is sent per frame, and at least one: a time of 0 jumps straight to the end instead of
  // dividing by zero. With dx = 100 and 4 steps, the moves go to 25, 50, 75 and 100.
  int steps = std::max(1, int(ms / platform::App::kFrameMs));
  for (int i = 1; i <= steps; ++i) touch("moved", c.x + dx * i / steps, c.y + dy * i / steps);
  touch("ended", c.x + dx, c.y + dy);
  return true;
}

void Harness::touch(const std::string& phase, double x, double y) {
  platform::app().touch(phase, x, y);
  frames(1);
}

void Harness::key(const std::string& name) {
  platform::app().key(name, "down");
  frames(1);
  platform::app().key(name, "up");
  frames(1);
}

bool Harness::screenshot(const std::filesystem::path& file) { return platform::app().screenshot(file.string()); }

std::string Harness::readDoc(const std::string& name) const {
  std::ifstream in(docs_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Harness::writeDoc(const std::string& name, const std::string& bytes) const {
  std::ofstream out(docs_ / name, std::ios::binary);
  out << bytes;
}

}  // namespace tw::test
