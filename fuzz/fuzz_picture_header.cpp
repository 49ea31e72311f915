// The picture header reader, checked against the decoder: whatever it lets through to decoding decodes, if
// at all, at the size the header named.
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/image_io.h"

// The decoders' libraries are loaded, and SDL's error text made long enough for any of their messages,
// once before the inputs: SDL keeps both for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  SDL_SetError("%s", std::string(4096, '-').c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto h = platform::readPictureHeader(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!h) return 0;
  if (h->width <= 0 || h->height <= 0) std::abort();
  if (h->width > platform::kMaxPictureSide || h->height > platform::kMaxPictureSide) return 0;
  SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
  SDL_Surface* s = h->format == platform::PictureFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
  SDL_RWclose(rw);
  if (!s) return 0;
  bool same = s->w == h->width && s->h == h->height;
  SDL_FreeSurface(s);
  if (!same) std::abort();
  return 0;
}
