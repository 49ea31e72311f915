// Clients that try too much: upload floods, a second winner, a stale search, forged log lines.
#include <fcntl.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "server/store.h"

namespace tw::server::testing {
namespace {

using json = nlohmann::json;

std::string wav(std::size_t bytes) { return "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(bytes, 'x'); }

class UploadQuota : public ServerTest {
 protected:
  void configure(Options& o) override {
    o.voiceUploadsPerDevice = 2;
    o.voiceUploadsPerAddress = 3;
    o.voiceDirMaxBytes = 5 * wav(1000).size() / 2;
    o.now = [this] { return clock_.load(); };
  }
  int upload(const std::string& query = "") { return post("/chat/upload.php" + query, wav(1000)).status; }
  std::atomic<std::int64_t> clock_{1'800'000'000};
};

TEST_F(UploadQuota, UploadsAreCountedPerDeviceAndPerAddressEachMinute) {
  EXPECT_EQ(upload("?device_id=devA"), 200);
  EXPECT_EQ(upload("?device_id=devA"), 200);
  EXPECT_EQ(upload("?device_id=devA"), 429);  // the device's quota
  EXPECT_EQ(upload("?device_id=devB"), 507);  // the folder is full before the address quota is reached
  EXPECT_EQ(upload("?device_id=..%2F"), 400);
  EXPECT_EQ(post("/chat/upload.php", wav(1000)).body, "error");
}

// Room for more than the address quota, so the quota is what stops the fourth upload.
class AddressQuota : public UploadQuota {
 protected:
  void configure(Options& o) override {
    UploadQuota::configure(o);
    o.voiceUploadsPerDevice = 10;
    o.voiceDirMaxBytes = 1 << 20;
  }
};

TEST_F(AddressQuota, HoldsWithoutADeviceAndFreesAfterAMinute) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(upload(), 200) << i;
  EXPECT_EQ(upload(), 429);
  EXPECT_EQ(upload("?device_id=devC"), 429);  // a device of a spent address is refused as well
  clock_ += 59;
  EXPECT_EQ(upload(), 429);
  clock_ += 1;
  EXPECT_EQ(upload(), 200);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& f : std::filesystem::directory_iterator(dir_ / "voice")) ++files;
  EXPECT_EQ(files, 4u);
}

class Hostile : public ServerTest {
 protected:
  json find(const std::string& device, const std::string& uid) {
    return json::parse(get("/api/nbattle.php?device_id=" + device + "&uid=" + uid + "&plat=android&type=8").body,
                       nullptr, false);
  }
  // Waits until the socket server counts `n` subscribers of the topic.
  void awaitSubscribers(LineClient& probe, const std::string& topic, int n) {
    const std::string want = "cmd=query_topic_num&res=1&topic=" + topic + "&num=" + std::to_string(n);
    for (int i = 0; i < 200; ++i) {
      probe.send("cmd=query_topic_num&topic=" + topic);
      if (probe.read() == want) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << topic << " never had " << n << " subscribers";
  }
};

TEST_F(Hostile, ABattleHasAtMostOneWinner) {
  player("devA", "Ann");
  player("devB", "Bob");
  LineClient ann(server_->socketPort()), bob(server_->socketPort());
  ASSERT_TRUE(signIn(ann, "devA", "Ann") && signIn(bob, "devB", "Bob"));
  ASSERT_TRUE(ann.subscribe("android_cantrel_battle_Ann"));
  ASSERT_TRUE(bob.subscribe("android_cantrel_battle_Bob"));
  ASSERT_EQ(find("devA", "Ann")["res"], 0);
  std::string battle = find("devB", "Bob")["battle_id"];
  auto score = [&](const std::string& dev, const std::string& uid, int s) {
    return get("/api/score.php?device_id=" + dev + "&uid=" + uid + "&battle_id=" + battle + "&score=" +
               std::to_string(s))
        .body;
  };
  EXPECT_EQ(score("devB", "Bob", 1), "ok");
  EXPECT_EQ(score("devA", "Ann", 1), "exist");  // the battle has its winner
  EXPECT_EQ(score("devA", "Ann", 0), "ok");      // the loss still counts
  EXPECT_EQ(score("devA", "Ann", 0), "exist");
  EXPECT_EQ(json::parse(get("/api/top.php?device_id=devA&type=total").body), json::parse(R"([{"uid":"Bob","score":1}])"));
  EXPECT_EQ(json::parse(get("/api/get_info.php?device_id=devA").body), json::parse(R"({"uid":"Ann","win":0,"lose":1})"));
}

// A player leaves the search (the old socket closes) and searches again: the device asks for a new
// token, searches and signs the new socket in. The server sees the new search after the old socket's
// close, or before it; the new socket can sign in only once the old one is gone.
TEST_F(Hostile, ALeftSearchIsNotJoinedWhenThePlayerSearchesAgain) {
  LineClient probe(server_->socketPort());
  struct Case {
    const char *me, *other;
    bool newSearchBeforeTheCloseIsSeen;
  } cases[] = {{"Ann", "Bob", false}, {"Amy", "Ben", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.me);
    const std::string me = c.me, other = c.other, invitation = "android_cantrel_battle_" + me;
    player("dev" + me, me);
    player("dev" + other, other);
    auto first = std::make_unique<LineClient>(server_->socketPort());
    ASSERT_TRUE(signIn(*first, "dev" + me, me));
    ASSERT_TRUE(first->subscribe(invitation));
    ASSERT_EQ(find("dev" + me, me)["res"], 0);

    LineClient again(server_->socketPort()), joiner(server_->socketPort());
    ASSERT_TRUE(signIn(joiner, "dev" + other, other));
    ASSERT_TRUE(joiner.subscribe("android_cantrel_battle_" + other));
    const std::string newToken = token("dev" + me, me);
    if (c.newSearchBeforeTheCloseIsSeen) {
      ASSERT_EQ(find("dev" + me, me)["res"], 0);
    }
    first.reset();
    awaitSubscribers(probe, invitation, 0);
    // Until the new socket has signed in and listens, nobody would hear an invitation.
    EXPECT_EQ(find("dev" + other, other)["res"], 0) << other << " joined a search nobody listens to";
    ASSERT_TRUE(again.auth(me, newToken));
    ASSERT_TRUE(again.subscribe(invitation));

    // The searcher joins the waiting player, who alone hears of it.
    auto joins = [&](const std::string& searcher, const std::string& waiter, LineClient& waiterSocket,
                     LineClient& searcherSocket) {
      json r = find("dev" + searcher, searcher);
      EXPECT_EQ(r["res"], 1);
      EXPECT_EQ(r["battle_uid"], waiter);
      auto invite = waiterSocket.read();
      ASSERT_TRUE(invite);
      EXPECT_NE(invite->find("\"uid\":\"" + searcher + "\""), std::string::npos) << *invite;
      EXPECT_FALSE(searcherSocket.read(200)) << searcher << " was invited into a second battle";
    };
    // The new search outlived the old socket's close: the other's fresh search joins it.
    if (c.newSearchBeforeTheCloseIsSeen) joins(other, me, again, joiner);
    else joins(me, other, joiner, again);
  }
}

// The old socket has not closed yet when the device starts over: the new socket's fresh token takes the
// name and the old socket is closed; the old search is not joined, as the device has left it.
TEST_F(Hostile, ADeviceStartingOverTakesItsNameFromItsOpenOldSocketAndLeavesItsSearch) {
  player("devA", "Ann");
  player("devB", "Bob");
  LineClient first(server_->socketPort()), second(server_->socketPort()), bob(server_->socketPort());
  ASSERT_TRUE(signIn(first, "devA", "Ann"));
  ASSERT_TRUE(first.subscribe("android_cantrel_battle_Ann"));
  ASSERT_EQ(find("devA", "Ann")["res"], 0);
  ASSERT_TRUE(signIn(second, "devA", "Ann")) << "the device's fresh token takes its name";
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i)
    if (auto got = first.readSome(100)) closed = got->empty();
  EXPECT_TRUE(closed) << "the old socket is closed";
  ASSERT_TRUE(signIn(bob, "devB", "Bob"));
  ASSERT_TRUE(bob.subscribe("android_cantrel_battle_Bob"));
  EXPECT_EQ(find("devB", "Bob")["res"], 0) << "the old search was joined after the device started over";
  EXPECT_FALSE(second.read(100));
  EXPECT_FALSE(bob.read(100));
  // The new socket searches and is paired at once.
  ASSERT_TRUE(second.subscribe("android_cantrel_battle_Ann"));
  EXPECT_EQ(find("devA", "Ann")["res"], 1);
  auto invite = bob.read();
  ASSERT_TRUE(invite);
  EXPECT_NE(invite->find("\"uid\":\"Ann\""), std::string::npos) << *invite;
}

TEST(Leaderboard, ThePlaceOfEveryPlayerIsTheListsNumbering) {
  tw::test::TempDir scratch("tw_rank_");
  auto file = scratch.path() / "rank.sqlite";
  {
    Store s;
    std::string err;
    ASSERT_TRUE(s.open(file, err)) << err;
    const std::pair<const char*, int> players[] = {{"Bob", 2}, {"Ann", 2}, {"Cat", 1}, {"Dan", 2},
                                                   {"Eve", 0}, {"Fay", 1}, {"Gus", 3}};
    for (auto [name, wins] : players) {
      std::string dev = std::string("dev") + name;
      s.touchDevice(dev, 1);
      ASSERT_EQ(s.claimName(dev, name), ClaimResult::Ok);
      for (int i = 0; i < wins; ++i) {
        Battle b{0, 8, dev, name, "devX", "X", 0};
        std::int64_t id = s.createBattle(b, 0, 1);
        ASSERT_EQ(s.submitResult(id, dev, 1, 1), ResultAnswer::Recorded);
      }
    }
    auto list = s.leaders(50);
    ASSERT_EQ(list.size(), 6u);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(s.rankOf(list[i].first), std::int64_t(i + 1)) << list[i].first;
    EXPECT_EQ(list[0].first, "Gus");
    EXPECT_EQ(list[1].first, "Ann");  // ties by name
    EXPECT_EQ(s.rankOf("Eve"), 7);    // no wins: after every listed player
    EXPECT_EQ(s.rankOf("Nobody"), 0);
  }
}

// Standard error, caught in a file while the object lives.
class StderrCapture {
 public:
  StderrCapture() : path_(std::filesystem::temp_directory_path() / ("tw_log_" + randomHex(6))) {
    saved_ = ::dup(2);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    restore();
    std::filesystem::remove(path_);
  }
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path path_;
  int saved_ = -1;
};

TEST(LogLine, ControlCharactersAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"http GET /promo/x 404", "http GET /promo/x 404"},
      {"/x\nhttp GET /forged 200", "/x\\x0Ahttp GET /forged 200"},
      {std::string("a\r\t\x1b[2J\x7f\0z", 10), "a\\x0D\\x09\\x1B[2J\\x7F\\x00z"},
      {"back\\x0A", "back\\x5Cx0A"},  // a backslash of the input cannot pass for an escape
      {"J\xC3\xBCrgen", "J\\xC3\\xBCrgen"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.in), c.out);
}

using LogFromServer = ServerTest;

TEST_F(LogFromServer, AnEncodedLineBreakInAPathStaysInItsLine) {
  StderrCapture cap;
  EXPECT_EQ(get("/promo/x%0Ahttp%20GET%20/api/reg.php%20200").status, 404);
  std::string text = cap.text();
  EXPECT_EQ(text, "http GET /promo/x\\x0Ahttp GET /api/reg.php 200 404\n");
}

TEST(LogLine, LinesFromManyThreadsComeWhole) {
  StderrCapture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) logLine("thread " + std::to_string(t) + " " + std::string(3000, char('a' + t)));
    });
  for (auto& th : threads) th.join();
  std::istringstream in(cap.text());
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_EQ(line.size(), 9u + 3000u) << line.substr(0, 40);
    char c = line.back();
    EXPECT_EQ(line, "thread " + std::to_string(c - 'a') + " " + std::string(3000, c));
  }
  EXPECT_EQ(lines, 1600);
}

}  // namespace
}  // namespace tw::server::testing
