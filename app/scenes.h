#pragma once
// Registers every scene and overlay of the game with the scene manager.
namespace tw {
void registerAllScenes();
}
