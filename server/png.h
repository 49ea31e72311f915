#pragma once
// Small RGB PNG encoder for the promotion pictures the server draws itself.
#include <cstdint>
#include <string>
#include <vector>

namespace tw::server {

// rgb holds width * height * 3 bytes, rows top to bottom.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb);
// A rounded tile in two colours with a ring in the middle; the index picks the colours.
std::string drawPromoPicture(int width, int height, int index);

}  // namespace tw::server
