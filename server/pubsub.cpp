#include "server/pubsub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/text.h"

namespace tw::server {

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kReadPerTurn = 256 * 1024;  // per connection and poll round, so one sender cannot starve others
}  // namespace

struct PubSub::Impl {
  struct Conn {
    int fd = -1;
    std::string in, out;
    std::set<std::string> topics;
    bool discarding = false;  // inside an over-long line, waiting for its end
    bool closing = false;
  };

  PubSubLimits limits;
  mutable std::mutex mu;
  std::map<int, Conn> conns;  // by fd
  std::map<std::string, std::set<int>> subscribers;
  CloseHook hook;
  int listenFd = -1, wakeFd = -1, boundPort = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void wake() {
    std::uint64_t one = 1;
    if (wakeFd < 0) return;
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
  }

  void queue(Conn& c, std::string_view line) {
    if (c.closing) return;
    if (c.out.size() + line.size() + 2 > limits.maxQueued) {
      std::cerr << "pubsub: reader too slow, closing connection\n";
      c.closing = true;
      return;
    }
    c.out.append(line);
    c.out.append("\r\n");
  }

  void deliver(const std::string& topic, const std::string& message, int except) {
    auto it = subscribers.find(topic);
    if (it == subscribers.end()) return;
    std::string line = "cmd=publish&topic=" + topic + "&message=" + message;
    for (int fd : it->second) {
      if (fd == except) continue;
      auto c = conns.find(fd);
      if (c != conns.end()) queue(c->second, line);
    }
  }

  bool validTopic(const std::optional<std::string>& t) const {
    return t && isPlainText(*t, limits.maxTopic) && t->find('&') == std::string::npos;
  }

  void handleLine(Conn& c, std::string_view line) {
    SocketCommand sc = parseSocketLine(line);
    const std::string& cmd = sc.cmd;
    if (cmd == "subscribe") {
      bool ok = validTopic(sc.topic) &&
                (c.topics.count(*sc.topic) || c.topics.size() < limits.maxTopicsPerConnection);
      if (ok) {
        c.topics.insert(*sc.topic);
        subscribers[*sc.topic].insert(c.fd);
        queue(c, "cmd=subscribe&res=1&topic=" + *sc.topic);
      } else {
        queue(c, "cmd=subscribe&res=0");
      }
    } else if (cmd == "unsubscribe") {
      if (validTopic(sc.topic)) {
        c.topics.erase(*sc.topic);
        if (auto it = subscribers.find(*sc.topic); it != subscribers.end()) {
          it->second.erase(c.fd);
          if (it->second.empty()) subscribers.erase(it);
        }
        queue(c, "cmd=unsubscribe&res=1&topic=" + *sc.topic);
      } else {
        queue(c, "cmd=unsubscribe&res=0");
      }
    } else if (cmd == "publish") {
      // No answer on success: the sender's own client would read it as a publish.
      if (validTopic(sc.topic) && sc.message)
        deliver(*sc.topic, *sc.message, c.fd);
      else
        queue(c, "cmd=publish&res=0");
    } else if (cmd == "keep") {
      queue(c, "cmd=keep&res=1");
    } else if (cmd == "query_topic_num") {
      if (validTopic(sc.topic)) {
        auto it = subscribers.find(*sc.topic);
        std::size_t n = it == subscribers.end() ? 0 : it->second.size();
        queue(c, "cmd=query_topic_num&res=1&topic=" + *sc.topic + "&num=" + std::to_string(n));
      } else {
        queue(c, "cmd=query_topic_num&res=0");
      }
    } else {
      queue(c, "cmd=error&res=0");
    }
  }

  void feed(Conn& c, const char* data, std::size_t n) {
    c.in.append(data, n);
    std::size_t start = 0;
    for (;;) {
      auto nl = c.in.find('\n', start);
      if (nl == std::string::npos) break;
      std::string_view line(c.in.data() + start, nl - start);
      start = nl + 1;
      if (c.discarding) {
        c.discarding = false;
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > limits.maxLine) {
        queue(c, "cmd=error&res=0");
        continue;
      }
      if (!line.empty()) handleLine(c, line);
    }
    c.in.erase(0, start);
    if (c.in.size() > limits.maxLine) {
      // Drop what has come of an over-long line and skip the rest of it up to its end.
      c.in.clear();
      if (!c.discarding) queue(c, "cmd=error&res=0");
      c.discarding = true;
    }
  }

  void readFrom(Conn& c) {
    char buf[kReadChunk];
    std::size_t total = 0;
    while (total < kReadPerTurn && !c.closing) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        feed(c, buf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        c.closing = true;
      } else {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.closing = true;
        break;
      }
    }
  }

  void flush(Conn& c) {
    while (!c.out.empty()) {
      ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (n > 0) {
        c.out.erase(0, static_cast<std::size_t>(n));
      } else {
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          c.out.clear();
          c.closing = true;
        }
        break;
      }
    }
  }

  void acceptAll() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (conns.size() >= limits.maxConnections) {
        ::close(fd);
        continue;
      }
      Conn c;
      c.fd = fd;
      conns.emplace(fd, std::move(c));
    }
  }

  // Removes closed connections; gives their topics for the close hook.
  std::vector<std::vector<std::string>> reap() {
    std::vector<std::vector<std::string>> closed;
    for (auto it = conns.begin(); it != conns.end();) {
      Conn& c = it->second;
      if (!c.closing) {
        ++it;
        continue;
      }
      flush(c);  // best effort for a last error line
      for (const auto& t : c.topics) {
        auto s = subscribers.find(t);
        if (s == subscribers.end()) continue;
        s->second.erase(c.fd);
        if (s->second.empty()) subscribers.erase(s);
      }
      closed.emplace_back(c.topics.begin(), c.topics.end());
      ::close(c.fd);
      it = conns.erase(it);
    }
    return closed;
  }

  void run() {
    std::vector<pollfd> fds;
    while (!stopping) {
      fds.clear();
      fds.push_back({listenFd, POLLIN, 0});
      fds.push_back({wakeFd, POLLIN, 0});
      {
        std::lock_guard lock(mu);
        for (auto& [fd, c] : conns)
          fds.push_back({fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
      }
      int n = ::poll(fds.data(), fds.size(), 500);
      if (n < 0 && errno != EINTR) {
        std::cerr << "pubsub: poll failed: " << std::strerror(errno) << "\n";
        break;
      }
      std::vector<std::vector<std::string>> closed;
      CloseHook h;
      {
        std::lock_guard lock(mu);
        if (fds[1].revents & POLLIN) {
          std::uint64_t v;
          [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
        }
        if (fds[0].revents & POLLIN) acceptAll();
        for (std::size_t i = 2; i < fds.size(); ++i) {
          auto it = conns.find(fds[i].fd);
          if (it == conns.end()) continue;
          Conn& c = it->second;
          if (fds[i].revents & POLLIN) readFrom(c);
          if (fds[i].revents & (POLLERR | POLLNVAL)) c.closing = true;
          if ((fds[i].revents & POLLHUP) && !(fds[i].revents & POLLIN)) c.closing = true;
        }
        // Writes for every connection, since a read above may have queued lines for any of them.
        for (auto& [fd, c] : conns)
          if (!c.out.empty()) flush(c);
        closed = reap();
        h = hook;
      }
      if (h)
        for (const auto& topics : closed) h(topics);
    }
  }
};

PubSub::PubSub(PubSubLimits limits) : impl_(std::make_unique<Impl>()) { impl_->limits = limits; }

PubSub::~PubSub() { stop(); }

bool PubSub::start(const std::string& host, int port, std::string& error) {
  Impl& m = *impl_;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    error = "bad socket address " + host + ":" + std::to_string(port);
    return false;
  }
  m.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(m.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (m.listenFd < 0 || ::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m.listenFd, 64) != 0) {
    error = std::string("cannot listen on the socket port: ") + std::strerror(errno);
    if (m.listenFd >= 0) ::close(m.listenFd);
    m.listenFd = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m.boundPort = ntohs(addr.sin_port);
  m.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m.stopping = false;
  m.thread = std::thread([&m] { m.run(); });
  return true;
}

void PubSub::stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  m.stopping = true;
  m.wake();
  m.thread.join();
  std::lock_guard lock(m.mu);
  for (auto& [fd, c] : m.conns) ::close(fd);
  m.conns.clear();
  m.subscribers.clear();
  ::close(m.listenFd);
  ::close(m.wakeFd);
  m.listenFd = m.wakeFd = -1;
}

int PubSub::port() const { return impl_->boundPort; }

void PubSub::setCloseHook(CloseHook hook) {
  std::lock_guard lock(impl_->mu);
  impl_->hook = std::move(hook);
}

void PubSub::publish(const std::string& topic, const std::string& message) {
  {
    std::lock_guard lock(impl_->mu);
    impl_->deliver(topic, message, -1);
  }
  impl_->wake();
}

std::size_t PubSub::subscriberCount(const std::string& topic) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->subscribers.find(topic);
  return it == impl_->subscribers.end() ? 0 : it->second.size();
}

}  // namespace tw::server
