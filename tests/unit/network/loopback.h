/*
 * Gives tests a real TCP partner in the same process. Each fake opens its listening socket in the
 * constructor, so the port is known before its worker thread starts accepting. That thread polls
 * in short slices and checks a stop flag between them, while what it records is handed to the test
 * as copies made under a mutex. The HTTP fake answers one request per connection and then closes;
 * the line fake holds one connection at a time and sends what has been queued for it.
 */
#pragma once
// Small loopback fakes for network tests: an HTTP responder and a line-socket peer, each on 127.0.0.1 with
// an ephemeral port and its own thread. Both stop at destruction, or by themselves after a minute.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

using Clock = std::chrono::steady_clock;
constexpr auto kLifetime = std::chrono::seconds(60);

// Returns a listening descriptor that the caller must close, with its port number in port. A
// failed bind or listen gives -1 and leaves port as it was.
inline int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  // Port 0 in the bind let the kernel pick a free port, so the number has to be read back from the
  // socket, and it comes in network byte order.
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A port on which nothing listens (bound once, then released).
inline int closedPort() {
  int port = 0;
  int fd = listenLoopback(port);
  ::close(fd);
  return port;
}

inline bool writeAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    // send() may take only part of the data, so off moves on by what was taken. MSG_NOSIGNAL turns
    // a write to a closed connection into an error return; otherwise SIGPIPE would end the test
    // process.
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += std::size_t(n);
  }
  return true;
}

// Runs step() until it gives true or the real-time budget runs out.
inline bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step, int budgetMs = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(budgetMs);
  while (Clock::now() < end) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return done();
}

class HttpResponder {
public:
  struct Request {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // names in lower case
  };
  struct Reply {
    int status = 200;
    std::string body;
    bool withLength = true;  // false: the reply ends when the connection closes
  };
  using Handler = std::function<Reply(const Request&)>;

  explicit HttpResponder(Handler h) : handler_(std::move(h)) {
    fd_ = listenLoopback(port_);
    // Started in the body, once every member is initialised: thread_ is declared before m_ and
    // requests_, so starting it in the initialiser list would let run() use them too early.
    thread_ = std::thread([this] { run(); });
  }
  ~HttpResponder() {
    stop_ = true;
    // The thread must be gone before the descriptor is closed, since run() may still be polling or
    // accepting on it.
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> l(m_);
    return requests_;
  }

private:
  void run() {
    auto end = Clock::now() + kLifetime;
    while (!stop_ && Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      serve(c);
      ::close(c);
    }
  }
  // Appends one chunk of up to 8192 bytes. Gives false after two seconds of silence, on a closed
  // or failed connection, and when buf has reached 32 MiB.
  bool readMore(int c, std::string& buf) {
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    char tmp[8192];
    ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf.append(tmp, std::size_t(n));
    return buf.size() < (32u << 20);
  }
  void serve(int c) {
    std::string buf;
    std::size_t headEnd;
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos)
      if (!readMore(c, buf)) return;
    Request r;
    std::string head = buf.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // For "GET /ok HTTP/1.1" the spaces are at 3 and 7, so the target is the 3 characters from 4,
    // "/ok".
    std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      std::size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string h = head.substr(pos, e - pos);
      if (auto colon = h.find(':'); colon != std::string::npos) {
        std::string name = h.substr(0, colon);
        for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = h.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        r.headers[name] = value;
      }
      pos = e + 2;
    }
    std::size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    r.body = buf.substr(headEnd + 4);
    while (r.body.size() < length) {
      std::string more;
      if (!readMore(c, more)) break;
      r.body += more;
    }
    {
      // Recorded before the reply goes out, so a client that has its answer will find the request
      // in requests().
      std::lock_guard<std::mutex> l(m_);
      requests_.push_back(r);
    }
    Reply rep = handler_(r);
    std::string out = "HTTP/1.1 " + std::to_string(rep.status) + " X\r\nConnection: close\r\n";
    if (rep.withLength) out += "Content-Length: " + std::to_string(rep.body.size()) + "\r\n";
    out += "\r\n" + rep.body;
    writeAll(c, out);
  }

  Handler handler_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<Request> requests_;
};

// Accepts connections one after another; records each received line (without "\r\n") and writes what the
// test queues. onLine runs on the peer's thread and may queue replies.
class SocketPeer {
public:
  using OnLine = std::function<void(const std::string& line, SocketPeer& peer)>;
  explicit SocketPeer(OnLine onLine = {}) : onLine_(std::move(onLine)) {
    fd_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~SocketPeer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string port() const { return std::to_string(port_); }
  void send(const std::string& raw) {
    std::lock_guard<std::mutex> l(m_);
    outbox_ += raw;
  }
  void sendLine(const std::string& line) { send(line + "\r\n"); }
  // Drops the current connection.
  void hangUp() { hangUp_ = true; }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> l(m_);
    return lines_;
  }
  bool received(const std::string& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  std::string rawReceived() const {
    std::lock_guard<std::mutex> l(m_);
    return raw_;
  }
  int connections() const { return connections_; }

private:
  void run() {
    auto end = Clock::now() + kLifetime;
    int c = -1;
    std::string partial;
    while (!stop_ && Clock::now() < end) {
      if (c < 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) ++connections_;
        continue;
      }
      // Looked at only while a connection is open, so a hangUp() called earlier drops the next
      // connection made. It comes before the outbox, whose content then waits for a later
      // connection.
      if (hangUp_) {
        ::close(c);
        c = -1;
        hangUp_ = false;
        continue;
      }
      std::string out;
      {
        std::lock_guard<std::mutex> l(m_);
        // Taken out under the lock but written after it, so a slow write does not hold up a test
        // calling send().
        out.swap(outbox_);
      }
      if (!out.empty()) writeAll(c, out);
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      char tmp[4096];
      ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
      if (n <= 0) {
        ::close(c);
        c = -1;
        continue;
      }
      partial.append(tmp, std::size_t(n));
      {
        std::lock_guard<std::mutex> l(m_);
        raw_.append(tmp, std::size_t(n));
      }
      std::size_t nl;
      while ((nl = partial.find("\r\n")) != std::string::npos) {
        std::string line = partial.substr(0, nl);
        partial.erase(0, nl + 2);
        {
          std::lock_guard<std::mutex> l(m_);
          lines_.push_back(line);
        }
        // Called with m_ released, because the callback may call send() or lines(), which lock it,
        // and a std::mutex must not be locked twice by one thread.
        if (onLine_) onLine_(line, *this);
      }
    }
    if (c >= 0) ::close(c);
  }

  OnLine onLine_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, hangUp_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  mutable std::mutex m_;
  std::string outbox_, raw_;
  std::vector<std::string> lines_;
};

}  // namespace loopback
