// Every GET endpoint of the game server, on decoded queries from arbitrary bytes (the first byte picks the path).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_server.h"
#include "server/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const paths[] = {
      "/api/reg.php",      "/api/nbattle.php", "/api/sex.php",      "/api/chat.php",  "/api/online_num.php",
      "/api/get_info.php", "/api/score.php",   "/api/account.php",  "/api/continue.php", "/api/pm.php",
      "/api/top.php",      "/api/push.php",    "/new/kv.php",       "/api/a.php",     "/chat/files/x.wav",
      "/promo/icon1.png",  "/nothing"};
  if (size < 1) return 0;
  const std::string path = paths[data[0] % (sizeof paths / sizeof paths[0])];
  const std::string_view query(reinterpret_cast<const char*>(data + 1), size - 1);
  auto params = tw::server::parseQuery(query);
  (void)tw::server::percentDecode(query);
  (void)fuzz::server().api->handle("GET", path, params, "");
  return 0;
}
