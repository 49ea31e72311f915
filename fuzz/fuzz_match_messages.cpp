// The opponent's match messages: decoded by the bounded reader, then checked as the online match does.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/constants.h"
#include "online/onlineRules.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int n = data[0] % 2 ? 9 : 15;
  auto message = platform::readJson(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (!message) return 0;
  // A cloth of the table's size on the screen's centre, with its six pockets.
  static const tw::onlineRules::Cloth cloth = [] {
    const double cx = tw::constants::_W / 2, cy = tw::constants::_H / 2, w = 380, h = 190;
    tw::onlineRules::Cloth c{cx, cy, w, h, 13.9, {}};
    for (double x : {cx - w / 2, cx, cx + w / 2})
      for (double y : {cy - h / 2, cy + h / 2}) c.pockets.push_back({x, y});
    return c;
  }();
  const auto p = tw::onlineRules::parseMessage(*message, n, tw::constants::_W, tw::constants::_H, cloth);
  if (!p.error.empty()) return 0;
  if (p.table) {
    if (p.table->ballsPos.size() != std::size_t(n) + 1 || p.table->ballActive.size() != std::size_t(n)) std::abort();
    for (const auto& b : p.table->ballsPos)
      if (!std::isfinite(b.x) || !std::isfinite(b.y)) std::abort();
  }
  if (p.shot)
    for (double v : {p.shot->r, p.shot->xForce, p.shot->yForce, p.shot->ctX, p.shot->ctY})
      if (!std::isfinite(v)) std::abort();
  return 0;
}
