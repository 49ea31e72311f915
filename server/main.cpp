// tarnwick-server: the game's HTTP and socket servers.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "server/server.h"
#include "server/text.h"

namespace {

void usage() {
  std::cerr << "usage: tarnwick-server --data-dir DIR [--host ADDR] [--http-port N] [--socket-port N]\n"
               "                      [--public-url URL] [--max-upload BYTES] [--wait-seconds N] [--show-ads]\n";
}

bool port(const char* s, int& out) {
  auto v = tw::server::parseInt(s, 0, 65535);
  if (!v) return false;
  out = static_cast<int>(*v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tw::server::Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    bool ok = true;
    if (a == "--data-dir" && (v = value())) {
      opt.dataDir = v;
    } else if (a == "--host" && (v = value())) {
      opt.host = v;
    } else if (a == "--http-port" && (v = value())) {
      ok = port(v, opt.httpPort);
    } else if (a == "--socket-port" && (v = value())) {
      ok = port(v, opt.socketPort);
    } else if (a == "--public-url" && (v = value())) {
      opt.publicUrl = v;
    } else if (a == "--max-upload" && (v = value())) {
      auto n = tw::server::parseInt(v, 1024, 64 * 1024 * 1024);
      ok = n.has_value();
      if (n) opt.maxUploadBytes = static_cast<std::size_t>(*n);
    } else if (a == "--wait-seconds" && (v = value())) {
      auto n = tw::server::parseInt(v, 1, 86400);
      ok = n.has_value();
      if (n) opt.waitSeconds = static_cast<int>(*n);
    } else if (a == "--show-ads") {
      opt.showAds = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      tw::server::logLine("bad argument: " + a);
      usage();
      return 2;
    }
  }
  if (opt.dataDir.empty()) {
    usage();
    return 2;
  }

  // Block the stop signals before any thread starts, then wait for one here.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  tw::server::Server server(opt);
  std::string error;
  if (!server.start(error)) {
    tw::server::logLine("tarnwick-server: " + error);
    return 1;
  }
  tw::server::logLine("tarnwick-server: HTTP on " + opt.host + ":" + std::to_string(server.httpPort()) + ", socket on " +
                      opt.host + ":" + std::to_string(server.socketPort()) + ", addresses under " + server.publicUrl());
  int sig = 0;
  sigwait(&set, &sig);
  tw::server::logLine("tarnwick-server: stopping");
  server.stop();
  return 0;
}
