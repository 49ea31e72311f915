#pragma once
// Shared routines: plane geometry, the key=value line parser, the query encoder, small file routines
// and a table printer for logs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/storage.h"

namespace tw::common {

// Geometry, screen points with y downwards.
double getVelocity(double vx, double vy);
double getDistance(double x1, double y1, double x2, double y2);
// Direction from point 1 to point 2 in degrees, 0 up to (not including) 360, clockwise on the screen
// from +x. Two equal points (or non-finite input) give 0.
double getAngle(double x1, double y1, double x2, double y2);
// (a² + b² − c²) / (2ab); NaN when a or b is 0.
double cosineFormula(double a, double b, double c);

// Splits "k1=v1&k2=v2" into a table of raw texts. A text without "&" or without "=" gives an empty
// table; pieces without "=" (empty pieces included) are skipped; a later key overwrites an earlier one.
std::map<std::string, std::string> readString(std::string_view text);

// Encodes a text for a query value: line feeds become CR LF, every byte but ASCII letters, digits and
// blanks becomes %XX (upper case), blanks become "+". Nothing gives nothing.
std::string urlEncode(const std::string& text);
std::string urlEncode(const char* text);
std::optional<std::string> urlEncode(const std::optional<std::string>& text);

// Files by name inside one of the program's directories; names that escape the directory are refused.
// The whole file, or nothing (with a log line) when it cannot be opened or read.
std::optional<std::string> readFile(const std::string& name, platform::Dir dir);
// Modification time (seconds since the epoch) and size in bytes; nothing when the file is missing.
std::optional<platform::Storage::Attributes> getLastModTime(const std::string& name, platform::Dir dir);
// True when the file can be opened for reading; logs "File found: " or "File does not exist: ".
bool doesFileExist(const std::string& name, platform::Dir dir);

enum class CopyResult {
  SourceMissing,  // nothing copied: no source
  TargetExists,   // nothing copied: the target is there and overwrite is off
  Failed,         // logged; the target is left as it was
  Copied,
};
// Copies a file whole; the target is written to a temporary file and renamed.
CopyResult copyFile(const std::string& srcName, platform::Dir srcDir, const std::string& dstName,
                    platform::Dir dstDir, bool overwrite);

// Logs a table's contents, one line per member, nested tables between braces one tab deeper.
// Values under keys that name a token, secret or password are hidden.
void printTable(const nlohmann::ordered_json& table, const std::string& label = "", int indent = 1);
void printTable(const nlohmann::json& table, const std::string& label = "", int indent = 1);

}  // namespace tw::common
