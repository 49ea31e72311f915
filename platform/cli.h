#pragma once
#include <functional>

namespace platform {
// Parses the command line, starts the app and runs it: --backend window|offscreen|null, --data-dir DIR,
// --seed N, --frames N, --screenshot PATH, --script FILE, --resource-dir DIR.
// startGame runs the game's start-up once the app is ready.
int runMain(int argc, char** argv, const std::function<void()>& startGame = {});
}  // namespace platform
