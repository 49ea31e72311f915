// The client notices a socket connection that is gone: closed by the server, a write that fails, a
// keep-alive left unanswered, the opponent's connection lost on the server's side. It logs it, closes the
// socket, stops the heartbeat, raises the event, and the next connection is a new one. A sign-in that is
// refused, unanswered or has no token is a socket failure, never a search.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/constants.h"
#include "scenario/client/client_fixture.h"
#include "unit/network/loopback.h"

namespace client = tw::client;
namespace C = tw::constants;
using nlohmann::json;

namespace {

struct LostConnectionTest : ClientFixture {
  std::atomic<bool> answerKeep{true};
  std::unique_ptr<loopback::SocketPeer> peer;
  double realMs = 0;  // the client's real-time clock, moved by the test

  void SetUp() override {
    ClientFixture::SetUp();
    tw::savedData::existData["userName"] = "Ann";
    client::setRealClock([this] { return realMs; });
    newPeer();
  }
  // A fresh socket server, answering the keep-alive when answerKeep holds.
  void newPeer() {
    peer = std::make_unique<loopback::SocketPeer>([this](const std::string& line, loopback::SocketPeer& p) {
      if (line == "cmd=keep" && answerKeep) p.sendLine("cmd=keep&res=1");
    });
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", peer->port().c_str(), 1);
  }
  void TearDown() override {
    ClientFixture::TearDown();
    client::setRealClock({});
    unsetenv("TARNWICK_SOCKETHOST");
    unsetenv("TARNWICK_SOCKETPORT");
    peer.reset();
  }
  // Connected and matched with Bob: the heartbeat runs.
  void matched() {
    ASSERT_TRUE(client::clientCreateSocket());
    client::onSocketLine(R"(cmd=publish&topic=android_cantrel_battle_Ann&message={"uid":"Bob","battle_id":"5"})");
    ASSERT_TRUE(until([&] { return peer->received("cmd=subscribe&topic=stat_Ann"); }));
  }
  bool until(const std::function<bool()>& done) {
    return loopback::pumpUntil(done, [this] { h->frames(1); });
  }
  int lost() const { return int(eventsOf(C::CLIENT_SOCKET_LOST).size()); }
  // A case of its own: no connection, a fresh server, nothing seen yet.
  void startOver() {
    client::reset();
    newPeer();
    events.clear();
    logs.clear();
  }
  // The game's clock and the client's real-time clock both move by ms.
  void bothClocks(double ms) {
    realMs += ms;
    h->advance(ms);
  }
  // The connection is closed with one event, its heartbeat is stopped, and the next one is new.
  void expectClosedAndRenewable(const std::string& why) {
    EXPECT_EQ(lost(), 1);
    EXPECT_TRUE(logged("socket connection lost: " + why));
    EXPECT_TRUE(logged("socket has been closed"));
    EXPECT_FALSE(client::isSocketOpen());
    h->advance(2 * C::HEART_BEAT_INTERVAL);
    EXPECT_FALSE(logged("ERROR: the socket has been closed!!")) << "the heartbeat still runs";
    EXPECT_EQ(lost(), 1);
    const int before = peer->connections();
    ASSERT_TRUE(client::clientCreateSocket());
    EXPECT_FALSE(logged("Socket has created, no need to create again"));
    EXPECT_TRUE(until([&] { return peer->connections() == before + 1; }));
  }
};

}  // namespace

TEST_F(LostConnectionTest, TheServerClosingIsNoticedAfterTheLinesBeforeIt) {
  matched();
  // The message and the end reach the client together: no frame runs in between.
  peer->sendLine(R"(cmd=publish&topic=cantrel_Bob&message={"state":10,"data":"bye"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  peer->hangUp();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(until([&] { return lost() == 1; }));
  EXPECT_EQ(eventsOf(C::CLIENT_PUBLISH_CONTENTS).size(), 1u) << "the last message before the end is delivered";
  expectClosedAndRenewable("the server closed the connection or it broke");
}

TEST_F(LostConnectionTest, AWriteThatFailsIsNoticed) {
  matched();
  peer->hangUp();
  // No frame runs, so only the writes can find the connection gone: the first may still be taken.
  for (int i = 0; i < 200 && client::isSocketOpen(); ++i) {
    client::publish("cantrel_Ann", {{"state", C::STATE_CHAT}, {"data", "hi"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  expectClosedAndRenewable("a write failed");
}

TEST_F(LostConnectionTest, AnsweredKeepAlivesKeepTheConnectionEveryTwoSeconds) {
  matched();
  const double from = h->now();
  for (int s = 0; s < 30; ++s) {
    bothClocks(1000);
    // The answers come in real time; the game waits for them here as a phone's network would bring them.
    ASSERT_TRUE(until([&] { return !client::keepAliveAwaited(); }));
  }
  EXPECT_TRUE(client::isSocketOpen());
  EXPECT_EQ(lost(), 0);
  const auto lines = peer->lines();
  const auto keeps = std::count(lines.begin(), lines.end(), "cmd=keep");
  // Each goes out two seconds after the one before on one clock or the other: here the game's clock also
  // runs while the answers come, so the two drift apart.
  EXPECT_GE(keeps, 14);
  EXPECT_LE(keeps, (h->now() - from) / 2000 + realMs / 2000) << "not every frame";
}

// A keep-alive is lost once it has waited five seconds on the game's clock and in real time alike: headless
// the game's clock runs far ahead of the network, and a stalled loop behind it.
TEST_F(LostConnectionTest, AKeepAliveUnansweredForFiveSecondsOnBothClocksLosesTheConnection) {
  struct Case {
    const char* what;
    double loopMs, realMs;
    bool lost;
  };
  const Case cases[] = {
      {"five seconds on both", 5000, 5000, true},
      {"under five on both", 4500, 4500, false},
      {"the game's clock far ahead", 60000, 4500, false},
      {"real time far ahead", 4500, 60000, false},
  };
  answerKeep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startOver();
    matched();
    h->advance(2000);  // the first keep-alive goes out on the game's clock
    ASSERT_TRUE(until([&] { return peer->received("cmd=keep"); }));
    realMs += c.realMs;
    h->advance(c.loopMs);
    if (c.lost) {
      expectClosedAndRenewable("the keep-alive went unanswered");
      continue;
    }
    EXPECT_TRUE(client::isSocketOpen());
    EXPECT_EQ(lost(), 0);
    bothClocks(600);
    expectClosedAndRenewable("the keep-alive went unanswered");
  }
}

TEST_F(LostConnectionTest, TheOpponentsConnectionLostOnTheServerEndsThisOneTooButAQuitDoesNot) {
  matched();
  peer->sendLine(R"(cmd=publish&topic=stat_Ann&message={"uid":"Bob"})");
  ASSERT_TRUE(until([&] { return eventsOf(C::CLIENT_PUBLISH_CONTENTS).size() == 1; }));
  EXPECT_EQ(eventsOf(C::CLIENT_PUBLISH_CONTENTS)[0]["contents"], (json{{"state", C::STATE_PLAYER_QUIT}}));
  EXPECT_TRUE(client::isSocketOpen());
  peer->sendLine(R"(cmd=publish&topic=stat_Ann&message={"uid":"Bob","lost":true})");
  ASSERT_TRUE(until([&] { return lost() == 1; }));
  EXPECT_EQ(eventsOf(C::CLIENT_PUBLISH_CONTENTS).size(), 1u) << "no quit: nobody left the table";
  expectClosedAndRenewable("the opponent's connection was lost");
}

// The search goes on only once the connection speaks for the name; anything else is a socket failure.
TEST_F(LostConnectionTest, ASignInRefusedUnansweredOrWithoutATokenIsASocketFailure) {
  struct Case {
    const char* what;
    std::string token, answer, why;
  };
  const Case cases[] = {
      {"refused", std::string(64, 'c'), "cmd=auth&res=0", "refused"},
      {"unanswered", std::string(64, 'c'), "", "unanswered"},
      {"no token", "error", "", "no token for this name"},
  };
  std::vector<std::string> asked;
  std::string token;
  client::setHttpGet([&](const std::string& url, platform::network::ResponseFn done) {
    asked.push_back(url.substr(url.find("/api/"), url.find('?') - url.find("/api/")));
    platform::network::Response r;
    r.completed = true;
    r.status = asked.back() == "/api/token.php" && token.size() == 64 ? 200 : 400;
    r.body = asked.back() == "/api/token.php" ? token : R"({"res":0})";
    done(r);
    return platform::network::RequestId(asked.size());
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startOver();
    asked.clear();
    token = c.token;
    client::clientFindPlayer(8);
    if (c.token.size() == 64) {
      ASSERT_TRUE(until([&] { return peer->received("cmd=auth&topic=Ann&message={\"token\":\"" + c.token + "\"}"); }));
      if (!c.answer.empty()) peer->sendLine(c.answer);
      // Unanswered, the sign-in is given five seconds on both clocks.
      if (c.answer.empty()) {
        bothClocks(4900);
        EXPECT_TRUE(client::isSocketOpen());
        bothClocks(200);
      }
      ASSERT_TRUE(until([&] { return !eventsOf(C::CLIENT_SOCKET_CREATE_FAILED).empty(); }));
    }
    EXPECT_EQ(eventsOf(C::CLIENT_SOCKET_CREATE_FAILED).size(), 1u);
    EXPECT_TRUE(logged("socket sign-in failed: " + c.why));
    EXPECT_FALSE(client::isSocketOpen());
    EXPECT_EQ(asked, std::vector<std::string>{"/api/token.php"}) << "no search";
    EXPECT_FALSE(peer->received("cmd=subscribe&topic=android_cantrel_battle_Ann"));
    bothClocks(10000);
    EXPECT_EQ(events.size(), 1u) << "nothing after the failure";
  }
}
