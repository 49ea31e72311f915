/*
 * Plays, fades, pauses and stops short generated tones through the one shared Audio instance and
 * checks states, completions, volumes and the play log. Time moves only through the values passed
 * to update(), so no test waits for real playback. The fixture resets that instance around each
 * test, writes a one-second WAV and collects log lines. A second group builds WAV, CAF and MP3
 * bytes, damages chosen header fields and expects the header check and loadSound() to refuse them,
 * while intact sounds up to ten minutes pass.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/log.h"
#include "platform/storage.h"
#include "support/temp_dir.h"

using platform::Audio;
using platform::ChannelState;
using platform::PlayOptions;
using platform::Sound;
using tw::test::TempDir;

namespace {

// Samples are interleaved: the same sine value is pushed once per channel. tone(22050, 500, 2)
// makes 11025 frames and so 22050 values.
std::vector<std::int16_t> tone(int rate, int ms, int channels = 1) {
  std::vector<std::int16_t> s;
  int frames = rate * ms / 1000;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440.0 / rate)));
  return s;
}

// Writes the highest byte first: v = 32 in 8 bytes gives seven zeros and then 0x20. Callers cast
// negative samples to uint16_t first, so the sign is not spread over 64 bits.
void putBe(std::string& s, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A CAF file of big-endian 16-bit linear PCM.
std::string makeCaf(const std::vector<std::int16_t>& samples, double rate, int channels) {
  // The file header takes 8 bytes, the desc chunk 12 + 32, so the data chunk starts at 52 and its
  // samples at 68. Later tests patch and cut at fixed offsets, which must follow any change here.
  std::string f = "caff";
  putBe(f, 1, 2);
  putBe(f, 0, 2);
  f += "desc";
  putBe(f, 32, 8);
  // CAF stores the rate as a big-endian double, so its bits are copied into an integer that putBe
  // can write out.
  std::uint64_t rbits;
  std::memcpy(&rbits, &rate, 8);
  putBe(f, rbits, 8);
  f += "lpcm";
  putBe(f, 0, 4);             // flags: integer, big-endian
  putBe(f, 2 * channels, 4);  // bytes per packet
  putBe(f, 1, 4);
  putBe(f, channels, 4);
  putBe(f, 16, 4);
  f += "data";
  // The chunk size counts the 4-byte edit count that comes before the samples as well as the
  // samples.
  putBe(f, 4 + samples.size() * 2, 8);
  putBe(f, 0, 4);
  for (auto s : samples) putBe(f, static_cast<std::uint16_t>(s), 2);
  return f;
}

class ServicesAudioTest : public ::testing::Test {
protected:
  // The last argument 0 keeps a driver already chosen in the environment; the dummy one is only
  // the default.
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 0); }
  void SetUp() override {
    // The sink captures this, so TearDown has to put the old one back before the fixture is
    // destroyed.
    oldSink_ = platform::setLogSink([this](const std::string& l) { logged_.push_back(l); });
    audio().reset();
    // The unnamed stream is closed at the end of this statement, so the file is complete when
    // loadSound() reads it.
    std::ofstream(dir_.path() / "one.wav", std::ios::binary) << platform::makeWav16(tone(8000, 1000), 8000, 1);
    sound_ = audio().loadSound((dir_.path() / "one.wav").string());
    ASSERT_TRUE(sound_.valid());
  }
  void TearDown() override {
    audio().reset();
    platform::setLogSink(oldSink_);
  }
  static Audio& audio() { return Audio::instance(); }

  TempDir dir_;
  Sound sound_;
  platform::LogSink oldSink_;
  std::vector<std::string> logged_;
};

TEST_F(ServicesAudioTest, OpensOnDummyDriverAndMeasuresSounds) {
  EXPECT_FALSE(audio().isSilent());
  EXPECT_NEAR(static_cast<double>(sound_.durationMs()), 1000.0, 2.0);
  EXPECT_EQ(audio().loadSound((dir_.path() / "one.wav").string()), sound_);  // loaded once
  EXPECT_FALSE(audio().loadSound((dir_.path() / "missing.wav").string()).valid());
  EXPECT_FALSE(audio().loadSound("../outside.wav").valid());
}

TEST_F(ServicesAudioTest, ChannelStateFollowsTheFrameClock) {
  enum Op { Play, FadeOut, Pause, Resume, Stop, Tick };
  struct Step {
    // expect is the state right after the operation, with the clock already at the given time.
    Op op;
    std::int64_t at;
    ChannelState expect;
  };
  struct Case {
    const char* name;
    // loops counts the repeats after the first play: with 2, the one-second sound ends at 3000.
    // With -1 it repeats without end and is still playing at 60000.
    int loops, fadein;
    std::vector<Step> steps;
  } cases[] = {
      {"plays once then idles", 0, 0,
       {{Play, 0, ChannelState::Playing}, {Tick, 999, ChannelState::Playing}, {Tick, 1000, ChannelState::Idle}}},
      {"fade-in ends in playing", -1, 3000,
       {{Play, 0, ChannelState::FadingIn},
        {Tick, 2999, ChannelState::FadingIn},
        {Tick, 3000, ChannelState::Playing},
        {Tick, 60000, ChannelState::Playing}}},
      {"fade-out ends in idle", -1, 0,
       {{Play, 0, ChannelState::Playing},
        {FadeOut, 100, ChannelState::FadingOut},
        {Tick, 599, ChannelState::FadingOut},
        {Tick, 600, ChannelState::Idle}}},
      {"paused time does not count", 0, 0,
       {{Play, 0, ChannelState::Playing},
        {Pause, 400, ChannelState::Paused},
        {Tick, 5000, ChannelState::Paused},
        {Resume, 5000, ChannelState::Playing},
        {Tick, 5599, ChannelState::Playing},
        {Tick, 5600, ChannelState::Idle}}},
      {"pause during fade-in resumes the fade", -1, 1000,
       {{Play, 0, ChannelState::FadingIn},
        {Pause, 500, ChannelState::Paused},
        {Resume, 2000, ChannelState::FadingIn},
        {Tick, 2499, ChannelState::FadingIn},
        {Tick, 2500, ChannelState::Playing}}},
      {"fade-out of a paused channel stops it", -1, 0,
       {{Play, 0, ChannelState::Playing}, {Pause, 10, ChannelState::Paused}, {FadeOut, 20, ChannelState::Idle}}},
      {"loops twice", 2, 0,
       {{Play, 0, ChannelState::Playing}, {Tick, 2999, ChannelState::Playing}, {Tick, 3000, ChannelState::Idle}}},
      {"stop", -1, 0, {{Play, 0, ChannelState::Playing}, {Stop, 10, ChannelState::Idle}}},
      {"resume of a playing channel changes nothing", -1, 500,
       {{Play, 0, ChannelState::FadingIn}, {Resume, 100, ChannelState::FadingIn}}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh state, so its clock can begin at 0 again.
    audio().reset();
    audio().reserveChannels(1);
    for (const auto& s : c.steps) {
      // The clock moves before the operation, so the operation takes effect at s.at. In the paused
      // case 400 ms are played before the pause; after the resume at 5000 the other 600 ms end at
      // 5600.
      audio().update(s.at);
      switch (s.op) {
        case Play: {
          PlayOptions o;
          o.channel = 1;
          o.loops = c.loops;
          o.fadein = c.fadein;
          EXPECT_EQ(audio().play(sound_, o), 1) << c.name;
          break;
        }
        // A 500 ms fade begun at 100 is still running at 599 and leaves the channel idle at 600.
        case FadeOut: audio().fadeOut(1, 500); break;
        case Pause: audio().pause(1); break;
        case Resume: audio().resume(1); break;
        case Stop: audio().stop(1); break;
        // The update above has already done the work; this step only looks at the state.
        case Tick: break;
      }
      EXPECT_EQ(audio().channelState(1), s.expect) << c.name << " at " << s.at;
    }
    bool paused = audio().channelState(1) == ChannelState::Paused;
    EXPECT_EQ(audio().isChannelPaused(1), paused) << c.name;
  }
}

// A completion is queued when a channel ends and delivered by the next update(), so a callback
// does not run in the middle of a stop() call.
TEST_F(ServicesAudioTest, CompletionsArriveInUpdate) {
  std::vector<platform::AudioCompletion> done;
  PlayOptions o;
  o.onComplete = [&](const platform::AudioCompletion& e) { done.push_back(e); };
  audio().update(0);
  int a = audio().play(sound_, o);
  int b = audio().play(sound_, o);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  audio().stop(b);
  EXPECT_TRUE(done.empty());  // never from inside stop()
  // Only b has ended by now. It was cut off by stop(), hence completed is false.
  audio().update(16);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].channel, b);
  EXPECT_FALSE(done[0].completed);

  // Channel a began at 0 and its sound lasts 1000 ms, so this update ends it naturally.
  audio().update(1000);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].channel, a);
  EXPECT_TRUE(done[1].completed);
  EXPECT_EQ(done[1].sound, sound_.name());
}

TEST_F(ServicesAudioTest, FreeChannelsSkipReservedOnesAndRunOut) {
  audio().reserveChannels(1);
  PlayOptions forever;
  forever.loops = -1;
  std::vector<int> used;
  // Channel 1 is reserved, so the endless plays fill channels 2 up to kChannels and no automatic
  // channel is left.
  for (int i = 0; i < Audio::kChannels - 1; ++i) used.push_back(audio().play(sound_, forever));
  EXPECT_EQ(used.front(), 2);
  EXPECT_EQ(used.back(), Audio::kChannels);
  EXPECT_EQ(audio().findFreeChannel(), 0);
  // 0 is the answer when no channel is free; real channels count from 1. The reserved one stays
  // idle rather than being handed out.
  EXPECT_EQ(audio().play(sound_, forever), 0);
  EXPECT_FALSE(audio().isChannelActive(1));

  // An explicit busy channel is taken over.
  PlayOptions on5;
  on5.channel = 5;
  EXPECT_EQ(audio().play(sound_, on5), 5);
  // stop() without a channel stops them all and returns how many were active. Channel 5 was taken
  // over, not added, so the count is still kChannels - 1.
  EXPECT_EQ(audio().stop(), Audio::kChannels - 1);
}

TEST_F(ServicesAudioTest, VolumesAndPlayLog) {
  audio().setVolume(0.25, 1);
  // 2.0 is limited to 1.0. Setting channel 0 does not overwrite the 0.25 already set for channel
  // 1.
  audio().setVolume(2.0, 0);
  EXPECT_DOUBLE_EQ(audio().getVolume(1), 0.25);
  EXPECT_DOUBLE_EQ(audio().getVolume(0), 1.0);
  EXPECT_DOUBLE_EQ(audio().getVolume(2), 1.0);

  PlayOptions music;
  music.channel = 1;
  music.loops = -1;
  music.fadein = 3000;
  // The play log takes its time from the last update(), so atMs becomes 40.
  audio().update(40);
  audio().play(sound_, music);
  audio().fadeOut(1, 500);
  // The fade began at 40 and lasts 500 ms, so at 600 it is over.
  audio().update(600);
  EXPECT_DOUBLE_EQ(audio().getVolume(1), 0.25);  // a fade-out leaves the set volume alone
  ASSERT_EQ(audio().playLog().size(), 1u);
  const auto& r = audio().playLog()[0];
  EXPECT_EQ(r.sound, sound_.name());
  EXPECT_EQ(r.channel, 1);
  EXPECT_EQ(r.loops, -1);
  EXPECT_EQ(r.fadein, 3000);
  EXPECT_EQ(r.atMs, 40);
}

TEST_F(ServicesAudioTest, RunsSilentWithTheSameBookkeepingWithoutADevice) {
  // The value is copied into a string because the setenv call below may invalidate the pointer
  // that getenv returns.
  std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
  // SDL picks its driver when audio is initialised, so the order is shut down, change the
  // variable, start again.
  audio().shutdown();
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // Cleared so that the count below covers only what init() logs: one line about the missing
  // device.
  logged_.clear();
  audio().init();
  EXPECT_TRUE(audio().isSilent());
  EXPECT_EQ(logged_.size(), 1u);

  Sound s = audio().loadSound((dir_.path() / "one.wav").string());
  ASSERT_TRUE(s.valid());
  EXPECT_EQ(s.durationMs(), 1000);
  audio().update(0);
  PlayOptions o;
  // The fade is part of the sound's 1000 ms, not added to it: playing from 200, idle at 1000.
  o.fadein = 200;
  int ch = audio().play(s, o);
  EXPECT_NE(ch, 0);
  EXPECT_EQ(audio().channelState(ch), ChannelState::FadingIn);
  audio().update(200);
  EXPECT_EQ(audio().channelState(ch), ChannelState::Playing);
  audio().update(1000);
  EXPECT_EQ(audio().channelState(ch), ChannelState::Idle);

  // The audio instance outlives this test, so the driver is put back; otherwise later tests would
  // run silent.
  audio().shutdown();
  ::setenv("SDL_AUDIODRIVER", driver.empty() ? "dummy" : driver.c_str(), 1);
  audio().init();
  EXPECT_FALSE(audio().isSilent());
}

// The cuts at 4, 20 and 60 bytes end after the file type, after the desc chunk's header, and
// inside the size field of the data chunk.
TEST_F(ServicesAudioTest, CafLinearPcm) {
  auto samples = tone(22050, 500, 2);
  std::string caf = makeCaf(samples, 22050, 2);
  platform::PcmInfo info;
  ASSERT_TRUE(platform::decodeCafLinearPcm(caf, info));
  EXPECT_EQ(info.sampleRate, 22050);
  EXPECT_EQ(info.channels, 2);
  // Comparing the values proves that the big-endian samples were turned into native order and kept
  // interleaved.
  EXPECT_EQ(info.samples, samples);
  EXPECT_EQ(platform::soundDurationMs(caf), 500);

  std::ofstream(dir_.path() / "bomb.caf", std::ios::binary) << caf;
  Sound s = audio().loadSound((dir_.path() / "bomb.caf").string());
  ASSERT_TRUE(s.valid());
  EXPECT_NEAR(static_cast<double>(s.durationMs()), 500.0, 2.0);

  // Broken or other CAF files are refused without a crash.
  for (std::size_t cut : {std::size_t(4), std::size_t(20), std::size_t(60)})
    EXPECT_FALSE(platform::decodeCafLinearPcm(caf.substr(0, cut), info)) << cut;
  std::string aac = caf;
  // The replacement has the same length, so the offsets hold and only the format differs.
  aac.replace(aac.find("lpcm"), 4, "aac ");
  EXPECT_FALSE(platform::decodeCafLinearPcm(aac, info));
}

// Works on its own copy, so one good file can serve many cases. It writes four bytes, lowest
// first, and needs at + 4 to lie within the string.
std::string withLe32(std::string s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}

// A file that cannot be opened gives an empty string, so callers have to check the size or the
// result.
std::string resourceBytes(const std::string& name) {
  std::ifstream in(platform::storage().path(name, platform::Dir::Resource), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sizes, counts and rates in a sound's headers are checked against the bytes and the bounds before
// anything decodes it; what the recorder, the asset generator and the CAF writer produce passes.
TEST_F(ServicesAudioTest, SoundHeadersAreCheckedBeforeDecoding) {
  const std::string wav = platform::makeWav16(tone(8000, 200), 8000, 1);  // fmt at 12, data at 36
  const std::string caf = makeCaf(tone(22050, 100), 22050, 1);            // desc at 8, data at 52
  std::string cafHuge = caf, cafDesc = caf;
  // Byte 56 starts the data chunk's size field; this makes it 0x7FFFFFFFFFFFFFFF, the largest
  // signed 64-bit number.
  for (int i = 0; i < 8; ++i) cafHuge[56 + std::size_t(i)] = i == 0 ? '\x7f' : '\xff';
  // Byte 12 starts the desc chunk's size field; all ones read as -1 when signed.
  for (int i = 0; i < 8; ++i) cafDesc[12 + std::size_t(i)] = '\xff';
  const std::string mp3 = resourceBytes("SFX/cueShot.mp3");
  ASSERT_GT(mp3.size(), 1000u) << "assets not generated";
  // The third header byte holds the bit rate index, the sample rate index and the padding bit.
  // 0x90 means 128 kbps at 44100 Hz without padding: 144 * 128 * 1000 / 44100 gives 417 bytes.
  auto firstFrame = [&mp3] {  // the length of the first frame, MPEG-1 layer III as the generator writes
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[4] = {44100, 48000, 32000, 0};
    auto b = uint8_t(mp3[2]);
    return std::size_t(144 * kbps[b >> 4] * 1000 / rates[(b >> 2) & 3] + ((b >> 1) & 1));
  };
  ASSERT_EQ(uint8_t(mp3[0]), 0xFF);
  // The lowest bit only tells whether a checksum follows, so it is masked out. The rest must say
  // MPEG-1 layer III, or the tables above would not apply.
  ASSERT_EQ(uint8_t(mp3[1]) & 0xFE, 0xFA);
  std::string tooLong = platform::makeWav16(std::vector<std::int16_t>(601 * 1000, 0), 1000, 1);
  // Offset 20 holds two 16-bit fields, format below and channels above, so 0x00640001 is PCM with
  // 100 channels. At 32, 0x00100004 claims 16 bits but 4 bytes per frame where mono has 2. The 10
  // MHz case also patches the byte rate at 28, so the two fields agree and only the rate is out of
  // bounds.
  struct Case {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"data chunk claims 2 GB", withLe32(wav, 40, 0x7FFFFFF0u)},
      {"RIFF size beyond the file", withLe32(wav, 4, 0xFFFFFFF0u)},
      {"no channel", withLe32(wav, 20, 0x00000001u)},
      {"100 channels", withLe32(wav, 20, 0x00640001u)},
      {"rate 0", withLe32(wav, 24, 0)},
      {"rate 10 MHz", withLe32(withLe32(wav, 24, 10000000u), 28, 20000000u)},
      {"block size that does not fit", withLe32(wav, 32, 0x00100004u)},
      {"ADPCM", withLe32(wav, 20, 0x00010002u)},
      {"data before any fmt", std::string(wav).replace(12, 4, "junk")},
      {"601 s", tooLong},
      {"no samples", platform::makeWav16({}, 8000, 1)},
      {"CAF data claims more than the file", cafHuge},
      {"CAF desc of size -1", cafDesc},
      {"MP3 with a gap", mp3.substr(0, firstFrame()) + "x" + mp3.substr(firstFrame())},
      {"MP3 with garbage after it", mp3 + std::string(1000, 'x')},
      {"MP3 cut at the front", mp3.substr(1)},
      {"HTML", "<html><body>502 Bad Gateway</body></html>"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(platform::readSoundHeader(c.bytes, &why));
    EXPECT_FALSE(why.empty());
    // All cases go to the same path, so a refused file has to be read and logged again at the next
    // load.
    std::ofstream(dir_.path() / "forged.wav", std::ios::binary | std::ios::trunc) << c.bytes;
    // Emptied for each case, so exactly one line must come from this load.
    logged_.clear();
    EXPECT_FALSE(audio().loadSound((dir_.path() / "forged.wav").string()).valid());
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].rfind("Unsupported sound file", 0), 0u) << logged_[0];
  }

  // Recordings at every rate the recorder opens, up to its own limit of ten minutes.
  for (int rate : {1000, 8000, 16000, 22050, 44100, 48000, 96000, 192000}) {
    SCOPED_TRACE(rate);
    // rate * 10 samples are ten seconds at any rate.
    auto h = platform::readSoundHeader(platform::makeWav16(std::vector<std::int16_t>(std::size_t(rate) * 10, 0), rate, 1));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->durationMs, 10000);
  }
  // 600 seconds is still accepted, while the 601-second file above is refused.
  auto longest = platform::readSoundHeader(platform::makeWav16(std::vector<std::int16_t>(600 * 1000, 0), 1000, 1));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->durationMs, 600000);
  auto cafHeader = platform::readSoundHeader(caf);
  ASSERT_TRUE(cafHeader);
  EXPECT_EQ(cafHeader->kind, platform::SoundHeader::Kind::Caf);
  EXPECT_EQ(cafHeader->durationMs, 100);
  // Runs over the whole SFX folder, so a newly added sound that the header check refuses fails
  // here under its own name.
  for (const auto& e : std::filesystem::directory_iterator(platform::storage().dir(platform::Dir::Resource) / "SFX")) {
    SCOPED_TRACE(e.path().filename().string());
    std::string why;
    EXPECT_TRUE(platform::readSoundHeader(resourceBytes("SFX/" + e.path().filename().string()), &why)) << why;
  }
}

TEST_F(ServicesAudioTest, GeneratedMp3AssetLoads) {
  auto path = platform::storage().path("SFX/cueShot.mp3", platform::Dir::Resource);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "assets not generated";
  // A relative name is looked up in the resource directory, unlike the absolute paths used above.
  Sound s = audio().loadSound("SFX/cueShot.mp3");
  ASSERT_TRUE(s.valid());
  EXPECT_GT(s.durationMs(), 0);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One length is worked out from the bytes, the other comes from the loaded sound; up to 120 ms
  // between them is accepted.
  EXPECT_NEAR(static_cast<double>(platform::soundDurationMs(bytes)), static_cast<double>(s.durationMs()), 120.0);
}

}  // namespace
