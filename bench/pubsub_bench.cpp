// The publish / subscribe socket server under one load, and redis-server under the same load when it is
// installed: publishing to 1 and to 100 subscribers, and a one-pair round trip with 0 and with 1,000
// idle connections open. Each client uses its server's own protocol; the socket server runs in this
// process, redis-server in its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/pubsub.h"

// Passed to posix_spawnp so that redis-server gets this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Ends the whole process from whichever thread calls it, so the helpers below need no error
// results.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pubsub_bench: %s\n", what);
  std::exit(1);
}

// Returns -1 on failure instead of calling fail(), because runRedis() retries until the server
// listens. The caller owns the descriptor; SOCK_CLOEXEC keeps it from leaking into the
// redis-server child.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Without this, small messages could wait in the kernel to be merged with later ones, which
  // would distort the round-trip times.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send() may accept only part of the data, so the loop goes on from the offset reached.
void sendAll(int fd, const std::string& s) {
  for (std::size_t off = 0; off < s.size();) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) fail("send failed");
    off += static_cast<std::size_t>(n);
  }
}

// Counts bytes and discards them without comparing the content. It never asks for more than n, so
// the bytes of the following message stay in the socket.
void readExactly(int fd, std::size_t n) {
  char buf[65536];
  while (n > 0) {
    ssize_t r = ::recv(fd, buf, std::min(n, sizeof buf), 0);
    if (r <= 0) fail("connection ended early");
    n -= static_cast<std::size_t>(r);
  }
}

// What a client writes and reads for each step, in the server's own protocol.
struct Protocol {
  const char* name;
  std::string (*subscribe)(const std::string& topic);
  // The functions for expected input serve only for their lengths, so they must match the server's
  // bytes in size. For topic "ping" the tarnwick confirmation is 32 bytes.
  std::string (*subscribed)(const std::string& topic);
  std::string (*publish)(const std::string& topic, const std::string& message);
  std::string (*delivered)(const std::string& topic, const std::string& message);
  std::string (*published)(int subscribers);  // the publisher's own answer
  std::string ping, pong;
  // Whether a subscribed connection can also publish. If not, roundTrip() opens separate
  // connections for publishing.
  bool subscriberMayPublish;
};

// A length-prefixed string: "ping" becomes $4, line end, ping, line end.
std::string bulk(const std::string& s) { return "$" + std::to_string(s.size()) + "\r\n" + s + "\r\n"; }

// A delivery has the same text as the publish command, and the publisher gets no answer, so its
// expected length is 0. Topic and message are inserted without escaping.
const Protocol kOurs{
    "tarnwick",
    [](const std::string& t) { return "cmd=subscribe&topic=" + t + "\r\n"; },
    [](const std::string& t) { return "cmd=subscribe&res=1&topic=" + t + "\r\n"; },
    [](const std::string& t, const std::string& m) { return "cmd=publish&topic=" + t + "&message=" + m + "\r\n"; },
    [](const std::string& t, const std::string& m) { return "cmd=publish&topic=" + t + "&message=" + m + "\r\n"; },
    [](int) { return std::string(); },
    "cmd=keep\r\n",
    "cmd=keep&res=1\r\n",
    true,
};

// The ":1" in the confirmation is the connection's subscription count, right because each
// connection here subscribes once. The publish answer carries the receiver count, so its length
// varies: 4 bytes for 1 subscriber, 6 for 100.
const Protocol kRedis{
    "redis",
    [](const std::string& t) { return "*2\r\n" + bulk("SUBSCRIBE") + bulk(t); },
    [](const std::string& t) { return "*3\r\n" + bulk("subscribe") + bulk(t) + ":1\r\n"; },
    [](const std::string& t, const std::string& m) { return "*3\r\n" + bulk("PUBLISH") + bulk(t) + bulk(m); },
    [](const std::string& t, const std::string& m) { return "*3\r\n" + bulk("message") + bulk(t) + bulk(m); },
    [](int n) { return ":" + std::to_string(n) + "\r\n"; },
    "PING\r\n",
    "+PONG\r\n",
    false,
};

const std::string kMessage = R"({"state":10,"data":"a chat line of the usual length, forty"})";

// Waits for the confirmation before returning. A message published before the subscription took
// effect would not arrive, and the readers' byte counts would never be reached.
int subscriber(const Protocol& p, int port, const std::string& topic) {
  int fd = connectTo(port);
  if (fd < 0) fail("cannot connect");
  sendAll(fd, p.subscribe(topic));
  readExactly(fd, p.subscribed(topic).size());
  return fd;
}

// Messages published per second to `subs` subscribers; the publisher stays at most a window ahead of
// the slowest subscriber, so no reader is cut for lagging.
double fanOut(const Protocol& p, int port, int subs, int messages) {
  const std::string topic = "fan" + std::to_string(subs);
  std::vector<int> fds;
  for (int i = 0; i < subs; ++i) fds.push_back(subscriber(p, port, topic));
  int pub = connectTo(port);
  if (pub < 0) fail("cannot connect");
  const std::size_t frame = p.delivered(topic, kMessage).size();
  const std::size_t answer = p.published(subs).size();
  // Complete messages received by the slowest subscriber; written by the reader thread and read by
  // the publishing loop.
  std::atomic<long> slowest{0};

  std::thread reader([&] {
    std::vector<pollfd> pfds;
    for (int fd : fds) pfds.push_back({fd, POLLIN, 0});
    // The publisher goes last, so indexes below `subs` are subscribers and got.back() is the
    // publisher. Its answers are drained too, so they do not pile up while it sends.
    pfds.push_back({pub, POLLIN, 0});
    std::vector<std::size_t> got(pfds.size(), 0);
    const std::size_t want = std::size_t(messages) * frame, wantAnswers = std::size_t(messages) * answer;
    char buf[1 << 16];
    for (;;) {
      bool done = got.back() >= wantAnswers;
      for (int i = 0; i < subs; ++i) done = done && got[i] >= want;
      if (done) break;
      if (::poll(pfds.data(), pfds.size(), 1000) <= 0) fail("subscribers stalled");
      for (std::size_t i = 0; i < pfds.size(); ++i) {
        if (!(pfds[i].revents & POLLIN)) continue;
        ssize_t n = ::recv(pfds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) fail("a subscriber was cut");
        got[i] += std::size_t(n);
      }
      // Integer division drops a partly received message. The minimum leaves out the last entry,
      // the publisher.
      slowest = long(*std::min_element(got.begin(), got.begin() + subs) / frame);
    }
  });

  // The wait ends at a lead of 2000 and a batch adds 50, so the publisher can be up to 2050
  // messages ahead.
  constexpr int kWindow = 2000, kBatch = 50;
  std::string batch;
  for (int i = 0; i < kBatch; ++i) batch += p.publish(topic, kMessage);
  const std::string one = p.publish(topic, kMessage);
  auto t0 = Clock::now();
  for (int sent = 0; sent < messages;) {
    while (sent - slowest.load() > kWindow) std::this_thread::yield();
    // Whole batches first, then single messages: 120 would go out as two batches and 20 singles.
    if (messages - sent >= kBatch) {
      sendAll(pub, batch);
      sent += kBatch;
    } else {
      sendAll(pub, one);
      ++sent;
    }
  }
  // Joining before the clock is read makes the time include the last delivery.
  reader.join();
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  for (int fd : fds) ::close(fd);
  ::close(pub);
  // Counts published messages, not deliveries: 20,000 messages to 100 subscribers count as 20,000,
  // although 2,000,000 arrive.
  return messages / seconds;
}

// Mean microseconds for a message to go from A to B and an answer back, with `idle` other connections.
double roundTrip(const Protocol& p, int port, int idle, int rounds) {
  std::vector<int> idleFds;
  for (int i = 0; i < idle; ++i) {
    int fd = connectTo(port);
    if (fd < 0) fail("cannot open the idle connections");
    // A connect can succeed before the server accepts it; the answered ping shows that the server
    // is already serving this connection.
    sendAll(fd, p.ping);
    readExactly(fd, p.pong.size());
    idleFds.push_back(fd);
  }
  // The topics cross: A publishes "ping" and listens to "pong", B the other way round.
  int subA = subscriber(p, port, "pong"), subB = subscriber(p, port, "ping");
  int pubA = p.subscriberMayPublish ? subA : connectTo(port);
  int pubB = p.subscriberMayPublish ? subB : connectTo(port);
  const std::string ping = p.publish("ping", kMessage), pong = p.publish("pong", kMessage);
  const std::size_t pingIn = p.delivered("ping", kMessage).size(), pongIn = p.delivered("pong", kMessage).size();
  // Untimed rounds at the start, so connection and thread start-up stay out of the mean.
  const int warm = 500;
  // Answers exactly as many messages as the main loop sends, so the thread ends by itself and the
  // join returns.
  std::thread b([&] {
    for (int i = 0; i < warm + rounds; ++i) {
      readExactly(subB, pingIn);
      sendAll(pubB, pong);
    }
  });
  Clock::time_point t0;
  for (int i = 0; i < warm + rounds; ++i) {
    if (i == warm) t0 = Clock::now();
    sendAll(pubA, ping);
    readExactly(subA, pongIn);
  }
  double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
  b.join();
  // The publishers' own answers were left unread; closing drops them.
  for (int fd : idleFds) ::close(fd);
  for (int fd : {subA, subB}) ::close(fd);
  // With a shared connection pubA and pubB are the descriptors closed just above, so they must not
  // be closed again.
  if (!p.subscriberMayPublish)
    for (int fd : {pubA, pubB}) ::close(fd);
  return us;
}

struct Results {
  double fan1 = 0, fan100 = 0, rtt0 = 0, rtt1000 = 0;
};

Results runAll(const Protocol& p, int port) {
  Results r;
  r.fan1 = fanOut(p, port, 1, 400000);
  r.fan100 = fanOut(p, port, 100, 20000);
  r.rtt0 = roundTrip(p, port, 0, 20000);
  r.rtt1000 = roundTrip(p, port, 1000, 20000);
  return r;
}

// Splits PATH at the colons and skips empty entries. "/usr/bin:/bin" gives the ranges 0 to 8 and 9
// to 13; then `at` is 14, past the size, and the loop ends.
bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', at), dirs.size());
    std::string file = dirs.substr(at, end - at) + "/" + program;
    if (end > at && ::access(file.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Binds to port 0, which lets the kernel pick a free port, and reads the choice back with
// getsockname().
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Empty when redis-server is not on the path, cannot be spawned, or does not accept a connection
// in time.
std::optional<Results> runRedis() {
  if (!onPath("redis-server")) return std::nullopt;
  int port = freePort();
  std::string portText = std::to_string(port);
  std::vector<std::string> args{"redis-server", "--port", portText, "--bind", "127.0.0.1", "--save", "",
                                "--appendonly", "no", "--loglevel", "warning", "--maxclients", "4096"};
  std::vector<char*> argv;
  // These pointers refer to the strings in `args`, which must stay unchanged until the spawn. The
  // array has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sends the child's standard output to /dev/null, so that it does not mix with the result table.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "redis-server", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return std::nullopt;
  std::optional<Results> r;
  // Up to 200 tries with 25 ms between them, about 5 seconds for the server to start listening.
  for (int i = 0; i < 200; ++i) {
    int fd = connectTo(port);
    if (fd >= 0) {
      ::close(fd);
      r = runAll(kRedis, port);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return r;
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  tw::server::PubSub ours;
  std::string error;
  if (!ours.start("127.0.0.1", 0, error)) fail(error.c_str());
  Results mine = runAll(kOurs, ours.port());
  // Stopped before redis-server starts, so the two servers do not compete for the machine.
  ours.stop();
  std::optional<Results> redis = runRedis();

  std::printf("%-36s %14s %14s\n", "", "tarnwick", redis ? "redis" : "redis (absent)");
  auto row = [&](const char* what, double a, std::optional<double> b, const char* unit) {
    if (b) std::printf("%-36s %14.0f %14.0f  %s\n", what, a, *b, unit);
    else std::printf("%-36s %14.0f %14s  %s\n", what, a, "-", unit);
  };
  // Takes a pointer to a member, so one helper fetches any column; an absent redis gives an empty
  // value, printed as "-".
  auto pick = [&](double Results::*f) { return redis ? std::optional<double>((*redis).*f) : std::nullopt; };
  row("publish to 1 subscriber", mine.fan1, pick(&Results::fan1), "messages/s");
  row("publish to 100 subscribers", mine.fan100, pick(&Results::fan100), "messages/s");
  auto rttRow = [&](const char* what, double a, std::optional<double> b) {
    if (b) std::printf("%-36s %14.1f %14.1f  us\n", what, a, *b);
    else std::printf("%-36s %14.1f %14s  us\n", what, a, "-");
  };
  rttRow("round trip, 0 idle connections", mine.rtt0, pick(&Results::rtt0));
  rttRow("round trip, 1000 idle connections", mine.rtt1000, pick(&Results::rtt1000));
  return 0;
}
