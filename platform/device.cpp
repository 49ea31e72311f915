/*
 * Keeps the device facts the game can ask for and a lasting random identifier. deviceId() tries
 * the override, then the cached value, then the stored file, and makes and stores a new identifier
 * when the file holds no valid one.
 */
#include "platform/device.h"

#include <random>

#include "platform/log.h"
#include "platform/storage.h"

namespace platform {
namespace {

constexpr const char* kDeviceIdFile = "deviceId.txt";

std::string makeDeviceId() {
  std::random_device rd;
  static const char* digits = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  while (id.size() < 32) {
    unsigned v = rd();
    // Each step turns the low four bits into one digit, so a 32-bit draw gives eight digits and
    // four draws fill the identifier.
    for (int i = 0; i < 8 && id.size() < 32; ++i, v >>= 4) id.push_back(digits[v & 0xF]);
  }
  return id;
}

}  // namespace

bool isValidDeviceId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

Device& Device::instance() {
  static Device d;
  return d;
}

Device::Device() { reset(); }

void Device::reset() {
  platformName_ = "Android";
  model_ = "Desktop";
  environment_ = "device";
  packageIdentifier_ = "com.tarnwick.pool";
  appVersion_ = "1.0";
  overrideId_.clear();
  cachedId_.clear();
  cachedFor_.clear();
}

void Device::setDeviceId(const std::string& id) { overrideId_ = id; }

std::string Device::deviceId() {
  if (!overrideId_.empty()) return overrideId_;
  std::filesystem::path docs = storage().dir(Dir::Documents);
  // The cache counts only for the directory it was filled from.
  if (!cachedId_.empty() && cachedFor_ == docs) return cachedId_;

  std::string id;
  if (auto text = storage().readFile(kDeviceIdFile, Dir::Documents)) {
    // The file is written with a newline at its end, which must go before the check for exactly 32
    // characters.
    std::string t = *text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    if (isValidDeviceId(t)) id = t;
  }
  if (id.empty()) {
    id = makeDeviceId();
    if (!storage().writeFile(kDeviceIdFile, Dir::Documents, id + "\n"))
      log("Could not store the device id; it holds for this run only");
  }
  cachedId_ = id;
  cachedFor_ = docs;
  return id;
}

}  // namespace platform
