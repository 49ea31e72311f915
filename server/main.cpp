// tarnwick-server: the game's HTTP and socket servers.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "server/server.h"
#include "server/text.h"

namespace {

// Goes to standard error for --help as well. The list is kept by hand, so a new option in main
// needs an entry here.
void usage() {
  std::cerr << "usage: tarnwick-server --data-dir DIR [--host ADDR] [--http-port N] [--socket-port N]\n"
               "                      [--public-url URL] [--max-upload BYTES] [--wait-seconds N] [--show-ads]\n"
               "                      [--idle-timeout S] [--head-timeout S] [--request-timeout S] [--write-timeout S]\n"
               "                      [--keep-silence S] [--max-connections N] [--http-workers N]\n"
               "                      [--voice-uploads-per-device N] [--voice-uploads-per-address N]\n"
               "                      [--voice-dir-max-bytes BYTES]\n";
}

// A number within [lo, hi] into out (scaled by `unit`).
template <class T>
bool number(const char* s, std::int64_t lo, std::int64_t hi, T& out, std::int64_t unit = 1) {
  // A failed parse leaves out as it was. The limits apply before scaling: "5" with unit 1000
  // stores 5000, and 3600 seconds become 3600000, which still fits an int.
  auto v = tw::server::parseInt(s, lo, hi);
  if (!v) return false;
  out = static_cast<T>(*v * unit);
  return true;
}

// 0 is accepted, as it asks for a free port.
bool port(const char* s, int& out) {
  auto v = tw::server::parseInt(s, 0, 65535);
  if (!v) return false;
  out = static_cast<int>(*v);
  return true;
}

}  // namespace

// Reads the options, prepares limits and signals, then starts the server and sleeps until a stop
// signal. Exits with 2 for bad arguments, 1 when the server cannot start and 0 after a normal stop
// or --help.
int main(int argc, char** argv) {
  tw::server::Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the option's value, so it must run only once the name has matched; the && in
    // each test sees to that. For a last option without a value it gives null, no later test
    // matches, and the final else reports it.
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
    } else if (a == "--idle-timeout" && (v = value())) {
      ok = number(v, 1, 3600, opt.idleMs, 1000);
    } else if (a == "--head-timeout" && (v = value())) {
      ok = number(v, 1, 3600, opt.headMs, 1000);
    } else if (a == "--request-timeout" && (v = value())) {
      ok = number(v, 1, 3600, opt.requestMs, 1000);
    } else if (a == "--write-timeout" && (v = value())) {
      ok = number(v, 1, 3600, opt.writeMs, 1000);
    } else if (a == "--keep-silence" && (v = value())) {
      // Unlike the other timeouts, this one may be 0.
      ok = number(v, 0, 3600, opt.keepSilenceMs, 1000);
    } else if (a == "--max-connections" && (v = value())) {
      ok = number(v, 16, 1000000, opt.maxConnections);
    } else if (a == "--http-workers" && (v = value())) {
      ok = number(v, 1, 256, opt.httpWorkers);
    } else if (a == "--voice-uploads-per-device" && (v = value())) {
      ok = number(v, 0, 1000000, opt.voiceUploadsPerDevice);
    } else if (a == "--voice-uploads-per-address" && (v = value())) {
      ok = number(v, 0, 1000000, opt.voiceUploadsPerAddress);
    } else if (a == "--voice-dir-max-bytes" && (v = value())) {
      // The 64-bit 1 is needed: shifting a plain int by 50 would be undefined.
      ok = number(v, 1024 * 1024, std::int64_t{1} << 50, opt.voiceDirMaxBytes);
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
  // The data directory is the one option that has to be given.
  if (opt.dataDir.empty()) {
    usage();
    return 2;
  }

  // Every connection needs a descriptor: take all the process may have.
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    // Raising the soft limit up to the hard one needs no privilege. If it fails, the server goes
    // on with the limit it has.
    rl.rlim_cur = rl.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &rl);
  }

  // Block the stop signals before any thread starts, then wait for one here.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Threads inherit this mask, so none of them is interrupted by a stop signal. One that comes
  // during start() stays pending, and sigwait takes it at once.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writing to a connection the client has closed then fails with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  tw::server::Server server(opt);
  std::string error;
  if (!server.start(error)) {
    tw::server::logLine("tarnwick-server: " + error);
    return 1;
  }
  // The ports come from the server and not from opt, where they may be 0.
  tw::server::logLine("tarnwick-server: HTTP on " + opt.host + ":" + std::to_string(server.httpPort()) + ", socket on " +
                      opt.host + ":" + std::to_string(server.socketPort()) + ", addresses under " + server.publicUrl());
  int sig = 0;
  sigwait(&set, &sig);
  tw::server::logLine("tarnwick-server: stopping");
  server.stop();
  return 0;
}
