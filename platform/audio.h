#pragma once
// Sound effects and music on numbered channels. Channel 1 is the music channel.
// The channel state is our own, driven by the frame loop's clock through update(nowMs),
// and mirrored to the mixer, so it is the same with or without a sound device.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace detail {
struct SoundData;
}

// A sound loaded whole into memory. Copies share the same data.
class Sound {
public:
  Sound() = default;
  bool valid() const { return data_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& name() const;  // the path it was loaded by
  std::int64_t durationMs() const;  // one pass; 0 when unknown
  bool operator==(const Sound& o) const { return data_ == o.data_; }

private:
  friend class Audio;
  explicit Sound(std::shared_ptr<detail::SoundData> d) : data_(std::move(d)) {}
  std::shared_ptr<detail::SoundData> data_;
};

enum class ChannelState { Idle, Playing, Paused, FadingIn, FadingOut };

struct AudioCompletion {
  int channel = 0;
  std::string sound;
  bool completed = false;  // true when it played to its end, false when stopped or faded out
};

struct PlayOptions {
  int channel = 0;  // 0: any free channel outside the reserved ones
  int loops = 0;    // extra passes; -1 for ever
  int fadein = 0;   // ms
  std::function<void(const AudioCompletion&)> onComplete;  // called from update()
};

// One line of the play log that tests read.
struct PlayRecord {
  std::string sound;
  int channel = 0;
  int loops = 0;
  int fadein = 0;
  std::int64_t atMs = 0;
};

class Audio {
public:
  static constexpr int kChannels = 32;

  static Audio& instance();

  // Opens the mixer. When that fails, logs one line and runs silent with the same
  // channel bookkeeping. Called on first use when not called before.
  void init();
  void shutdown();
  bool isSilent() const { return silent_; }

  // A relative path is taken from the resource directory; loads once per path.
  Sound loadSound(const std::string& path);

  void reserveChannels(int n);  // channels 1..n are not picked as free channels
  int reservedChannels() const { return reserved_; }
  int findFreeChannel() const;  // 0 when none

  // Returns the channel used, 0 on failure. A busy channel given explicitly is stopped first.
  int play(const Sound& sound, const PlayOptions& opts = {});
  // Channel 0 means every channel. Each returns how many channels it acted on.
  int stop(int ch = 0);
  int pause(int ch = 0);
  int resume(int ch = 0);
  int fadeOut(int ch = 0, int ms = 1000);

  // 0..1; channel 0 is the master volume.
  void setVolume(double v, int ch = 0);
  double getVolume(int ch = 0) const;

  ChannelState channelState(int ch) const;
  bool isChannelPlaying(int ch) const;  // playing, fading in or fading out
  bool isChannelPaused(int ch) const;
  bool isChannelActive(int ch) const { return isChannelPlaying(ch) || isChannelPaused(ch); }

  // The frame loop calls this once a frame with its clock; completions are delivered here.
  void update(std::int64_t nowMs);
  std::int64_t now() const { return now_; }

  const std::vector<PlayRecord>& playLog() const { return playLog_; }
  void clearPlayLog() { playLog_.clear(); }

  // Stops everything and forgets reservations, volumes, log and clock (tests).
  void reset();

  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

private:
  Audio();
  ~Audio();

  struct Channel {
    ChannelState state = ChannelState::Idle;
    ChannelState beforePause = ChannelState::Idle;
    std::shared_ptr<detail::SoundData> sound;
    std::function<void(const AudioCompletion&)> onComplete;
    std::int64_t startMs = 0;     // clock when it started, shifted by pauses
    std::int64_t pausedAt = 0;
    std::int64_t fadeInEnd = 0;   // positions in ms of play time
    std::int64_t fadeOutEnd = 0;
    std::int64_t endPos = -1;     // -1: for ever
    double volume = 1.0;
  };

  bool validChannel(int ch) const { return ch >= 1 && ch <= kChannels; }
  std::int64_t position(const Channel& c) const;
  void finish(int ch, bool completed);
  void applyVolume(int ch);

  bool initialised_ = false;
  bool silent_ = false;
  bool sdlAudioStarted_ = false;
  int reserved_ = 0;
  double master_ = 1.0;
  std::int64_t now_ = 0;
  std::vector<Channel> channels_;  // index 0 unused
  std::vector<std::pair<std::function<void(const AudioCompletion&)>, AudioCompletion>> pending_;
  std::vector<PlayRecord> playLog_;
  std::vector<std::pair<std::string, std::weak_ptr<detail::SoundData>>> cache_;
};

inline Audio& audio() { return Audio::instance(); }

// Sound file helpers, usable without a device.
struct PcmInfo {
  int sampleRate = 0;
  int channels = 0;
  std::int64_t frames = 0;
  std::vector<std::int16_t> samples;  // interleaved, filled by decodeCafLinearPcm only
};
// Linear PCM in a CAF container to 16-bit samples; false for anything else.
bool decodeCafLinearPcm(const std::string& bytes, PcmInfo& out);
// A 16-bit PCM WAV file holding the samples.
std::string makeWav16(const std::vector<std::int16_t>& samples, int sampleRate, int channels);
// Sounds longer than this, or files larger than kMaxSoundFileBytes, are refused before decoding.
constexpr int kMaxSoundSeconds = 600;
constexpr std::uint64_t kMaxSoundFileBytes = 32u << 20;

// What a sound file's headers say, read without decoding.
struct SoundHeader {
  enum class Kind { Wav, Caf, Mp3 };
  Kind kind = Kind::Wav;
  int sampleRate = 0;
  int channels = 0;
  std::int64_t frames = 0;  // sample frames
  std::int64_t durationMs = 0;
};
// The headers of a WAV (integer PCM or 32-bit float), a CAF (linear PCM) or an MP3 (frames back to back)
// checked against the bytes: every declared length within them, rate, channel count and sample width in
// range, some samples and at most kMaxSoundSeconds. Nothing, with the reason in why, for anything else.
std::optional<SoundHeader> readSoundHeader(std::string_view bytes, std::string* why = nullptr);
// The length by readSoundHeader; 0 for a file it refuses.
std::int64_t soundDurationMs(const std::string& bytes);

}  // namespace platform
