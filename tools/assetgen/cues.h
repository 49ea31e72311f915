#pragma once
// The cue skins: sizes and the flag range.
namespace ag {

constexpr double kCueLength = 280;  // points, tip at the left end
constexpr double kCueThickness = 8;
constexpr int kCueCount = 160;
constexpr int kFirstFlagCue = 40;  // cues 40..91 carry country flags
constexpr int kFlagCount = 52;

// The three-letter country code painted on cue i, or nullptr when cue i carries no flag.
const char* flagCodeOfCue(int i);

}  // namespace ag
