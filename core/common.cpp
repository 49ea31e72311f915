/*
 * Gathers stateless helpers for plane geometry, query texts, files and log output. The geometry
 * builds on getVelocity, which serves as the plain vector length for getDistance and so for
 * getAngle. The file routines resolve names through the platform storage, where an empty path
 * means a refused name, and report failure by return value plus a log line. Both printTable
 * overloads feed one recursive printer.
 */
#include "core/common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/log.h"

namespace tw::common {

double getVelocity(double vx, double vy) { return std::sqrt(vx * vx + vy * vy); }

double getDistance(double x1, double y1, double x2, double y2) { return getVelocity(x2 - x1, y2 - y1); }

// Finds the acute angle to the x axis from the absolute x distance, then places it in the right
// quadrant by comparing coordinates. From (0,0) to (-1,1) the acute angle is 45, and the second
// case turns it into 180 - 45 = 135.
double getAngle(double x1, double y1, double x2, double y2) {
  double d = getDistance(x1, y1, x2, y2);
  // Written as a negation so that NaN is caught along with zero.
  if (!(d > 0) || !std::isfinite(d)) return 0;
  // Rounding could push the ratio just above 1, where acos gives NaN.
  double c = std::clamp(std::fabs(x1 - x2) / d, 0.0, 1.0);
  double a = std::acos(c) * 180.0 / M_PI;
  double r;
  if (x1 <= x2 && y1 <= y2)
    r = a;
  else if (x2 <= x1 && y1 <= y2)
    r = 180 - a;
  else if (x2 <= x1 && y2 <= y1)
    r = 180 + a;
  else
    r = 360 - a;
  // A tiny upward slope can round to an acute angle of 0, which the last case turns into exactly
  // 360.
  if (r >= 360) r -= 360;
  if (r < 0) r += 360;
  return std::isfinite(r) ? r : 0;
}

// The result is not clamped: sides 3, 4, 5 give 0, but 1, 1, 3 form no triangle and give -3.5, for
// which acos has no value.
double cosineFormula(double a, double b, double c) {
  if (a == 0 || b == 0) return std::numeric_limits<double>::quiet_NaN();
  return (a * a + b * b - c * c) / (2 * a * b);
}

std::map<std::string, std::string> readString(std::string_view text) {
  std::map<std::string, std::string> result;
  if (text.empty() || text.find('&') == std::string_view::npos || text.find('=') == std::string_view::npos)
    return result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    // Splits at the first "=", so "b=x=y" stores "x=y" under "b". Values are not percent-decoded.
    std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos)
      result[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
    start = end + 1;
  }
  return result;
}

// "a b" plus a line feed becomes "a+b%0D%0A".
std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  auto put = [&](unsigned char b) {
    if (b == ' ') {
      out += '+';
    } else if (std::isalnum(b) && b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  };
  for (char ch : text) {
    // Unsigned, since a negative char would be invalid for isalnum and would give a wrong index
    // into the hex digits.
    auto b = static_cast<unsigned char>(ch);
    if (b == '\n') put('\r');
    put(b);
  }
  return out;
}

std::string urlEncode(const char* text) { return text ? urlEncode(std::string(text)) : std::string(); }

std::optional<std::string> urlEncode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return urlEncode(*text);
}

std::optional<std::string> readFile(const std::string& name, platform::Dir dir) {
  std::filesystem::path p = platform::storage().path(name, dir);
  if (p.empty()) {
    platform::log("Reason open failed: " + name + ": the name leaves its directory");
    return std::nullopt;
  }
  std::error_code ec;
  // Checked first because some systems let a directory be opened as a file and fail only on
  // reading.
  if (std::filesystem::is_directory(p, ec)) {
    platform::log("Reason open failed: " + p.string() + ": " + std::strerror(EISDIR));
    return std::nullopt;
  }
  // Cleared so that an error left by an earlier call is not reported for this file.
  errno = 0;
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    int err = errno ? errno : ENOENT;
    platform::log("Reason open failed: " + p.string() + ": " + std::strerror(err));
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Tests bad() rather than fail(): inserting an empty file sets the fail bit on bytes, yet an
  // empty file must come back as an empty text.
  if (in.bad() || bytes.bad()) {
    platform::log("read error!");
    return std::nullopt;
  }
  return bytes.str();
}

std::optional<platform::Storage::Attributes> getLastModTime(const std::string& name, platform::Dir dir) {
  return platform::storage().attributes(name, dir);
}

bool doesFileExist(const std::string& name, platform::Dir dir) {
  std::filesystem::path p = platform::storage().path(name, dir);
  std::error_code ec;
  bool found = false;
  if (!p.empty() && std::filesystem::is_regular_file(p, ec)) {
    std::ifstream in(p, std::ios::binary);
    found = static_cast<bool>(in);
  }
  platform::log((found ? "File found: " : "File does not exist: ") + name);
  return found;
}

// The source is held in memory in full before the target is written, so a failed read never
// touches the target.
CopyResult copyFile(const std::string& srcName, platform::Dir srcDir, const std::string& dstName,
                    platform::Dir dstDir, bool overwrite) {
  if (!doesFileExist(srcName, srcDir)) return CopyResult::SourceMissing;
  if (!overwrite && platform::storage().fileExists(dstName, dstDir)) return CopyResult::TargetExists;
  if (platform::storage().path(dstName, dstDir).empty()) {
    platform::log("writeFileName open error!");
    return CopyResult::Failed;
  }
  std::optional<std::string> bytes = platform::storage().readFile(srcName, srcDir);
  if (!bytes) {
    platform::log("read error!");
    return CopyResult::Failed;
  }
  if (!platform::storage().writeFile(dstName, dstDir, *bytes)) {
    platform::log("write error!");
    return CopyResult::Failed;
  }
  return CopyResult::Copied;
}

namespace {

// Matches anywhere in the key and ignores case, so "AccessToken" and "tokenCount" are both hidden.
bool hiddenKey(const std::string& key) {
  std::string k;
  for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k.find("token") != std::string::npos || k.find("secret") != std::string::npos ||
         k.find("password") != std::string::npos;
}

// A template because json and ordered_json are distinct types. Array entries are labelled from 1.
template <class Json>
void printLevel(const Json& table, int indent) {
  // A negative indent would turn into a huge length in the cast.
  std::string tabs(static_cast<std::size_t>(std::max(indent, 0)), '\t');
  auto line = [&](const std::string& key, const Json& value) {
    if (value.is_structured()) {
      platform::log(tabs + "[" + key + "] = " + (value.is_array() ? "array" : "table"));
      platform::log(tabs + "{");
      printLevel(value, indent + 1);
      platform::log(tabs + "}");
    } else if (hiddenKey(key)) {
      platform::log(tabs + "[" + key + "] = <hidden>");
    } else if (value.is_string()) {
      platform::log(tabs + "[" + key + "] = " + value.template get<std::string>());
    } else {
      // With the replace handler, invalid UTF-8 is substituted; the default handler would throw.
      platform::log(tabs + "[" + key + "] = " + value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  };
  if (table.is_object()) {
    for (auto it = table.begin(); it != table.end(); ++it) line(it.key(), it.value());
  } else if (table.is_array()) {
    std::size_t i = 1;
    for (const auto& v : table) line(std::to_string(i++), v);
  } else {
    platform::log(tabs + table.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

}  // namespace

void printTable(const nlohmann::ordered_json& table, const std::string& label, int indent) {
  if (!label.empty()) platform::log(label);
  printLevel(table, indent);
}

void printTable(const nlohmann::json& table, const std::string& label, int indent) {
  if (!label.empty()) platform::log(label);
  printLevel(table, indent);
}

}  // namespace tw::common
