#pragma once
// What the game may ask about the device it runs on. Every value is settable for tests.
#include <filesystem>
#include <string>

namespace platform {

class Device {
public:
  static Device& instance();

  const std::string& platformName() const { return platformName_; }  // "Android" by default
  void setPlatformName(const std::string& v) { platformName_ = v; }
  const std::string& model() const { return model_; }  // "Desktop" by default
  void setModel(const std::string& v) { model_ = v; }
  const std::string& environment() const { return environment_; }  // "device" or "simulator"
  void setEnvironment(const std::string& v) { environment_ = v; }
  const std::string& packageIdentifier() const { return packageIdentifier_; }
  void setPackageIdentifier(const std::string& v) { packageIdentifier_ = v; }
  const std::string& appVersion() const { return appVersion_; }
  void setAppVersion(const std::string& v) { appVersion_ = v; }

  // A random identifier of 32 hex digits, made once and kept in the documents directory.
  // It is read again when the documents directory has changed since the last call.
  std::string deviceId();
  // Overrides the identifier for the rest of the run (tests); an empty text goes back to the file.
  void setDeviceId(const std::string& id);

  // Back to the defaults (tests).
  void reset();

  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

private:
  Device();
  std::string platformName_, model_, environment_, packageIdentifier_, appVersion_;
  std::string overrideId_;
  std::string cachedId_;
  std::filesystem::path cachedFor_;
};

inline Device& device() { return Device::instance(); }

// True for a text of exactly 32 hex digits.
bool isValidDeviceId(const std::string& id);

}  // namespace platform
