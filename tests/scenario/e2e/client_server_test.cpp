// The game's client against the real servers on loopback ports, also beside a scripted opponent and a
// third party who tries to speak for the players.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/constants.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "online/client.h"
#include "platform/events.h"
#include "platform/native.h"
#include "server/server.h"
#include "support/harness.h"
#include "unit/server/fixture.h"

using namespace platform;
using namespace tw::constants;

namespace {
// Each test gets its own server on a temporary data directory, and environment variables carry the
// server's ports to the game's client. The client reports back through "clientEvent", whose
// parameters pile up in one list that the tests search or count. Nothing moves unless frames run,
// so a test starts a client call and then polls until the expected event or state shows up. The
// derived fixtures run the base set-up first, because they need the running server's port, and
// then add scripted socket players or a tighter upload quota.
struct ClientServerTest : ::testing::Test {
  tw::test::TempDir data;
  std::unique_ptr<tw::server::Server> server;
  std::unique_ptr<tw::test::Harness> h;
  std::vector<nlohmann::json> events;

  void SetUp() override {
    tw::server::Options o;
    // Port 0 asks the system for a free port, so the real numbers are known only after start() and
    // are read back below.
    o.httpPort = 0;
    o.socketPort = 0;
    o.dataDir = data.path();
    // The hook runs before the server is built from these options; a change made later would not
    // be in what the constructor receives.
    configure(o);
    server = std::make_unique<tw::server::Server>(o);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
    setenv("TARNWICK_GAMESERVER", ("http://127.0.0.1:" + std::to_string(server->httpPort())).c_str(), 1);
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", std::to_string(server->socketPort()).c_str(), 1);
    h = std::make_unique<tw::test::Harness>();
    tw::client::reset();
    tw::myDeviceID = "e2e0123456789abcdef0123456789abc";
    // The state is global, so a value left by an earlier test could otherwise satisfy a wait for
    // registration at once.
    tw::clientState.reset();
    runtime::addEventListener("clientEvent", [this](Event& e) {
      events.push_back(e.params);
      return false;
    });
  }
  // Changes the server's settings before it starts.
  virtual void configure(tw::server::Options&) {}
  void TearDown() override {
    tw::client::reset();
    h.reset();
    server->stop();
    for (auto* v : {"TARNWICK_GAMESERVER", "TARNWICK_SOCKETHOST", "TARNWICK_SOCKETPORT"}) unsetenv(v);
  }
  // Frames until pred holds; the servers answer on their own threads, so the loop also waits a little.
  template <class Pred>
  bool until(Pred pred) {
    // A predicate that already holds costs no frame. Otherwise up to 400 rounds of one frame and 5
    // ms allow at least two seconds of real time before giving up.
    for (int i = 0; i < 400 && !pred(); ++i) {
      h->frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Evaluated again because the last round's frame may have brought the answer. A successful
    // predicate therefore runs twice in a row and must hold both times.
    return pred();
  }
  // Returns the first match, or null. The pointer leads into the vector, so it must not be kept
  // across a frame or a clear.
  const nlohmann::json* event(const char* type) {
    for (auto& e : events)
      if (e.value("type", "") == type) return &e;
    return nullptr;
  }
};

// A scripted opponent and a third party beside the client, speaking the socket's lines themselves.
struct SocketSpeakerTest : ClientServerTest {
  std::unique_ptr<httplib::Client> http;

  void SetUp() override {
    ClientServerTest::SetUp();
    http = std::make_unique<httplib::Client>("127.0.0.1", server->httpPort());
    // Set after the base set-up, which assigns a device ID of its own.
    tw::myDeviceID = "annDevice0123456789abcdef";
    tw::savedData::existData["userName"] = "Ann";
  }
  int count(const char* type) const {
    int n = 0;
    for (auto& e : events) n += e.value("type", "") == type;
    return n;
  }
  std::string get(const std::string& target) {
    auto r = http->Get(target);
    // No response gives an empty string; the status is not looked at, so an error page's body
    // comes back like any other.
    return r ? r->body : "";
  }
  // A scripted player: device registered, name claimed, socket signed in.
  bool scriptedPlayer(tw::server::testing::LineClient& c, const std::string& device, const std::string& name) {
    get("/api/reg.php?device_id=" + device + "&plat=android&ver=1.2");
    get("/api/account.php?device_id=" + device + "&uid=" + name);
    // The name goes into the URLs unescaped, so it must hold only characters that are valid there.
    return c.auth(name, get("/api/token.php?device_id=" + device + "&uid=" + name));
  }
  // Waits until the topic has the given number of subscribers.
  bool subscribers(tw::server::testing::LineClient& c, const std::string& topic, int n) {
    std::string want = "cmd=query_topic_num&res=1&topic=" + topic + "&num=" + std::to_string(n);
    // Each try sends one query and reads one line, so the connection used here should have no
    // subscriptions whose messages could be taken for the reply.
    return until([&] {
      c.send("cmd=query_topic_num&topic=" + topic);
      return c.read() == want;
    });
  }
};

// One voice upload a minute per device, many per address.
struct VoiceQuotaTest : ClientServerTest {
  void configure(tw::server::Options& o) override { o.voiceUploadsPerDevice = 1; }
  void SetUp() override {
    ClientServerTest::SetUp();
    setenv("TARNWICK_VOICESERVER", ("http://127.0.0.1:" + std::to_string(server->httpPort())).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARNWICK_VOICESERVER");
    ClientServerTest::TearDown();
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
    // The first rename's event is still in the list, so the second answer makes two.
    return n == 2;
  }));
  // The server still answers after a name shaped like SQL.
  events.clear();
  tw::client::clientGetLeader(tw::myDeviceID);
  ASSERT_TRUE(until([this] { return event(CLIENT_GET_LEADER_DATA) != nullptr; }));
}

TEST_F(SocketSpeakerTest, ClientPlaysThroughTheRealServersWhileForgeriesAreRefused) {
  const int port = server->socketPort();
  tw::server::testing::LineClient bob(port), eve(port);
  // Eve is properly signed in, so the refusals below are not down to a missing sign-in.
  ASSERT_TRUE(scriptedPlayer(eve, "eveDevice", "Eve"));

  // The client signs in and waits; Bob's search finds it.
  tw::client::clientFindPlayer(8);
  // Ann must be waiting before Bob searches, or his search would have nobody to find.
  ASSERT_TRUE(until([&] { return count(CLIENT_AVAILABLE_PLAYER_NOT_FOUNT) == 1; }));
  ASSERT_TRUE(scriptedPlayer(bob, "bobDevice", "Bob"));
  ASSERT_TRUE(bob.subscribe("android_cantrel_battle_Bob"));
  auto joined = nlohmann::json::parse(get("/api/nbattle.php?device_id=bobDevice&uid=Bob&plat=android&type=8"),
                                      nullptr, false);
  ASSERT_EQ(joined.value("battle_uid", ""), "Ann");
  ASSERT_TRUE(until([&] { return count(CLIENT_AVAILABLE_PLAYER_FOUND) == 1; }));
  EXPECT_EQ(tw::client::currentOpponent(), "Bob");
  ASSERT_TRUE(bob.subscribe("cantrel_Ann"));
  ASSERT_TRUE(bob.subscribe("stat_Bob"));
  // Eve asks, which keeps query replies out of Bob's stream. Once the client is known to listen,
  // the zero count after the forgeries means something.
  ASSERT_TRUE(subscribers(eve, "cantrel_Bob", 1)) << "the client listens to its opponent";
  ASSERT_TRUE(subscribers(eve, "stat_Ann", 1));

  // Eve's forged stroke, quit and invitation reach neither side.
  for (const std::string& line :
       {std::string(R"(cmd=publish&topic=cantrel_Bob&message={"state":2,"data":{"r":0,"xForce":9,"yForce":0,"ctX":1,"ctY":1}})"),
        std::string(R"(cmd=publish&topic=stat_Ann&message={"uid":"Bob"})"),
        std::string(R"(cmd=publish&topic=android_cantrel_battle_Ann&message={"uid":"Mal","battle_id":"7"})")}) {
    eve.send(line);
    EXPECT_EQ(eve.read(), "cmd=publish&res=0") << line;
  }
  // Gives a wrongly forwarded message time to arrive before the counts are checked.
  h->frames(30);
  EXPECT_EQ(count(CLIENT_PUBLISH_CONTENTS), 0);
  EXPECT_EQ(count(CLIENT_AVAILABLE_PLAYER_FOUND), 1);
  EXPECT_EQ(tw::client::currentOpponent(), "Bob");

  // The players' own messages go through both ways.
  bob.send(R"(cmd=publish&topic=cantrel_Bob&message={"state":10,"data":"hi"})");
  ASSERT_TRUE(until([&] { return count(CLIENT_PUBLISH_CONTENTS) == 1; }));
  tw::client::publish("cantrel_Ann", {{"state", STATE_CHAT}, {"data", "hello"}});
  auto line = bob.read();
  ASSERT_TRUE(line);
  // The JSON library sorts object keys, so "data" precedes "state" whatever order they were given
  // in. Bob does not subscribe to cantrel_Bob, so his own chat line is not in the way.
  EXPECT_EQ(*line, R"(cmd=publish&topic=cantrel_Ann&message={"data":"hello","state":10})");

  // Leaving tells the opponent.
  tw::client::clientDisconnect();
  EXPECT_EQ(bob.read(), R"(cmd=publish&topic=stat_Bob&message={"uid":"Ann"})");
}

TEST_F(VoiceQuotaTest, TheClientsUploadsCountAgainstItsDevice) {
  const std::string voice = "caff" + std::string(60, 'v');
  storage().writeFile("rec.caf", Dir::Documents, voice);
  auto uploaded = [&] {
    int n = 0;
    for (auto& e : events) n += e.value("type", "") == std::string(CLIENT_UPLOAD_COMPLETE);
    return n;
  };
  tw::client::uploadSoundFile("rec.caf", Dir::Documents);
  ASSERT_TRUE(until([&] { return uploaded() == 1; }));
  tw::client::uploadSoundFile("rec.caf", Dir::Documents);
  // A refused upload raises an alert and no completion event, so the alert is what ends the wait.
  ASSERT_TRUE(until([] { return native::isAlertShown(); })) << "the device's second upload was accepted";
  EXPECT_EQ(native::openAlerts().front().message, "Network error in uploadSoundFile");
  EXPECT_EQ(uploaded(), 1);
  // The address has uploads left: the refusal was the device's quota.
  httplib::Client other("127.0.0.1", server->httpPort());
  // This post comes from the same address but names no device, so only the address's allowance
  // could stop it.
  auto r = other.Post("/chat/upload.php", voice, "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}
