#pragma once
// The program's start-up: loads the modules in order, builds the run-long objects and opens the first scene.
#include <string>

namespace tw::main {
void start();                                      // the whole start-up, once per launch
void gotoSceneWithTrans(const std::string& scene);  // the loading transition
}  // namespace tw::main
