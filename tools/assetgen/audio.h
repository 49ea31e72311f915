#pragma once
// Synthesised sounds and their writers (MP3 through the lame encoder, WAV and CAF as 16-bit linear PCM).
#include <functional>
#include <string>
#include <vector>

namespace ag {

constexpr int kRate = 44100;
using Samples = std::vector<float>;  // mono, -1..1

struct SoundDef {
  std::string path;  // "SFX/pot.mp3"
  std::function<Samples()> make;
};
std::vector<SoundDef> sounds();
void writeSound(const SoundDef& d, const std::string& dir);

void writeWav(const std::string& path, const Samples& s, int rate);
void writeCaf(const std::string& path, const Samples& s, int rate);
void writeMp3(const std::string& path, const Samples& s, int rate);

}  // namespace ag
