/*
 * Records microphone input through an SDL audio device and writes it out as a WAV file when
 * recording stops. Starting opens the device and unpauses it; from then on SDL's audio thread
 * appends samples to a shared buffer under a mutex. Stopping closes the device, takes the buffer
 * and writes it. The audio subsystem is initialised at each start and released again on stop, on a
 * failed start or in the destructor.
 */
#include "platform/recorder.h"

#include <SDL.h>

#include <atomic>
#include <utility>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/storage.h"

namespace platform {

struct Recorder::Capture {
  std::mutex mutex;
  std::vector<std::int16_t> samples;
  std::size_t limit = 0;  // samples kept at most
  bool noDeviceLogged = false;  // each recorder says so once
};

namespace {

void logNoDevice(Recorder::Capture& c) {
  if (!std::exchange(c.noDeviceLogged, true)) log("No audio capture device");
}

// Runs on SDL's audio thread. Samples past the limit are dropped while the device keeps running:
// with room for 100 and 512 delivered, the first 100 are kept.
void captureCallback(void* user, Uint8* stream, int len) {
  auto* cap = static_cast<Recorder::Capture*>(user);
  std::size_t count = static_cast<std::size_t>(len) / sizeof(std::int16_t);
  std::lock_guard<std::mutex> lock(cap->mutex);
  std::size_t room = cap->limit > cap->samples.size() ? cap->limit - cap->samples.size() : 0;
  count = std::min(count, room);
  std::size_t old = cap->samples.size();
  cap->samples.resize(old + count);
  std::memcpy(cap->samples.data() + old, stream, count * sizeof(std::int16_t));
}

constexpr int kMaxSeconds = 600;

}  // namespace

Recorder::Recorder(std::filesystem::path path) : path_(std::move(path)), capture_(std::make_unique<Capture>()) {}

Recorder::~Recorder() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void Recorder::setSampleRate(int hz) {
  if (hz >= 1000 && hz <= 192000) sampleRate_ = hz;
}

void Recorder::startRecording() {
  if (recording_) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logNoDevice(*capture_);
    return;
  }
  SDL_AudioSpec want{};
  want.freq = sampleRate_;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = captureCallback;
  want.userdata = capture_.get();
  SDL_AudioSpec have{};
  SDL_AudioDeviceID dev = 0;
  // The dummy driver offers a capture device that yields only silence: not a microphone.
  const char* driver = SDL_GetCurrentAudioDriver();
  bool realDriver = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
  if (realDriver && SDL_GetNumAudioDevices(1) > 0) dev = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (dev == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    logNoDevice(*capture_);
    return;
  }
  {
    // SDL opens devices paused, so the buffer is emptied and its limit set before the first
    // callback. At 44100 Hz the limit is 26460000 samples, about 53 MB.
    std::lock_guard<std::mutex> lock(capture_->mutex);
    capture_->samples.clear();
    capture_->limit = static_cast<std::size_t>(have.freq) * kMaxSeconds;
  }
  device_ = dev;
  // Kept apart from sampleRate_, which may be changed while recording; the WAV header needs the
  // rate these samples were taken at.
  openedRate_ = have.freq;
  recording_ = true;
  SDL_PauseAudioDevice(dev, 0);
}

void Recorder::stopRecording() {
  if (!recording_) return;
  recording_ = false;
  SDL_CloseAudioDevice(device_);  // waits for the capture callback to end
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  std::vector<std::int16_t> samples;
  {
    std::lock_guard<std::mutex> lock(capture_->mutex);
    samples.swap(capture_->samples);
  }
  if (!writeFileAtomic(path_, makeWav16(samples, openedRate_, 1)))
    log("Could not write the recording " + path_.filename().string());
}

}  // namespace platform
