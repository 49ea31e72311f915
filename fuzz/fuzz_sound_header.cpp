// The sound header reader and the CAF decoder: what they accept holds no more than the bytes and the
// bounds allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto h = platform::readSoundHeader(bytes);
  if (h) {
    if (h->sampleRate < 1000 || h->sampleRate > 192000 || h->channels < 1 || h->channels > 8) std::abort();
    if (h->frames <= 0 || h->durationMs < 0 || h->durationMs > std::int64_t(platform::kMaxSoundSeconds) * 1000)
      std::abort();
    // PCM holds at least a byte per sample.
    if (h->kind != platform::SoundHeader::Kind::Mp3 && std::uint64_t(h->frames) * h->channels > size) std::abort();
  }
  // A CAF the header reader takes decodes to just the frames it counted.
  platform::PcmInfo info;
  bool decoded = platform::decodeCafLinearPcm(bytes, info);
  if (h && h->kind == platform::SoundHeader::Kind::Caf && (!decoded || info.frames != h->frames)) std::abort();
  if (decoded && info.samples.size() != std::size_t(info.frames) * std::size_t(info.channels)) std::abort();
  return 0;
}
