#include "platform/image_io.h"

#include "platform/image_decode.h"

#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform {

bool writeRGBAPNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  // The product is taken in size_t because it can exceed an int: 50000 by 50000 pixels need
  // 10,000,000,000 bytes.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in the calls below also
  // ends in this cleanup.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * size_t(width) * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a late write error, such as a full disk, shows up here.
  return std::fclose(f) == 0;
}

}  // namespace platform

namespace platform {

namespace {

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
unsigned be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }

// JPEG metadata before the frame header is bounded: a file whose frame header lies later is refused.
constexpr std::size_t kJpegHeaderLimit = 256 * 1024;
// No picture file is larger than a download may be.
constexpr std::uintmax_t kMaxPictureFileBytes = 16 << 20;

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Signature, then IHDR first (length 13, type, width, height, ...), then chunks up to IEND, at least one of
// them IDAT, each with its length within the bytes: the decoder is never sent looking for more than the
// file holds.
std::optional<PictureHeader> readPng(const unsigned char* p, std::size_t n) {
  if (n < 8 + 8 + 13 || std::memcmp(p, kPngSignature, 8) != 0) return std::nullopt;
  if (be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return std::nullopt;
  std::uint32_t w = be32(p + 16), h = be32(p + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
  bool data = false;
  for (std::size_t pos = 8;;) {
    if (n - pos < 12) return std::nullopt;
    std::size_t len = be32(p + pos);
    if (len > n - pos - 12) return std::nullopt;
    if (std::memcmp(p + pos + 4, "IEND", 4) == 0) break;
    data = data || std::memcmp(p + pos + 4, "IDAT", 4) == 0;
    pos += 12 + len;
  }
  if (!data) return std::nullopt;
  return PictureHeader{PictureFormat::Png, int(w), int(h)};
}

// Markers in order from SOI, each segment skipped by its length, up to the first frame header. Anything
// out of that structure is refused, so the frame header found is the one a decoder reads. Only baseline,
// extended and progressive Huffman frames are taken (SOF0-SOF2); the rarer processes are refused.
std::optional<PictureHeader> readJpeg(const unsigned char* p, std::size_t n) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  while (pos + 4 <= n) {
    if (p[pos] != 0xFF) return std::nullopt;
    unsigned char m = p[pos + 1];
    if (m == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    // Markers without a segment have no place before the frame header.
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD9)) return std::nullopt;
    unsigned len = be16(p + pos + 2);
    if (len < 2) return std::nullopt;
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && m > 0xC2) return std::nullopt;
    if (sof) {
      // Length, precision, height, width, component count: 8-bit grey or colour.
      if (len < 8 || pos + 2 + 8 > n) return std::nullopt;
      unsigned precision = p[pos + 4], components = p[pos + 9];
      if (precision != 8 || (components != 1 && components != 3)) return std::nullopt;
      unsigned h = be16(p + pos + 5), w = be16(p + pos + 7);
      if (w == 0 || h == 0) return std::nullopt;  // a height given later (DNL) is refused
      return PictureHeader{PictureFormat::Jpeg, int(w), int(h)};
    }
    if (m == 0xDA) return std::nullopt;  // scan data before any frame header
    pos += 2 + len;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (auto png = readPng(p, bytes.size())) return png;
  return readJpeg(p, std::min(bytes.size(), kJpegHeaderLimit));
}

std::optional<PictureHeader> readPictureHeaderFile(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPictureFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(std::size_t(size), '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(std::size_t(in.gcount()));
  return readPictureHeader(bytes);
}

SDL_Surface* decodePictureFile(const std::string& path) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return nullptr;
  // The signature picks the decoder; whoever takes the file from outside has checked its header already.
  unsigned char sig[8] = {};
  const std::size_t n = SDL_RWread(rw, sig, 1, sizeof sig);
  SDL_RWseek(rw, 0, RW_SEEK_SET);
  const bool png = n == sizeof sig && std::memcmp(sig, kPngSignature, sizeof sig) == 0;
  const bool jpeg = n >= 2 && sig[0] == 0xFF && sig[1] == 0xD8;
  SDL_Surface* s = png ? IMG_LoadPNG_RW(rw) : jpeg ? IMG_LoadJPG_RW(rw) : IMG_Load_RW(rw, 0);
  SDL_RWclose(rw);
  return s;
}

std::string pictureFault(const std::string& path, bool decode) {
  auto h = readPictureHeaderFile(path);
  if (!h) return "not a PNG or JPEG";
  if (h->width > kMaxPictureSide || h->height > kMaxPictureSide)
    return std::to_string(h->width) + " x " + std::to_string(h->height) + ", larger than " +
           std::to_string(kMaxPictureSide) + " on a side";
  if (!decode) return {};
  SDL_Surface* s = decodePictureFile(path);
  bool ok = s && s->w == h->width && s->h == h->height;
  if (s) SDL_FreeSurface(s);
  return ok ? std::string() : "does not decode";
}

}  // namespace platform
