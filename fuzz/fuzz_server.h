#pragma once
// The game server's endpoints over a scratch data directory, shared by the server fuzz targets.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/api.h"
#include "server/pubsub.h"
#include "tests/support/temp_dir.h"

namespace fuzz {

struct ServerRig {
  tw::test::TempDir scratch{"tw-fuzz-server-"};
  std::filesystem::path dir = scratch.path();
  tw::server::PubSub pubsub;
  std::unique_ptr<tw::server::Api> api;

  ServerRig() {
    tw::server::ApiOptions o;
    o.dataDir = dir;
    o.publicUrl = "http://127.0.0.1:8080";
    o.now = [] { return std::int64_t(1700000000); };
    api = std::make_unique<tw::server::Api>(o, pubsub);
    std::string error;
    if (!api->init(error)) std::abort();
  }
};

inline ServerRig& server() {
  static ServerRig rig;
  return rig;
}

}  // namespace fuzz
