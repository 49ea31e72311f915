// assetgen: writes every picture, sound and data file the game loads.
//   assetgen OUTDIR                  generate the assets into OUTDIR
//   assetgen --contact-sheet OUTDIR  write labelled overview pictures of the sheets and the racked table
#include <cairo.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio.h"
#include "contact.h"
#include "gfx.h"
#include "images.h"
#include "sheet.h"

namespace fs = std::filesystem;

namespace {

// The ordered JSON type keeps the keys in the order they are set here, so the file's layout is
// stable between runs. The texture must match a path listed in uiImages.
void writeParticles(const std::string& dir) {
  nlohmann::ordered_json j;
  j["texture"] = "IMG/air_star.png";
  j["maxParticles"] = 60;
  j["emissionRate"] = 14;
  j["duration"] = -1;
  j["lifespan"] = 3200;
  j["lifespanVariance"] = 900;
  j["speed"] = 55;
  j["speedVariance"] = 25;
  j["angle"] = 270;
  j["angleVariance"] = 22;
  j["positionVarianceX"] = 300;
  j["positionVarianceY"] = 4;
  j["gravityX"] = 0;
  j["gravityY"] = -8;
  j["startColor"] = {1.0, 0.95, 0.6, 1.0};
  j["startColorVariance"] = {0.0, 0.05, 0.35, 0.0};
  j["endColor"] = {1.0, 0.75, 0.3, 0.0};
  j["endColorVariance"] = {0.0, 0.0, 0.0, 0.0};
  j["startSize"] = 16;
  j["startSizeVariance"] = 8;
  j["endSize"] = 5;
  j["endSizeVariance"] = 2;
  j["rotationStart"] = 0;
  j["rotationStartVariance"] = 180;
  j["rotationEnd"] = 180;
  j["rotationEndVariance"] = 90;
  j["blend"] = "add";
  // Binary mode keeps the line ends the same on every platform.
  std::ofstream f(dir + "/air_stars.json", std::ios::binary);
  f << j.dump(1) << "\n";
  // A stream that failed to open stays in the failed state, so this check catches a missing
  // directory as well.
  if (!f) throw std::runtime_error("cannot write air_stars.json");
}

// Without overwrite_existing, copy_file would throw on a second run into the same directory.
void copyFont(const std::string& dir) {
  fs::copy_file(ag::fontFile(), dir + "/fonts/Gorlock.ttf", fs::copy_options::overwrite_existing);
}

// Runs the tasks on a few threads; returns false (after logging) when any failed.
bool runAll(const std::vector<std::function<void()>>& tasks) {
  // Shared by all threads: each takes the next unclaimed index, so tasks start in list order and
  // each runs once.
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  std::mutex logMutex;
  // hardware_concurrency may return 0, which becomes 1 thread here; 16 becomes 8.
  unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < n; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < tasks.size();) {
        // The catch must be inside the thread, because an exception leaving a thread function ends
        // the program. Being inside the loop too, it lets the thread go on with the remaining
        // tasks.
        try {
          tasks[i]();
        } catch (const std::exception& e) {
          // Keeps the messages of different threads from mixing.
          std::lock_guard<std::mutex> l(logMutex);
          std::fprintf(stderr, "assetgen: %s\n", e.what());
          ok = false;
        }
      }
    });
  // The threads use this function's locals by reference, so all must finish before it returns.
  for (auto& t : pool) t.join();
  return ok;
}

int generate(const std::string& dir) {
  // The empty entry creates dir itself. All folders exist before any task starts, so tasks need
  // not care about order.
  for (const char* sub : {"", "/IMG", "/IMG/shareIMG", "/SFX", "/adsAssets", "/fonts", "/Glintra"})
    fs::create_directories(dir + sub);
  std::vector<std::function<void()>> tasks;
  // the slowest first
  for (const auto& s : ag::sounds())
    if (s.path == "SFX/ingame.mp3") tasks.push_back([dir, s] { ag::writeSound(s, dir); });
  using SheetFn = ag::SheetDef (*)();
  // Only the function pointer is stored; f() runs inside the task, so building the sheet is also
  // spread over the threads.
  for (SheetFn f : {&ag::gameSheet, &ag::cueSheet, &ag::buttonSheet, &ag::ballSheet, &ag::storeSheet, &ag::flashSheet})
    tasks.push_back([dir, f] { ag::writeSheet(f(), dir); });
  tasks.push_back([dir] { ag::writeTableImages(dir); });
  for (const auto& img : ag::uiImages()) tasks.push_back([dir, img] { ag::writeImage(img, dir); });
  for (const auto& s : ag::sounds())
    if (s.path != "SFX/ingame.mp3") tasks.push_back([dir, s] { ag::writeSound(s, dir); });
  tasks.push_back([dir] { writeParticles(dir); });
  tasks.push_back([dir] { copyFont(dir); });
  const bool ok = runAll(tasks);
  // Must stay after runAll, since cairo allows this only once no cairo objects are in use.
  cairo_debug_reset_static_data();  // cairo's pattern and font caches, so a leak check sees only real leaks
  return ok ? 0 : 1;
}

}  // namespace

// Exit codes: 0 for success, 1 for a failure, 2 for wrong arguments.
int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--contact-sheet") return ag::writeContactSheets(argv[2]) ? 0 : 1;
    // A leading dash is refused, so a mistyped option does not become an output directory.
    if (argc == 2 && argv[1][0] != '-') return generate(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: assetgen OUTDIR | assetgen --contact-sheet OUTDIR\n");
  return 2;
}
