// The game's client against the real servers on loopback ports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/constants.h"
#include "core/setupFile.h"
#include "online/client.h"
#include "platform/events.h"
#include "server/server.h"
#include "support/harness.h"

using namespace platform;
using namespace tw::constants;

namespace {
struct ClientServerTest : ::testing::Test {
  tw::test::TempDir data;
  std::unique_ptr<tw::server::Server> server;
  std::unique_ptr<tw::test::Harness> h;
  std::vector<nlohmann::json> events;

  void SetUp() override {
    tw::server::Options o;
    o.httpPort = 0;
    o.socketPort = 0;
    o.dataDir = data.path();
    server = std::make_unique<tw::server::Server>(o);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
    setenv("TARNWICK_GAMESERVER", ("http://127.0.0.1:" + std::to_string(server->httpPort())).c_str(), 1);
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", std::to_string(server->socketPort()).c_str(), 1);
    h = std::make_unique<tw::test::Harness>();
    tw::client::reset();
    tw::myDeviceID = "e2e0123456789abcdef0123456789abc";
    tw::clientState.reset();
    runtime::addEventListener("clientEvent", [this](Event& e) {
      events.push_back(e.params);
      return false;
    });
  }
  void TearDown() override {
    tw::client::reset();
    h.reset();
    server->stop();
    for (auto* v : {"TARNWICK_GAMESERVER", "TARNWICK_SOCKETHOST", "TARNWICK_SOCKETPORT"}) unsetenv(v);
  }
  // Frames until pred holds; the servers answer on their own threads, so the loop also waits a little.
  template <class Pred>
  bool until(Pred pred) {
    for (int i = 0; i < 400 && !pred(); ++i) {
      h->frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }
  const nlohmann::json* event(const char* type) {
    for (auto& e : events)
      if (e.value("type", "") == type) return &e;
    return nullptr;
  }
};
}  // namespace

TEST_F(ClientServerTest, RegistersCountsAndRenames) {
  tw::client::clientRegisterDeviceId();
  ASSERT_TRUE(until([] { return tw::clientState == std::string(CLIENT_DEVICE_REGISTERED); }));

  tw::client::clientGetOnlinePlayerNum();
  ASSERT_TRUE(until([this] { return event(CLIENT_GET_ONLINE_PLAYER_NUM) != nullptr; }));

  tw::client::clientUpdateNickName(tw::myDeviceID, "Ace & Co", false);
  ASSERT_TRUE(until([this] { return event(CLIENT_IS_NAME_VALID) != nullptr; }));
  tw::client::clientUpdateNickName(tw::myDeviceID, "Robert'); DROP TABLE devices;--", false);
  ASSERT_TRUE(until([this] {
    int n = 0;
    for (auto& e : events) n += e.value("type", "") == std::string(CLIENT_IS_NAME_VALID);
    return n == 2;
  }));
  // The server still answers after a name shaped like SQL.
  events.clear();
  tw::client::clientGetLeader(tw::myDeviceID);
  ASSERT_TRUE(until([this] { return event(CLIENT_GET_LEADER_DATA) != nullptr; }));
}
