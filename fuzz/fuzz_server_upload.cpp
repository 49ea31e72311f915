// The voice-file upload: the body's kind is recognised from its bytes, stored, and read back by its address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& rig = fuzz::server();
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto r = rig.api->handle("POST", "/chat/upload.php", {}, body);
  if (r.status == 200) {
    const std::string mark = "/chat/files/";
    auto at = r.body.find(mark);
    if (at == std::string::npos) std::abort();
    auto back = rig.api->handle("GET", r.body.substr(at), {}, "");
    if (back.status != 200 || back.body != body) std::abort();
    std::error_code ec;
    std::filesystem::remove(rig.dir / "voice" / r.body.substr(at + mark.size()), ec);
  }
  return 0;
}
