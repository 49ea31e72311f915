/*
 * Hands the platform a callback that registers every scene, then starts the game.
 */
#include "core/main.h"
#include "core/scenes.h"
#include "platform/cli.h"

int main(int argc, char** argv) {
  return platform::runMain(argc, argv, [] {
    tw::registerAllScenes();
    tw::main::start();
  });
}
