#pragma once
// The image sheets with their frame tables and sequence lists, and the sound globals.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"

namespace tw {

// A frame module: the frame table of one sheet and the frame numbers by name.
struct sheetInfo {
  std::vector<platform::SheetFrame> frames;
  double sheetContentWidth = 0, sheetContentHeight = 0;
  std::map<std::string, int> frameIndex;  // 1-based
  const std::vector<platform::SheetFrame>& getSheet() const { return frames; }
  std::optional<int> getFrameIndex(const std::string& name) const;
  bool load(const std::string& tableFile);  // the JSON frame table beside the sheet picture
};

using spriteSequence = platform::SpriteSequence;

inline sheetInfo buttonSheetInfo, ballSheetInfo, gameSheetInfo, cueSheetInfo, storeSheetInfo, flashSheetInfo;
inline platform::SheetPtr buttonSheet, ballSheet, gameSheet, cueSheet, storeSheet, flashSheet;
inline std::vector<spriteSequence> buttonSequenceData, ballSequenceData, gameSequenceData, storeSequenceData,
    cueSequenceData;

inline platform::Sound cueShotSFX, ballCollsionSFX, niceShotSFX, potSFX, foulSFX, clickSFX, winSFX, crowdSFX,
    bombSFX, yeahSFX1, yeahSFX2, yeahSFX3, yeahSFX4, yeahSFX5, yeahSFX6, yeahSFX7, yeahSFX8, bgMusic, menuMusic,
    notFoundSFX, readySFX, count1SFX, count2SFX, count3SFX;
inline std::vector<platform::Sound> yeahs, yeahs2;

// The sequence names of each list in frame order (sequence i shows frame i).
const std::vector<std::string>& buttonSequenceNames();
const std::vector<std::string>& ballSequenceNames();
const std::vector<std::string>& gameSequenceNames();
const std::vector<std::string>& storeSequenceNames();

void loadFlashSheet();  // first half of the settings load
void loadSheets();      // buttons, balls, game, cues, store, with their sequence lists
void loadSounds();      // every sound, in table order; the cheers gathered in yeahs and yeahs2

// A sprite on a sheet with its sequence list, showing the named sequence.
std::shared_ptr<platform::Sprite> newSheetSprite(platform::Group* parent, const platform::SheetPtr& sheet,
                                                 const std::vector<spriteSequence>& seqs,
                                                 const std::string& sequence);

}  // namespace tw
