#pragma once
// Publish / subscribe line server over TCP. One thread polls every connection; publish() may be called
// from any thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw::server {

struct PubSubLimits {
  std::size_t maxLine = 16 * 1024;         // longer lines are dropped whole
  std::size_t maxQueued = 1024 * 1024;     // a reader this far behind is disconnected
  std::size_t maxConnections = 1024;
  std::size_t maxTopicsPerConnection = 64;
  std::size_t maxTopic = 200;
};

class PubSub {
 public:
  // Called, outside any lock of this class, with the topics a closed connection had subscribed to.
  using CloseHook = std::function<void(const std::vector<std::string>& topics)>;

  explicit PubSub(PubSubLimits limits = {});
  ~PubSub();
  PubSub(const PubSub&) = delete;
  PubSub& operator=(const PubSub&) = delete;

  // Binds host:port (port 0 picks a free one) and starts the polling thread.
  bool start(const std::string& host, int port, std::string& error);
  void stop();
  int port() const;

  void setCloseHook(CloseHook hook);
  // Sends "cmd=publish&topic=T&message=M" to every subscriber of the topic.
  void publish(const std::string& topic, const std::string& message);
  std::size_t subscriberCount(const std::string& topic) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tw::server
