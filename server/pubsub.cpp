/*
 * Runs a line-based publish and subscribe server on one epoll thread. Each round takes the mutex,
 * accepts and reads, lets every received line answer or fan out, then flushes what was queued,
 * frees what was marked for closing and calls the close hook after unlocking. Queuing never sends
 * and marking never frees: connections are put on lists worked off later in the round, so the raw
 * pointers held in maps and lists stay valid while it lasts. Calls from other threads change the
 * same state under the mutex and wake the thread through an eventfd when they leave it work.
 * Tokens, sessions and opponents decide who may use a player's topics.
 */
#include "server/pubsub.h"

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <unordered_map>

#include "server/lines.h"
#include "server/text.h"

namespace tw::server {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kReadPerTurn = 256 * 1024;  // per connection and round, so one sender cannot starve others
// Sockets ready beyond this many are not lost: epoll is used level-triggered, so the next wait
// reports them again.
constexpr int kMaxEvents = 256;
constexpr int kAcceptPauseMs = 100;
constexpr std::size_t kMaxTokens = 100000;
constexpr std::size_t kMaxOpponents = 200000;
constexpr std::size_t kReservedDescriptors = 256;  // left for the HTTP side, the database and files
constexpr std::size_t kKeptBuffer = 64 * 1024;     // larger idle buffers are given back

constexpr std::string_view kInvitationPrefix = "android_cantrel_battle_";
constexpr std::string_view kInvitationMark = "android_cantrel_battle";
constexpr std::string_view kPlayerPrefix = "cantrel_";
constexpr std::string_view kStatusPrefix = "stat_";

using Clock = std::chrono::steady_clock;

// Tags of the two descriptors in the epoll set that are no connection.
char listenTag, wakeTag;

enum class TopicKind { Open, Player, Invitation, Status, ServerOnly };
// The owner is a view into the classified topic, so a TopicClass must not outlive that string.
struct TopicClass {
  TopicKind kind;
  std::string_view owner;  // the player a game topic belongs to
};

// The order of the tests matters. "android_cantrel_battle_7" is an invitation owned by "7", while
// "stat_android_cantrel_battle" is ServerOnly, because the mark is looked for before the "stat_"
// prefix. "cantrel_7" is a player topic owned by "7", and whatever matches nothing is open to all.
TopicClass classify(std::string_view t) {
  auto starts = [&](std::string_view p) { return t.substr(0, p.size()) == p; };
  if (starts(kInvitationPrefix)) return {TopicKind::Invitation, t.substr(kInvitationPrefix.size())};
  // The game takes any topic holding the mark for an invitation.
  if (t.find(kInvitationMark) != std::string_view::npos) return {TopicKind::ServerOnly, {}};
  if (starts(kStatusPrefix)) return {TopicKind::Status, t.substr(kStatusPrefix.size())};
  if (starts(kPlayerPrefix)) return {TopicKind::Player, t.substr(kPlayerPrefix.size())};
  return {TopicKind::Open, {}};
}

// Goes through all bytes even after a mismatch, so the time taken does not show how much of a
// guess was right. Only a differing length returns early.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Raises the soft descriptor limit to the hard one; gives the limit in force.
std::size_t raiseDescriptorLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit want = rl;
    want.rlim_cur = rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &want) == 0) rl = want;
  }
  // The unlimited value becomes a large finite number, so that start can do ordinary arithmetic on
  // the limit.
  if (rl.rlim_cur == RLIM_INFINITY) return std::size_t{1} << 30;
  return static_cast<std::size_t>(rl.rlim_cur);
}

}  // namespace

struct PubSub::Impl {
  // Owned by conns through a unique_ptr, so its address stays the same when the map grows. The
  // epoll tags, the subscriber lists and the players map all rely on that.
  struct Conn {
    Conn(int f, std::size_t maxLine) : fd(f), reader(maxLine) {}
    int fd;
    LineReader reader;
    std::string out;
    std::size_t sent = 0;  // bytes at the front of out already sent
    std::set<std::string> topics;
    std::string name;  // the player this connection speaks for, once signed in
    std::uint64_t session = 0;  // of the token it signed in with
    // closing, dirty and roomy mirror membership in the Impl lists of the same names, and keepsUp
    // does so for keeping. They keep a connection from being listed twice, so flag and list must
    // change together.
    bool closing = false, watchingOut = false, dirty = false, roomy = false;
    // Heard from last; of the last keep-alive. Once keep-alives come close together (keepsUp), silence
    // closes the connection; lost: it went silent or its name was taken over.
    Clock::time_point heard{}, keptAt{};
    bool keepsUp = false, lost = false;
    std::uint64_t lastQueued = 0;  // the round that last queued for it
    std::size_t queued() const { return out.size() - sent; }
  };
  // Erased by the sign-in that uses it, so a token still in the map has not been used.
  struct Token {
    std::string value;
    Clock::time_point expires;
    std::uint64_t session = 0;
  };

  PubSubLimits limits;
  std::size_t cap = 0;
  mutable std::mutex mu;
  std::unordered_map<int, std::unique_ptr<Conn>> conns;  // by fd
  // The reverse of Conn::topics; addSubscriber and removeSubscriber keep it in step. A topic
  // without subscribers has no entry.
  std::unordered_map<std::string, std::vector<Conn*>> subscribers;
  std::unordered_map<std::string, Conn*> players;  // signed-in player -> connection
  // Each player's latest opponent. deliver and maySubscribe look up the topic's owner here to find
  // who may hear it.
  std::unordered_map<std::string, std::string> opponents;
  std::unordered_map<std::string, Token> tokens;  // by player
  std::vector<Conn*> dirty, closing;
  std::vector<Conn*> roomy;  // drained connections that still hold a large buffer
  std::vector<Conn*> keeping;  // connections whose silence closes them
  Clock::time_point nextSilenceCheck;
  std::uint64_t round = 0, sweptAt = 0, lastSession = 0;
  Clock::time_point nextSweep;
  // The sum of queued() over all connections. Whatever changes out or sent must adjust it, or the
  // total cap is checked against a wrong figure.
  std::size_t queuedTotal = 0;
  CloseHook hook;
  int listenFd = -1, wakeFd = -1, epollFd = -1, spareFd = -1, boundPort = 0;
  bool acceptPaused = false;
  Clock::time_point acceptResume;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void wake() {
    std::uint64_t one = 1;
    if (wakeFd < 0) return;
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
  }

  // Only notes the connection; reap frees it at the end of the round. The flag keeps it from being
  // listed twice, since a second entry would make reap use a freed object.
  void markClosing(Conn& c) {
    if (c.closing) return;
    c.closing = true;
    closing.push_back(&c);
  }

  void dropQueue(Conn& c) {
    // Must come before the buffer is emptied, because queued() is worked out from out and sent.
    // The swap then frees the memory, which clear() would keep.
    queuedTotal -= c.queued();
    std::string().swap(c.out);
    c.sent = 0;
  }

  // The connection is gone without its peer closing it: its opponent is told so.
  void closeLost(Conn& c, const char* why) {
    logLine(why);
    c.lost = true;
    // With the queue emptied first, the last flush in reap has nothing left to send to a peer that
    // may not be reading.
    dropQueue(c);
    markClosing(c);
  }

  void kept(Conn& c) {
    const auto now = Clock::now();
    const auto limit = std::chrono::milliseconds(limits.keepSilenceMs);
    // Only two keep-alives close together put a connection under the silence rule. With 8000 ms,
    // keep-alives at 0 s and 20 s change nothing, but another at 25 s comes 5 s after the last and
    // lists the connection, for the rest of its life. An unset keptAt marks the first one, which
    // has nothing to be compared with.
    if (limits.keepSilenceMs > 0 && !c.keepsUp && c.keptAt != Clock::time_point{} && now - c.keptAt < limit) {
      c.keepsUp = true;
      keeping.push_back(&c);
    }
    c.keptAt = now;
  }

  // About four times a second: connections that kept alive and then went silent are closed.
  void closeSilent() {
    const auto now = Clock::now();
    if (now < nextSilenceCheck) return;
    // Runs after the round's reads, so a line that has just arrived already counts in heard. Any
    // received bytes count, not just keep-alives.
    nextSilenceCheck = now + std::chrono::milliseconds(250);
    const auto limit = std::chrono::milliseconds(limits.keepSilenceMs);
    for (Conn* c : keeping)
      if (!c->closing && now - c->heard > limit) closeLost(*c, "pubsub: a connection that kept alive went silent, closing it");
  }

  // Queues one whole line, ending included.
  void queue(Conn& c, std::string_view line) {
    if (c.closing) return;
    std::size_t q = c.queued();
    // With the default 1048576 bytes, a reader with 1048000 queued is cut by a 600-byte line,
    // since 1048600 is over the limit. The line is not queued in part: the whole backlog goes and
    // the connection closes.
    bool overOwn = q + line.size() > limits.maxQueued;
    // Past the total, a reader holding more than its share of it is cut; readers within their share
    // keep up to it, so the total stays below twice the cap.
    bool overTotal = queuedTotal + line.size() > limits.maxQueuedTotal &&
                     q + line.size() > limits.maxQueuedTotal / std::max<std::size_t>(conns.size(), 1);
    if (overOwn || overTotal) {
      logLine(overOwn ? "pubsub: reader too slow, closing connection"
                      : "pubsub: queued bytes at the total cap, closing a reader that lags");
      dropQueue(c);
      markClosing(c);
      return;
    }
    c.out.append(line);
    // Tells sweepBuffers that this reader was busy lately, so its large buffer is kept.
    c.lastQueued = round;
    queuedTotal += line.size();
    if (!c.dirty) {
      c.dirty = true;
      dirty.push_back(&c);
    }
  }

  void reply(Conn& c, std::string text) {
    text += "\r\n";
    queue(c, text);
  }

  // EPOLLOUT is asked for only while bytes are left over. An idle socket is nearly always
  // writable, so watching it all the time would make epoll_wait return at once in every round.
  void watchOut(Conn& c, bool want) {
    if (want == c.watchingOut || c.closing) return;
    epoll_event ev{};
    ev.events = EPOLLIN | (want ? EPOLLOUT : 0u);
    ev.data.ptr = &c;
    ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
    c.watchingOut = want;
  }

  // Sends until the buffer is empty or the socket takes no more; watchOut then arranges for the
  // rest. It never queues anything, which lets flushDirty walk its list while calling it.
  void flush(Conn& c) {
    while (c.sent < c.out.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
      // end the process.
      ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        queuedTotal -= static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A full socket just ends the loop. Any other failure means that nothing more can be sent,
        // so the backlog is dropped and the connection closed.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
          dropQueue(c);
          markClosing(c);
        }
        break;
      }
    }
    if (c.sent == c.out.size()) {
      // A busy reader keeps its buffer; it is given back once the reader has been quiet for a while.
      c.out.clear();
      c.sent = 0;
      if (c.out.capacity() > kKeptBuffer && !c.roomy) {
        c.roomy = true;
        roomy.push_back(&c);
      }
    } else if (c.sent > kKeptBuffer && c.sent * 2 > c.out.size()) {
      // The sent front is cut off only when it is over 64 KiB and more than half of the buffer, so
      // fewer bytes are moved than were sent. With 300000 bytes in out, 160000 sent leaves 140000
      // to move, while at 100000 sent the buffer stays as it is.
      c.out.erase(0, c.sent);
      c.sent = 0;
    }
    watchOut(c, c.sent < c.out.size());
  }

  void flushDirty() {
    for (Conn* c : dirty) {
      c->dirty = false;
      flush(*c);
    }
    dirty.clear();
  }

  // The player's signed-in connection if it signed in with the session's token.
  const Conn* connectionOf(const std::string& player, std::uint64_t session) const;

  // The pointer leads into the map, so it holds only under the lock and until opponents changes.
  const std::string* opponentOf(std::string_view player) const {
    auto it = opponents.find(std::string(player));
    return it == opponents.end() ? nullptr : &it->second;
  }

  // A player topic is heard by the opponent, not by its owner: after setOpponents("p1", "p2"), the
  // connection signed in as "p2" may subscribe to "cantrel_p1". Invitation and status topics are
  // for the owner alone.
  bool maySubscribe(const Conn& c, const std::string& topic) const {
    TopicClass t = classify(topic);
    switch (t.kind) {
      case TopicKind::Open:
        return true;
      case TopicKind::Invitation:
      case TopicKind::Status:
        return !c.name.empty() && t.owner == c.name;
      case TopicKind::Player: {
        const std::string* o = opponentOf(t.owner);
        return !c.name.empty() && o && *o == c.name;
      }
      case TopicKind::ServerOnly:
        break;
    }
    return false;
  }

  // The counterpart of maySubscribe: only the owner may send on a player topic. Invitations and
  // status lines come from the server, whose publish does not pass through here.
  bool mayPublish(const Conn& c, const std::string& topic) const {
    TopicClass t = classify(topic);
    if (t.kind == TopicKind::Open) return true;
    return t.kind == TopicKind::Player && !c.name.empty() && t.owner == c.name;
  }

  // A client's publish (from set) reaches on a player topic only the player's current opponent.
  void deliver(const std::string& topic, std::string_view message, const Conn* from) {
    auto it = subscribers.find(topic);
    if (it == subscribers.end()) return;
    // Subscribing is checked only once, but opponents change with each match. Checking again here
    // silences a former opponent that is still subscribed. Null means no such restriction, as for
    // open topics and the server's own messages.
    const std::string* hearer = nullptr;
    if (from) {
      TopicClass t = classify(topic);
      if (t.kind == TopicKind::Player && !(hearer = opponentOf(t.owner))) return;
    }
    constexpr std::string_view head = "cmd=publish&topic=", mid = "&message=";
    std::string line;
    line.reserve(head.size() + topic.size() + mid.size() + message.size() + 2);
    line.append(head).append(topic).append(mid).append(message).append("\r\n");
    // queue may mark a slow reader for closing but leaves the subscriber lists alone, so this
    // vector does not change during the loop.
    for (Conn* s : it->second) {
      if (s == from || (hearer && s->name != *hearer)) continue;
      queue(*s, line);
    }
  }

  void addSubscriber(Conn& c, const std::string& topic) {
    if (c.topics.insert(topic).second) subscribers[topic].push_back(&c);
  }

  // Leaves c.topics to the caller. The gap is filled with the last entry, so the order of
  // subscribers is not kept.
  void removeSubscriber(Conn& c, const std::string& topic) {
    auto it = subscribers.find(topic);
    if (it == subscribers.end()) return;
    auto& v = it->second;
    if (auto at = std::find(v.begin(), v.end(), &c); at != v.end()) {
      *at = v.back();
      v.pop_back();
    }
    if (v.empty()) subscribers.erase(it);
  }

  // Ends the connection's speaking for its player: the player's topics are left too.
  void signOut(Conn& c) {
    for (auto it = c.topics.begin(); it != c.topics.end();) {
      if (classify(*it).kind == TopicKind::Open) {
        ++it;
        continue;
      }
      // Must come before the erase, which destroys the string that this call reads.
      removeSubscriber(c, *it);
      it = c.topics.erase(it);
    }
    if (auto p = players.find(c.name); p != players.end() && p->second == &c) players.erase(p);
    c.name.clear();
    c.session = 0;
  }

  void signIn(Conn& c, const SocketCommand& sc) {
    const std::string* name = sc.topic ? &*sc.topic : nullptr;
    // Parsing without exceptions gives a discarded value for bad JSON, which then fails the
    // is_object test below.
    nlohmann::json m = sc.message ? nlohmann::json::parse(*sc.message, nullptr, false) : nlohmann::json();
    auto t = name ? tokens.find(*name) : tokens.end();
    bool ok = name && isUserName(*name) && m.is_object() && m.contains("token") && m["token"].is_string() &&
              t != tokens.end() && Clock::now() < t->second.expires &&
              sameSecret(t->second.value, m["token"].get_ref<const std::string&>());
    // A failed attempt leaves the token in place, so its owner can still sign in with it.
    if (!ok) {
      reply(c, "cmd=auth&res=0");
      return;
    }
    // The token proves the device that owns the name: a connection it held before is closed (a player
    // whose network dropped plays again at once).
    if (auto p = players.find(*name); p != players.end() && p->second != &c) {
      // The older connection keeps its name until reap, so the close hook still reports the
      // player, with lost set. By then the players entry points to the new connection, and reap
      // leaves it alone.
      closeLost(*p->second, "pubsub: a sign-in takes its name over, closing the older connection");
      players.erase(p);
    }
    // Copied out first, because erasing the token makes t invalid. The erase is what makes a token
    // good for one sign-in.
    std::uint64_t session = t->second.session;
    tokens.erase(t);
    // Signing in under another name gives up the former player's topics. Signing in again under
    // the same name keeps them.
    if (!c.name.empty() && c.name != *name) signOut(c);
    c.name = *name;
    c.session = session;
    players[c.name] = &c;
    reply(c, "cmd=auth&res=1&topic=" + c.name);
  }

  bool validTopic(const std::optional<std::string>& t) const {
    // An ampersand separates the fields of a line, so a topic holding one would break the replies
    // and publishes that repeat it.
    return t && isPlainText(*t, limits.maxTopic) && t->find('&') == std::string::npos;
  }

  void handleLine(Conn& c, std::string_view line) {
    SocketCommand sc = parseSocketLine(line);
    const std::string& cmd = sc.cmd;
    if (cmd == "publish") {
      // No answer on success: the sender's own client would read it as a publish.
      if (validTopic(sc.topic) && sc.message && mayPublish(c, *sc.topic))
        deliver(*sc.topic, *sc.message, &c);
      else
        reply(c, "cmd=publish&res=0");
    } else if (cmd == "subscribe") {
      // A topic already held passes even at the limit: with 64 of 64 in use, subscribing again to
      // one of them still succeeds and adds nothing.
      bool ok = validTopic(sc.topic) &&
                (c.topics.count(*sc.topic) || c.topics.size() < limits.maxTopicsPerConnection) &&
                maySubscribe(c, *sc.topic);
      if (ok) {
        addSubscriber(c, *sc.topic);
        reply(c, "cmd=subscribe&res=1&topic=" + *sc.topic);
      } else {
        reply(c, "cmd=subscribe&res=0");
      }
    } else if (cmd == "unsubscribe") {
      if (validTopic(sc.topic)) {
        // Leaving a topic that was never joined is answered with success too, so a client may
        // repeat the command.
        if (c.topics.erase(*sc.topic)) removeSubscriber(c, *sc.topic);
        reply(c, "cmd=unsubscribe&res=1&topic=" + *sc.topic);
      } else {
        reply(c, "cmd=unsubscribe&res=0");
      }
    } else if (cmd == "keep") {
      kept(c);
      reply(c, "cmd=keep&res=1");
    } else if (cmd == "auth") {
      signIn(c, sc);
    } else if (cmd == "query_topic_num") {
      if (validTopic(sc.topic)) {
        auto it = subscribers.find(*sc.topic);
        std::size_t n = it == subscribers.end() ? 0 : it->second.size();
        reply(c, "cmd=query_topic_num&res=1&topic=" + *sc.topic + "&num=" + std::to_string(n));
      } else {
        reply(c, "cmd=query_topic_num&res=0");
      }
    } else {
      reply(c, "cmd=error&res=0");
    }
  }

  void readFrom(Conn& c) {
    char buf[kReadChunk];
    std::size_t total = 0;
    // At most four full reads of 64 KiB are made per turn. What remains in the socket makes epoll
    // report it again in the next round.
    while (total < kReadPerTurn && !c.closing) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        c.heard = Clock::now();
        // One chunk may hold several lines. Once one of them has closed the connection, the rest
        // are skipped.
        c.reader.feed(
            std::string_view(buf, static_cast<std::size_t>(n)),
            [&](std::string_view line) {
              if (!line.empty() && !c.closing) handleLine(c, line);
            },
            [&] { reply(c, "cmd=error&res=0"); });
        if (static_cast<std::size_t>(n) < sizeof buf) break;  // drained; epoll tells of more
      } else if (n == 0) {
        // The peer closed by itself, so lost stays false. Replies already queued still get a send
        // attempt before the connection is freed.
        markClosing(c);
      } else {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) markClosing(c);
        break;
      }
    }
  }

  void setListening(bool on) {
    epoll_event ev{};
    ev.events = on ? EPOLLIN : 0u;
    ev.data.ptr = &listenTag;
    ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
  }

  // Waiting connections keep the listening socket readable, so without this pause a failing accept
  // would spin the thread. run turns listening on again after 100 ms.
  void pauseAccept() {
    if (acceptPaused) return;
    acceptPaused = true;
    acceptResume = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
    setListening(false);
  }

  // Out of descriptors: the spare one makes room to take a waiting connection and close it at once, so
  // its peer learns of the refusal instead of hanging. False when that could not be done.
  bool shedOne() {
    if (spareFd < 0) return false;
    ::close(spareFd);
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) ::close(fd);
    // Takes the spare back for the next time. If that fails, spareFd is negative, the next call
    // returns false and acceptAll pauses instead.
    spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
  }

  void acceptAll() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if ((errno == EMFILE || errno == ENFILE) && shedOne()) continue;
        logLine(std::string("pubsub: cannot accept (") + std::strerror(errno) + "), pausing");
        pauseAccept();
        return;
      }
      // At the cap, a connection is accepted and closed at once, so it does not stay in the
      // backlog and its peer sees the end.
      if (conns.size() >= cap) {
        ::close(fd);
        continue;
      }
      int one = 1, idle = 120, interval = 20, probes = 3;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // A peer that vanished without closing would hold its player's name for good; keep-alive probes
      // find it within about three minutes.
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
      // Created before the epoll call because its address becomes the event tag. If registering
      // fails, the unique_ptr frees it.
      auto c = std::make_unique<Conn>(fd, limits.maxLine);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = c.get();
      if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        continue;
      }
      conns.emplace(fd, std::move(c));
    }
  }

  struct Closed {
    std::string player;
    std::vector<std::string> topics;
    bool lost = false;
  };

  // Removes closed connections; gives their players and topics for the close hook.
  std::vector<Closed> reap() {
    std::vector<Closed> closed;
    for (Conn* c : closing) {
      // The connection is already marked, so a failure in here cannot add to closing while the
      // loop walks it. It may still put the connection on roomy, which is why that list is cleaned
      // afterwards.
      flush(*c);  // best effort for a last error line
      if (c->roomy) std::erase(roomy, c);
      if (c->keepsUp) std::erase(keeping, c);
      for (const auto& t : c->topics) removeSubscriber(*c, t);
      if (auto p = players.find(c->name); p != players.end() && p->second == c) players.erase(p);
      queuedTotal -= c->queued();
      // Copied now, because the connection is gone before the hook runs.
      closed.push_back({c->name, {c->topics.begin(), c->topics.end()}, c->lost});
      ::close(c->fd);
      // Frees the connection. flushDirty has emptied the dirty list earlier in the round, so no
      // list still points to it. Accepting happens on this same thread, so the descriptor number
      // cannot come back before its entry is erased.
      conns.erase(c->fd);
    }
    closing.clear();
    return closed;
  }

  // About once a second, gives back the large buffers of readers nothing was queued for since the last
  // sweep.
  void sweepBuffers() {
    auto now = Clock::now();
    if (now < nextSweep) return;
    nextSweep = now + std::chrono::seconds(1);
    std::erase_if(roomy, [&](Conn* c) {
      // If the last sweep was at round 100, a buffer last used in round 120 is kept, and one last
      // used in round 90 is given back.
      if (c->queued() > 0 || c->lastQueued > sweptAt) return false;
      std::string().swap(c->out);
      c->roomy = false;
      return true;
    });
    sweptAt = round;
  }

  void handle(const epoll_event* events, int n) {
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      std::uint32_t ev = events[i].events;
      if (tag == &listenTag) {
        acceptAll();
      } else if (tag == &wakeTag) {
        std::uint64_t v;
        // One read resets the eventfd counter, however many wakes were added to it.
        [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
      } else {
        Conn& c = *static_cast<Conn*>(tag);
        // An earlier event of this batch may have marked this connection, for example a sign-in
        // taking over its name. The object still exists, since reap runs later.
        if (c.closing) continue;
        if (ev & EPOLLIN) readFrom(c);
        if ((ev & EPOLLOUT) && !c.dirty) flush(c);
        // On a hang-up with data still to read, reading goes on until recv reports the end, so the
        // peer's last lines are not lost.
        if ((ev & EPOLLERR) || ((ev & EPOLLHUP) && !(ev & EPOLLIN))) markClosing(c);
      }
    }
  }

  void run() {
    epoll_event events[kMaxEvents];
    while (!stopping) {
      // Bounds how long an idle thread goes without checking for silent connections and buffers to
      // give back.
      int timeout = 500;
      if (acceptPaused) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(acceptResume - Clock::now()).count();
        // The count is rounded down to whole milliseconds, so one is added to avoid waking just
        // before the pause ends: 40 ms left gives a wait of 41.
        timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, timeout));
      }
      int n = ::epoll_wait(epollFd, events, kMaxEvents, timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        logLine(std::string("pubsub: epoll failed: ") + std::strerror(errno));
        break;
      }
      std::vector<Closed> closed;
      CloseHook h;
      {
        // Not held during epoll_wait, so other threads can queue messages while this one sleeps.
        std::lock_guard lock(mu);
        if (acceptPaused && Clock::now() >= acceptResume) {
          acceptPaused = false;
          setListening(true);
        }
        ++round;
        handle(events, n);
        // Reads above may have queued lines for any connection.
        flushDirty();
        if (!roomy.empty()) sweepBuffers();
        if (!keeping.empty()) closeSilent();
        if (!closing.empty()) {
          closed = reap();
          h = hook;
        }
      }
      // Called without the lock, so a hook may itself call publish or setOpponents, which take the
      // same mutex.
      if (h)
        for (const auto& c : closed) h(c.player, c.topics, c.lost);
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
  // Only a numeric IPv4 address is accepted; a host name fails here.
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    error = "bad socket address " + host + ":" + std::to_string(port);
    return false;
  }
  std::size_t limit = raiseDescriptorLimit();
  // With a limit of 1024, 256 are reserved and the cap is 768, below the default of 1024
  // connections. Under a small limit the reserve shrinks to a quarter: 400 leaves 300.
  m.cap = std::min(m.limits.maxConnections, limit - std::min(kReservedDescriptors, limit / 4));
  m.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  // Lets a restarted server bind again while old connections on the port are still in TIME_WAIT.
  if (m.listenFd >= 0) ::setsockopt(m.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (m.listenFd < 0 || ::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m.listenFd, 511) != 0) {
    error = std::string("cannot listen on the socket port: ") + std::strerror(errno);
    if (m.listenFd >= 0) ::close(m.listenFd);
    m.listenFd = -1;
    return false;
  }
  // Asks for the real port, which differs from the requested one when that was 0.
  socklen_t len = sizeof addr;
  ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m.boundPort = ntohs(addr.sin_port);
  m.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  m.spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &listenTag;
  bool ok = m.wakeFd >= 0 && m.epollFd >= 0 && ::epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.listenFd, &ev) == 0;
  ev.data.ptr = &wakeTag;
  ok = ok && ::epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.wakeFd, &ev) == 0;
  if (!ok) {
    // The text is built before the descriptors are closed, since close may change errno.
    error = std::string("cannot set up the socket server: ") + std::strerror(errno);
    for (int* fd : {&m.listenFd, &m.wakeFd, &m.epollFd, &m.spareFd})
      if (*fd >= 0) ::close(*fd), *fd = -1;
    return false;
  }
  // Cleared so that the server can be started again after stop. The thread comes last because run
  // uses all the descriptors at once.
  m.stopping = false;
  m.thread = std::thread([&m] { m.run(); });
  return true;
}

void PubSub::stop() {
  Impl& m = *impl_;
  // Does nothing when the server never started or has already stopped, so the destructor may
  // follow an explicit stop.
  if (!m.thread.joinable()) return;
  m.stopping = true;
  m.wake();
  // Joined before anything is closed or cleared, as the thread uses all of it. The close hook is
  // not called for connections ended here; tokens and opponents are kept.
  m.thread.join();
  std::lock_guard lock(m.mu);
  for (auto& [fd, c] : m.conns) ::close(fd);
  m.conns.clear();
  m.subscribers.clear();
  m.players.clear();
  m.dirty.clear();
  m.closing.clear();
  m.roomy.clear();
  m.keeping.clear();
  m.queuedTotal = 0;
  for (int* fd : {&m.listenFd, &m.wakeFd, &m.epollFd, &m.spareFd})
    if (*fd >= 0) ::close(*fd), *fd = -1;
}

int PubSub::port() const { return impl_->boundPort; }

std::size_t PubSub::connectionCap() const { return impl_->cap; }

void PubSub::setCloseHook(CloseHook hook) {
  std::lock_guard lock(impl_->mu);
  impl_->hook = std::move(hook);
}

void PubSub::publish(const std::string& topic, const std::string& message) {
  bool queued;
  {
    std::lock_guard lock(impl_->mu);
    impl_->deliver(topic, message, nullptr);
    // A reader cut off by this message leaves work in closing even if nothing was queued. Without
    // the wake, either could wait until the 500 ms timeout.
    queued = !impl_->dirty.empty() || !impl_->closing.empty();
  }
  if (queued) impl_->wake();
}

std::size_t PubSub::subscriberCount(const std::string& topic) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->subscribers.find(topic);
  return it == impl_->subscribers.end() ? 0 : it->second.size();
}

std::size_t PubSub::queuedBytes() const {
  std::lock_guard lock(impl_->mu);
  return impl_->queuedTotal;
}

std::string PubSub::issueToken(const std::string& player) {
  Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  auto now = Clock::now();
  // Expired tokens are cleared out only when the map is full. A player who already has a token is
  // exempt, since replacing it does not make the map grow.
  if (m.tokens.size() >= kMaxTokens && !m.tokens.count(player))
    std::erase_if(m.tokens, [&](const auto& kv) { return kv.second.expires <= now; });
  if (m.tokens.size() >= kMaxTokens && !m.tokens.count(player)) return {};
  std::string token = randomHex(32);
  // Counting up before use makes the first session 1, which leaves 0 to mean none.
  m.tokens[player] = {token, now + std::chrono::seconds(m.limits.tokenSeconds), ++m.lastSession};
  return token;
}

const PubSub::Impl::Conn* PubSub::Impl::connectionOf(const std::string& player, std::uint64_t session) const {
  auto p = players.find(player);
  return p != players.end() && session != 0 && p->second->session == session ? p->second : nullptr;
}

std::uint64_t PubSub::latestSession(const std::string& player) const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  if (auto t = m.tokens.find(player); t != m.tokens.end()) return t->second.session;
  auto p = m.players.find(player);
  return p == m.players.end() ? 0 : p->second->session;
}

// If session 4 is signed in and a token for session 5 is issued, 4 counts as ended at once,
// although its connection is still there. 5 is open until its token expires or, once used, for as
// long as its connection remains the player's.
bool PubSub::sessionOpen(const std::string& player, std::uint64_t session) const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  // An unused token is newer than the session of any connection.
  if (auto t = m.tokens.find(player); t != m.tokens.end())
    return t->second.session == session && Clock::now() < t->second.expires;
  return m.connectionOf(player, session) != nullptr;
}

bool PubSub::sessionSubscribes(const std::string& player, std::uint64_t session, const std::string& topic) const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  // An outstanding token means that the latest session has not signed in yet, so no connection can
  // be subscribed for it.
  if (m.tokens.count(player)) return false;
  const Impl::Conn* c = m.connectionOf(player, session);
  return c && !c->closing && c->topics.count(topic);
}

void PubSub::setOpponents(const std::string& a, const std::string& b) {
  Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  // When the map is full, players who are not signed in are forgotten, and the new pair is stored
  // in any case.
  if (m.opponents.size() >= kMaxOpponents)
    std::erase_if(m.opponents, [&](const auto& kv) { return !m.players.count(kv.first); });
  // Overwrites earlier matches: after p1 against p2 and then p1 against p3, messages on
  // "cantrel_p1" from p1 reach p3 and no longer p2.
  m.opponents[a] = b;
  m.opponents[b] = a;
}

}  // namespace tw::server
