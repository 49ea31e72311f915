// The HTTP server's answer time to a probe while many slow or idle connections are open.
// Goal: the probe's latency with 1,000 slow or idle connections stays within a few times the latency
// with none, far below the game client's 30 s timeout.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/server.h"
#include "server/text.h"

namespace {

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One server for the whole run, its log kept out of the figures.
struct Fixture {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tw_bench_http_" + tw::server::randomHex(6));
  std::unique_ptr<tw::server::Server> server;
  int savedErr = -1;
  Fixture() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
      rl.rlim_cur = rl.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &rl);
    }
    tw::server::Options o;
    o.httpPort = 0;
    o.socketPort = 0;
    o.dataDir = dir;
    server = std::make_unique<tw::server::Server>(o);
    std::string err;
    if (!server->start(err)) std::abort();
    savedErr = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  ~Fixture() {
    server.reset();
    ::dup2(savedErr, 2);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Keeps `count` hostile connections open: half send nothing, half drip one header byte every 2 s.
// Those the server closes are opened again.
class Stallers {
 public:
  Stallers(int port, int count) : port_(port) {
    fds_.resize(static_cast<std::size_t>(count), -1);
    for (std::size_t i = 0; i < fds_.size(); ++i) open(i);
    thread_ = std::thread([this] { run(); });
  }
  ~Stallers() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

 private:
  void open(std::size_t i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = connectTo(port_);
    if (fds_[i] >= 0 && i % 2 == 1) drip(i);
  }
  void drip(std::size_t i) { [[maybe_unused]] auto n = ::send(fds_[i], "G", 1, MSG_NOSIGNAL); }
  void run() {
    auto nextDrip = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!stop_) {
      std::vector<pollfd> p;
      for (int fd : fds_) p.push_back({fd, POLLIN, 0});
      ::poll(p.data(), p.size(), 100);
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)) && fds_[i] >= 0) continue;
        char buf[512];
        if (fds_[i] < 0 || ::recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT) <= 0) open(i);
      }
      if (std::chrono::steady_clock::now() >= nextDrip) {
        nextDrip += std::chrono::seconds(2);
        for (std::size_t i = 1; i < fds_.size(); i += 2) drip(i);
      }
    }
  }

  int port_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A fresh connection, one request, the whole reply read; false when no answer came within 5 s.
bool probe(int port) {
  int fd = connectTo(port);
  if (fd < 0) return false;
  const std::string req = "GET /new/kv.php?type=lennory&k=Cantrel_iOS_KD2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string got;
  bool ok = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      ok = got.rfind("HTTP/1.1 200", 0) == 0;
      break;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

void BM_ProbeWithStalledConnections(benchmark::State& state) {
  int port = fixture().server->httpPort();
  Stallers stallers(port, static_cast<int>(state.range(0)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto _ : state) {
    if (!probe(port)) {
      state.SkipWithError("no answer within 5 s");
      break;
    }
  }
}
BENCHMARK(BM_ProbeWithStalledConnections)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
