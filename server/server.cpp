#include <chrono>
#include "server/server.h"

#include <httplib.h>

#include <iostream>
#include <thread>

#include "server/api.h"
#include "server/pubsub.h"
#include "server/text.h"

namespace tw::server {

struct Server::Impl {
  Options opt;
  PubSub pubsub;
  std::unique_ptr<Api> api;
  httplib::Server http;
  std::thread httpThread;
  int httpPort = 0;
  std::string publicUrl;
  bool running = false;

  void serve(const httplib::Request& req, httplib::Response& res) {
    // The library leaves '+' undecoded, so the raw query is parsed here.
    auto mark = req.target.find('?');
    Params q = mark == std::string::npos ? Params{} : parseQuery(std::string_view(req.target).substr(mark + 1));
    Reply r = api->handle(req.method, req.path, q, req.body);
    res.status = r.status;
    res.set_content(r.body, r.type.c_str());
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) { impl_->opt = std::move(options); }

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
  m.api = std::make_unique<Api>(ao, m.pubsub);
  if (!m.api->init(error)) return false;

  if (m.opt.httpPort == 0) {
    m.httpPort = m.http.bind_to_any_port(m.opt.host);
  } else {
    m.httpPort = m.http.bind_to_port(m.opt.host, m.opt.httpPort) ? m.opt.httpPort : -1;
  }
  if (m.httpPort <= 0) {
    error = "cannot listen on HTTP " + m.opt.host + ":" + std::to_string(m.opt.httpPort);
    return false;
  }
  if (!m.pubsub.start(m.opt.host, m.opt.socketPort, error)) {
    m.http.stop();
    return false;
  }
  m.publicUrl = m.opt.publicUrl.empty() ? "http://" + m.opt.host + ":" + std::to_string(m.httpPort) : m.opt.publicUrl;
  m.api->setPublicUrl(m.publicUrl);
  Api* api = m.api.get();
  m.pubsub.setCloseHook([api](const std::vector<std::string>& topics) { api->onConnectionClosed(topics); });

  m.http.set_payload_max_length(m.opt.maxUploadBytes);
  m.http.set_read_timeout(10, 0);
  m.http.set_write_timeout(10, 0);
  auto handler = [&m](const httplib::Request& req, httplib::Response& res) { m.serve(req, res); };
  m.http.Get(".*", handler);
  m.http.Post(".*", handler);
  // Errors the library raises itself (too large, bad request line) get a short text body too.
  m.http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("error", "text/plain; charset=utf-8");
  });
  // Paths and status only: query values may carry tokens.
  m.http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::cerr << "http " << req.method << " " << req.path << " " << res.status << "\n";
  });
  m.httpThread = std::thread([&m] { m.http.listen_after_bind(); });
  // A stop that came before the accept loop began would be missed, leaving the loop blocked for good.
  for (int i = 0; i < 5000 && !m.http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m.running = true;
  return true;
}

void Server::stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  m.http.stop();
  if (m.httpThread.joinable()) m.httpThread.join();
  m.pubsub.setCloseHook(nullptr);
  m.pubsub.stop();
  m.running = false;
}

int Server::httpPort() const { return impl_->httpPort; }
int Server::socketPort() const { return impl_->pubsub.port(); }
std::string Server::publicUrl() const { return impl_->publicUrl; }

}  // namespace tw::server
