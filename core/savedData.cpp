/*
 * Keeps the player's record as one JSON object in memory, repairs it on load and writes it back
 * whole. loadOrCreate has to run before the readers and save mean anything: it clears stale
 * temporaries, reads the file, lets complete bring the keys into type and range, and sets the old
 * file aside where a value was lost or changed. If that fails, the shared flag writable makes save
 * refuse, so the player's file is not overwritten. The readers parse numbers as the repair does
 * and have their own fallbacks, so they also cope with a key that is absent.
 */
#include "core/savedData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/catalogue.h"
#include "core/constants.h"
#include "platform/log.h"
#include "platform/storage.h"

namespace tw::savedData {

namespace {

using Json = nlohmann::ordered_json;

constexpr int STAGE_COUNT = 4;
constexpr int MAX_CUE = catalogue::SHOWN_CUE_COUNT;
constexpr int MAX_UPGRADE_LEVEL = 3;

// False once an unreadable file could not be kept aside: it must not be written over.
bool writable = true;

// A whole number written as text by an earlier version: an optional sign and up to 18 digits.
std::optional<std::int64_t> wholeNumberText(const std::string& s) {
  std::size_t i = s.size() > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // Empty text and a lone sign are refused. Eighteen digits stay below 10^18, well inside int64,
  // so the loop needs no overflow check. "-42" starts at index 1, builds 4, then 42, and returns
  // -42.
  if (i == s.size() || s.size() - i > 18) return std::nullopt;
  std::int64_t n = 0;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
    n = n * 10 + (s[k] - '0');
  }
  return s[0] == '-' ? -n : n;
}

std::optional<std::int64_t> wholeNumber(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) return wholeNumberText(v.get_ref<const std::string&>());
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  // A count written with a fraction keeps its whole part; float noise (11.9999999) is not a fraction.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Large values go to the end of the int64 range before any cast, since casting a double that
    // does not fit is undefined. The caller's clamp then brings them down: 1e20 wins end as
    // INT32_MAX.
    if (std::fabs(d) >= 9e15) return d > 0 ? INT64_MAX : INT64_MIN;
    const double near = std::round(d);
    // 11.9999999 lies 1e-7 from 12 and gives 12; 11.7 is cut to 11 and -2.5 to -2.
    return static_cast<std::int64_t>(std::fabs(d - near) < 1e-6 ? near : std::trunc(d));
  }
  return std::nullopt;
}

// Sets record[key] to a whole number in [lo, hi]: out-of-range values are clamped, non-numbers replaced.
bool fixWhole(Json& record, const std::string& key, std::int64_t lo, std::int64_t hi, std::int64_t dflt) {
  std::optional<std::int64_t> n;
  if (record.contains(key)) n = wholeNumber(record[key]);
  std::int64_t want = n ? std::clamp(*n, lo, hi) : dflt;
  // The stored type counts as well as the value: the text "7" reads as 7 but is rewritten as a
  // number and reported as a change. The contains test comes first because indexing a missing key
  // would insert it.
  if (record.contains(key) && record[key].is_number_integer() && record[key].get<std::int64_t>() == want)
    return false;
  record[key] = want;
  return true;
}

bool fixBool(Json& record, const std::string& key, bool dflt) {
  // Nothing is converted here: a 1 or the text "true" is replaced by the default.
  if (record.contains(key) && record[key].is_boolean()) return false;
  record[key] = dflt;
  return true;
}

// Builds a fresh list of exactly three entries, so a short list is filled with 1 and extra entries
// fall away. [1, "3", 9] becomes [1, 3, 3].
bool fixPurchases(Json& record) {
  const char* key = "purchasesData";
  Json fixed = Json::array();
  const Json* old = record.contains(key) && record[key].is_array() ? &record[key] : nullptr;
  const std::int64_t hi[3] = {MAX_CUE, MAX_UPGRADE_LEVEL, MAX_UPGRADE_LEVEL};
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<std::int64_t> n;
    if (old && i < old->size()) n = wholeNumber((*old)[i]);
    fixed.push_back(n ? std::clamp<std::int64_t>(*n, 1, hi[i]) : 1);
  }
  // JSON equality compares numbers by value, so a stored 2.0 equals 2 and is left as it is;
  // purchasesData reads it as 2 all the same.
  if (old && *old == fixed) return false;
  record[key] = std::move(fixed);
  return true;
}

bool fixPhrases(Json& record) {
  const char* key = "defaultMsgs";
  const auto& builtIn = catalogue::defaultMsgs;
  Json fixed = Json::array();
  const Json* old = record.contains(key) && record[key].is_array() ? &record[key] : nullptr;
  for (std::size_t i = 0; i < builtIn.size(); ++i) {
    // The limit is on bytes, not characters. A phrase that is too long is replaced by the built-in
    // one at the same index, not shortened.
    if (old && i < old->size() && (*old)[i].is_string() &&
        (*old)[i].get_ref<const std::string&>().size() <= constants::MAX_MESSAGE_LENGTH)
      fixed.push_back((*old)[i]);
    else
      fixed.push_back(builtIn[i]);
  }
  if (old && *old == fixed) return false;
  record[key] = std::move(fixed);
  return true;
}

// Star lists: entries 1 to 3 by level, null for a level without stars; anything else is dropped.
bool fixStars(Json& record, const std::string& key) {
  // A missing star list is normal and gets no default.
  if (!record.contains(key)) return false;
  Json& v = record[key];
  if (!v.is_array()) {
    record.erase(key);
    return true;
  }
  Json fixed = Json::array();
  // The position in the list is the level, so a bad entry becomes null instead of being taken out,
  // which would shift the later levels. [3, 0, 2] becomes [3, null, 2]. Entries past LEVEL_NUM are
  // cut off.
  for (std::size_t i = 0; i < v.size() && i < static_cast<std::size_t>(constants::LEVEL_NUM); ++i) {
    auto n = wholeNumber(v[i]);
    if (n && *n >= 1 && *n <= 3)
      fixed.push_back(*n);
    else
      fixed.push_back(nullptr);
  }
  if (v == fixed) return false;
  v = std::move(fixed);
  return true;
}

// For optional keys without a default: a value that fails the test is erased, and absence is
// accepted.
bool dropUnless(Json& record, const std::string& key, bool (*ok)(const Json&)) {
  if (!record.contains(key) || ok(record[key])) return false;
  record.erase(key);
  return true;
}

bool isText(const Json& v) { return v.is_string(); }
bool isTextList(const Json& v) {
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (!e.is_string()) return false;
  return true;
}

std::string stageKey(int s) { return "stage" + std::to_string(s); }

std::string keepAside();

// True when a key the record held before completion is gone or holds another value now.
bool presentValueChanged(const Json& before, const Json& after) {
  // Keys that completion merely added do not count, as the player loses nothing by them. Text "7"
  // turned into the number 7 does count.
  if (!before.is_object()) return true;
  for (auto it = before.begin(); it != before.end(); ++it) {
    auto now = after.find(it.key());
    if (now == after.end() || *now != it.value()) return true;
  }
  return false;
}

// Saves left half-written by a run that was killed while saving.
void removeStaleTemporaries() {
  const std::filesystem::path dir = platform::storage().dir(platform::Dir::Documents);
  const std::string prefix = std::string(".") + FILE_NAME + ".tmp-";
  std::error_code ec;
  // Error codes are used in place of exceptions, so a directory that cannot be read just ends the
  // loop and loading goes on.
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code rm;
    if (name.rfind(prefix, 0) == 0 && it->is_regular_file(rm) && std::filesystem::remove(it->path(), rm))
      platform::log("Removed the unfinished save " + name);
  }
}

// Keeps the file aside before it is written over; when that fails, saving stays off for this run.
void keepOriginalAside(const char* why) {
  std::string kept = keepAside();
  if (kept.empty()) {
    platform::log(std::string("Could not keep the ") + why + " " + FILE_NAME +
                  " aside; progress will not be saved this run");
    writable = false;
  } else {
    platform::log(std::string("The ") + why + " " + FILE_NAME + " kept aside as " + kept);
  }
}

// Returns the name the file was kept under, or an empty string on failure. It takes the first free
// number, so with .bad-1 present the file becomes .bad-2 and earlier copies survive.
std::string keepAside() {
  auto& st = platform::storage();
  for (int n = 1; n < 10000; ++n) {
    std::string target = std::string(FILE_NAME) + ".bad-" + std::to_string(n);
    std::error_code ec;
    // A name whose existence cannot be determined is treated as taken, rather than risk writing
    // over a kept file.
    if (std::filesystem::exists(st.path(target, platform::Dir::Documents), ec) || ec) continue;
    if (st.renameFile(FILE_NAME, target, platform::Dir::Documents)) return target;
    // Renaming failed: keep a copy of the bytes instead.
    std::optional<std::string> bytes = st.readFile(FILE_NAME, platform::Dir::Documents);
    if (bytes && st.writeFile(target, platform::Dir::Documents, *bytes)) return target;
    // Once both rename and copy have failed on a free name, no further numbers are tried.
    return {};
  }
  return {};
}

}  // namespace

// complete repeats these values as its fallbacks, so a changed default has to be changed in both
// places. Star lists and the player's name are left out because they are optional.
Json defaults() {
  Json r = Json::object();
  r["isSoundOn"] = true;
  r["isAdsActive"] = false;
  r["achievementShow"] = false;
  r["totalWin"] = 0;
  r["totalLose"] = 0;
  for (int s = 1; s <= STAGE_COUNT; ++s) r[stageKey(s)] = 1;
  r["purchasesData"] = Json::array({1, 1, 1});
  r["defaultMsgs"] = catalogue::defaultMsgs;
  return r;
}

// Repairs the record in place. A record that is no object is emptied first, and the steps below
// then fill it like a first launch.
bool complete(Json& record) {
  bool changed = false;
  if (!record.is_object()) {
    record = Json::object();
    changed = true;
  }
  // The |= form evaluates its right side even when changed is already true; a short-circuiting ||
  // would skip the remaining repairs.
  changed |= fixBool(record, "isSoundOn", true);
  changed |= fixBool(record, "isAdsActive", false);
  changed |= fixBool(record, "achievementShow", false);
  changed |= fixWhole(record, "totalWin", 0, INT32_MAX, 0);
  changed |= fixWhole(record, "totalLose", 0, INT32_MAX, 0);
  for (int s = 1; s <= STAGE_COUNT; ++s) changed |= fixWhole(record, stageKey(s), 1, constants::LEVEL_NUM, 1);
  changed |= fixPurchases(record);
  changed |= fixPhrases(record);
  for (int s = 1; s <= STAGE_COUNT; ++s) changed |= fixStars(record, stageKey(s) + "Res");
  changed |= dropUnless(record, "userName", isText);
  changed |= dropUnless(record, "contentMD5", isText);
  changed |= dropUnless(record, "apps", isTextList);
  changed |= dropUnless(record, "appUrl", isTextList);
  changed |= dropUnless(record, "appDesc", isTextList);
  return changed;
}

void loadOrCreate() {
  auto& st = platform::storage();
  // Each load starts with saving allowed, so a failure from an earlier load does not carry over.
  writable = true;
  removeStaleTemporaries();
  if (!st.fileExists(FILE_NAME)) {
    existData = defaults();
    save();
    return;
  }
  // A file that holds no object is unreadable; of one that does, each value that cannot be read (nested
  // too deep, a number out of range) is left out and takes its default.
  std::size_t unreadable = 0;
  std::optional<Json> loaded = st.loadTable(FILE_NAME, platform::Dir::Documents, &unreadable);
  if (!loaded) {
    keepOriginalAside("unreadable");
    existData = defaults();
    if (writable) save();
    return;
  }
  existData = std::move(*loaded);
  // complete edits existData in place, so this copy is what shows afterwards whether a present
  // value was altered.
  const Json original = existData;
  // complete stands first so that it runs in every case; behind the unreadable test it would be
  // skipped just when values are missing.
  if (complete(existData) || unreadable > 0) {
    platform::log(std::string("Completed the saved record from its defaults"));
    // A value the player had may have been changed or lost: the file as it was stays beside the new one.
    if (unreadable > 0 || presentValueChanged(original, existData)) keepOriginalAside("original");
    // If the original could not be kept, save refuses by itself and the repaired record lives in
    // memory only.
    save();
  }
}

namespace {
std::optional<std::int64_t> wholeAt(const char* key) {
  if (auto it = existData.find(key); it != existData.end()) return wholeNumber(*it);
  return std::nullopt;
}

bool flag(const char* key, bool dflt) {
  auto it = existData.find(key);
  return it != existData.end() && it->is_boolean() ? it->get<bool>() : dflt;
}

// The clamp to 0 and INT32_MAX makes the narrowing to int exact; a stored -5 reads as 0.
int count(const char* key) { return int(std::clamp<std::int64_t>(wholeAt(key).value_or(0), 0, INT32_MAX)); }
}  // namespace

bool isSoundOn() { return flag("isSoundOn", true); }
bool isAdsActive() { return flag("isAdsActive", false); }
int totalWin() { return count("totalWin"); }
int totalLose() { return count("totalLose"); }

int stageOpen(int stage) {
  // A stage number without a key in the record also gives level 1.
  return int(std::clamp<std::int64_t>(wholeAt(stageKey(stage).c_str()).value_or(1), 1, constants::LEVEL_NUM));
}

std::vector<int> purchasesData() {
  std::vector<int> out(3, 1);
  auto it = existData.find("purchasesData");
  if (it == existData.end() || !it->is_array()) return out;
  // An entry that is out of range stays 1 here and is not clamped. The upper bound only protects
  // the cast to int; equippedCue checks the cue against MAX_CUE.
  for (std::size_t i = 0; i < out.size() && i < it->size(); ++i)
    if (auto n = wholeNumber((*it)[i]); n && *n >= 1 && *n <= INT32_MAX) out[i] = int(*n);
  return out;
}

std::vector<std::string> defaultMsgs() {
  std::vector<std::string> out = catalogue::defaultMsgs;
  auto it = existData.find("defaultMsgs");
  if (it == existData.end() || !it->is_array()) return out;
  for (std::size_t i = 0; i < out.size() && i < it->size(); ++i)
    if ((*it)[i].is_string()) out[i] = (*it)[i].get<std::string>();
  return out;
}

std::string userName(const std::string& none) {
  auto it = existData.find("userName");
  return it != existData.end() && it->is_string() && !it->get_ref<const std::string&>().empty() ? it->get<std::string>()
                                                                                                  : none;
}

int equippedCue() {
  const int cue = purchasesData()[0];
  // Integer division opens one more cue per three wins: 7 wins give 7 / 3 + 1 = 3, so cue 3 is
  // accepted and cue 4 falls back to 1. The stored choice is not altered.
  return cue <= MAX_CUE && cue <= totalWin() / 3 + 1 ? cue : 1;
}

bool save() {
  if (!writable) {
    platform::log(std::string("Saving is off: ") + FILE_NAME + " could not be kept aside");
    return false;
  }
  return platform::storage().saveTable(existData, FILE_NAME, platform::Dir::Documents);
}

}  // namespace tw::savedData
