/*
 * Looks a value up in the environment, then in a table cached after its first read, and last in
 * the caller's default.
 */
#include "core/settings.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/storage.h"

namespace tw::settings {

namespace {
std::optional<nlohmann::ordered_json>& fileValues() {
  static std::optional<nlohmann::ordered_json> v;
  return v;
}
bool& loaded() {
  static bool l = false;
  return l;
}
}  // namespace

void reload() {
  loaded() = false;
  fileValues().reset();
}

std::string get(const std::string& name, const std::string& builtIn) {
  std::string env = "TARNWICK_";
  for (char c : name) env += char(std::toupper(static_cast<unsigned char>(c)));
  // A variable that is set but empty counts as unset.
  if (const char* v = std::getenv(env.c_str()); v && *v) return v;
  if (!loaded()) {
    fileValues() = platform::storage().loadTable("settings.json");
    // Set even when the read gave nothing, so a missing file is not tried again on each call.
    loaded() = true;
  }
  auto& f = fileValues();
  if (f && f->contains(name) && (*f)[name].is_string()) return (*f)[name].get<std::string>();
  return builtIn;
}

}  // namespace tw::settings
