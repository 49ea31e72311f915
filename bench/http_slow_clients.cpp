// The HTTP server's answer time to a probe while many slow or idle connections are open, and to a
// probe and a real voice upload while many slow uploads are open.
// Goal: the probe's latency with 1,000 slow or idle connections stays within a few times the latency
// with none, far below the game client's 30 s timeout; with 100 slow uploads that each declare the
// largest body and drip it, every real upload is stored (200) within a few times its time with none,
// and no slow upload is refused for bytes it has not sent ("reopened" stays 0).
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
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/server.h"
#include "server/text.h"

namespace {

// A connection to the loopback port from the given loopback address.
int connectTo(int port, const std::string& from = "127.0.0.1") {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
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
    // The timed uploads all come from one address and fill the folder fast.
    o.voiceUploadsPerAddress = 0;
    o.voiceUploadsPerDevice = 0;
    o.voiceDirMaxBytes = std::uint64_t{4} << 30;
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

// Keeps `count` hostile connections open, opening again those the server closes. Heads: half send
// nothing, half drip one header byte every 2 s. Uploads: each sends a voice upload's head declaring the
// largest body the server takes (1 MiB), then drips one body byte every 2 s; four come from each address
// from 127.0.0.2 on, as one address may hold only a few bodies open.
class Stallers {
 public:
  enum class Kind { Heads, Uploads };
  Stallers(int port, int count, Kind kind = Kind::Heads) : port_(port), kind_(kind) {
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
  // How many times the server closed one of them.
  std::size_t reopened() const { return reopened_; }

 private:
  void open(std::size_t i) {
    if (fds_[i] >= 0) {
      ::close(fds_[i]);
      ++reopened_;
    }
    if (kind_ == Kind::Heads) {
      fds_[i] = connectTo(port_);
      if (fds_[i] >= 0 && i % 2 == 1) drip(i);
      return;
    }
    static const std::string head = "POST /chat/upload.php HTTP/1.1\r\nContent-Length: 1048576\r\n\r\nRIFF";
    fds_[i] = connectTo(port_, "127.0.0." + std::to_string(2 + i / 4));
    if (fds_[i] >= 0) ::send(fds_[i], head.data(), head.size(), MSG_NOSIGNAL);
  }
  void drip(std::size_t i) {
    [[maybe_unused]] auto n = ::send(fds_[i], kind_ == Kind::Heads ? "G" : "\0", 1, MSG_NOSIGNAL);
  }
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
        for (std::size_t i = 0; i < fds_.size(); ++i)
          if (kind_ == Kind::Uploads || i % 2 == 1) drip(i);
      }
    }
  }

  int port_;
  Kind kind_;
  std::atomic<std::size_t> reopened_{0};
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A fresh connection, one request, the whole reply read; the reply's status, 0 when no whole answer
// came within 5 s.
int exchange(int port, const std::string& request) {
  int fd = connectTo(port);
  if (fd < 0) return 0;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  int status = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (got.rfind("HTTP/1.1 ", 0) == 0 && got.size() >= 12) status = std::atoi(got.c_str() + 9);
      break;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return status;
}

const std::string kProbe = "GET /new/kv.php?type=lennory&k=Cantrel_iOS_KD2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// A real voice message: a 20 KB WAV file.
std::string voiceUpload() {
  std::string body = std::string("RIFF\0\0\0\0WAVEfmt ", 16) + std::string(20000 - 16, 'v');
  return "POST /chat/upload.php?device_id=bench HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Times the request, each on a fresh connection, while range(0) stallers of the kind are open.
void timeWhileStalled(benchmark::State& state, Stallers::Kind kind, const std::string& request) {
  int port = fixture().server->httpPort();
  Stallers stallers(port, static_cast<int>(state.range(0)), kind);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto _ : state) {
    if (int status = exchange(port, request); status != 200) {
      state.SkipWithError(status ? ("answered " + std::to_string(status)).c_str() : "no answer within 5 s");
      break;
    }
  }
  state.counters["reopened"] = static_cast<double>(stallers.reopened());
}

void BM_ProbeWithStalledConnections(benchmark::State& state) {
  timeWhileStalled(state, Stallers::Kind::Heads, kProbe);
}
BENCHMARK(BM_ProbeWithStalledConnections)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->MinTime(3.0);

void BM_ProbeWithSlowUploads(benchmark::State& state) { timeWhileStalled(state, Stallers::Kind::Uploads, kProbe); }
BENCHMARK(BM_ProbeWithSlowUploads)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

void BM_UploadWithSlowUploads(benchmark::State& state) {
  timeWhileStalled(state, Stallers::Kind::Uploads, voiceUpload());
}
BENCHMARK(BM_UploadWithSlowUploads)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
