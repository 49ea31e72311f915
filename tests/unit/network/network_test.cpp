/*
 * Checks the network layer in two ways: pure functions and the line framer are run over tables of
 * inputs, while requests, downloads and sockets talk to fakes on loopback ports. The fixture
 * points the documents directory at a temporary one and undoes changed limits after each test.
 * Requests and downloads only start an exchange; the test then calls pump(), which runs
 * net::update() until the callbacks have stored what is awaited. Socket tests need no update and
 * simply poll the socket or the peer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/network.h"
#include "platform/storage.h"
#include "support/temp_dir.h"
#include "unit/network/loopback.h"

namespace net = platform::network;
using loopback::HttpResponder;

namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool pump(const std::function<bool()>& done, int budgetMs = 5000) {
  return loopback::pumpUntil(done, [] { net::update(); }, budgetMs);
}

struct NetworkTest : ::testing::Test {
  tw::test::TempDir dir;
  // limits() hands out shared settings that some tests lower, so a copy is taken here and put back
  // in TearDown().
  net::Limits saved = net::limits();
  void SetUp() override { platform::storage().setDocumentsDir(dir.path()); }
  void TearDown() override {
    // Callbacks capture local variables of the test body by reference, and those are gone by now.
    // A request left running could write through them when a later test pumps.
    net::cancelAll();
    net::limits() = saved;
  }
  // Files of the documents directory, temporary ones included.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

HttpResponder::Handler byTarget(std::map<std::string, HttpResponder::Reply> table) {
  return [table](const HttpResponder::Request& r) {
    auto it = table.find(r.target);
    return it != table.end() ? it->second : HttpResponder::Reply{404, "missing", true};
  };
}

}  // namespace

// The host may not be empty, even when a port follows it, and a space or line break refuses the
// address: a CR LF let through would begin a header line of its own in the request.
TEST(NetworkNames, HttpAddressesOnly) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:8080/api/reg.php?device_id=a", true},
      {"HTTPS://example.org/x.png", true},
      {"http://user@host/", true},
      {"ftp://example.org/x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"http:///path", false},
      {"http://:80/", false},
      {"http://host/a b", false},
      {"http://host/\r\nX: y", false},
      {"example.org/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(net::isHttpUrl(c.url), c.ok) << c.url;
}

// A name must be a single path component, so both kinds of slash are refused, as are the empty
// name, the dot names and a line break.
TEST(NetworkNames, FileNamesFromTheNetworkAreNeverPaths) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"icon1.png", true},    {"d41d8cd98f00b204e9800998ecf8427e.png", true},
      {"", false},            {".", false},
      {"..", false},          {"../savedData.json", false},
      {"a/b.png", false},     {"/etc/passwd", false},
      {"a\\b", false},        {"x..", false},
      {"line\nbreak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(net::isSafeFileName(c.name), c.ok) << c.name;
  EXPECT_FALSE(net::isSafeFileName(std::string(256, 'a')));
}

TEST(NetworkDigest, Md5OfKnownTexts) {
  struct Case {
    const char* text;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::md5Hex(c.text), c.hex) << c.text;
  // The length is given because the text holds a zero byte. A digest that stopped there would
  // equal that of "a", which the next check rules out.
  EXPECT_EQ(net::md5Hex(std::string("a\0b", 3)), net::md5Hex(std::string_view("a\0b", 3)));
  EXPECT_NE(net::md5Hex(std::string("a\0b", 3)), net::md5Hex("a"));
}

// Each chunk goes into one feed(), and maxLength bounds a line without its line end. With the
// bound of 16, "0123456789" fits, "ABCDEFGHIJ" brings the line to 20, and "KLM" is still its tail:
// one dropped line, after which "ok" comes through. A CR at the end of a chunk needs care, since
// it may be half of a line end: 16 characters and a CR are 17 bytes, yet the line is still valid.
TEST(LineFraming, SplitsJoinsAndBoundsLines) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::size_t dropped;
    std::size_t maxLength = 16;
  } cases[] = {
      {"one line", {"cmd=keep\r\n"}, {"cmd=keep"}, 0},
      {"line end without CR", {"a\nb\n"}, {"a", "b"}, 0},
      {"split inside a line", {"cmd=pub", "lish&topic=t", "\r\n"}, {"cmd=publish&topic=t"}, 0, 64},
      {"split between CR and LF", {"abc\r", "\ndef\r\n"}, {"abc", "def"}, 0},
      {"several lines in one read", {"a\r\nb\r\nc\r\n"}, {"a", "b", "c"}, 0},
      {"partial line waits", {"a\r\nbc"}, {"a"}, 0},
      {"empty line", {"\r\n"}, {""}, 0},
      {"message keeps & and =", {"cmd=publish&topic=t&message={\"m\":\"a&b=c\"}\r\n"},
       {"cmd=publish&topic=t&message={\"m\":\"a&b=c\"}"}, 0, 64},
      {"over-long line in one read is dropped", {"0123456789ABCDEFG\r\nok\r\n"}, {"ok"}, 1},
      {"over-long line across reads is skipped to its end", {"0123456789", "ABCDEFGHIJ", "KLM\r\nok\r\n"}, {"ok"}, 1},
      {"line of exactly the bound passes", {"0123456789ABCDEF\n"}, {"0123456789ABCDEF"}, 0},
      {"the CR of a line end is not counted", {"0123456789ABCDEF\r\n"}, {"0123456789ABCDEF"}, 0},
      {"a bound line whose LF comes in a later read", {"0123456789ABCDEF\r", "\n"}, {"0123456789ABCDEF"}, 0},
  };
  for (const auto& c : cases) {
    net::LineFramer f(c.maxLength);
    std::vector<std::string> got;
    for (const auto& ch : c.chunks) {
      // Drained after each chunk, so the framer must carry a partial line over from one feed() to
      // the next.
      f.feed(ch);
      while (auto l = f.next()) got.push_back(*l);
    }
    EXPECT_EQ(got, c.lines) << c.what;
    EXPECT_EQ(f.droppedLines(), c.dropped) << c.what;
  }
}

// A million bytes without a line end must not pile up in memory. The first CR LF afterwards only
// ends the flooded line, which is discarded, so the first line handed out is "next".
TEST(LineFraming, BufferStaysBoundedUnderAFlood) {
  net::LineFramer f(100);
  for (int i = 0; i < 1000; ++i) f.feed(std::string(1000, 'x'));
  EXPECT_LE(f.pendingBytes(), 100u);
  EXPECT_FALSE(f.next());
  f.feed("\r\nnext\r\n");
  EXPECT_EQ(f.next(), "next");
}

TEST_F(NetworkTest, GetGivesTheBodyWhateverTheStatus) {
  HttpResponder server(byTarget({{"/ok", {200, "hello", true}}, {"/err", {500, "oops", true}}}));
  net::Response ok, err;
  bool gotOk = false, gotErr = false;
  net::get(server.base() + "/ok", [&](const net::Response& r) { ok = r, gotOk = true; });
  net::get(server.base() + "/err", [&](const net::Response& r) { err = r, gotErr = true; });
  EXPECT_FALSE(gotOk);  // never inside the call
  ASSERT_TRUE(pump([&] { return gotOk && gotErr; }));
  EXPECT_TRUE(ok.completed);
  EXPECT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "hello");
  EXPECT_TRUE(err.completed);
  EXPECT_FALSE(err.isSuccess());
  EXPECT_EQ(err.status, 500);
  EXPECT_EQ(err.body, "oops");
  EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST_F(NetworkTest, FailedExchangesAndRefusals) {
  HttpResponder server(byTarget({{"/big", {200, std::string(5000, 'b'), true}},
                                 {"/bigstream", {200, std::string(5000, 'b'), false}}}));
  // Both bodies have 5000 bytes. /big announces that in Content-Length, but /bigstream gives no
  // length, so there the excess can only be found by counting what arrives.
  net::limits().maxReplyBytes = 1000;
  std::map<std::string, net::Response> got;
  // k is copied because keep's parameter is gone when the reply comes; got is held by reference
  // and must outlive the pumping.
  auto keep = [&](std::string k) { return [&got, k](const net::Response& r) { got[k] = r; }; };
  net::get("http://127.0.0.1:" + std::to_string(loopback::closedPort()) + "/x", keep("refused"));
  net::get("ftp://127.0.0.1/x", keep("ftp"));
  net::get(server.base() + "/big", keep("big"));
  net::get(server.base() + "/bigstream", keep("bigstream"));
  ASSERT_TRUE(pump([&] { return got.size() == 4; }));
  for (auto& [k, r] : got) {
    EXPECT_FALSE(r.completed) << k;
    EXPECT_FALSE(r.error.empty()) << k;
    EXPECT_TRUE(r.body.empty()) << k;
  }
  EXPECT_EQ(got["big"].error, "reply too large");
  EXPECT_EQ(got["bigstream"].error, "reply too large");
  EXPECT_EQ(server.requests().size(), 2u);  // the ftp address never went out
}

TEST_F(NetworkTest, PostsWithoutAndWithABody) {
  HttpResponder server([](const HttpResponder::Request& r) {
    return HttpResponder::Reply{200, "got " + std::to_string(r.body.size()), true};
  });
  // The explicit length keeps the bytes after the embedded zero, which a plain literal would lose.
  // The server's "got 8" shows that they were all sent.
  std::string bytes("RIFF\0\x01\x02\xff", 8);
  int done = 0;
  net::Response a, b;
  net::post(server.base() + "/api/a.php?cid=003013", [&](const net::Response& r) { a = r, ++done; });
  net::postBody(server.base() + "/chat/upload.php", bytes, "application/octet-stream",
                [&](const net::Response& r) { b = r, ++done; });
  ASSERT_TRUE(pump([&] { return done == 2; }));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The two requests may reach the server in either order, so they are sorted by target before
  // being checked by index.
  std::sort(reqs.begin(), reqs.end(), [](auto& x, auto& y) { return x.target < y.target; });
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/a.php?cid=003013");
  EXPECT_TRUE(reqs[0].body.empty());
  EXPECT_EQ(reqs[1].body, bytes);
  EXPECT_EQ(reqs[1].headers["content-type"], "application/octet-stream");
  EXPECT_EQ(a.body, "got 0");
  EXPECT_EQ(b.body, "got 8");
  EXPECT_EQ(b.bytesSent, 8);
}

// Covers a request under way and one with a refused address, whose error callback is still due
// when cancel() is called.
TEST_F(NetworkTest, CancelledRequestsNeverCallBack) {
  HttpResponder server(byTarget({{"/x", {200, "x", true}}}));
  bool called = false;
  auto id = net::get(server.base() + "/x", [&](const net::Response&) { called = true; });
  auto refused = net::get("gopher://x", [&](const net::Response&) { called = true; });
  net::cancel(id);
  net::cancel(refused);
  // The condition never holds, so this pumps for the full 300 ms and gives a late callback time to
  // show itself.
  pump([] { return false; }, 300);
  EXPECT_FALSE(called);
  EXPECT_EQ(net::activeCount(), 0u);
}

TEST_F(NetworkTest, DownloadReportsPhasesAndRenamesWhenComplete) {
  std::string payload(300000, 'p');
  HttpResponder server(byTarget({{"/icon.png", {200, payload, true}}}));
  std::vector<net::DownloadEvent> events;
  net::download(server.base() + "/icon.png", platform::Dir::Documents, "icon1.png",
                [&](const net::DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(pump([&] { return !events.empty() && events.back().phase == net::DownloadEvent::Phase::Ended; }));
  EXPECT_EQ(events.front().phase, net::DownloadEvent::Phase::Began);
  EXPECT_EQ(events.front().estimated, 300000);
  const auto& end = events.back();
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(end.bytes, 300000);
  std::int64_t last = 0;
  // Skips the first event (Began) and the last (Ended): with four events, 1 and 2 are checked.
  // Each Progress must report more bytes than the one before; having none at all also passes.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].phase, net::DownloadEvent::Phase::Progress);
    EXPECT_GT(events[i].bytes, last);
    last = events[i].bytes;
  }
  EXPECT_EQ(readAll(dir.path() / "icon1.png"), payload);
  EXPECT_EQ(files(), std::vector<std::string>{"icon1.png"});  // no temporary file left
}

TEST_F(NetworkTest, FailedDownloadsKeepTheOldFileAndLeaveNothingBehind) {
  net::limits().maxDownloadBytes = 1000;
  HttpResponder server(byTarget({{"/big", {200, std::string(5000, 'b'), true}},
                                 {"/bigstream", {200, std::string(5000, 'b'), false}},
                                 {"/gone", {404, "not here", true}}}));
  // The temporary stream closes at the end of the statement, so the text is on disk before any
  // download starts.
  std::ofstream(dir.path() / "old.png") << "previous";
  struct Case {
    std::string url, name;
  } cases[] = {
      {server.base() + "/big", "old.png"},
      {server.base() + "/bigstream", "old.png"},
      {server.base() + "/gone", "old.png"},
      {"ftp://127.0.0.1/x", "new.png"},
      {"file:///etc/passwd", "new.png"},
      {server.base() + "/gone", "../escape.png"},
      {server.base() + "/gone", "sub/dir.png"},
      {server.base() + "/gone", ""},
  };
  std::map<std::size_t, std::vector<net::DownloadEvent>> events;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    net::download(cases[i].url, platform::Dir::Documents, cases[i].name,
                  [&events, i](const net::DownloadEvent& e) { events[i].push_back(e); });
  ASSERT_TRUE(pump([&] {
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (events[i].empty() || events[i].back().phase != net::DownloadEvent::Phase::Ended) return false;
    return true;
  }));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(events[i].size(), 1u) << cases[i].url << " " << cases[i].name;  // Ended only, no Began
    EXPECT_FALSE(events[i].back().ok) << cases[i].url;
    EXPECT_FALSE(events[i].back().response.error.empty()) << cases[i].url;
  }
  EXPECT_EQ(events[2].back().response.status, 404);
  // Three of the cases aim at old.png, so a download may replace the file only after it has
  // succeeded.
  EXPECT_EQ(readAll(dir.path() / "old.png"), "previous");
  EXPECT_EQ(files(), std::vector<std::string>{"old.png"});
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.png"));
}

TEST_F(NetworkTest, SocketSendsAndFramesLines) {
  loopback::SocketPeer peer;
  // Lines read are bounded at 32 characters: the publish line below has 30 once joined and passes,
  // while the run of 100 x is dropped and counted.
  net::Socket s(32);
  ASSERT_TRUE(s.connect("127.0.0.1", peer.port(), 2000));
  EXPECT_TRUE(s.sendLine("cmd=subscribe&topic=cantrel_Bob"));
  ASSERT_TRUE(loopback::pumpUntil([&] { return peer.received("cmd=subscribe&topic=cantrel_Bob"); }, [] {}));
  EXPECT_EQ(peer.rawReceived(), "cmd=subscribe&topic=cantrel_Bob\r\n");

  EXPECT_FALSE(s.readable());
  EXPECT_FALSE(s.readLine());
  peer.send("cmd=publish&topic=a");
  // Waits for the first half to arrive, so that the read below really meets an incomplete line.
  loopback::pumpUntil([&] { return s.readable(); }, [] {});
  EXPECT_FALSE(s.readLine());  // half a line is kept, not handed out
  peer.send("&message={}\r\n" + std::string(100, 'x') + "\r\ncmd=keep\r\n");
  std::vector<std::string> got;
  loopback::pumpUntil([&] { return got.size() == 2; }, [&] {
    if (auto l = s.readLine()) got.push_back(*l);
  });
  EXPECT_EQ(got, (std::vector<std::string>{"cmd=publish&topic=a&message={}", "cmd=keep"}));
  EXPECT_EQ(s.droppedLines(), 1u);

  peer.hangUp();
  // The socket learns of the hang-up by reading, hence the readLine() in each step. A broken
  // socket still counts as open until close(), but refuses to send.
  ASSERT_TRUE(loopback::pumpUntil([&] { return s.broken(); }, [&] { s.readLine(); }));
  EXPECT_TRUE(s.isOpen());
  EXPECT_FALSE(s.sendLine("cmd=keep"));
  s.close();
  EXPECT_FALSE(s.isOpen());
}

// A failed connect leaves the socket closed, and sending or reading on it then just reports
// failure.
TEST_F(NetworkTest, SocketConnectFailsOnAClosedPort) {
  net::Socket s;
  EXPECT_FALSE(s.connect("127.0.0.1", std::to_string(loopback::closedPort()), 1000));
  EXPECT_FALSE(s.isOpen());
  EXPECT_FALSE(s.sendLine("cmd=keep"));
  EXPECT_FALSE(s.readLine());
}
