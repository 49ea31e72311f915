#pragma once
// A server on ephemeral loopback ports with a fresh data folder, an HTTP client and a line client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "server/server.h"
#include "server/text.h"
#include "tests/support/temp_dir.h"  // from the top, as the server's own tree builds these tests too

namespace tw::server::testing {

// One connection to a loopback port, from 127.0.0.1 or another loopback address; reads wait at most
// timeoutMs.
class LineClient {
 public:
  explicit LineClient(int port, const std::string& from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close();
      return;
    }
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
  }
  ~LineClient() { close(); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool ok() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void sendRaw(const std::string& s) {
    std::size_t off = 0;
    while (fd_ >= 0 && off < s.size()) {
      ssize_t n = ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<std::size_t>(n);
    }
  }
  void send(const std::string& line) { sendRaw(line + "\r\n"); }
  std::optional<std::string> read(int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (auto nl = buf_.find("\r\n"); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 2);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (fd_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char tmp[4096];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return std::nullopt;
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }
  // What has come within timeoutMs: the bytes, "" once the peer closed, nothing on a time-out.
  std::optional<std::string> readSome(int timeoutMs) {
    if (!buf_.empty()) return std::exchange(buf_, std::string());
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    char tmp[4096];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n < 0) return std::string();  // a reset counts as closed
    return std::string(tmp, static_cast<std::size_t>(n));
  }
  // Signs in as the player with a token of the game server.
  bool auth(const std::string& name, const std::string& token) {
    send("cmd=auth&topic=" + name + "&message={\"token\":\"" + token + "\"}");
    return read() == "cmd=auth&res=1&topic=" + name;
  }
  // Subscribes and waits for the server's confirmation, so later steps see the subscription.
  bool subscribe(const std::string& topic) {
    send("cmd=subscribe&topic=" + topic);
    return read() == "cmd=subscribe&res=1&topic=" + topic;
  }

 private:
  int fd_ = -1;
  std::string buf_;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startServer(0, 0);
    http_ = std::make_unique<httplib::Client>("127.0.0.1", server_->httpPort());
    http_->set_connection_timeout(3, 0);
    http_->set_read_timeout(5, 0);
    http_->set_url_encode(false);  // targets are written already encoded, as the game sends them
  }
  // Changes the server's settings before it starts.
  virtual void configure(Options&) {}
  // A new server on the same ports and data folder, as after a restart.
  void restartOnSamePorts() {
    const int httpPort = server_->httpPort(), socketPort = server_->socketPort();
    server_.reset();
    startServer(httpPort, socketPort);
  }
  void TearDown() override {
    http_.reset();
    server_.reset();
  }

  struct Answer {
    int status = 0;
    std::string body;
  };
  Answer get(const std::string& target) {
    auto r = http_->Get(target);
    if (!r) return {};
    return {r->status, r->body};
  }
  Answer post(const std::string& target, const std::string& body) {
    auto r = http_->Post(target, body, "application/octet-stream");
    if (!r) return {};
    return {r->status, r->body};
  }
  // Registers a device and claims its name (given encoded).
  void player(const std::string& device, const std::string& encodedName) {
    ASSERT_EQ(get("/api/reg.php?device_id=" + device + "&plat=android&ver=1.2").body, "ok");
    ASSERT_EQ(get("/api/account.php?device_id=" + device + "&uid=" + encodedName).body, "ok");
  }

  // The socket sign-in token the game server gives the device for the name (given encoded).
  std::string token(const std::string& device, const std::string& encodedName) {
    return get("/api/token.php?device_id=" + device + "&uid=" + encodedName).body;
  }
  bool signIn(LineClient& c, const std::string& device, const std::string& name) {
    return c.auth(name, token(device, name));
  }
  // The wins and losses the game server holds for a device; -1 each when it gives no record.
  std::pair<int, int> recorded(const std::string& device) {
    const auto info = nlohmann::json::parse(get("/api/get_info.php?device_id=" + device).body, nullptr, false);
    if (!info.is_object()) return {-1, -1};
    return {info.value("win", -1), info.value("lose", -1)};
  }

  tw::test::TempDir scratch_{"tw_server_test_"};
  const std::filesystem::path dir_ = scratch_.path();
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> http_;

 private:
  void startServer(int httpPort, int socketPort) {
    Options o;
    o.httpPort = httpPort;
    o.socketPort = socketPort;
    o.dataDir = dir_;
    o.maxUploadBytes = 64 * 1024;
    configure(o);
    server_ = std::make_unique<Server>(o);
    std::string err;
    ASSERT_TRUE(server_->start(err)) << err;
  }
};

}  // namespace tw::server::testing
