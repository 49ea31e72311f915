#pragma once
// Writing RGBA pixels as a PNG file (fixtures, contact sheets).
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
bool writeRGBAPNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
}
