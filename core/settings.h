#pragma once
// Keys and identifiers of outside services: read from the environment (TARNWICK_<NAME>) or from
// "settings.json" in the documents directory, with the built-in value as default. Never logged.
#include <string>

namespace tw::settings {
std::string get(const std::string& name, const std::string& builtIn);
void reload();  // forget cached values (tests)
}  // namespace tw::settings
