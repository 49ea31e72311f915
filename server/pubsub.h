#pragma once
// Publish / subscribe line server over TCP. One thread serves every connection through epoll; publish()
// and the player calls may be made from any thread.
//
// The game's topics belong to players: "cantrel_X" carries X's match messages, "stat_X" and
// "android_cantrel_battle_X" are published by the server for X. A connection speaks for one player once
// it has signed in with "cmd=auth&topic=X&message={"token":"..."}", using a token from issueToken(X).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw::server {

struct PubSubLimits {
  std::size_t maxLine = 16 * 1024;                // longer lines are dropped whole
  std::size_t maxQueued = 1024 * 1024;            // a reader this far behind is disconnected
  std::size_t maxQueuedTotal = 64 * 1024 * 1024;  // over all readers; past it, readers that lag are cut
  std::size_t maxConnections = 1024;              // lowered at start to stay below the descriptor limit
  std::size_t maxTopicsPerConnection = 64;
  std::size_t maxTopic = 200;
  int tokenSeconds = 300;                         // how long an unused sign-in token stays valid
  // A connection whose keep-alives come less than this apart is closed once this long passes without a
  // line from it (0: never).
  int keepSilenceMs = 8000;
};

class PubSub {
 public:
  // Called, outside any lock of this class, with the player a closed connection had signed in as (empty
  // if none), the topics it had subscribed to, and whether it was lost rather than closed by its peer:
  // it went silent, or a newer sign-in took its name over.
  using CloseHook =
      std::function<void(const std::string& player, const std::vector<std::string>& topics, bool lost)>;

  explicit PubSub(PubSubLimits limits = {});
  ~PubSub();
  PubSub(const PubSub&) = delete;
  PubSub& operator=(const PubSub&) = delete;

  // Binds host:port (port 0 picks a free one) and starts the serving thread. Raises the soft descriptor
  // limit to the hard one first.
  bool start(const std::string& host, int port, std::string& error);
  void stop();
  int port() const;
  // The connection cap in force since start.
  std::size_t connectionCap() const;

  void setCloseHook(CloseHook hook);
  // Sends "cmd=publish&topic=T&message=M" to every subscriber of the topic.
  void publish(const std::string& topic, const std::string& message);
  std::size_t subscriberCount(const std::string& topic) const;
  // Bytes waiting to be sent, over all connections.
  std::size_t queuedBytes() const;

  // A fresh single-use token with which one connection may sign in as the player; it replaces the
  // player's earlier one. A connection signing in with it takes the name over from an older one, which is
  // closed. Empty when too many tokens are outstanding.
  std::string issueToken(const std::string& player);
  // Each token begins a sign-in session, numbered from 1, which the connection signing in with it carries.
  // Only the player's latest session counts: a new token ends the earlier ones.
  // The session of the player's latest token; 0 when the player has none.
  std::uint64_t latestSession(const std::string& player) const;
  // Whether the session is the latest and still to come or under way: its token is unused and valid, or
  // the connection that signed in with it is the player's and open.
  bool sessionOpen(const std::string& player, std::uint64_t session) const;
  // Whether the session is the latest, its connection signed in and subscribed to the topic.
  bool sessionSubscribes(const std::string& player, std::uint64_t session, const std::string& topic) const;
  // Records the two players of a new match: each may now hear the other's messages.
  void setOpponents(const std::string& a, const std::string& b);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tw::server
