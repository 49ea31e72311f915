#pragma once
// A headless game with a loopback stand-in for the advert and cross-promotion servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ads/adsLib.h"
#include "ads/appWall.h"
#include "ads/myAdsLib.h"
#include "core/settings.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/system.h"
#include "support/harness.h"
#include "unit/network/loopback.h"

namespace adstest {

using Reply = loopback::HttpResponder::Reply;

// The bytes of a picture from the build's assets.
inline std::string assetBytes(const std::string& name) {
  const char* dir = std::getenv("TW_RESOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct AdsRig : ::testing::Test {
  std::unique_ptr<tw::test::Harness> h;
  std::unique_ptr<loopback::HttpResponder> server;
  std::mutex m;
  std::map<std::string, Reply> replies;  // by request target (path and query)
  std::vector<std::string> logs;

  // Starts the game; given directories make it the next start of the same install. The server stays up
  // across starts, so its addresses (and the feeds naming them) do not change.
  void boot(platform::BackendKind backend = platform::BackendKind::Null, tw::test::Harness::Dirs dirs = {}) {
    if (h) stop();
    h = std::make_unique<tw::test::Harness>(backend, 1, dirs);
    if (!server)
      server = std::make_unique<loopback::HttpResponder>([this](const loopback::HttpResponder::Request& r) {
        std::lock_guard<std::mutex> l(m);
        auto it = replies.find(r.target);
        return it != replies.end() ? it->second : Reply{404, "no such page"};
      });
    setenv("TARNWICK_FEEDSERVER", server->base().c_str(), 1);
    setenv("TARNWICK_ADSSERVER", server->base().c_str(), 1);
    tw::settings::reload();
    platform::network::cancelAll();
    tw::adsLib::reset();
    tw::appWall::reset();
    tw::myAdsLib::reset();
    platform::setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
  // Ends the running game as quitting it would.
  void stop() {
    platform::setLogSink({});
    platform::network::cancelAll();
    tw::myInterstitial.reset();
    tw::myList.reset();
    tw::myBanner.reset();
    h.reset();
  }
  void TearDown() override {
    stop();
    server.reset();
    unsetenv("TARNWICK_FEEDSERVER");
    unsetenv("TARNWICK_ADSSERVER");
    tw::settings::reload();
  }

  void serve(const std::string& target, Reply r) {
    std::lock_guard<std::mutex> l(m);
    replies[target] = std::move(r);
  }
  std::string url(const std::string& target) const { return server->base() + target; }
  int hits(const std::string& target) const {
    int n = 0;
    for (const auto& r : server->requests()) n += r.target == target;
    return n;
  }
  int logged(const std::string& line) const {
    int n = 0;
    for (const auto& l : logs) n += l == line;
    return n;
  }
  // Drives the transfers (without moving the loop clock) until done() holds.
  bool until(const std::function<bool()>& done) {
    return loopback::pumpUntil(done, [] { platform::network::update(); });
  }
  // Lets every request in flight end.
  bool settleNetwork() { return until([] { return platform::network::activeCount() == 0; }); }
  std::vector<std::string> opened() const {
    std::vector<std::string> out;
    for (const auto& o : platform::systemServices().openedURLs()) out.push_back(o.url);
    return out;
  }
};

}  // namespace adstest
