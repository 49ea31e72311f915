#pragma once
#include <functional>

namespace platform {
// Parses the command line, starts the app and runs it: --backend window|offscreen|null, --data-dir DIR,
// --seed N, --frames N, --screenshot PATH, --script FILE, --resource-dir DIR, --realtime (frames paced at
// 60 a second on any backend).
// startGame runs the game's start-up once the app is ready.
int runMain(int argc, char** argv, const std::function<void()>& startGame = {});
}  // namespace platform
