/*
 * Loads sounds and plays them on numbered channels, keeping its own record of each channel beside
 * the SDL mixer's. loadSound checks the headers of WAV, CAF or MP3 data before anything decodes
 * it, turns CAF into 16-bit WAV and shares loaded data through a cache. play, stop, pause, resume
 * and fadeOut change the channel records, timed by the clock that update receives; update ends
 * what is due and then runs the queued completions. Without an audio device the same bookkeeping
 * goes on in silence, so completions still come. Channels count from 1 here and from 0 in the
 * mixer.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/log.h"
#include "platform/storage.h"

namespace platform {

namespace detail {
// Shared by the Sound handles and the channels playing it. chunk stays null when running silent;
// otherwise the last owner frees it, unless shutdown has already freed and nulled it.
struct SoundData {
  std::string name;
  std::int64_t durationMs = 0;
  Mix_Chunk* chunk = nullptr;
  ~SoundData() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};
}  // namespace detail

namespace {

// These readers work byte by byte, so neither alignment nor the machine's byte order matters. CAF
// numbers are big-endian, WAV numbers little-endian.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint64_t be64(const unsigned char* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }
std::uint32_t le32(const unsigned char* p) {
  return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

void putLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void putLe16(std::string& s, std::uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}

std::int16_t toS16(double v) {
  // NaN would pass through clamp, and lround has no defined result for it, so it becomes silence.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1.0, 1.0);
  return static_cast<std::int16_t>(std::lround(v * 32767.0));
}

unsigned le16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

using Why = std::string*;
// Stores the reason if the caller wants one and returns an empty result, so that a reader can
// refuse in one statement. T has to be named, as no argument reveals it.
template <class T>
std::optional<T> refuse(Why why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr int kMaxChannels = 8;

// The counts every reader checks alike: rate and channels in range, the length within the bound.
std::optional<SoundHeader> checked(SoundHeader h, Why why) {
  if (h.sampleRate < kMinRate || h.sampleRate > kMaxRate) return refuse<SoundHeader>(why, "sample rate out of range");
  if (h.channels < 1 || h.channels > kMaxChannels) return refuse<SoundHeader>(why, "channel count out of range");
  if (h.frames <= 0) return refuse<SoundHeader>(why, "no samples");
  if (h.frames > std::int64_t(kMaxSoundSeconds) * h.sampleRate) return refuse<SoundHeader>(why, "too long");
  // The rate is known to be above zero here. 22050 frames at 44100 Hz give 500 ms; a fraction is
  // dropped.
  h.durationMs = h.frames * 1000 / h.sampleRate;
  return h;
}

// RIFF WAVE of integer PCM (8 to 32 bits) or 32-bit float: the fmt chunk before the data chunk, every chunk
// up to the data and the data itself within the RIFF size, and that size within the bytes.
std::optional<SoundHeader> readWav(const unsigned char* p, std::size_t n, Why why) {
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    return refuse<SoundHeader>(why, "not WAV");
  // The RIFF size leaves out its own 8 bytes of id and length. The sum is made in 64 bits, so a
  // size near the 32-bit limit cannot wrap to a small one.
  std::uint64_t end = std::uint64_t(le32(p + 4)) + 8;
  if (end > n) return refuse<SoundHeader>(why, "RIFF size beyond the file");
  std::uint64_t pos = 12;
  unsigned blockAlign = 0;
  SoundHeader h;
  h.kind = SoundHeader::Kind::Wav;
  while (pos + 8 <= end) {
    std::uint64_t size = le32(p + pos + 4);
    const unsigned char* body = p + pos + 8;
    // Must precede any read of the body; everything below relies on the chunk lying within the
    // bytes.
    if (pos + 8 + size > end) return refuse<SoundHeader>(why, "chunk size beyond the file");
    if (std::memcmp(p + pos, "fmt ", 4) == 0) {
      if (size < 16) return refuse<SoundHeader>(why, "short fmt chunk");
      unsigned tag = le16(body), channels = le16(body + 2), bits = le16(body + 14);
      std::uint32_t rate = le32(body + 4), byteRate = le32(body + 8);
      blockAlign = le16(body + 12);
      bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      bool flt = tag == 3 && bits == 32;
      if (!pcm && !flt) return refuse<SoundHeader>(why, "unsupported WAV encoding");
      if (channels < 1 || channels > unsigned(kMaxChannels)) return refuse<SoundHeader>(why, "channel count out of range");
      if (rate < unsigned(kMinRate) || rate > unsigned(kMaxRate)) return refuse<SoundHeader>(why, "sample rate out of range");
      // 16-bit stereo at 44100 Hz must state 4 bytes a frame and 176400 a second. Passing this
      // also means blockAlign is above zero, which the division in the data branch needs.
      if (blockAlign != channels * bits / 8 || byteRate != rate * blockAlign)
        return refuse<SoundHeader>(why, "inconsistent fmt chunk");
      h.sampleRate = int(rate);
      h.channels = int(channels);
    } else if (std::memcmp(p + pos, "data", 4) == 0) {
      if (blockAlign == 0) return refuse<SoundHeader>(why, "data before fmt");
      // An incomplete frame at the end is not counted.
      h.frames = std::int64_t(size / blockAlign);
      return checked(h, why);
    }
    // Chunks start at even offsets, and the pad byte is not part of the size: a chunk of 5 bytes
    // takes 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  return refuse<SoundHeader>(why, "no data chunk");
}

// Once readCaf has returned it, bytesPerPacket equals bits / 8 * channels and is not zero, so
// callers may divide by it. In flags, bit 0 marks float samples and bit 1 little-endian ones.
struct CafLayout {
  double rate = 0;
  std::uint32_t flags = 0, bytesPerPacket = 0, channels = 0, bits = 0;
  std::size_t data = 0, dataLen = 0;  // the samples, after the edit count
};

// CAF of linear PCM: desc and data chunks, every declared size within the bytes (only the data chunk may run
// to the end of the file with size -1, and then it is the last).
std::optional<CafLayout> readCaf(const unsigned char* p, std::size_t n, Why why) {
  if (n < 8 || std::memcmp(p, "caff", 4) != 0) return refuse<CafLayout>(why, "not CAF");
  std::size_t pos = 8;
  bool haveDesc = false, haveData = false;
  std::uint32_t framesPerPacket = 0;
  CafLayout c;
  while (pos + 12 <= n) {
    const unsigned char* type = p + pos;
    std::int64_t size = static_cast<std::int64_t>(be64(p + pos + 4));
    std::size_t body = pos + 12;
    std::size_t avail = n - body;
    bool isData = std::memcmp(type, "data", 4) == 0;
    if (size == -1 && isData) size = std::int64_t(avail);
    else if (size < 0 || std::uint64_t(size) > avail) return refuse<CafLayout>(why, "chunk size beyond the file");
    if (isData) {
      if (size < 4) return refuse<CafLayout>(why, "short data chunk");
      c.data = body + 4;  // skip the edit count
      c.dataLen = std::size_t(size) - 4;
      haveData = true;
    } else if (std::memcmp(type, "desc", 4) == 0) {
      // The fields read below end exactly 32 bytes into the body.
      if (size < 32) return refuse<CafLayout>(why, "short desc chunk");
      // The rate is a big-endian 64-bit float: its bits are put together as an integer and copied
      // over unchanged.
      std::uint64_t rbits = be64(p + body);
      std::memcpy(&c.rate, &rbits, sizeof c.rate);
      if (std::memcmp(p + body + 8, "lpcm", 4) != 0) return refuse<CafLayout>(why, "not linear PCM");
      c.flags = be32(p + body + 12);
      c.bytesPerPacket = be32(p + body + 16);
      framesPerPacket = be32(p + body + 20);
      c.channels = be32(p + body + 24);
      c.bits = be32(p + body + 28);
      haveDesc = true;
    }
    // size is at most avail, so pos never passes n and the subtraction for avail cannot wrap.
    pos = body + std::size_t(size);
  }
  // The format is judged only after the loop, so desc and data may come in either order.
  if (!haveDesc || !haveData) return refuse<CafLayout>(why, "no desc or data chunk");
  bool isFloat = c.flags & 1u;
  if (!std::isfinite(c.rate) || c.rate < kMinRate || c.rate > kMaxRate) return refuse<CafLayout>(why, "sample rate out of range");
  if (c.channels < 1 || c.channels > unsigned(kMaxChannels)) return refuse<CafLayout>(why, "channel count out of range");
  if (framesPerPacket != 1) return refuse<CafLayout>(why, "packets of more than one frame");
  bool okWidth = isFloat ? (c.bits == 32 || c.bits == 64) : (c.bits == 8 || c.bits == 16 || c.bits == 24 || c.bits == 32);
  if (!okWidth || c.bytesPerPacket != c.bits / 8 * c.channels) return refuse<CafLayout>(why, "unsupported sample format");
  return c;
}

// What the four header bytes of one frame tell; samples is per channel, and length runs from this
// header to the next.
struct Mp3Frame {
  int version = 0;  // 0: 2.5, 2: 2, 3: 1
  int layer = 0;    // 1: III, 2: II
  int rate = 0;
  bool mono = false;
  int samples = 0;
  std::size_t length = 0;
};

// Needs four readable bytes at p; the caller checks that.
std::optional<Mp3Frame> mp3Frame(const unsigned char* p) {
  // The tables are indexed by the header's bitrate bits and hold kilobits a second. Indexes 0 and
  // 15 are refused before any lookup, since no frame length could be worked out from them.
  static const int br1l3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int br1l2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  static const int br2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int rates[3] = {44100, 48000, 32000};
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  Mp3Frame f;
  f.version = (p[1] >> 3) & 3;
  f.layer = (p[1] >> 1) & 3;
  int brIdx = (p[2] >> 4) & 0xF, srIdx = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  if (f.version == 1 || (f.layer != 1 && f.layer != 2) || brIdx == 0 || brIdx == 15 || srIdx == 3)
    return std::nullopt;
  bool mpeg1 = f.version == 3;
  // MPEG 2 halves the listed rate and 2.5 quarters it: 44100 becomes 22050 or 11025.
  f.rate = rates[srIdx] / (mpeg1 ? 1 : (f.version == 2 ? 2 : 4));
  f.mono = ((p[3] >> 6) & 3) == 3;
  int kbps = mpeg1 ? (f.layer == 1 ? br1l3[brIdx] : br1l2[brIdx]) : br2[brIdx];
  f.samples = (f.layer == 1 && !mpeg1) ? 576 : 1152;
  // Layer III of MPEG 1 at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 gives 417, or 418 with
  // padding. The smallest length the tables allow is 24, so readMp3 moves forward with every
  // frame.
  f.length = std::size_t(f.samples / 8) * std::size_t(kbps) * 1000 / std::size_t(f.rate) + std::size_t(pad);
  return f;
}

// MPEG audio layer II or III: after an optional ID3v2 tag, frames back to back to the end of the file (the
// last may be cut short, an ID3v1 tag may follow), all of one version, layer, rate and channel mode. With
// no gap for a decoder to search, it finds the frames counted here and no others.
std::optional<SoundHeader> readMp3(const unsigned char* p, std::size_t n, Why why) {
  std::size_t pos = 0;
  if (n >= 10 && std::memcmp(p, "ID3", 3) == 0) {
    // The tag size holds 7 bits in each byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. To that come the
    // 10-byte header and, if the flag says so, a 10-byte footer.
    std::size_t sz = (std::size_t(p[6] & 0x7F) << 21) | (std::size_t(p[7] & 0x7F) << 14) |
                     (std::size_t(p[8] & 0x7F) << 7) | std::size_t(p[9] & 0x7F);
    pos = 10 + sz + ((p[5] & 0x10) ? 10 : 0);
    if (pos > n) return refuse<SoundHeader>(why, "ID3 tag beyond the file");
  }
  std::optional<Mp3Frame> first;
  SoundHeader h;
  h.kind = SoundHeader::Kind::Mp3;
  while (pos < n) {
    // An ID3v1 tag is exactly the last 128 bytes, so it is looked for only when that many are
    // left.
    if (n - pos == 128 && std::memcmp(p + pos, "TAG", 3) == 0) break;
    // One to three bytes left over cannot hold a header, so they count as a gap.
    auto f = n - pos >= 4 ? mp3Frame(p + pos) : std::nullopt;
    if (!f) return refuse<SoundHeader>(why, first ? "gap between MPEG frames" : "not MPEG audio");
    if (!first) first = f;
    else if (f->version != first->version || f->layer != first->layer || f->rate != first->rate ||
             f->mono != first->mono)
      return refuse<SoundHeader>(why, "MPEG frames of different kinds");
    h.frames += f->samples;
    // A last frame that is cut short takes pos past n, which ends the loop; it has been counted in
    // full.
    pos += f->length;
  }
  if (!first) return refuse<SoundHeader>(why, "no MPEG frame");
  h.sampleRate = first->rate;
  h.channels = first->mono ? 1 : 2;
  return checked(h, why);
}

// Empty when the file cannot be opened or reading breaks off; a file with no bytes gives an empty
// string, which loadSound refuses as well.
std::optional<std::string> readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

}  // namespace

const std::string& Sound::name() const {
  // The name is returned by reference, so a handle without data needs a string that outlives the
  // call.
  static const std::string empty;
  return data_ ? data_->name : empty;
}

std::int64_t Sound::durationMs() const { return data_ ? data_->durationMs : 0; }

// Brings samples of any accepted width to 16 bits, interleaved as they were. out is left untouched
// when the bytes are refused.
bool decodeCafLinearPcm(const std::string& bytes, PcmInfo& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto layout = readCaf(p, bytes.size(), nullptr);
  if (!layout) return false;
  const CafLayout& c = *layout;
  const unsigned char* data = p + c.data;
  bool isFloat = c.flags & 1u;
  bool little = c.flags & 2u;
  std::uint32_t width = c.bits / 8, channels = c.channels, bits = c.bits;
  double rate = c.rate;
  std::size_t frames = c.dataLen / c.bytesPerPacket;
  out.sampleRate = static_cast<int>(std::lround(rate));
  out.channels = static_cast<int>(channels);
  out.frames = static_cast<std::int64_t>(frames);
  out.samples.clear();
  out.samples.reserve(frames * channels);
  for (std::size_t i = 0; i < frames * channels; ++i) {
    const unsigned char* s = data + i * width;
    std::uint64_t raw = 0;
    for (std::uint32_t b = 0; b < width; ++b) {
      // b counts from the least significant byte, so big-endian samples are read from their end:
      // the bytes 12 34 56 (hex) become 0x123456.
      unsigned char byte = little ? s[b] : s[width - 1 - b];
      raw |= std::uint64_t(byte) << (8 * b);
    }
    double v;
    if (isFloat) {
      if (width == 4) {
        std::uint32_t r32 = static_cast<std::uint32_t>(raw);
        float f;
        std::memcpy(&f, &r32, 4);
        v = f;
      } else {
        double d;
        std::memcpy(&d, &raw, 8);
        v = d;
      }
      out.samples.push_back(toS16(v));
    } else if (bits == 8) {
      // An 8-bit sample is signed here and becomes the upper byte: 0x80 turns into -32768.
      out.samples.push_back(static_cast<std::int16_t>((static_cast<int>(static_cast<std::int8_t>(raw)) << 8)));
    } else {
      // Signed integer: keep the top 16 bits.
      std::int64_t sv = static_cast<std::int64_t>(raw << (64 - bits)) >> (64 - bits);
      // A 24-bit 0x800000 has been sign-extended to -8388608 and, shifted by 8, becomes -32768.
      out.samples.push_back(static_cast<std::int16_t>(sv >> (bits - 16)));
    }
  }
  return true;
}

// Writes a 44-byte header and then the samples, little-endian on any machine. The RIFF size covers
// all but the first 8 bytes: two samples make 4 data bytes, a size of 40 and 48 bytes in all.
std::string makeWav16(const std::vector<std::int16_t>& samples, int sampleRate, int channels) {
  std::string w;
  std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  w += "RIFF";
  putLe32(w, 36 + dataBytes);
  w += "WAVEfmt ";
  putLe32(w, 16);
  putLe16(w, 1);
  putLe16(w, static_cast<std::uint16_t>(channels));
  putLe32(w, static_cast<std::uint32_t>(sampleRate));
  putLe32(w, static_cast<std::uint32_t>(sampleRate * channels * 2));
  putLe16(w, static_cast<std::uint16_t>(channels * 2));
  putLe16(w, 16);
  w += "data";
  putLe32(w, dataBytes);
  for (std::int16_t s : samples) putLe16(w, static_cast<std::uint16_t>(s));
  return w;
}

std::optional<SoundHeader> readSoundHeader(std::string_view bytes, std::string* why) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (n >= 4 && std::memcmp(p, "RIFF", 4) == 0) return readWav(p, n, why);
  if (n >= 4 && std::memcmp(p, "caff", 4) == 0) {
    auto c = readCaf(p, n, why);
    if (!c) return std::nullopt;
    SoundHeader h;
    h.kind = SoundHeader::Kind::Caf;
    h.sampleRate = int(std::lround(c->rate));
    h.channels = int(c->channels);
    h.frames = std::int64_t(c->dataLen / c->bytesPerPacket);
    return checked(h, why);
  }
  // MPEG audio has no file signature of its own, so anything else is tried as that, and foreign
  // data is refused as "not MPEG audio".
  return readMp3(p, n, why);
}

std::int64_t soundDurationMs(const std::string& bytes) {
  auto h = readSoundHeader(bytes);
  return h ? h->durationMs : 0;
}

Audio& Audio::instance() {
  static Audio a;
  return a;
}

// Slot 0 stays unused so that a channel's number is its index; as an argument, 0 means a free
// channel, all channels or the master volume.
Audio::Audio() : channels_(kChannels + 1) {}

// Left to the end of the process: sounds held in globals may outlive this service.
Audio::~Audio() = default;

void Audio::init() {
  if (initialised_) return;
  initialised_ = true;
  // Assumed until the mixer is open, so both early returns leave the service initialised but
  // silent. Later calls do not try the device again before a shutdown.
  silent_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log(std::string("No audio device, running silent: ") + SDL_GetError());
    return;
  }
  sdlAudioStarted_ = true;
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log(std::string("No audio device, running silent: ") + Mix_GetError());
    return;
  }
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(reserved_);
  silent_ = false;
  // applyVolume does nothing while silent, so this has to follow the clearing of the flag.
  for (int ch = 1; ch <= kChannels; ++ch) applyVolume(ch);
}

void Audio::shutdown() {
  now_ = 0;  // the next run's loop clock starts again at 0
  if (!initialised_) return;
  // Callbacks are dropped here, not queued, so a shutdown reports no completions.
  for (auto& c : channels_) c = Channel{};
  pending_.clear();
  if (!silent_) {
    Mix_HaltChannel(-1);
    // Loaded chunks stay valid for their owners; free them while the mixer is still open.
    for (auto& [name, weak] : cache_) {
      if (auto d = weak.lock()) {
        if (d->chunk) Mix_FreeChunk(d->chunk);
        // Keeps the destructor of SoundData from freeing the chunk a second time, after the mixer
        // has closed.
        d->chunk = nullptr;
      }
    }
    Mix_CloseAudio();
    Mix_Quit();
  }
  // Has its own flag because the subsystem may have started although opening the mixer failed.
  if (sdlAudioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudioStarted_ = false;
  initialised_ = false;
  silent_ = false;
}

Sound Audio::loadSound(const std::string& path) {
  // Comes first because it settles whether there is a mixer to decode for.
  init();
  std::filesystem::path full(path);
  if (full.is_relative()) {
    full = storage().path(path, Dir::Resource);
    if (full.empty()) {
      log("Refused sound path: " + path);
      return {};
    }
  }
  std::string key = full.string();
  cache_.erase(std::remove_if(cache_.begin(), cache_.end(), [](auto& e) { return e.second.expired(); }),
               cache_.end());
  // The cache holds weak references: a path loaded again shares its data as long as a handle or a
  // channel still owns it, and is read anew after that.
  for (auto& [k, weak] : cache_)
    if (k == key)
      if (auto d = weak.lock()) return Sound(d);

  std::error_code ec;
  auto fileBytes = std::filesystem::file_size(full, ec);
  // Checked before reading, so that an oversized file is never taken into memory.
  if (!ec && fileBytes > kMaxSoundFileBytes) {
    log("Sound file too large, refused: " + path);
    return {};
  }
  std::optional<std::string> bytes = readBytes(full);
  if (!bytes || bytes->empty()) {
    log("Could not load sound " + path);
    return {};
  }
  // The headers are read and checked before anything decodes the file.
  std::string why;
  auto header = readSoundHeader(*bytes, &why);
  if (!header) {
    log("Unsupported sound file " + path + " (" + why + ")");
    return {};
  }
  auto data = std::make_shared<detail::SoundData>();
  data->name = path;
  data->durationMs = header->durationMs;

  std::string decodable = *bytes;
  if (header->kind == SoundHeader::Kind::Caf) {
    PcmInfo info;
    if (!decodeCafLinearPcm(*bytes, info)) {
      log("Unsupported sound file " + path + " (only linear PCM in CAF)");
      return {};
    }
    decodable = makeWav16(info.samples, info.sampleRate, info.channels);
  }

  if (!silent_) {
    // The stream reads straight from decodable without copying, so that string must live until the
    // load returns. The 1 below has the mixer close the stream.
    SDL_RWops* rw = SDL_RWFromConstMem(decodable.data(), static_cast<int>(decodable.size()));
    data->chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!data->chunk) {
      log("Could not decode sound " + path + ": " + Mix_GetError());
      return {};
    }
    int freq = 0, chans = 0;
    Uint16 fmt = 0;
    if (Mix_QuerySpec(&freq, &fmt, &chans) && freq > 0 && chans > 0) {
      std::int64_t frameBytes = std::int64_t(chans) * (SDL_AUDIO_BITSIZE(fmt) / 8);
      // Replaces the header's duration by that of the chunk in the device's format, which is what
      // will be heard. At 44100 Hz in 16-bit stereo, 176400 bytes are 1000 ms.
      if (frameBytes > 0) data->durationMs = std::int64_t(data->chunk->alen) * 1000 / (frameBytes * freq);
    }
  }
  cache_.emplace_back(key, data);
  return Sound(data);
}

void Audio::reserveChannels(int n) {
  init();
  reserved_ = std::clamp(n, 0, kChannels);
  if (!silent_) Mix_ReserveChannels(reserved_);
}

// Reserved channels are the lowest ones: with 2 reserved the search starts at 3. play can still
// use them when it is given their number. 0 means that none is free.
int Audio::findFreeChannel() const {
  for (int ch = reserved_ + 1; ch <= kChannels; ++ch)
    if (channels_[ch].state == ChannelState::Idle) return ch;
  return 0;
}

// Play time in milliseconds, without pauses. A sound started at 1000 and paused at 1500 stays at
// 500 until it resumes.
std::int64_t Audio::position(const Channel& c) const {
  std::int64_t at = c.state == ChannelState::Paused ? c.pausedAt : now_;
  return at - c.startMs;
}

// Makes a channel idle and queues its completion for update rather than calling it, so no callback
// runs in the middle of a loop over the channels. completed tells a sound that ran its length from
// one cut off. The channel's volume outlasts the sound.
void Audio::finish(int ch, bool completed) {
  Channel& c = channels_[ch];
  if (c.state == ChannelState::Idle) return;
  if (c.onComplete) {
    AudioCompletion done;
    done.channel = ch;
    done.sound = c.sound ? c.sound->name : std::string();
    done.completed = completed;
    pending_.emplace_back(std::move(c.onComplete), std::move(done));
  }
  double volume = c.volume;
  c = Channel{};
  c.volume = volume;
  if (!silent_) {
    Mix_HaltChannel(ch - 1);
    applyVolume(ch);
  }
}

int Audio::play(const Sound& sound, const PlayOptions& opts) {
  init();
  if (!sound.valid()) {
    log("Audio: play without a sound");
    return 0;
  }
  int ch = opts.channel;
  if (ch == 0) {
    ch = findFreeChannel();
    if (ch == 0) {
      log("Audio: no free channel for " + sound.name());
      return 0;
    }
  } else if (!validChannel(ch)) {
    log("Audio: no channel " + std::to_string(ch));
    return 0;
  }
  // A busy channel asked for by number is taken over, and its old sound completes as cut off. On
  // an idle channel this does nothing.
  finish(ch, false);

  Channel& c = channels_[ch];
  c.sound = sound.data_;
  c.onComplete = opts.onComplete;
  c.startMs = now_;
  c.fadeInEnd = std::max(0, opts.fadein);
  c.state = c.fadeInEnd > 0 ? ChannelState::FadingIn : ChannelState::Playing;
  std::int64_t once = sound.durationMs();
  // loops counts the repeats after the first playing: 500 ms with 2 loops ends at 1500. A negative
  // count has no end of its own.
  c.endPos = opts.loops < 0 ? -1 : once * (std::int64_t(opts.loops) + 1);
  playLog_.push_back({sound.name(), ch, opts.loops, opts.fadein, now_});

  if (!silent_ && sound.data_->chunk) {
    applyVolume(ch);
    int loops = opts.loops < 0 ? -1 : opts.loops;
    int rc = c.fadeInEnd > 0 ? Mix_FadeInChannel(ch - 1, sound.data_->chunk, loops, opts.fadein)
                             : Mix_PlayChannel(ch - 1, sound.data_->chunk, loops);
    // The failure is only logged: the channel stays busy and completes by the clock, as it does
    // when silent.
    if (rc < 0) log("Audio: mixer could not play " + sound.name() + ": " + Mix_GetError());
  }
  return ch;
}

int Audio::stop(int ch) {
  int count = 0;
  for (int i = 1; i <= kChannels; ++i) {
    if ((ch == 0 || ch == i) && channels_[i].state != ChannelState::Idle) {
      finish(i, false);
      ++count;
    }
  }
  return count;
}

int Audio::pause(int ch) {
  int count = 0;
  for (int i = 1; i <= kChannels; ++i) {
    Channel& c = channels_[i];
    // Paused channels do not count as playing, so a second pause cannot overwrite beforePause or
    // pausedAt.
    if ((ch == 0 || ch == i) && isChannelPlaying(i)) {
      c.beforePause = c.state;
      c.pausedAt = now_;
      c.state = ChannelState::Paused;
      if (!silent_) Mix_Pause(i - 1);
      ++count;
    }
  }
  return count;
}

int Audio::resume(int ch) {
  int count = 0;
  for (int i = 1; i <= kChannels; ++i) {
    Channel& c = channels_[i];
    if ((ch == 0 || ch == i) && c.state == ChannelState::Paused) {
      // Started at 1000, paused at 1500 and resumed at 4000, it gets a start of 3500 and goes on
      // from position 500.
      c.startMs += now_ - c.pausedAt;  // paused time does not count as play time
      c.state = c.beforePause;
      if (!silent_) Mix_Resume(i - 1);
      ++count;
    }
  }
  return count;
}

int Audio::fadeOut(int ch, int ms) {
  int count = 0;
  for (int i = 1; i <= kChannels; ++i) {
    Channel& c = channels_[i];
    if (!(ch == 0 || ch == i) || c.state == ChannelState::Idle) continue;
    ++count;
    if (ms <= 0 || c.state == ChannelState::Paused) {
      finish(i, false);  // a paused channel is silent already
      continue;
    }
    c.state = ChannelState::FadingOut;
    // Kept as a position and not as a clock time, so a pause during the fade delays its end too.
    // At position 700 a fade of 300 ends at 1000.
    c.fadeOutEnd = position(c) + ms;
    if (!silent_) Mix_FadeOutChannel(i - 1, ms);
  }
  return count;
}

void Audio::applyVolume(int ch) {
  if (!initialised_ || silent_ || !validChannel(ch)) return;
  Mix_Volume(ch - 1, static_cast<int>(std::lround(channels_[ch].volume * MIX_MAX_VOLUME)));
}

void Audio::setVolume(double v, int ch) {
  init();
  // Not left to clamp, which lets NaN through. Other values are limited: 1.7 becomes 1.
  if (!std::isfinite(v)) return;
  v = std::clamp(v, 0.0, 1.0);
  if (ch == 0) {
    master_ = v;
    if (!silent_) Mix_MasterVolume(static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
    return;
  }
  if (!validChannel(ch)) return;
  channels_[ch].volume = v;
  applyVolume(ch);
}

double Audio::getVolume(int ch) const {
  if (ch == 0) return master_;
  return validChannel(ch) ? channels_[ch].volume : 0.0;
}

ChannelState Audio::channelState(int ch) const {
  return validChannel(ch) ? channels_[ch].state : ChannelState::Idle;
}

bool Audio::isChannelPlaying(int ch) const {
  ChannelState s = channelState(ch);
  return s == ChannelState::Playing || s == ChannelState::FadingIn || s == ChannelState::FadingOut;
}

bool Audio::isChannelPaused(int ch) const { return channelState(ch) == ChannelState::Paused; }

void Audio::update(std::int64_t nowMs) {
  // The clock never runs backwards here, so positions cannot shrink; only shutdown and reset set
  // it back to 0.
  if (nowMs > now_) now_ = nowMs;
  for (int i = 1; i <= kChannels; ++i) {
    Channel& c = channels_[i];
    if (c.state == ChannelState::Idle || c.state == ChannelState::Paused) continue;
    std::int64_t pos = position(c);
    // Tested before the natural end, so when both are reached in one frame the sound counts as cut
    // off. A sound that runs out before its fade does still completes normally.
    if (c.state == ChannelState::FadingOut && pos >= c.fadeOutEnd) {
      finish(i, false);
      continue;
    }
    if (c.endPos >= 0 && pos >= c.endPos) {
      finish(i, true);
      continue;
    }
    if (c.state == ChannelState::FadingIn && pos >= c.fadeInEnd) c.state = ChannelState::Playing;
  }
  // Completions queued so far; those their callbacks cause wait for the next frame.
  auto due = std::move(pending_);
  // A moved-from vector has no specified contents. Callbacks may play or stop sounds and so add to
  // pending_ while the loop goes over due.
  pending_.clear();
  for (auto& [fn, done] : due)
    if (fn) fn(done);
}

void Audio::reset() {
  for (int i = 1; i <= kChannels; ++i) {
    // Cleared before finish, which would otherwise queue a completion.
    channels_[i].onComplete = nullptr;
    finish(i, false);
    channels_[i].volume = 1.0;
    applyVolume(i);
  }
  pending_.clear();
  playLog_.clear();
  now_ = 0;
  setVolume(1.0, 0);
  reserveChannels(0);
}

}  // namespace platform
