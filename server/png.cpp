/*
 * Builds PNG files in memory and draws a promotional tile to put into one. The drawing code
 * computes each pixel as a diagonal gradient overlaid by a white ring and white rounded corners,
 * then hands the RGB rows to the encoder. The encoder puts a filter byte before each row,
 * compresses everything with zlib and wraps it in checksummed chunks. Nothing is kept between
 * calls.
 */
#include "server/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tw::server {

namespace {

// Most significant byte first, as PNG wants: 258 is appended as 0, 0, 1, 2.
void put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data, hence the joined
// body.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

struct Rgb {
  double r, g, b;
};

constexpr std::array<std::array<Rgb, 2>, 4> kPalettes{{
    {{{0.95, 0.45, 0.20}, {0.60, 0.10, 0.25}}},
    {{{0.20, 0.70, 0.95}, {0.10, 0.20, 0.55}}},
    {{{0.45, 0.85, 0.35}, {0.05, 0.40, 0.25}}},
    {{{0.95, 0.80, 0.25}, {0.70, 0.35, 0.05}}},
}};

}  // namespace

std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string raw;
  // One extra byte per row for the filter: 2 by 2 pixels take 2 * (2 * 3 + 1) = 14 bytes.
  raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y) * width * 3,
               static_cast<std::size_t>(width) * 3);
  }
  // The worst-case size; compress2() then sets zlen to the real one, and z is cut to it.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::string z(zlen, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  z.resize(zlen);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(width));
  put32(ihdr, static_cast<std::uint32_t>(height));
  ihdr += '\x08';  // bit depth
  ihdr += '\x02';  // RGB
  ihdr += std::string(3, '\0');
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

std::string drawPromoPicture(int width, int height, int index) {
  // The cast makes a negative index wrap: 5 gives palette 1, -1 gives 3.
  const auto& pal = kPalettes[static_cast<std::size_t>(index) % kPalettes.size()];
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 3);
  double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) * 0.3;
  double corner = std::min(width, height) * 0.18;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
      Rgb c{pal[0].r + (pal[1].r - pal[0].r) * t, pal[0].g + (pal[1].g - pal[0].g) * t,
            pal[0].b + (pal[1].b - pal[0].b) * t};
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // In a 100 by 100 picture r is 30, so the ring covers distances between 26.4 and 33.6.
      if (std::abs(d - r) < r * 0.12) c = {1, 1, 1};
      // Corners outside the rounding are white, as on a light page.
      double qx = std::max({corner - x - 0.5, x + 0.5 - (width - corner), 0.0});
      double qy = std::max({corner - y - 0.5, y + 0.5 - (height - corner), 0.0});
      // At 100 by 100 the corner is 18: pixel (0, 0) has 17.5 both ways, a distance of 24.7, and
      // turns white, while (5, 5) has 17.7 and keeps its colour.
      if (std::hypot(qx, qy) > corner) c = {1, 1, 1};
      auto* p = &px[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 1.0) * 255);
      p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 1.0) * 255);
      p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 1.0) * 255);
    }
  }
  return encodePng(width, height, px);
}

}  // namespace tw::server
