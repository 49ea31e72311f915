// The client against a loopback game server and socket server: registration, both matchmaking roads, a
// published message's round trip, the heartbeat, and a voice file's upload and download.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/constants.h"
#include "platform/native.h"
#include "platform/storage.h"
#include "scenario/client/client_fixture.h"
#include "unit/network/loopback.h"

using nlohmann::json;
namespace client = tw::client;
using loopback::HttpResponder;

namespace {

// Cuts the query off: "/api/top.php?type=total" gives "/api/top.php". Without a "?" find returns
// npos, and the whole target comes back.
std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// Lets the client talk over real connections to an HTTP server and a socket peer on this machine.
// The environment variables lead the client to them, and until() drives its frame loop while a
// test waits.
struct ScenarioTest : ClientFixture {
  // Counts the matchmaking requests: the first is told that nobody waits, the later ones find
  // Cara. It is atomic so that the server may run its handler on another thread than the test.
  std::atomic<int> searches{0};
  // The length is spelled out because of the zero byte inside: 3 + 1 + 5 + 1 = 10 bytes. The same
  // 10 shows up in the transfer logs, and the \xff shows that the data is not treated as text.
  std::string voice = std::string("CAF\0voice\xff", 10);
  std::unique_ptr<HttpResponder> server;
  std::unique_ptr<loopback::SocketPeer> peer;
  double repliedAt = -1;  // loop time of the matchmaking reply that found a waiting player

  void SetUp() override {
    ClientFixture::SetUp();
    server = std::make_unique<HttpResponder>([this](const HttpResponder::Request& r) -> HttpResponder::Reply {
      std::string p = pathOf(r.target);
      if (p == "/api/reg.php" || p == "/api/account.php") return {200, "ok", true};
      if (p == "/api/token.php") return {200, std::string(64, 'c'), true};
      if (p == "/api/nbattle.php")
        return {200, ++searches == 1 ? R"({"res":0})" : R"({"res":1,"battle_uid":"Cara","battle_id":"501"})", true};
      // The answer to an upload is the address of the file, here on this same server, so a
      // download can fetch it back. base() is read when the request arrives, by which time server
      // has been assigned.
      if (p == "/chat/upload.php") return {200, server->base() + "/files/v1.caf", true};
      if (p == "/files/v1.caf") return {200, voice, true};
      return {404, "no such page", true};
    });
    // The socket server takes every sign-in, confirms every subscription and answers the keep-alive.
    peer = std::make_unique<loopback::SocketPeer>([](const std::string& line, loopback::SocketPeer& p) {
      // The name or topic after the prefix varies, so just the start of the line is compared.
      if (line.rfind("cmd=auth&topic=", 0) == 0) p.sendLine("cmd=auth&res=1");
      if (line.rfind("cmd=subscribe&topic=", 0) == 0) p.sendLine("cmd=subscribe&res=1");
      if (line == "cmd=keep") p.sendLine("cmd=keep&res=1");
    });
    // The addresses are known only once both servers exist, which is why the environment is set
    // last.
    setenv("TARNWICK_GAMESERVER", server->base().c_str(), 1);
    setenv("TARNWICK_VOICESERVER", server->base().c_str(), 1);
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", peer->port().c_str(), 1);
  }
  // The client's side goes first and the servers last, so the client is not left talking to
  // servers that have vanished.
  void TearDown() override {
    ClientFixture::TearDown();
    for (auto v : {"TARNWICK_GAMESERVER", "TARNWICK_VOICESERVER", "TARNWICK_SOCKETHOST", "TARNWICK_SOCKETPORT"})
      unsetenv(v);
    peer.reset();
    server.reset();
  }
  // Each turn of the wait runs one client frame, so that polling and timers move on. A plain sleep
  // would leave them standing.
  bool until(const std::function<bool()>& done) {
    return loopback::pumpUntil(done, [this] { h->frames(1); });
  }
  // Returns the matching requests in the server's order with their queries, so a test can check
  // their number and exact text.
  std::vector<std::string> targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& r : server->requests())
      if (pathOf(r.target) == path) out.push_back(r.target);
    return out;
  }
};

}  // namespace

// One long session in which each step builds on the one before: the made-up name appears in the
// topics, the invitation sets the opponent, and the second search reuses the open connection.
TEST_F(ScenarioTest, RegisterFindAnOpponentAndExchangeAMessage) {
  // Registration.
  client::clientRegisterDeviceId();
  ASSERT_TRUE(until([] { return tw::clientState.has_value(); }));
  EXPECT_EQ(*tw::clientState, tw::constants::CLIENT_DEVICE_REGISTERED);
  EXPECT_EQ(targets("/api/reg.php"), std::vector<std::string>{"/api/reg.php?device_id=dev%2D1&plat=android&ver=1%2E2"});

  // First search: nobody waits, so a name is made, claimed and saved, and this side waits for an invitation.
  client::clientFindPlayer(8);
  ASSERT_TRUE(until([&] { return !eventsOf("availablePlayerNotFound").empty(); }));
  EXPECT_EQ(eventsOf("availablePlayerNotFound")[0], (json{{"type", "availablePlayerNotFound"}, {"matchPlayerName", ""}}));
  std::string me = tw::savedData::existData.value("userName", "");
  ASSERT_EQ(me.rfind("Cantrel_", 0), 0u);
  // "Cantrel_" has 8 characters, so the rest is the number: "Cantrel_4821" gives 4821.
  long n = std::stol(me.substr(8));
  EXPECT_GE(n, 1000);
  EXPECT_LE(n, 1000000);
  // Reads the saved document itself, which proves that the name was written out and not just set
  // in memory.
  EXPECT_EQ(json::parse(h->readDoc("savedData.json"))["userName"], me);
  // The underscore travels as %5F, while the digits need no encoding.
  std::string encoded = "Cantrel%5F" + me.substr(8);
  // The claim of the name runs beside the search; wait for it to reach the server too.
  ASSERT_TRUE(until([&] { return targets("/api/account.php").size() == 1; }));
  EXPECT_EQ(targets("/api/account.php"), std::vector<std::string>{"/api/account.php?device_id=dev%2D1&uid=" + encoded});
  EXPECT_EQ(targets("/api/nbattle.php"),
            std::vector<std::string>{"/api/nbattle.php?device_id=dev%2D1&uid=" + encoded + "&plat=android&type=8"});
  EXPECT_TRUE(until([&] { return peer->received("cmd=subscribe&topic=android_cantrel_battle_" + me); }));

  // The invitation completes the match: this side shoots first (no isGuest).
  events.clear();
  peer->sendLine("cmd=publish&topic=android_cantrel_battle_" + me + "&message={\"uid\":\"Bob\",\"battle_id\":\"500\"}");
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0], (json{{"type", "availablePlayerFound"}, {"matchPlayerName", "Bob"}}));
  EXPECT_EQ(tw::battleId, "500");
  ASSERT_TRUE(until([&] { return peer->received("cmd=subscribe&topic=stat_" + me); }));
  EXPECT_TRUE(peer->received("cmd=subscribe&topic=cantrel_Bob"));

  // One published message goes out on this side's topic and comes back on the opponent's, intact.
  events.clear();
  client::publish("cantrel_" + me, json{{"state", tw::constants::STATE_CHAT}, {"data", "hi & bye = x"}});
  std::string sent = "cmd=publish&topic=cantrel_" + me + "&message={\"data\":\"hi & bye = x\",\"state\":10}";
  ASSERT_TRUE(until([&] { return peer->received(sent); }));
  // "&message=" is 9 characters long, so this cuts out the exact JSON that the client sent and
  // returns it on Bob's topic.
  peer->sendLine("cmd=publish&topic=cantrel_Bob&message=" + sent.substr(sent.find("&message=") + 9));
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0], (json{{"type", "clientPublishContents"},
                             {"contents", {{"state", tw::constants::STATE_CHAT}, {"data", "hi & bye = x"}}}}));

  // The heartbeat keeps the connection alive.
  EXPECT_FALSE(peer->received("cmd=keep"));
  h->advance(tw::constants::HEART_BEAT_INTERVAL + 50);
  ASSERT_TRUE(until([&] { return peer->received("cmd=keep"); }));

  // Second search on the same connection: a player waits, and the found event comes 200 ms later as guest.
  events.clear();
  // Takes the place of the sink that fills logs, so it must go on filling them for logged() to
  // work. It also notes the loop time at which the client logs the reply.
  platform::setLogSink([&](const std::string& l) {
    logs.push_back(l);
    if (l == "player available") repliedAt = h->now();
  });
  client::clientFindPlayer(9);
  EXPECT_TRUE(logged("Socket has created, no need to create again"));
  ASSERT_TRUE(until([&] { return !eventsOf("availablePlayerFound").empty(); }));
  double foundAt = h->now();
  EXPECT_EQ(eventsOf("availablePlayerFound")[0],
            (json{{"type", "availablePlayerFound"}, {"matchPlayerName", "Cara"}, {"isGuest", true}}));
  // Loop time moves in frames, so the measured gap may fall short of the 200 ms by up to one
  // frame.
  EXPECT_GE(foundAt - repliedAt, 200 - platform::App::kFrameMs);
  EXPECT_EQ(tw::battleId, "501");
  EXPECT_EQ(targets("/api/nbattle.php").back(), "/api/nbattle.php?device_id=dev%2D1&uid=" + encoded + "&plat=android&type=9");
  ASSERT_TRUE(until([&] { return peer->received("cmd=subscribe&topic=cantrel_Cara"); }));

  // Leaving closes the connection and stops the heartbeat.
  client::clientDisconnect();
  EXPECT_TRUE(logged("socket has been closed"));
  std::size_t linesBefore = peer->lines().size();
  h->advance(tw::constants::HEART_BEAT_INTERVAL + 50);
  EXPECT_EQ(peer->lines().size(), linesBefore);
  // Sending on a closed socket logs this error. Its absence shows that the heartbeat itself has
  // stopped, not merely that its lines went nowhere.
  EXPECT_FALSE(logged("ERROR: the socket has been closed!!"));
}

TEST_F(ScenarioTest, VoiceFileUploadAndDownload) {
  platform::storage().writeFile("rec.caf", platform::Dir::Documents, voice);
  client::uploadSoundFile("rec.caf", platform::Dir::Documents);
  // The id is set as soon as the call returns, before any reply has been handled.
  EXPECT_NE(client::uploadReqID, 0u);
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  std::string url = server->base() + "/files/v1.caf";
  EXPECT_EQ(events[0], (json{{"type", "clientUploadComplete"}, {"url", url}}));
  EXPECT_TRUE(logged("Upload complete!"));
  EXPECT_TRUE(logged("Total bytes transferred: 10"));
  auto reqs = server->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/chat/upload.php?device_id=dev%2D1");
  // The body is the file's bytes alone, without any form wrapping around them.
  EXPECT_EQ(reqs[0].body, voice);
  EXPECT_EQ(reqs[0].headers["content-type"], "application/octet-stream");

  bool done = false;
  client::downloadFile(url, platform::Dir::Temporary, "peer.caf", [&] { done = true; });
  ASSERT_TRUE(until([&] { return done; }));
  // By the time the callback has run, the file must be complete on disk.
  EXPECT_EQ(platform::storage().readFile("peer.caf", platform::Dir::Temporary), voice);
  EXPECT_TRUE(logged("Download starting, estimated size: 10"));
  EXPECT_TRUE(logged("Download progress: 10 of estimated: 10"));
  EXPECT_TRUE(logged("Download complete, total bytes transferred: 10"));
}

// Breaks one service at a time and checks where each failure shows: as an event, an alert or just
// a log line.
TEST_F(ScenarioTest, FailuresReachTheirEventsAlertsAndLogs) {
  std::string dead = "http://127.0.0.1:" + std::to_string(loopback::closedPort());
  tw::savedData::existData["userName"] = "Ann";

  // The matchmaking request fails: a network error, and the connection stays open.
  setenv("TARNWICK_GAMESERVER", dead.c_str(), 1);
  client::clientFindPlayer(8);
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0], (json{{"type", "clientNetworkError"}}));
  EXPECT_TRUE(logged("Network error!"));
  EXPECT_TRUE(client::isSocketOpen());
  // Closes the connection that survived the failure. An open one would be reused, and the search
  // below would not try the dead port.
  client::clientDisconnect();

  // The socket cannot be opened.
  events.clear();
  setenv("TARNWICK_SOCKETPORT", std::to_string(loopback::closedPort()).c_str(), 1);
  client::clientFindPlayer(8);
  // There is no wait here: the failure must be reported before clientFindPlayer returns.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"type", "socketCreateFailed"}}));
  EXPECT_TRUE(logged("Socket create failed"));
  EXPECT_TRUE(logged("create socket failed."));

  // A failed upload shows its alert once and raises nothing; a failed download never calls back.
  events.clear();
  setenv("TARNWICK_VOICESERVER", dead.c_str(), 1);
  client::uploadSoundFile("missing.caf", platform::Dir::Documents);
  ASSERT_TRUE(until([] { return platform::native::isAlertShown(); }));
  // Gives a second alert or a late event the time to appear before both are ruled out.
  h->frames(5);
  auto alerts = platform::native::openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Information");
  EXPECT_EQ(alerts[0].message, "Network error in uploadSoundFile");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(events.empty());

  int calls = 0;
  // The same "Network error!" was logged earlier in this test, so the log is emptied to let the
  // count of 3 stand for these downloads alone.
  logs.clear();
  // Three different causes end alike: a page that answers 404, a scheme other than HTTP, and a
  // file name that would leave its folder through "../".
  client::downloadFile(server->base() + "/nothing-here", platform::Dir::Temporary, "x.caf", [&] { ++calls; });
  client::downloadFile("ftp://127.0.0.1/x", platform::Dir::Temporary, "y.caf", [&] { ++calls; });
  client::downloadFile(server->base() + "/files/v1.caf", platform::Dir::Temporary, "../z.caf", [&] { ++calls; });
  ASSERT_TRUE(until([&] { return countLogged("Network error!") == 3; }));
  h->frames(5);
  EXPECT_EQ(calls, 0);
  // The 404 came with a body, "no such page", which must not be left behind as the downloaded
  // file.
  EXPECT_FALSE(platform::storage().fileExists("x.caf", platform::Dir::Temporary));
}
