#pragma once
// The game's servers in one process: HTTP (game API, voice files, promotion feed, advert switches) and
// the publish / subscribe socket.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
  // HTTP connections: an idle one is closed after idleMs; a request's head must come within headMs of
  // its first byte and the whole request within requestMs; a reply must be sent within writeMs.
  int idleMs = 5000;
  int headMs = 10000;
  int requestMs = 60000;
  int writeMs = 30000;
  std::size_t maxConnections = 4096;
  int httpWorkers = 0;
  // Socket: a connection whose keep-alives come closer together than this is closed after this long
  // without a line from it (0: never).
  int keepSilenceMs = 8000;  // by the number of processors when 0
  // Voice uploads: accepted uploads a minute per device and per address (0: no limit), and the
  // voice folder's total size.
  int voiceUploadsPerDevice = 10;
  int voiceUploadsPerAddress = 30;
  std::uint64_t voiceDirMaxBytes = std::uint64_t{256} << 20;
  std::function<std::int64_t()> now;  // the game server's clock in seconds; the system clock when empty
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
