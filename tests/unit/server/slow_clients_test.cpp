// The HTTP server under slow, idle and half-finished connections.
#include <thread>
#include <vector>

#include "fixture.h"
#include "server/http.h"

namespace tw::server::testing {
namespace {

// A raw connection to the HTTP port.
struct RawHttp : LineClient {
  using LineClient::LineClient;
  // Everything the server sends until it closes or `ms` pass; closed tells which.
  std::string readAll(int ms, bool& closed) {
    std::string got;
    closed = false;
    while (auto part = readSome(ms)) {
      if (part->empty()) {
        closed = true;
        break;
      }
      got += *part;
    }
    return got;
  }
};

// A loopback address other than 127.0.0.1 for n from 2 to 254.
std::string address(int n) { return "127.0.0." + std::to_string(n); }

class SlowClients : public ServerTest {
 protected:
  void configure(Options& o) override {
    o.idleMs = 600;
    o.headMs = 800;
    o.requestMs = 1500;
  }
  int port() { return server_->httpPort(); }
};

TEST_F(SlowClients, ProbeIsAnsweredWhileManyConnectionsStallAndTheStallersAreCut) {
  std::vector<std::unique_ptr<RawHttp>> stalled;
  for (int i = 0; i < 100; ++i) {
    // Each from its own address, which may hold only a few bodies open.
    stalled.push_back(std::make_unique<RawHttp>(port(), address(2 + i)));
    ASSERT_TRUE(stalled.back()->ok());
    // A third send nothing, a third half a head, a third a head and part of the body.
    if (i % 3 == 1) stalled.back()->sendRaw("GET /api/online_num.php?device_id=d HTTP/1.1\r\nHo");
    if (i % 3 == 2) stalled.back()->sendRaw("POST /chat/upload.php HTTP/1.1\r\nContent-Length: 100\r\n\r\nRIFF");
  }
  // A client that drips one header byte at a time keeps its connection no longer than the head deadline.
  RawHttp drip(port());
  std::atomic<bool> dripping{true};
  std::thread dripper([&] {
    const std::string head = "GET /api/online_num.php?device_id=d HTTP/1.1\r\nX-Pad: " + std::string(200, 'a');
    for (std::size_t i = 0; i < head.size() && dripping; ++i) {
      drip.sendRaw(head.substr(i, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Real clients are served meanwhile, one after another on fresh connections.
  for (int i = 0; i < 5; ++i) {
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(2, 0);
    auto r = c.Get("/api/reg.php?device_id=probe&plat=android&ver=1");
    ASSERT_TRUE(r) << "probe " << i << " got no answer";
    EXPECT_EQ(r->body, "ok");
  }

  bool closed = false;
  std::string got = drip.readAll(3000, closed);
  dripping = false;
  dripper.join();
  EXPECT_TRUE(closed) << "the dripping client was not cut off";
  EXPECT_EQ(got.rfind("HTTP/1.1 408 ", 0), 0u) << got;
  // Every stalled connection is closed too: the idle ones quietly, the others with 408.
  for (std::size_t i = 0; i < stalled.size(); ++i) {
    std::string answer = stalled[i]->readAll(3000, closed);
    EXPECT_TRUE(closed) << "connection " << i;
    if (i % 3 == 0) EXPECT_EQ(answer, "") << i;
    else EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << i << ": " << answer;
  }
}

TEST_F(SlowClients, KeepAliveServesPipelinedRequestsThenClosesWhenIdle) {
  RawHttp c(port());
  c.sendRaw("GET /new/kv.php?type=lennory&k=Cantrel_iOS_KD2 HTTP/1.1\r\nHost: x\r\n\r\n"
            "GET /new/kv.php?type=lennory&k=Cantrel_KD_percentage HTTP/1.1\r\nHost: x\r\n\r\n");
  bool closed = false;
  std::string got = c.readAll(2000, closed);
  EXPECT_TRUE(closed) << "an idle keep-alive connection stays open";
  auto first = got.find("\r\n\r\n1");
  auto second = got.find("\r\n\r\n50");
  EXPECT_NE(first, std::string::npos) << got;
  EXPECT_NE(second, std::string::npos) << got;
  EXPECT_LT(first, second);
  EXPECT_EQ(got.find("HTTP/1.1 408"), std::string::npos) << "a connection between requests is not timed out as slow";
}

TEST_F(SlowClients, AnExpectedContinueIsAnsweredBeforeTheBody) {
  RawHttp c(port());
  c.sendRaw("POST /chat/upload.php HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 16\r\nConnection: close\r\n\r\n");
  auto cont = c.readSome(2000);
  ASSERT_TRUE(cont);
  EXPECT_EQ(*cont, "HTTP/1.1 100 Continue\r\n\r\n");
  c.sendRaw(std::string("RIFF\0\0\0\0WAVEfmt ", 16));
  bool closed = false;
  std::string got = c.readAll(2000, closed);
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
  EXPECT_NE(got.find("/chat/files/"), std::string::npos) << got;
  EXPECT_TRUE(closed);
}

TEST_F(SlowClients, MalformedRequestsGetAnErrorAndTheConnectionCloses) {
  struct Case {
    const char* text;
    const char* status;
  } cases[] = {
      {"GET / HTTP/3.0\r\n\r\n", "505"},
      {"POST /chat/upload.php HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", "400"},
      {"GET /x HTTP/1.1\r\nBad Header\r\n\r\n", "400"},
      {"PUT /api/reg.php?device_id=d HTTP/1.1\r\nConnection: close\r\n\r\n", "405"},
  };
  for (const auto& [text, status] : cases) {
    RawHttp c(port());
    c.sendRaw(text);
    bool closed = false;
    std::string got = c.readAll(2000, closed);
    EXPECT_EQ(got.rfind(std::string("HTTP/1.1 ") + status + " ", 0), 0u) << text << got;
    EXPECT_NE(got.find("\r\n\r\nerror"), std::string::npos) << text;
    EXPECT_TRUE(closed) << text;
  }
}

class FullServer : public SlowClients {
 protected:
  void configure(Options& o) override {
    SlowClients::configure(o);
    o.idleMs = 60000;
    o.headMs = 60000;
    o.maxConnections = 20;
  }
};

TEST_F(FullServer, TheLongestWaitingConnectionMakesRoomForANewOne) {
  std::vector<std::unique_ptr<RawHttp>> idle;
  for (int i = 0; i < 30; ++i) {
    idle.push_back(std::make_unique<RawHttp>(port()));
    if (i % 2) idle.back()->sendRaw("GET / HT");
  }
  httplib::Client c("127.0.0.1", port());
  c.set_read_timeout(2, 0);
  auto r = c.Get("/new/kv.php?type=lennory&k=Cantrel_KD_percentage");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "50");
  // The first ones opened were closed to make room; the last ones are still open.
  bool closed = false;
  idle.front()->readAll(1000, closed);
  EXPECT_TRUE(closed);
  idle.back()->readAll(100, closed);
  EXPECT_FALSE(closed);
}

// Uploads that declare the largest body the server takes and then drip it.
class SlowUploads : public ServerTest {
 protected:
  void configure(Options& o) override { o.maxUploadBytes = kLargest; }
  static constexpr std::size_t kLargest = 1 << 20;
  // An upload from the address whose head declares `length` bytes; the server's first answer, which
  // for an accepted head is the go-ahead to send the body.
  std::unique_ptr<RawHttp> open(const std::string& from, std::string& answer, const std::string& query = "",
                                std::size_t length = kLargest) {
    auto c = std::make_unique<RawHttp>(server_->httpPort(), from);
    c->sendRaw("POST /chat/upload.php" + query + " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n");
    answer = c->readSome(2000).value_or("no answer");
    return c;
  }
  static bool goAhead(const std::string& answer) { return answer == "HTTP/1.1 100 Continue\r\n\r\n"; }
  static bool refused(const std::string& answer, int status) {
    return answer.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0) == 0;
  }
};

TEST_F(SlowUploads, SlowDeclaredUploadsFromManyAddressesLeaveRoomForARealOne) {
  // 72 uploads, 4 from each of 18 addresses, together declaring more than the server holds of bodies.
  std::vector<std::unique_ptr<RawHttp>> slow;
  for (int i = 0; i < 72; ++i) {
    std::string answer;
    slow.push_back(open(address(2 + i / 4), answer));
    ASSERT_TRUE(slow.back()->ok());
    EXPECT_TRUE(goAhead(answer)) << "slow upload " << i << ": " << answer;
  }
  // Each drips the start of a sound file.
  const std::string start = std::string("RIFF\0\0\0\0WAVEfmt ", 16);
  for (std::size_t at = 0; at < 3; ++at) {
    for (auto& c : slow) c->sendRaw(start.substr(at, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::string body = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(20000, 'v');
  Answer real = post("/chat/upload.php?device_id=devReal", body);
  EXPECT_EQ(real.status, 200) << real.body;
  EXPECT_EQ(real.body.rfind(server_->publicUrl() + "/chat/files/", 0), 0u) << real.body;

  // A fifth open upload from one address is refused, from a fresh address it is not; a body beyond the
  // largest is refused by its declared length, before any of it is sent.
  std::string answer;
  auto fifth = open(address(2), answer);
  EXPECT_TRUE(refused(answer, 429)) << answer;
  auto fresh = open(address(20), answer);
  EXPECT_TRUE(goAhead(answer)) << answer;
  auto huge = open(address(21), answer, "", kLargest + 1);
  EXPECT_TRUE(refused(answer, 413)) << answer;

  // The slow ones are still waited for, and one that finishes is stored.
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_FALSE(slow[i]->readSome(0)) << "slow upload " << i;
  slow[0]->sendRaw(start.substr(3) + std::string(kLargest - start.size(), 'y'));
  std::string got = slow[0]->readSome(5000).value_or("");
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
}

TEST_F(SlowUploads, ADeviceHoldsOnlyAFewUploadsOpenFromAnyAddress) {
  std::vector<std::unique_ptr<RawHttp>> open4;
  std::string answer;
  for (int i = 0; i < 4; ++i) {
    open4.push_back(open(address(30 + i), answer, "?device_id=devD"));
    EXPECT_TRUE(goAhead(answer)) << i << ": " << answer;
  }
  auto fifth = open(address(34), answer, "?device_id=devD");
  EXPECT_TRUE(refused(answer, 429)) << answer;
  auto other = open(address(34), answer, "?device_id=devE");
  EXPECT_TRUE(goAhead(answer)) << answer;
  // Once one of the device's uploads has gone, it may open another.
  open4.pop_back();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto again = open(address(35), answer, "?device_id=devD");
    if (goAhead(answer)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(goAhead(answer)) << answer;
}

// The front end alone, with a tiny budget for body bytes held in memory.
TEST(HttpBodyBudget, BodiesCountWhatHasComeNotWhatTheyDeclare) {
  http::Limits l;
  l.maxBufferedBody = 100;
  http::Server s(l, [](const http::Request& r, const std::string&) { return http::Response{200, r.body}; });
  std::string err;
  ASSERT_TRUE(s.listen("127.0.0.1", 0, err)) << err;
  s.start();
  // Together they declare 160 bytes; what has come, 90, fits.
  RawHttp first(s.port(), address(2)), second(s.port(), address(3));
  first.sendRaw("POST /a HTTP/1.1\r\nContent-Length: 80\r\n\r\n" + std::string(60, 'a'));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  second.sendRaw("POST /b HTTP/1.1\r\nContent-Length: 80\r\n\r\n" + std::string(30, 'b'));
  EXPECT_FALSE(second.readSome(200)) << "a body was refused for bytes it had not sent";
  // Past the budget by what has come, the body that passes it is refused.
  second.sendRaw(std::string(20, 'b'));
  bool closed = false;
  EXPECT_EQ(second.readAll(2000, closed).rfind("HTTP/1.1 503 ", 0), 0u);
  first.sendRaw(std::string(20, 'a'));
  auto got = first.readSome(2000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rfind("HTTP/1.1 200 OK", 0), 0u);
  EXPECT_NE(got->find("\r\n\r\n" + std::string(80, 'a')), std::string::npos);
  // Once the first body is answered its share is free again.
  RawHttp third(s.port());
  third.sendRaw("POST /c HTTP/1.1\r\nContent-Length: 80\r\nConnection: close\r\n\r\n" + std::string(80, 'y'));
  EXPECT_EQ(third.readAll(2000, closed).rfind("HTTP/1.1 200 OK", 0), 0u);
}

// Without keys of its own, the front end counts bodies under way by address, chunked ones too.
TEST(HttpBodyBudget, AnAddressHoldsOnlyAFewBodiesOpen) {
  http::Limits l;
  l.maxBodiesPerKey = 2;
  http::Server s(l, [](const http::Request& r, const std::string&) { return http::Response{200, "got " + r.body}; });
  std::string err;
  ASSERT_TRUE(s.listen("127.0.0.1", 0, err)) << err;
  s.start();
  const std::string crowded = address(2);
  RawHttp sized(s.port(), crowded), chunked(s.port(), crowded);
  sized.sendRaw("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  chunked.sendRaw("POST /b HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n");
  for (RawHttp* c : {&sized, &chunked}) EXPECT_EQ(c->readSome(2000).value_or(""), "HTTP/1.1 100 Continue\r\n\r\n");

  RawHttp third(s.port(), crowded);
  third.sendRaw("POST /c HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd");
  bool closed = false;
  EXPECT_EQ(third.readAll(2000, closed).rfind("HTTP/1.1 429 ", 0), 0u);
  EXPECT_TRUE(closed);
  // Requests without a body, and bodies from other addresses, are served meanwhile.
  RawHttp plain(s.port(), crowded), elsewhere(s.port(), address(3));
  plain.sendRaw("GET /p HTTP/1.1\r\nConnection: close\r\n\r\n");
  elsewhere.sendRaw("POST /e HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nelse");
  EXPECT_EQ(plain.readAll(2000, closed).rfind("HTTP/1.1 200 OK", 0), 0u);
  EXPECT_NE(elsewhere.readAll(2000, closed).find("got else"), std::string::npos);

  // A finished body frees its place.
  chunked.sendRaw("3\r\nabc\r\n0\r\n\r\n");
  EXPECT_NE(chunked.readSome(2000).value_or("").find("got abc"), std::string::npos);
  RawHttp fourth(s.port(), crowded);
  fourth.sendRaw("POST /d HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfour");
  EXPECT_NE(fourth.readAll(2000, closed).find("got four"), std::string::npos);
}

TEST(HttpHandler, AFailingHandlerIsAnswered500AndTheConnectionGoesOn) {
  http::Server s({}, [](const http::Request& r, const std::string&) -> http::Response {
    if (r.path == "/throw") throw std::runtime_error("boom");
    return {200, "fine"};
  });
  std::string err;
  ASSERT_TRUE(s.listen("127.0.0.1", 0, err)) << err;
  s.start();
  httplib::Client c("127.0.0.1", s.port());
  c.set_read_timeout(2, 0);
  auto bad = c.Get("/throw");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 500);
  EXPECT_EQ(bad->body, "error");
  auto good = c.Get("/ok");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->body, "fine");
}

TEST(HttpReplyBudget, AReplyBeyondTheSharedBudgetIsRefusedWhileAReaderLags) {
  http::Limits l;
  l.maxQueuedReplies = 25u << 20;
  http::Server s(l, [](const http::Request&, const std::string&) {
    return http::Response{200, std::string(20u << 20, 'v'), "audio/wav"};
  });
  std::string err;
  ASSERT_TRUE(s.listen("127.0.0.1", 0, err)) << err;
  s.start();
  RawHttp lagging(s.port()), next(s.port());
  lagging.sendRaw("GET /big HTTP/1.1\r\n\r\n");
  // Once its reply has begun, it holds its share of the budget until it is wholly sent; the reader
  // takes no more for now.
  std::string got = lagging.readSome(5000).value_or("");
  ASSERT_FALSE(got.empty());
  next.sendRaw("GET /big HTTP/1.1\r\n\r\n");
  bool closed = false;
  EXPECT_EQ(next.readAll(2000, closed).rfind("HTTP/1.1 503 ", 0), 0u);
  // Once the lagging reader has its reply, the budget is free again.
  auto whole = [&] {
    auto end = got.find("\r\n\r\n");
    return end != std::string::npos && got.size() >= end + 4 + (20u << 20);
  };
  while (!whole()) {
    auto part = lagging.readSome(2000);
    if (!part || part->empty()) break;
    got += *part;
  }
  ASSERT_TRUE(whole()) << got.size();
  RawHttp later(s.port());
  later.sendRaw("GET /big HTTP/1.1\r\nConnection: close\r\n\r\n");
  auto head = later.readSome(2000);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->rfind("HTTP/1.1 200 OK", 0), 0u);
}

// Stopping closes every connection at once, also kept-alive idle ones and ones in the middle of a head,
// rather than waiting for their deadlines.
TEST(HttpStop, OpenConnectionsAreClosedAtOnce) {
  http::Limits l;
  l.idleMs = l.headMs = l.requestMs = 60000;
  http::Server s(l, [](const http::Request&, const std::string&) { return http::Response{200, "fine"}; });
  std::string err;
  ASSERT_TRUE(s.listen("127.0.0.1", 0, err)) << err;
  s.start();
  RawHttp idle(s.port()), half(s.port());
  idle.sendRaw("GET /ok HTTP/1.1\r\n\r\n");
  std::string got;
  while (got.find("fine") == std::string::npos) {
    auto part = idle.readSome(2000);
    ASSERT_TRUE(part && !part->empty()) << got;
    got += *part;
  }
  half.sendRaw("GET /ok HTTP/1.1\r\nHo");
  std::thread stopper([&] { s.stop(); });
  for (RawHttp* c : {&idle, &half}) {
    bool closed = false;
    c->readAll(5000, closed);
    EXPECT_TRUE(closed);
  }
  stopper.join();
}

}  // namespace
}  // namespace tw::server::testing
