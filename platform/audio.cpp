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
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1.0, 1.0);
  return static_cast<std::int16_t>(std::lround(v * 32767.0));
}

std::int64_t wavDurationMs(const unsigned char* p, std::size_t n) {
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return 0;
  std::size_t pos = 12;
  std::uint32_t byteRate = 0;
  while (pos + 8 <= n) {
    std::uint32_t size = le32(p + pos + 4);
    const unsigned char* body = p + pos + 8;
    if (std::memcmp(p + pos, "fmt ", 4) == 0 && size >= 16 && pos + 8 + 16 <= n) {
      byteRate = le32(body + 8);
    } else if (std::memcmp(p + pos, "data", 4) == 0) {
      std::uint64_t avail = n - (pos + 8);
      std::uint64_t len = std::min<std::uint64_t>(size, avail);
      if (byteRate == 0) return 0;
      return static_cast<std::int64_t>(len * 1000 / byteRate);
    }
    pos += 8 + std::size_t(size) + (size & 1);
  }
  return 0;
}

std::int64_t mp3DurationMs(const unsigned char* p, std::size_t n) {
  static const int br1l3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int br1l2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  static const int br2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int rates[3] = {44100, 48000, 32000};
  std::size_t pos = 0;
  if (n >= 10 && std::memcmp(p, "ID3", 3) == 0) {
    std::size_t sz = (std::size_t(p[6] & 0x7F) << 21) | (std::size_t(p[7] & 0x7F) << 14) |
                     (std::size_t(p[8] & 0x7F) << 7) | std::size_t(p[9] & 0x7F);
    pos = 10 + sz + ((p[5] & 0x10) ? 10 : 0);
  }
  double seconds = 0;
  int frames = 0;
  while (pos + 4 <= n) {
    if (p[pos] != 0xFF || (p[pos + 1] & 0xE0) != 0xE0) {
      if (frames > 0) break;  // trailing tag or garbage
      ++pos;
      continue;
    }
    int version = (p[pos + 1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    int layer = (p[pos + 1] >> 1) & 3;    // 1: III, 2: II
    int brIdx = (p[pos + 2] >> 4) & 0xF;
    int srIdx = (p[pos + 2] >> 2) & 3;
    int pad = (p[pos + 2] >> 1) & 1;
    if (version == 1 || (layer != 1 && layer != 2) || brIdx == 0 || brIdx == 15 || srIdx == 3) {
      if (frames > 0) break;
      ++pos;
      continue;
    }
    bool mpeg1 = version == 3;
    int rate = rates[srIdx] / (mpeg1 ? 1 : (version == 2 ? 2 : 4));
    int kbps = mpeg1 ? (layer == 1 ? br1l3[brIdx] : br1l2[brIdx]) : br2[brIdx];
    int samples = (layer == 1 && !mpeg1) ? 576 : 1152;
    std::size_t len = std::size_t(samples / 8) * std::size_t(kbps) * 1000 / std::size_t(rate) + std::size_t(pad);
    if (len < 4) break;
    seconds += double(samples) / rate;
    ++frames;
    pos += len;
  }
  return static_cast<std::int64_t>(seconds * 1000.0);
}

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
  static const std::string empty;
  return data_ ? data_->name : empty;
}

std::int64_t Sound::durationMs() const { return data_ ? data_->durationMs : 0; }

bool decodeCafLinearPcm(const std::string& bytes, PcmInfo& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (n < 8 || std::memcmp(p, "caff", 4) != 0) return false;
  std::size_t pos = 8;
  bool haveDesc = false;
  double rate = 0;
  std::uint32_t flags = 0, bytesPerPacket = 0, framesPerPacket = 0, channels = 0, bits = 0;
  const unsigned char* data = nullptr;
  std::size_t dataLen = 0;
  while (pos + 12 <= n) {
    const unsigned char* type = p + pos;
    std::int64_t size = static_cast<std::int64_t>(be64(p + pos + 4));
    std::size_t body = pos + 12;
    std::size_t avail = n - body;
    if (std::memcmp(type, "data", 4) == 0) {
      std::size_t len = (size < 0 || std::uint64_t(size) > avail) ? avail : std::size_t(size);
      if (len < 4) return false;
      data = p + body + 4;  // skip the edit count
      dataLen = len - 4;
      if (size < 0) break;  // runs to the end of the file
    } else if (std::memcmp(type, "desc", 4) == 0) {
      if (size < 32 || avail < 32) return false;
      std::uint64_t rbits = be64(p + body);
      std::memcpy(&rate, &rbits, sizeof rate);
      if (std::memcmp(p + body + 8, "lpcm", 4) != 0) return false;
      flags = be32(p + body + 12);
      bytesPerPacket = be32(p + body + 16);
      framesPerPacket = be32(p + body + 20);
      channels = be32(p + body + 24);
      bits = be32(p + body + 28);
      haveDesc = true;
    }
    if (size < 0 || std::uint64_t(size) > avail) break;
    pos = body + std::size_t(size);
  }
  if (!haveDesc || !data) return false;
  bool isFloat = flags & 1u;
  bool little = flags & 2u;
  if (!std::isfinite(rate) || rate < 1000 || rate > 384000 || channels < 1 || channels > 8) return false;
  if (framesPerPacket != 1) return false;
  std::uint32_t width = bits / 8;
  bool okWidth = isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!okWidth || bits % 8 != 0 || bytesPerPacket != width * channels) return false;

  std::size_t frames = dataLen / bytesPerPacket;
  out.sampleRate = static_cast<int>(std::lround(rate));
  out.channels = static_cast<int>(channels);
  out.frames = static_cast<std::int64_t>(frames);
  out.samples.clear();
  out.samples.reserve(frames * channels);
  for (std::size_t i = 0; i < frames * channels; ++i) {
    const unsigned char* s = data + i * width;
    std::uint64_t raw = 0;
    for (std::uint32_t b = 0; b < width; ++b) {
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
      out.samples.push_back(static_cast<std::int16_t>((static_cast<int>(static_cast<std::int8_t>(raw)) << 8)));
    } else {
      // Signed integer: keep the top 16 bits.
      std::int64_t sv = static_cast<std::int64_t>(raw << (64 - bits)) >> (64 - bits);
      out.samples.push_back(static_cast<std::int16_t>(sv >> (bits - 16)));
    }
  }
  return true;
}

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

std::int64_t soundDurationMs(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 4 && std::memcmp(p, "caff", 4) == 0) {
    PcmInfo info;
    if (!decodeCafLinearPcm(bytes, info) || info.sampleRate <= 0) return 0;
    return info.frames * 1000 / info.sampleRate;
  }
  if (bytes.size() >= 4 && std::memcmp(p, "RIFF", 4) == 0) return wavDurationMs(p, bytes.size());
  return mp3DurationMs(p, bytes.size());
}

Audio& Audio::instance() {
  static Audio a;
  return a;
}

Audio::Audio() : channels_(kChannels + 1) {}

// Left to the end of the process: sounds held in globals may outlive this service.
Audio::~Audio() = default;

void Audio::init() {
  if (initialised_) return;
  initialised_ = true;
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
  for (int ch = 1; ch <= kChannels; ++ch) applyVolume(ch);
}

void Audio::shutdown() {
  now_ = 0;  // the next run's loop clock starts again at 0
  if (!initialised_) return;
  for (auto& c : channels_) c = Channel{};
  pending_.clear();
  if (!silent_) {
    Mix_HaltChannel(-1);
    // Loaded chunks stay valid for their owners; free them while the mixer is still open.
    for (auto& [name, weak] : cache_) {
      if (auto d = weak.lock()) {
        if (d->chunk) Mix_FreeChunk(d->chunk);
        d->chunk = nullptr;
      }
    }
    Mix_CloseAudio();
    Mix_Quit();
  }
  if (sdlAudioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudioStarted_ = false;
  initialised_ = false;
  silent_ = false;
}

Sound Audio::loadSound(const std::string& path) {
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
  for (auto& [k, weak] : cache_)
    if (k == key)
      if (auto d = weak.lock()) return Sound(d);

  std::optional<std::string> bytes = readBytes(full);
  if (!bytes || bytes->empty()) {
    log("Could not load sound " + path);
    return {};
  }
  auto data = std::make_shared<detail::SoundData>();
  data->name = path;

  std::string decodable = *bytes;
  if (bytes->size() >= 4 && std::memcmp(bytes->data(), "caff", 4) == 0) {
    PcmInfo info;
    if (!decodeCafLinearPcm(*bytes, info)) {
      log("Unsupported sound file " + path + " (only linear PCM in CAF)");
      return {};
    }
    decodable = makeWav16(info.samples, info.sampleRate, info.channels);
  }
  data->durationMs = soundDurationMs(decodable);

  if (!silent_) {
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

int Audio::findFreeChannel() const {
  for (int ch = reserved_ + 1; ch <= kChannels; ++ch)
    if (channels_[ch].state == ChannelState::Idle) return ch;
  return 0;
}

std::int64_t Audio::position(const Channel& c) const {
  std::int64_t at = c.state == ChannelState::Paused ? c.pausedAt : now_;
  return at - c.startMs;
}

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
  finish(ch, false);

  Channel& c = channels_[ch];
  c.sound = sound.data_;
  c.onComplete = opts.onComplete;
  c.startMs = now_;
  c.fadeInEnd = std::max(0, opts.fadein);
  c.state = c.fadeInEnd > 0 ? ChannelState::FadingIn : ChannelState::Playing;
  std::int64_t once = sound.durationMs();
  c.endPos = opts.loops < 0 ? -1 : once * (std::int64_t(opts.loops) + 1);
  playLog_.push_back({sound.name(), ch, opts.loops, opts.fadein, now_});

  if (!silent_ && sound.data_->chunk) {
    applyVolume(ch);
    int loops = opts.loops < 0 ? -1 : opts.loops;
    int rc = c.fadeInEnd > 0 ? Mix_FadeInChannel(ch - 1, sound.data_->chunk, loops, opts.fadein)
                             : Mix_PlayChannel(ch - 1, sound.data_->chunk, loops);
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
  if (nowMs > now_) now_ = nowMs;
  for (int i = 1; i <= kChannels; ++i) {
    Channel& c = channels_[i];
    if (c.state == ChannelState::Idle || c.state == ChannelState::Paused) continue;
    std::int64_t pos = position(c);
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
  pending_.clear();
  for (auto& [fn, done] : due)
    if (fn) fn(done);
}

void Audio::reset() {
  for (int i = 1; i <= kChannels; ++i) {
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
