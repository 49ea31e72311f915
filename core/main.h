#pragma once
// The text font of the game's labels, picked by the start-up (app/startup.cpp) before the first scene.
#include <string>

namespace tw {

inline std::string customFont;

}  // namespace tw
