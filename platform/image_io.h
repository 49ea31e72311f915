#pragma once
// Writing RGBA pixels as a PNG file (fixtures, contact sheets), and checking that a file is a picture.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
bool writeRGBAPNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// The largest side of a picture taken from outside: the largest the screens use.
constexpr int kMaxPictureSide = 2048;

enum class PictureFormat { Png, Jpeg };
struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  int width = 0;
  int height = 0;
};
// Format and dimensions read from the headers of a whole file (PNG IHDR, whose chunks must all lie within
// the bytes; JPEG SOF, within the first 256 KB); nothing for any other format, a header that does not
// read, or a file over 16 MB. Nothing is decoded.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);
std::optional<PictureHeader> readPictureHeaderFile(const std::string& path);
// Why the file is no picture to take from outside: its header does not read as a PNG or JPEG, or it names
// more than kMaxPictureSide on a side, or (with decode) the file does not then decode whole, as the format
// and size its header names. Empty when it is one. Nothing is decoded before the header has passed.
std::string pictureFault(const std::string& path, bool decode = true);
}
