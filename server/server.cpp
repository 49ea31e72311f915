/*
 * Runs one Api behind two listeners: HTTP requests go through Impl::serve to Api::handle, and
 * closed socket connections reach the same Api through a hook on the PubSub. start builds the Api,
 * binds HTTP and then the socket, hands over the public address and the hook, and begins HTTP
 * serving last. stop goes in the order HTTP, hook, socket. The HTTP handler holds a reference to
 * Impl, so Impl must stay where it is while requests are served.
 */
#include "server/server.h"

#include "server/api.h"
#include "server/http.h"
#include "server/pubsub.h"
#include "server/text.h"

namespace tw::server {

struct Server::Impl {
  explicit Impl(Options o) : opt(std::move(o)), pubsub(socketLimits(opt)) {}
  static PubSubLimits socketLimits(const Options& o) {
    PubSubLimits l;
    l.keepSilenceMs = o.keepSilenceMs;
    return l;
  }
  // Member order matters: opt is filled before pubsub reads it, and destruction runs backwards, so
  // http goes before the api its handler calls, and api before pubsub.
  Options opt;
  PubSub pubsub;
  std::unique_ptr<Api> api;
  std::unique_ptr<http::Server> http;
  std::string publicUrl;
  bool running = false;

  http::Response serve(const http::Request& req, const std::string& peer) {
    Reply r = api->handle(req.method, req.path, parseQuery(req.query), req.body, peer);
    return http::Response{r.status, std::move(r.body), std::move(r.type)};
  }

  // A body under way counts against the sender's address and against the device the request names.
  static std::vector<std::string> bodyKeys(const http::Request& head, const std::string& peer) {
    std::vector<std::string> keys{"address " + peer};
    auto q = parseQuery(head.query);
    // A missing or malformed id adds no key, so the body then counts against the address alone.
    if (auto d = q.find("device_id"); d != q.end() && isDeviceId(d->second)) keys.push_back("device " + d->second);
    return keys;
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { stop(); }

bool Server::start(std::string& error) {
  Impl& m = *impl_;
  if (m.running) return true;
  if (m.opt.dataDir.empty()) {
    error = "no data directory given";
    return false;
  }
  ApiOptions ao;
  ao.dataDir = m.opt.dataDir;
  ao.maxUploadBytes = m.opt.maxUploadBytes;
  ao.waitSeconds = m.opt.waitSeconds;
  ao.showAds = m.opt.showAds;
  ao.voiceUploadsPerDevice = m.opt.voiceUploadsPerDevice;
  ao.voiceUploadsPerAddress = m.opt.voiceUploadsPerAddress;
  ao.voiceDirMaxBytes = m.opt.voiceDirMaxBytes;
  ao.now = m.opt.now;
  m.api = std::make_unique<Api>(ao, m.pubsub);
  if (!m.api->init(error)) return false;

  http::Limits hl;
  hl.idleMs = m.opt.idleMs;
  hl.headMs = m.opt.headMs;
  hl.requestMs = m.opt.requestMs;
  hl.writeMs = m.opt.writeMs;
  hl.maxConnections = m.opt.maxConnections;
  hl.workers = m.opt.httpWorkers;
  hl.parser.maxBody = m.opt.maxUploadBytes;
  m.http = std::make_unique<http::Server>(
      hl, [&m](const http::Request& req, const std::string& peer) { return m.serve(req, peer); }, &Impl::bodyKeys);
  if (!m.http->listen(m.opt.host, m.opt.httpPort, error)) return false;
  if (!m.pubsub.start(m.opt.host, m.opt.socketPort, error)) {
    // running is still false here, so stop() would return at once; HTTP is stopped directly.
    m.http->stop();
    return false;
  }
  // Built after listen, because with httpPort 0 the port is known only once bound.
  m.publicUrl = m.opt.publicUrl.empty() ? "http://" + m.opt.host + ":" + std::to_string(m.http->port())
                                        : m.opt.publicUrl;
  m.api->setPublicUrl(m.publicUrl);
  Api* api = m.api.get();
  m.pubsub.setCloseHook([api](const std::string& player, const std::vector<std::string>& topics, bool lost) {
    api->onConnectionClosed(player, topics, lost);
  });
  m.http->start();
  m.running = true;
  return true;
}

void Server::stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  m.http->stop();
  // Cleared before the socket server stops, so closes caused by the shutdown are not passed to the
  // Api.
  m.pubsub.setCloseHook(nullptr);
  m.pubsub.stop();
  m.running = false;
}

int Server::httpPort() const { return impl_->http ? impl_->http->port() : -1; }
int Server::socketPort() const { return impl_->pubsub.port(); }
std::string Server::publicUrl() const { return impl_->publicUrl; }

}  // namespace tw::server
