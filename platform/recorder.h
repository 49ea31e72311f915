#pragma once
// Records from the capture device into a 16-bit mono WAV file.
#include <filesystem>
#include <memory>

namespace platform {

class Recorder {
public:
  explicit Recorder(std::filesystem::path path);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int sampleRate() const { return sampleRate_; }
  void setSampleRate(int hz);  // takes effect at the next start

  // Without a capture device this logs "No audio capture device" once per run and does nothing.
  void startRecording();
  // Writes the file (atomically) when a recording ran.
  void stopRecording();
  bool isRecording() const { return recording_; }

  struct Capture;  // state shared with the capture thread

private:
  std::filesystem::path path_;
  int sampleRate_ = 44100;
  bool recording_ = false;
  unsigned device_ = 0;
  int openedRate_ = 0;
  std::unique_ptr<Capture> capture_;
};

}  // namespace platform
