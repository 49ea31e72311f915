/*
 * Writes a pixel buffer to a PNG file through libpng, and tests a file by decoding it with
 * SDL_image and discarding the result.
 */
#include "platform/image_io.h"

#include <SDL_image.h>
#include <png.h>

#include <cstdio>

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

bool decodesAsImage(const std::string& path) {
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) return false;
  bool ok = s->w > 0 && s->h > 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace platform
