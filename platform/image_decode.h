#pragma once
// Inside the platform: a picture file decoded by the decoder of the format its header names.
#include <string>

struct SDL_Surface;

namespace platform {
// A file with the PNG or JPEG signature goes to that decoder alone (SDL_image's own detection would try
// other formats on a file that its PNG or JPEG test turns down); anything else, such as a resource in
// another format, to any decoder SDL_image has. Null when it does not decode.
SDL_Surface* decodePictureFile(const std::string& path);
}
