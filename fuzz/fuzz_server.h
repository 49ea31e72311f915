/*
 * Builds one server api over a temporary directory on the first call of server() and gives that
 * same rig to later callers, so stored state carries over from one input to the next. A failed
 * directory or init aborts at once.
 */
#pragma once
// The game server's endpoints over a scratch data directory, shared by the server fuzz targets.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/api.h"
#include "server/pubsub.h"

namespace fuzz {

struct ServerRig {
  std::filesystem::path dir;
  tw::server::PubSub pubsub;
  std::unique_ptr<tw::server::Api> api;

  ServerRig() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tw-fuzz-server-XXXXXX").string();
    if (char* made = mkdtemp(tmpl.data())) dir = made;
    tw::server::ApiOptions o;
    o.dataDir = dir;
    o.publicUrl = "http://127.0.0.1:8080";
    // A fixed clock lets the same input meet the same time on each run.
    o.now = [] { return std::int64_t(1700000000); };
    api = std::make_unique<tw::server::Api>(o, pubsub);
    std::string error;
    if (dir.empty() || !api->init(error)) std::abort();
  }
  ~ServerRig() {
    // The api is destroyed while its directory still exists.
    api.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline ServerRig& server() {
  static ServerRig rig;
  return rig;
}

}  // namespace fuzz
