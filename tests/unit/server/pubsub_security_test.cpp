// Who may speak on the socket: players sign in with the game server's token, their topics are theirs.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "fixture.h"

namespace tw::server::testing {
namespace {

class Forgery : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ann = std::make_unique<LineClient>(server_->socketPort());
    bob = std::make_unique<LineClient>(server_->socketPort());
    eve = std::make_unique<LineClient>(server_->socketPort());
    player("devA", "Ann");
    player("devB", "Bob");
    player("devE", "Eve");
    ASSERT_TRUE(signIn(*ann, "devA", "Ann"));
    ASSERT_TRUE(signIn(*bob, "devB", "Bob"));
    ASSERT_TRUE(ann->subscribe("android_cantrel_battle_Ann"));
    ASSERT_TRUE(bob->subscribe("android_cantrel_battle_Bob"));
    ASSERT_EQ(find("devA", "Ann")["res"], 0);
    ASSERT_EQ(find("devB", "Bob")["res"], 1);
    ASSERT_TRUE(ann->read());  // the invitation
    for (const char* t : {"cantrel_Bob", "stat_Ann"}) ASSERT_TRUE(ann->subscribe(t)) << t;
    for (const char* t : {"cantrel_Ann", "stat_Bob"}) ASSERT_TRUE(bob->subscribe(t)) << t;
  }
  nlohmann::json find(const std::string& device, const std::string& uid) {
    return nlohmann::json::parse(
        get("/api/nbattle.php?device_id=" + device + "&uid=" + uid + "&plat=android&type=8").body, nullptr, false);
  }
  // Neither player hears anything.
  void expectSilence(const std::string& what) {
    EXPECT_FALSE(ann->read(150)) << what;
    EXPECT_FALSE(bob->read(150)) << what;
  }

  std::unique_ptr<LineClient> ann, bob, eve;
};

TEST_F(Forgery, ThirdPartyCannotSpeakForAPlayer) {
  const std::string stroke = R"({"state":2,"data":{"r":180,"xForce":900,"yForce":0,"ctX":100,"ctY":100}})";
  struct Case {
    const char* what;
    std::string line, reply;
  } cases[] = {
      {"forged stroke", "cmd=publish&topic=cantrel_Ann&message=" + stroke, "cmd=publish&res=0"},
      {"forged quit", "cmd=publish&topic=stat_Ann&message={\"uid\":\"Bob\"}", "cmd=publish&res=0"},
      {"forged invitation", "cmd=publish&topic=android_cantrel_battle_Bob&message={\"uid\":\"Mal\",\"battle_id\":\"9\"}",
       "cmd=publish&res=0"},
      {"invitation mark inside a topic", "cmd=publish&topic=x_android_cantrel_battle_Bob&message={}",
       "cmd=publish&res=0"},
      {"listening to a player", "cmd=subscribe&topic=cantrel_Ann", "cmd=subscribe&res=0"},
      {"listening to a status topic", "cmd=subscribe&topic=stat_Bob", "cmd=subscribe&res=0"},
      {"listening for invitations", "cmd=subscribe&topic=android_cantrel_battle_Ann", "cmd=subscribe&res=0"},
      {"sign-in without a token", "cmd=auth&topic=Ann", "cmd=auth&res=0"},
      {"sign-in with a made-up token", "cmd=auth&topic=Ann&message={\"token\":\"00ff\"}", "cmd=auth&res=0"},
  };
  // Eve tries each line unsigned, then again signed in as herself.
  for (bool signedIn : {false, true}) {
    if (signedIn) {
      ASSERT_TRUE(signIn(*eve, "devE", "Eve"));
    }
    for (const auto& c : cases) {
      eve->send(c.line);
      EXPECT_EQ(eve->read(), c.reply) << c.what << (signedIn ? " (signed in)" : "");
    }
    expectSilence(signedIn ? "signed in" : "unsigned");
  }
  // A quit made up by closing a connection that listened on the players' topics reaches nobody either.
  eve.reset();
  expectSilence("closed");

  // The players themselves still speak to each other.
  bob->send("cmd=publish&topic=cantrel_Bob&message=" + stroke);
  EXPECT_EQ(ann->read(), "cmd=publish&topic=cantrel_Bob&message=" + stroke);
  ann->send("cmd=publish&topic=cantrel_Ann&message={\"state\":10}");
  EXPECT_EQ(bob->read(), "cmd=publish&topic=cantrel_Ann&message={\"state\":10}");
}

TEST_F(Forgery, PlayersCannotSpeakOnEachOthersTopics) {
  // Bob is signed in and Ann's opponent, yet Ann's topic and the server's topics are not his.
  for (const std::string& line : {std::string("cmd=publish&topic=cantrel_Ann&message={}"),
                                  std::string("cmd=publish&topic=stat_Ann&message={}"),
                                  std::string("cmd=publish&topic=stat_Bob&message={}")}) {
    bob->send(line);
    EXPECT_EQ(bob->read(), "cmd=publish&res=0") << line;
  }
  EXPECT_FALSE(ann->read(150));
}

// Waits, a few seconds at most, until the connection is closed by the server.
bool closedByServer(LineClient& c) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline)
    if (auto got = c.readSome(100); got && got->empty()) return true;
  return false;
}

TEST_F(Forgery, OnlyTheDevicesFreshTokenTakesItsNameOver) {
  // Only the device owning the name is given a token for it.
  EXPECT_EQ(get("/api/token.php?device_id=devE&uid=Ann").status, 400);
  EXPECT_EQ(get("/api/token.php?device_id=devE").status, 400);
  // Without Ann's token a held name stays held: no token, a made-up one, another player's.
  LineClient second(server_->socketPort());
  const std::string eves = token("devE", "Eve");
  for (const std::string& m : {std::string(), std::string("&message={\"token\":\"00ff\"}"),
                               "&message={\"token\":\"" + eves + "\"}"}) {
    second.send("cmd=auth&topic=Ann" + m);
    EXPECT_EQ(second.read(), "cmd=auth&res=0") << m;
  }
  ann->send("cmd=keep");
  EXPECT_EQ(ann->read(), "cmd=keep&res=1") << "the holder keeps its connection";
  // The device's fresh token takes it: the older connection is closed, and its opponent hears that it
  // was lost, not that Ann left.
  const std::string t = token("devA", "Ann");
  ASSERT_TRUE(second.auth("Ann", t));
  EXPECT_TRUE(closedByServer(*ann));
  EXPECT_EQ(bob->read(), "cmd=publish&topic=stat_Bob&message={\"uid\":\"Ann\",\"lost\":true}");
  EXPECT_TRUE(second.subscribe("android_cantrel_battle_Ann")) << "the new connection speaks for Ann";
  // A token serves once, and a later one takes the name from this connection in turn.
  LineClient third(server_->socketPort());
  EXPECT_FALSE(third.auth("Ann", t));
  EXPECT_TRUE(third.auth("Ann", token("devA", "Ann")));
  EXPECT_TRUE(closedByServer(second));
}

// A connection whose keep-alives come close together is closed once it goes silent; one that keeps
// rarely (or never) is not, however long it is quiet.
class SilentLink : public Forgery {
 protected:
  static constexpr int kSilenceMs = 600;
  void configure(Options& o) override { o.keepSilenceMs = kSilenceMs; }
  static void keep(LineClient& c) {
    c.send("cmd=keep");
    EXPECT_EQ(c.read(), "cmd=keep&res=1");
  }
};

TEST_F(SilentLink, AConnectionThatKeptAliveAndWentSilentIsClosedAndItsOpponentTold) {
  keep(*bob);  // once: a rare keeper
  for (int i = 0; i < 6; ++i) {
    keep(*ann);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs / 3));
  }
  EXPECT_FALSE(bob->read(kSilenceMs / 2)) << "kept up, Ann is not silent";
  const auto silentFrom = std::chrono::steady_clock::now();
  EXPECT_TRUE(closedByServer(*ann));
  EXPECT_GE(std::chrono::steady_clock::now() - silentFrom, std::chrono::milliseconds(kSilenceMs / 2));
  EXPECT_EQ(bob->read(), "cmd=publish&topic=stat_Bob&message={\"uid\":\"Ann\",\"lost\":true}");
  // Bob, quiet all along since his one keep-alive, is still served.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kSilenceMs));
  keep(*bob);
}

TEST_F(Forgery, APlayerIsHeardOnlyByTheCurrentOpponent) {
  // Bob moves on to a match with Cat; Ann's old subscription no longer hears him.
  player("devC", "Cat");
  LineClient cat(server_->socketPort());
  ASSERT_TRUE(signIn(cat, "devC", "Cat"));
  ASSERT_TRUE(bob->subscribe("android_cantrel_battle_Bob"));
  ASSERT_TRUE(cat.subscribe("android_cantrel_battle_Cat"));
  ASSERT_EQ(find("devB", "Bob")["res"], 0);
  ASSERT_EQ(find("devC", "Cat")["res"], 1);
  ASSERT_TRUE(bob->read());  // the invitation
  ASSERT_TRUE(cat.subscribe("cantrel_Bob"));
  bob->send("cmd=publish&topic=cantrel_Bob&message={\"state\":10}");
  EXPECT_EQ(cat.read(), "cmd=publish&topic=cantrel_Bob&message={\"state\":10}");
  EXPECT_FALSE(ann->read(150));
  // Nor may Ann subscribe to him again.
  ann->send("cmd=subscribe&topic=cantrel_Bob");
  EXPECT_EQ(ann->read(), "cmd=subscribe&res=0");
}

}  // namespace
}  // namespace tw::server::testing
