/*
 * Turns the command line into AppOptions, then takes the app through one run: init, the game's
 * start-up, an optional script, the frame loop, an optional screenshot and shutdown. Bad arguments
 * end the program before the app is touched. The exit code is 2 for bad usage, 1 for a failed
 * script or screenshot and 0 otherwise.
 */
#include "platform/cli.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/script.h"

namespace platform {

int runMain(int argc, char** argv, const std::function<void()>& startGame) {
  AppOptions opts;
  opts.backend = BackendKind::Window;
  long long frames = -1;
  std::string screenshot, scriptFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves the loop's i onto it, so the 7 in --seed 7 is not read as
    // an option itself.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "missing value for " << a << "\n";
        std::exit(2);
      }
      return argv[++i];
    };
    try {
      if (a == "--backend") {
        std::string b = value();
        if (b == "window") opts.backend = BackendKind::Window;
        else if (b == "offscreen") opts.backend = BackendKind::Offscreen;
        else if (b == "null") opts.backend = BackendKind::Null;
        else { std::cerr << "unknown backend " << b << "\n"; return 2; }
      } else if (a == "--data-dir") opts.dataDir = value();
      else if (a == "--resource-dir") opts.resourceDir = value();
      else if (a == "--seed") opts.seed = std::stoull(value());
      else if (a == "--frames") frames = std::stoll(value());
      else if (a == "--screenshot") screenshot = value();
      else if (a == "--script") scriptFile = value();
      else if (a == "--realtime") opts.realtime = true;
      else if (a == "--help" || a == "-h") {
        std::cout << "usage: tarnwick [--backend window|offscreen|null] [--data-dir DIR] [--seed N]\n"
                     "                [--frames N] [--screenshot PATH] [--script FILE] [--realtime]\n";
        return 0;
      } else { std::cerr << "unknown option " << a << "\n"; return 2; }
    } catch (const std::exception&) {
      std::cerr << "bad value for " << a << "\n";
      return 2;
    }
  }
  // SDL reads this variable when its video starts, so it is set before init. A driver already
  // named in the environment is kept.
  if (opts.backend == BackendKind::Offscreen && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  App& app = App::instance();
  app.init(opts);
  if (startGame) startGame();
  int rc = 0;
  if (!scriptFile.empty()) {
    auto r = script::runFile(scriptFile);
    if (!r.ok) {
      std::cerr << "script failed at line " << r.line << ": " << r.error << "\n";
      rc = 1;
    }
  }
  // A script without --frames skips the frame loop; --frames 0 still calls run(0), since only a
  // negative count means not given.
  if (frames >= 0) app.run(frames);
  else if (scriptFile.empty()) app.run();
  if (!screenshot.empty() && !app.screenshot(screenshot)) rc = 1;
  app.shutdown();
  return rc;
}

}  // namespace platform
