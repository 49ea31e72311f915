// The socket server under load: line framing, queued bytes over slow readers, the descriptor limit.
#include <algorithm>
#include <thread>

#include "fixture.h"
#include "limited_server.h"
#include "server/lines.h"
#include "server/pubsub.h"

namespace tw::server::testing {
namespace {

// Checks the limits of the socket server at three levels. LineReader is fed directly to test
// framing, PubSub runs inside the test process for long lines and slow readers, and a second
// PubSub runs in a forked child for the descriptor limit, since that limit and the descriptors
// belong to a whole process. The child takes its orders over a pipe and answers each one, so the
// test knows when the descriptors are taken or free again.
struct Framed {
  std::vector<std::string> lines;
  int overlong = 0;
};

Framed frame(const std::vector<std::string_view>& chunks, std::size_t maxLine) {
  LineReader r(maxLine);
  Framed out;
  // Each line is copied into a string, so the result does not depend on how long the callback's
  // view stays valid.
  for (auto c : chunks)
    r.feed(c, [&](std::string_view l) { out.lines.emplace_back(l); }, [&] { ++out.overlong; });
  return out;
}

// The bound is 8 bytes without the line ending. "12345678\r\n" passes because its CR belongs to
// the ending, while in "1234567\r8\r\n" the CR is content and makes 9 bytes. A last piece without
// a line feed, such as "c", is not reported.
TEST(SocketLines, SameLinesHoweverTheBytesAreSplit) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
    int overlong;
  } cases[] = {
      {"ends with and without CR", "a\r\nb\nc", {"a", "b"}, 0},
      {"line of the bound with CR LF", "12345678\r\nok\r\n", {"12345678", "ok"}, 0},
      {"one byte over the bound", "123456789\r\nok\n", {"ok"}, 1},
      {"CR inside a line counts", "1234567\r8\r\n", {}, 1},
      {"empty lines kept", "\r\n\n", {"", ""}, 0},
      {"long line skipped to its end", std::string(40, 'x') + "\nafter\n", {"after"}, 1},
  };
  for (const auto& c : cases) {
    std::string_view in = c.input;
    auto check = [&](const Framed& f, const std::string& how) {
      EXPECT_EQ(f.lines, c.lines) << c.what << " " << how;
      EXPECT_EQ(f.overlong, c.overlong) << c.what << " " << how;
    };
    check(frame({in}, 8), "whole");
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(in.substr(i, 1));
    check(frame(bytes, 8), "byte by byte");
    // The cut after the CR of "12345678\r\n" is the hard one: 9 bytes have arrived, and only the
    // next byte tells whether the line is too long.
    for (std::size_t cut = 1; cut < in.size(); ++cut)
      check(frame({in.substr(0, cut), in.substr(cut)}, 8), "cut at " + std::to_string(cut));
  }
}

class SocketServer : public ::testing::Test {
 protected:
  void start(PubSubLimits limits = {}) {
    ps = std::make_unique<PubSub>(limits);
    std::string err;
    // Port 0 lets the system pick a free port, which the tests then read from port().
    ASSERT_TRUE(ps->start("127.0.0.1", 0, err)) << err;
  }
  std::unique_ptr<PubSub> ps;
};

TEST_F(SocketServer, ALineOfTheBoundIsTakenWhenItsLineFeedComesLater) {
  start();
  LineClient a(ps->port()), b(ps->port());
  ASSERT_TRUE(a.subscribe("t1"));
  const std::string head = "cmd=publish&topic=t1&message=";
  // The whole line, command included, has 16384 bytes.
  const std::string line = head + std::string(16 * 1024 - head.size(), 'x');
  for (const std::string& l : {line, line + "y"}) {
    b.sendRaw(l + "\r");
    // The pause makes it likely that the server reads the CR and the line feed separately.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    b.sendRaw("\n");
  }
  EXPECT_EQ(a.read(), line);
  EXPECT_EQ(b.read(), "cmd=error&res=0");  // the one a byte longer
  EXPECT_FALSE(a.read(200));
}

// A subscriber that never reads, with a small receive buffer so the server's queue fills quickly.
int slowSubscriber(int port, const std::string& topic) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The buffer is set before connecting so that it already limits the window offered to the
  // server.
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  // The reply is not awaited, so the caller has to check by the subscriber count that the topic
  // was joined. The caller also closes the descriptor.
  std::string line = "cmd=subscribe&topic=" + topic + "\r\n";
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  return fd;
}

// Reads until the server ends the connection; false if it is still open after a while.
bool endedByServer(int fd) {
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 3 seconds start anew after each read, since queued data must be drained before the end
    // of the stream shows.
    if (::poll(&p, 1, 3000) <= 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A reset counts as an end just like an orderly close.
    if (n <= 0) return true;
  }
}

TEST_F(SocketServer, SlowReadersAreCutOnceTheTotalQueueIsSpent) {
  PubSubLimits limits;
  limits.maxQueuedTotal = 1024 * 1024;  // each reader alone may still lag by its own 1 MiB
  start(limits);
  std::vector<int> slow;
  for (int i = 0; i < 8; ++i) slow.push_back(slowSubscriber(ps->port(), "flood"));
  LineClient fast(ps->port()), pub(ps->port());
  ASSERT_TRUE(fast.subscribe("flood"));
  while (ps->subscriberCount("flood") < 9) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  const std::string line = "cmd=publish&topic=flood&message=" + std::string(2000, 'm');
  std::size_t peak = 0;
  int got = 0;
  // Each line has 2032 bytes, so 2000 of them come to about 4 MB per reader. Reading 20 back after
  // sending 20 keeps the fast reader at most about 40 KB behind, while the slow ones only fall
  // further back.
  for (int batch = 0; batch < 100; ++batch) {
    for (int i = 0; i < 20; ++i) pub.send(line);
    for (int i = 0; i < 20; ++i) got += fast.read() == line;
    peak = std::max(peak, ps->queuedBytes());
  }
  EXPECT_EQ(got, 2000) << "a reader that keeps up loses nothing";
  EXPECT_LT(peak, 2 * limits.maxQueuedTotal) << "eight lagging readers would hold 8 MiB without the total";
  for (int fd : slow) {
    EXPECT_TRUE(endedByServer(fd));
    ::close(fd);
  }
  // Only the fast reader is left.
  EXPECT_EQ(ps->subscriberCount("flood"), 1u);
}

// The server's CPU time while out of descriptors is measured by bench/pubsub_descriptors.cpp.
TEST(SocketDescriptors, CapStaysBelowTheLimitAndExhaustionRefusesWithoutHanging) {
  LimitedServer s;
  ASSERT_GT(s.pid, 0);
  ASSERT_GT(s.port, 0);
  EXPECT_EQ(s.soft, 64) << "the soft limit is raised to the hard one";
  EXPECT_GT(s.cap, 32);
  EXPECT_LT(s.cap, 64);

  // Connections past the cap are closed at once; those within it are served.
  {
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < s.cap + 5; ++i) clients.push_back(std::make_unique<LineClient>(s.port));
    int served = 0;
    for (auto& c : clients) served += answersKeep(*c);
    EXPECT_EQ(served, s.cap);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server closes its ends

  // With every descriptor taken, a new connection is refused.
  ASSERT_TRUE(s.order('x'));
  for (int i = 0; i < 5; ++i) {
    LineClient late(s.port);
    EXPECT_FALSE(answersKeep(late, 300));
  }

  // Once descriptors are free again, connections are served.
  ASSERT_TRUE(s.order('f'));
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    LineClient again(s.port);
    served = answersKeep(again, 200);
  }
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace tw::server::testing
