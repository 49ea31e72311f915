// The client notices a socket connection that is gone: closed by the server, a write that fails, a
// keep-alive left unanswered. It logs it, closes the socket, stops the heartbeat, raises the event, and
// the next connection is a new one.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/constants.h"
#include "scenario/client/client_fixture.h"
#include "unit/network/loopback.h"

namespace client = tw::client;
namespace C = tw::constants;

namespace {

struct LostConnectionTest : ClientFixture {
  std::atomic<bool> answerKeep{true};
  std::unique_ptr<loopback::SocketPeer> peer;

  void SetUp() override {
    ClientFixture::SetUp();
    tw::savedData::existData["userName"] = "Ann";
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

TEST_F(LostConnectionTest, AKeepAliveLeftUnansweredIsNoticedWithinFifteenSeconds) {
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "unanswered");
    answerKeep = answered;
    client::reset();
    newPeer();
    events.clear();
    logs.clear();
    matched();
    h->advance(C::HEART_BEAT_INTERVAL + 50);
    ASSERT_TRUE(until([&] { return peer->received("cmd=keep"); }));
    // The answer, when it comes, arrives in real time; the game clock waits for it here.
    if (answered) {
      ASSERT_TRUE(until([&] { return logged("\t[cmd] = keep"); }));
    }
    h->advance(14000);
    EXPECT_TRUE(client::isSocketOpen());
    h->advance(2000);
    if (answered) {
      EXPECT_TRUE(client::isSocketOpen());
      EXPECT_EQ(lost(), 0);
    } else {
      expectClosedAndRenewable("the keep-alive went unanswered");
    }
  }
}
