#pragma once
// The game's servers in one process: HTTP (game API, voice files, promotion feed, advert switches) and
// the publish / subscribe socket.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace tw::server {

struct Options {
  std::string host = "127.0.0.1";
  int httpPort = 8080;    // 0 picks a free port
  int socketPort = 7001;  // 0 picks a free port
  std::filesystem::path dataDir;
  std::string publicUrl;  // base of the addresses handed out; "http://host:httpPort" when empty
  std::size_t maxUploadBytes = 1024 * 1024;
  int waitSeconds = 300;
  bool showAds = false;
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the data, binds both ports and starts serving on background threads.
  bool start(std::string& error);
  void stop();
  int httpPort() const;
  int socketPort() const;
  std::string publicUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tw::server
