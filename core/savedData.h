#pragma once
// The player's saved record `existData`: one JSON object in "savedData.json" in the documents
// directory, key order kept, written whole after every change.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::savedData {

inline constexpr const char* FILE_NAME = "savedData.json";

inline nlohmann::ordered_json existData = nlohmann::ordered_json::object();

// The record of a first launch, in its key order.
nlohmann::ordered_json defaults();

// Puts the default back for every missing or ill-typed key of the record, clamps whole numbers into
// their ranges and drops ill-typed optional keys; other keys are left alone. True when anything changed.
bool complete(nlohmann::ordered_json& record);

// Loads the record, or creates and saves it on the first launch. A file that holds no object is kept
// aside as "savedData.json.bad-<n>" and the game goes on with the defaults. Of one that does, every value
// that can be read is kept and the others (nested too deep, a number out of range) take their defaults;
// the original of a record with such a value, or whose present values completion changed, is kept aside
// the same way before the completed one is saved.
// Unfinished saves left by a killed run are removed first.
void loadOrCreate();

// Typed readers of the values that several modules read, each giving the value a first launch stores when
// the key is absent or ill-typed (a loaded record is completed, so that is rare). Counts written as text
// or with a fraction read as completion reads them.
bool isSoundOn();    // true
bool isAdsActive();  // false
int totalWin();      // 0 to INT32_MAX, 0
int totalLose();     // 0 to INT32_MAX, 0
int stageOpen(int stage);  // the highest open level of stage 1-4: 1 to 15, 1
// Entries 1 to 3 (cue, path length, power), 1 for each one missing or ill-typed.
std::vector<int> purchasesData();
// The 11 chat phrases; a missing or ill-typed entry is the built-in phrase.
std::vector<std::string> defaultMsgs();
// The player's name; `none` when absent, ill-typed or empty (an empty name counts as none).
std::string userName(const std::string& none = "");

// The equipped cue for every scene: entry 1 of purchasesData when it is a cue the saved wins have opened
// (cue i needs 3 × (i − 1) wins), else cue 1.
int equippedCue();

// Writes the whole record (atomically). False, with a log line, when it could not be written.
bool save();

}  // namespace tw::savedData
