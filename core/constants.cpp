/*
 * Reads the host setting on each call, with loopback as default.
 */
#include "core/constants.h"

#include "core/settings.h"

namespace tw::constants {

std::string IP() { return settings::get("socketHost", "127.0.0.1"); }

}  // namespace tw::constants
