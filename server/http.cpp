// The HTTP server's connection loop and worker pool.
#include "server/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "server/text.h"

namespace tw::server::http {

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Connection ids start at 2, so these two values in epoll's user data cannot be mistaken for a
// connection.
constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;

// Gives the numeric address without the port, so connections from one address share a key in
// holdBody. An unknown address family gives an empty string.
std::string peerName(const sockaddr_storage& a) {
  char buf[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
  } else if (a.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, buf, sizeof buf);
  }
  return buf;
}

void logRequest(std::string_view method, std::string_view path, int status) {
  logLine("http " + std::string(method.empty() ? "-" : method) + " " + std::string(path.empty() ? "-" : path) + " " +
          std::to_string(status));
}

}  // namespace

// One loop thread owns the sockets and connection state, while workers run the handler and
// serialize its reply. A connection goes from Reading to Busy when its request is queued, to
// Writing when the result returns, then back to Reading or on to Lingering before it closes. Jobs
// and results cross the threads by value and carry the connection's id, so a connection may
// disappear while its handler runs.
struct Server::Impl {
  enum class Phase { Reading, Busy, Writing, Lingering };

  struct Conn {
    // Ids are not reused, unlike descriptors, so a late event or result for a closed connection
    // cannot reach a newer one.
    std::uint64_t id = 0;
    int fd = -1;
    std::string peer;
    Phase phase = Phase::Reading;
    RequestParser parser;
    // With pipelining this can already hold the start of the next request, so it is kept when the
    // parser is reset.
    std::string in;                 // bytes read and not yet given to the parser
    bool started = false;           // some bytes of the current request have come
    bool continued = false;         // "100 Continue" sent for the current request
    // Set at the first byte of a request. The head and request limits both count from here, so
    // sending slowly in small pieces does not extend them.
    Clock::time_point startedAt;
    std::string out;
    std::size_t outOff = 0;
    bool closeAfter = false;
    std::size_t reserved = 0;       // bytes of the body budget this request holds
    std::vector<std::string> bodyKeys;  // the keys its body counts against, while it holds one
    std::size_t replyReserved = 0;  // bytes of the reply budget its reply holds
    // While timed is set, this must equal the value stored in timers, so change it through
    // setDeadline.
    Clock::time_point deadline;
    bool timed = false;
    std::list<std::uint64_t>::iterator waitingIt;
    bool waiting = false;           // in the list of connections that may make room
    std::uint32_t events = 0;
  };

  struct Job {
    std::uint64_t id;
    Request req;
    std::string peer;
  };
  struct Done {
    std::uint64_t id;
    std::string bytes;
    bool keepAlive;
  };

  Limits limits;
  Handler handler;
  BodyKeys bodyKeys;
  int listenFd = -1, epollFd = -1, wakeFd = -1;
  int boundPort = 0;
  std::size_t maxConnections = 0;
  std::thread loopThread;
  std::vector<std::thread> workers;
  // Set under jobMu when stopping, so a worker cannot test it, miss the notification and then
  // sleep forever.
  std::atomic<bool> stopping{false};

  // Loop thread only.
  std::unordered_map<std::uint64_t, Conn> conns;
  // Ordered by time, so the first entry decides how long epoll may wait; the id separates equal
  // deadlines.
  std::set<std::pair<Clock::time_point, std::uint64_t>> timers;
  std::list<std::uint64_t> waitingList;  // connections between requests or reading one, oldest first
  std::uint64_t nextId = 2;
  // The sum of reserved over all connections; queuedReplies is likewise the sum of replyReserved.
  std::size_t bufferedBody = 0;
  std::unordered_map<std::string, std::size_t> openBodies;  // by key: requests with a body under way
  std::size_t queuedReplies = 0;
  bool acceptPaused = false;
  Clock::time_point acceptResume;

  std::mutex jobMu;
  std::condition_variable jobCv;
  std::deque<Job> jobs;
  std::mutex doneMu;
  std::deque<Done> done;

  // Makes epoll_wait return in the loop thread. Several wakes may merge into one event, which is
  // enough because finishJobs takes the whole queue.
  void wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  // The remembered mask saves a system call when nothing changes. With a mask of 0 epoll still
  // reports errors and hang-ups.
  void setEvents(Conn& c, std::uint32_t ev) {
    if (c.events == ev) return;
    epoll_event e{};
    e.events = ev;
    e.data.u64 = c.id;
    ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &e);
    c.events = ev;
  }

  void setDeadline(Conn& c, std::optional<Clock::time_point> at) {
    // The old entry is found by its old deadline, so it has to go before the field is overwritten.
    if (c.timed) timers.erase({c.deadline, c.id});
    c.timed = at.has_value();
    if (at) {
      c.deadline = *at;
      timers.insert({c.deadline, c.id});
    }
  }

  // Joins at the back, so a connection returning from a reply counts as the newest and is the last
  // to be closed to make room.
  void enterWaiting(Conn& c) {
    if (c.waiting) return;
    c.waitingIt = waitingList.insert(waitingList.end(), c.id);
    c.waiting = true;
  }
  void leaveWaiting(Conn& c) {
    if (!c.waiting) return;
    waitingList.erase(c.waitingIt);
    c.waiting = false;
  }

  // Counts the request's body against its keys; false when one of them has no room left.
  bool holdBody(Conn& c) {
    std::vector<std::string> keys =
        bodyKeys ? bodyKeys(c.parser.request(), c.peer) : std::vector<std::string>{c.peer};
    // Every key is checked before any is counted, so a refusal leaves no partial counts behind.
    for (const auto& k : keys)
      if (auto it = openBodies.find(k); it != openBodies.end() && it->second >= limits.maxBodiesPerKey) return false;
    for (const auto& k : keys) ++openBodies[k];
    c.bodyKeys = std::move(keys);
    return true;
  }

  // Gives back the body budget and key counts. Clearing the fields makes a second call harmless,
  // which matters because reply and a later close both call it. Keys that reach zero are erased so
  // the map does not grow with every client seen.
  void release(Conn& c) {
    bufferedBody -= c.reserved;
    c.reserved = 0;
    for (const auto& k : c.bodyKeys)
      if (auto it = openBodies.find(k); it != openBodies.end() && --it->second == 0) openBodies.erase(it);
    c.bodyKeys.clear();
  }
  void releaseReply(Conn& c) {
    queuedReplies -= c.replyReserved;
    c.replyReserved = 0;
  }

  // Destroys c, so callers must not touch the reference afterwards. The timer and waiting entries
  // go first because they name the connection by id and are looked up with conns.at, which throws
  // for a missing one.
  void close(Conn& c) {
    setDeadline(c, std::nullopt);
    leaveWaiting(c);
    release(c);
    releaseReply(c);
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    conns.erase(c.id);
  }

  // The deadline of a connection that reads a request or waits for one.
  void readingDeadline(Conn& c) {
    if (!c.started) {
      setDeadline(c, Clock::now() + Ms(limits.idleMs));
    } else if (!c.parser.headDone()) {
      // The shorter limit wins: with headMs 10000 and requestMs 5000, the head has 5 seconds from
      // the first byte.
      setDeadline(c, std::min(c.startedAt + Ms(limits.headMs), c.startedAt + Ms(limits.requestMs)));
    } else {
      setDeadline(c, c.startedAt + Ms(limits.requestMs));
    }
  }

  // Resets everything that belongs to one request but leaves the input buffer alone, since it may
  // hold pipelined bytes.
  void startReading(Conn& c) {
    c.phase = Phase::Reading;
    c.parser.reset();
    c.started = c.continued = false;
    c.closeAfter = false;
    c.out.clear();
    c.outOff = 0;
    enterWaiting(c);
    setEvents(c, EPOLLIN);
    readingDeadline(c);
  }

  // Closing a TCP socket with unread input can send a reset that destroys the reply before the
  // client reads it. So only the sending side is shut, and input is read and dropped until the
  // client closes or lingerMs runs out.
  void startLinger(Conn& c) {
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Phase::Lingering;
    c.in.clear();
    leaveWaiting(c);
    setEvents(c, EPOLLIN);
    setDeadline(c, Clock::now() + Ms(limits.lingerMs));
  }

  // Sends what is queued; false when the connection was closed.
  bool flush(Conn& c) {
    while (c.outOff < c.out.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
      // would end the process.
      ssize_t n = ::send(c.fd, c.out.data() + c.outOff, c.out.size() - c.outOff, MSG_NOSIGNAL);
      if (n > 0) {
        c.outOff += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The socket buffer is full. outOff keeps the position, so if 4000 of 10000 bytes went
        // out, the next writable event continues at byte 4000.
        setEvents(c, EPOLLOUT);
        return true;
      }
      close(c);
      return false;
    }
    releaseReply(c);
    if (c.closeAfter) {
      startLinger(c);
      return true;
    }
    startReading(c);
    // Pipelined bytes have already left the socket, so epoll will not report them again and they
    // must be parsed now.
    return process(c);
  }

  // May destroy c through flush, so callers that go on afterwards must look the id up again.
  void reply(Conn& c, std::string bytes, bool keepAlive) {
    release(c);
    // With a limit of 1000 and 900 bytes queued, a 200-byte reply would make 1100 and is replaced.
    // The short 503 is counted too, but not checked against the limit.
    leaveWaiting(c);
    // Replies waiting for slow readers have one budget over all connections.
    if (queuedReplies + bytes.size() > limits.maxQueuedReplies) {
      logLine("http: too many reply bytes waiting for their readers, 503 instead");
      bytes = serialize(Response{503, "error"}, false, false, 0);
      keepAlive = false;
    }
    c.replyReserved = bytes.size();
    queuedReplies += c.replyReserved;
    c.phase = Phase::Writing;
    c.out = std::move(bytes);
    c.outOff = 0;
    c.closeAfter = !keepAlive;
    // One deadline covers the whole reply and is not renewed by partial sends, so a slow reader
    // cannot hold it indefinitely.
    setDeadline(c, Clock::now() + Ms(limits.writeMs));
    flush(c);
  }

  // The connection is not kept alive, because the rest of the refused request may still be on its
  // way and would be read as a new one.
  void refuse(Conn& c, int status) {
    const Request& r = c.parser.request();
    logRequest(r.method, r.path, status);
    reply(c, serialize(Response{status, "error"}, false, false, 0), false);
  }

  // Gives the parser what has come; dispatches a whole request. False when the connection was closed.
  bool process(Conn& c) {
    if (c.phase != Phase::Reading || c.in.empty()) return true;
    // Copied because refuse can destroy c, after which only the id can tell whether the connection
    // still exists.
    const std::uint64_t id = c.id;
    if (!c.started) {
      c.started = true;
      c.startedAt = Clock::now();
      readingDeadline(c);
    }
    // A request may arrive in many pieces; comparing before and after lets the steps that follow
    // the head run once.
    bool headBefore = c.parser.headDone();
    std::size_t used = c.parser.feed(c.in);
    // Bytes the parser did not use stay for a later call or the next request.
    c.in.erase(0, used);
    if (c.parser.failed()) {
      refuse(c, c.parser.errorStatus());
      return conns.count(id) != 0;
    }
    // One client has only a few bodies under way at once.
    if (c.parser.headDone() && !headBefore && c.parser.hasBody() && !holdBody(c)) {
      refuse(c, 429);
      return conns.count(id) != 0;
    }
    // Body bytes held in memory have one budget over all connections, counted as they arrive.
    std::size_t need = c.parser.bodyBytes();
    // bodyBytes is compared as a running total, so only the growth is added: with 1000 reserved
    // and 1500 needed, the budget is charged 500 more.
    if (need > c.reserved) {
      if (bufferedBody + need - c.reserved > limits.maxBufferedBody) {
        refuse(c, 503);
        return conns.count(id) != 0;
      }
      bufferedBody += need - c.reserved;
      c.reserved = need;
    }
    if (c.parser.headDone() && !headBefore) {
      readingDeadline(c);
      // Sent only after the head has passed the checks above, so a refused client is not invited
      // to send its body. It is skipped when the whole request is already here.
      if (c.parser.request().expectContinue && !c.parser.done() && !c.continued) {
        c.continued = true;
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        // A partial send is not queued for later, so anything but a complete one closes the
        // connection rather than let the final reply follow a broken line.
        if (::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kContinue - 1)) {
          close(c);
          return false;
        }
      }
    }
    if (!c.parser.done()) return true;
    c.phase = Phase::Busy;
    leaveWaiting(c);
    // Further input stays in the kernel's buffer until this request is answered, which keeps
    // replies in order and limits memory.
    setEvents(c, 0);
    // No timer runs while the handler works. The body reservation also stays until the reply,
    // since the job still holds the bytes.
    setDeadline(c, std::nullopt);
    {
      std::lock_guard lock(jobMu);
      jobs.push_back({c.id, c.parser.take(), c.peer});
    }
    jobCv.notify_one();
    return true;
  }

  void onReadable(Conn& c) {
    char buf[64 * 1024];
    // At most four reads of 64 KiB, 256 KiB in all, so one fast sender cannot hold up the loop.
    // Epoll is level-triggered here and reports the remainder again.
    for (int round = 0; round < 4; ++round) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n == 0) {
        close(c);
        return;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        close(c);
        return;
      }
      if (c.phase == Phase::Lingering) continue;  // dropped
      c.in.append(buf, static_cast<std::size_t>(n));
      // False means c no longer exists, so nothing may read it after this.
      if (!process(c)) return;
      if (c.phase != Phase::Reading) return;
    }
  }

  // Always ends in close, which run relies on to remove the expired timer. Idle connections, slow
  // readers and lingering ones go without an answer.
  void onTimeout(Conn& c) {
    if (c.phase == Phase::Reading && c.started) {
      // Too slow: a best-effort answer, then the connection goes.
      const Request& r = c.parser.request();
      logRequest(r.method, r.path, 408);
      std::string bytes = serialize(Response{408, "error"}, false, false, 0);
      [[maybe_unused]] ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    close(c);
  }

  void accept() {
    for (;;) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: make room, and wait a little before accepting again.
          if (!waitingList.empty()) close(conns.at(waitingList.front()));
          // The mask stays 0, which silences the listener. Otherwise the pending connection would
          // wake the level-triggered loop again at once; run restores the mask after the pause.
          epoll_event e{};
          e.data.u64 = kListenId;
          ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &e);
          acceptPaused = true;
          acceptResume = Clock::now() + Ms(100);
        }
        return;
      }
      if (conns.size() >= maxConnections) {
        // Every connection is being handled, written to or lingering, so none can be given up and
        // the newcomer is dropped.
        if (waitingList.empty()) {
          ::close(fd);
          continue;
        }
        close(conns.at(waitingList.front()));  // the connection that has waited longest makes room
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::uint64_t id = nextId++;
      Conn& c = conns[id];
      c.id = id;
      c.fd = fd;
      c.peer = peerName(addr);
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u64 = id;
      if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &e) != 0) {
        ::close(fd);
        conns.erase(id);
        continue;
      }
      // Matches what was just registered, so startReading makes no needless epoll_ctl call.
      c.events = EPOLLIN;
      startReading(c);
    }
  }

  void finishJobs() {
    std::deque<Done> ready;
    {
      std::lock_guard lock(doneMu);
      // Swapping keeps the lock short, so workers can deliver results while these replies are
      // sent.
      ready.swap(done);
    }
    for (auto& d : ready) {
      auto it = conns.find(d.id);
      if (it == conns.end() || it->second.phase != Phase::Busy) continue;  // gone meanwhile
      reply(it->second, std::move(d.bytes), d.keepAlive);
    }
  }

  void run() {
    epoll_event events[256];
    while (!stopping) {
      int timeout = -1;
      auto now = Clock::now();
      auto next = timers.empty() ? std::optional<Clock::time_point>{} : std::optional{timers.begin()->first};
      if (acceptPaused && (!next || acceptResume < *next)) next = acceptResume;
      if (next) {
        // Rounded up, because a remaining 0.4 ms cut to 0 would make the loop spin until the
        // deadline. An overdue deadline gives 0, and long waits are cut to a minute.
        auto ms = std::chrono::ceil<Ms>(*next - now).count();
        timeout = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
      }
      int n = ::epoll_wait(epollFd, events, 256, timeout);
      if (n < 0 && errno != EINTR) {
        logLine(std::string("http: epoll_wait failed: ") + std::strerror(errno));
        // Keeps a persistent failure from becoming a busy loop; with n negative the event loop
        // below is skipped.
        std::this_thread::sleep_for(Ms(10));
      }
      for (int i = 0; i < n; ++i) {
        std::uint64_t id = events[i].data.u64;
        if (id == kListenId) {
          accept();
          continue;
        }
        if (id == kWakeId) {
          std::uint64_t v;
          // The counter is reset before the results are taken. A worker that finishes after this
          // read makes the descriptor readable again, so its result is not left waiting.
          [[maybe_unused]] ssize_t r = ::read(wakeFd, &v, sizeof v);
          finishJobs();
          continue;
        }
        auto it = conns.find(id);
        // An earlier event in the same batch may have closed it, for example when accept made
        // room.
        if (it == conns.end()) continue;
        Conn& c = it->second;
        std::uint32_t ev = events[i].events;
        if (ev & (EPOLLERR | EPOLLHUP)) {
          close(c);
        } else if (ev & EPOLLOUT) {
          flush(c);
        } else if (ev & EPOLLIN) {
          onReadable(c);
        }
      }
      now = Clock::now();
      while (!timers.empty() && timers.begin()->first <= now) {
        auto id = timers.begin()->second;
        onTimeout(conns.at(id));
      }
      if (acceptPaused && acceptResume <= now) {
        acceptPaused = false;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = kListenId;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &e);
      }
    }
  }

  // Takes jobs until stopping is set; jobs still queued by then are not run.
  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(jobMu);
        jobCv.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      const Request& r = job.req;
      bool known = r.method == "GET" || r.method == "POST" || r.method == "HEAD";
      Response res;
      if (!known) {
        res = Response{405, "error"};
      } else {
        try {
          // Called without a lock, so the handler must cope with several workers calling it at
          // once. An exception leaving the thread would end the process, hence the catches.
          res = handler(r, job.peer);
        } catch (const std::exception& e) {
          logLine(std::string("http: handler failed: ") + e.what());
          res = Response{500, "error"};
        } catch (...) {
          logLine("http: handler failed");
          res = Response{500, "error"};
        }
      }
      logRequest(r.method, r.path, res.status);
      // Serialized before the lock is taken. The idle time is rounded up to whole seconds, so 1500
      // ms gives 2.
      Done d{job.id, serialize(res, r.keepAlive, r.method == "HEAD", (limits.idleMs + 999) / 1000), r.keepAlive};
      {
        std::lock_guard lock(doneMu);
        done.push_back(std::move(d));
      }
      wake();
    }
  }

  // Only for when the loop and workers are not running, as it takes no locks. Descriptors become
  // -1, so a second stop, such as the destructor's, does nothing.
  void closeAll() {
    for (auto& [id, c] : conns) ::close(c.fd);
    conns.clear();
    timers.clear();
    waitingList.clear();
    for (int* fd : {&listenFd, &epollFd, &wakeFd}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
};

Server::Server(Limits limits, Handler handler, BodyKeys bodyKeys) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  impl_->handler = std::move(handler);
  impl_->bodyKeys = std::move(bodyKeys);
}

Server::~Server() { stop(); }

// Call before start. Addresses are tried in resolver order and the first that can be bound is
// used; an empty host means all interfaces.
bool Server::listen(const std::string& host, int port, std::string& error) {
  Impl& m = *impl_;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    error = "cannot resolve " + host;
    return false;
  }
  for (addrinfo* a = found; a && m.listenFd < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // SO_REUSEADDR allows a quick restart while old connections on the port are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
      m.listenFd = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (m.listenFd < 0) {
    error = "cannot listen on HTTP " + host + ":" + service;
    return false;
  }
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Read back from the socket so that port 0 yields the number the system chose.
  m.boundPort = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                                                 : reinterpret_cast<sockaddr_in&>(addr).sin_port);

  // Keep the connection cap within the descriptors this process may open.
  rlimit rl{};
  m.maxConnections = m.limits.maxConnections;
  // Half the descriptors are left for other uses: a limit of 1024 allows 512 connections. A very
  // low limit still allows 8, unless the configured maximum is smaller.
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    m.maxConnections = std::min<std::size_t>(m.maxConnections, std::max<std::size_t>(8, rl.rlim_cur / 2));

  m.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  m.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.u64 = kListenId;
  ::epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.listenFd, &e);
  e.data.u64 = kWakeId;
  ::epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.wakeFd, &e);
  return true;
}

// Does nothing when already running or when listen has not succeeded. Without a configured count,
// the workers follow the processor count within 2 to 8, so an unknown count of 0 gives 2.
void Server::start() {
  Impl& m = *impl_;
  if (m.loopThread.joinable() || m.listenFd < 0) return;
  m.stopping = false;
  int workers = m.limits.workers > 0
                    ? m.limits.workers
                    : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8);
  for (int i = 0; i < workers; ++i) m.workers.emplace_back([&m] { m.work(); });
  m.loopThread = std::thread([&m] { m.run(); });
}

void Server::stop() {
  Impl& m = *impl_;
  if (!m.loopThread.joinable()) {
    m.closeAll();
    return;
  }
  {
    std::lock_guard lock(m.jobMu);
    m.stopping = true;
  }
  m.jobCv.notify_all();
  m.wake();
  m.loopThread.join();
  // A handler already running is waited for, so stop can take as long as that handler does.
  for (auto& w : m.workers) w.join();
  m.workers.clear();
  // All threads have ended, so the queues can be cleared without their locks.
  m.jobs.clear();
  m.done.clear();
  m.closeAll();
}

int Server::port() const { return impl_->boundPort; }

}  // namespace tw::server::http
