#pragma once
// Writing RGBA pixels as a PNG file (fixtures, contact sheets), and checking that a file is a picture.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
bool writeRGBAPNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// True when the file decodes whole as an image of at least one pixel (an HTML page, an empty or cut-off
// file does not).
bool decodesAsImage(const std::string& path);
}
