#include "app/scenes.h"
#include "app/startup.h"
#include "platform/cli.h"

int main(int argc, char** argv) {
  return platform::runMain(argc, argv, [] {
    tw::registerAllScenes();
    tw::main::start();
  });
}
