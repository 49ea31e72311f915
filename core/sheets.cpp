/*
 * Loads the picture sheets and sounds into shared globals and gives sprites a way to pick a
 * picture by name. A frame table is read first, the image is then cut by its frames, and a
 * parallel list of names is turned into one-frame sequences. Names and frames are joined by
 * position alone, so the lists below must keep the order of the frames in their sheets.
 * newSheetSprite() finally combines a sheet with its sequences.
 */
#include "core/sheets.h"

#include "platform/log.h"

namespace tw {

// Gives the 1-based frame number, or nothing for an unknown name, so callers can tell a missing
// frame from a valid one.
std::optional<int> sheetInfo::getFrameIndex(const std::string& name) const {
  auto it = frameIndex.find(name);
  if (it == frameIndex.end()) return std::nullopt;
  return it->second;
}

bool sheetInfo::load(const std::string& tableFile) {
  platform::FrameTable t;
  // Emptied before reading, so after a failed load no frames of an earlier table remain.
  frames.clear();
  frameIndex.clear();
  if (!platform::loadFrameTable(tableFile, t)) return false;
  frames = std::move(t.frames);
  sheetContentWidth = t.contentWidth;
  sheetContentHeight = t.contentHeight;
  // Frame numbers start at 1, so the first frame is stored as 1. With a repeated name, emplace
  // keeps the first frame and ignores the later ones.
  for (size_t i = 0; i < frames.size(); ++i) frameIndex.emplace(frames[i].name, int(i + 1));
  return true;
}

namespace {
// Both ends are included: "ball" from 1 to 15 gives ball1 to ball15. When the end lies below the
// start the list is empty.
std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> v;
  for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

std::vector<spriteSequence> sequences(const std::vector<std::string>& names) {
  std::vector<spriteSequence> out;
  for (size_t i = 0; i < names.size(); ++i) {
    spriteSequence s;
    s.name = names[i];
    // The name at index i shows frame i + 1. Inserting a name in the middle of a list would
    // therefore shift the picture of every name after it.
    s.frames = {int(i + 1)};
    s.time = 400;
    s.loopCount = 1;
    out.push_back(s);
  }
  return out;
}

void loadOne(sheetInfo& info, platform::SheetPtr& sheet, const std::string& image, const std::string& table) {
  // The table must be loaded first, because the sheet is built from the frames and content size it
  // leaves in info.
  info.load(table);
  sheet = platform::ImageSheet::fromFrames(image, info.frames, info.sheetContentWidth, info.sheetContentHeight);
}

platform::Sound sound(const std::string& file) {
  auto s = platform::audio().loadSound(platform::display::resolveResource(file));
  return s;
}
}  // namespace

const std::vector<std::string>& buttonSequenceNames() {
  // Built on the first call and kept, so the returned reference stays valid for the rest of the
  // run.
  static const std::vector<std::string> n = {
      "8ball", "8ballOL", "9ball", "9ballOL", "arcade", "back", "downArrow", "hint", "leader", "leftArrow",
      "leftRot", "listBtn", "lockBtn", "message", "myButton3", "offlineGame", "onlinePlayer", "pause",
      "pauseMenuBtn", "practice", "rate", "rateIcon", "rcvSound", "record", "rename", "rightArrow", "rightRot",
      "setting", "share", "shareView", "soundOff", "soundOn", "store", "unlockBtn", "upArrow", "views",
      "whitepool", "zoomIn"};
  return n;
}

const std::vector<std::string>& ballSequenceNames() {
  // ball1 to ball15 fall on frames 1 to 15, so a ball's number is also its frame; ballWhite
  // follows as frame 16.
  static const std::vector<std::string> n =
      join({numbered("ball", 1, 15), {"ballWhite", "outerShadow", "ballShadow", "whiteBall"}});
  return n;
}

const std::vector<std::string>& gameSequenceNames() {
  // The four names in front move the balls along: ball1 is frame 5, ball15 frame 19, ballColor1
  // frame 20 and ballWhite frame 24.
  static const std::vector<std::string> n = join(
      {{"alertArrow", "alertClk", "arrow", "backToMenu"}, numbered("ball", 1, 15), numbered("ballColor", 1, 4),
       {"ballWhite", "brokenLineBall", "close", "contactPoint", "continue", "forbidden", "freeball", "go", "halo",
        "info", "levelSelection", "lock", "logo", "chatBox", "mic", "modeTitle", "ok", "options", "pageIndicator",
        "pauseBg", "pauseLabel", "popup", "playAgain", "woman1", "woman2", "playerBoard", "playerIcon",
        "playerIcon2", "playerInfoBoard", "playerIMG2", "playerIMG1", "powerIcon", "powerSlider",
        "powerSliderBack", "ready", "replay", "robotIcon", "stageLabel", "star0", "star1", "star2", "star3", "star",
        "tutHand", "tutThumbup", "vs", "whitepool", "youLose", "youWin"}});
  return n;
}

const std::vector<std::string>& storeSequenceNames() {
  // cueRect1 stands after cueRect4, as frame 5. Sorting the list would give the cues each other's
  // pictures.
  static const std::vector<std::string> n = {"lock", "cueRect2", "cueRect3", "cueRect4", "cueRect1",
                                             "selectStick", "selectIcon", "storeBack"};
  return n;
}

// Loaded apart from the others, in the first half of the set-up, and without a sequence list.
void loadFlashSheet() { loadOne(flashSheetInfo, flashSheet, "IMG/explosion.png", "IMG/explosion.json"); }

void loadSheets() {
  loadOne(buttonSheetInfo, buttonSheet, "IMG/buttonSheet.png", "IMG/buttonSheet.json");
  buttonSequenceData = sequences(buttonSequenceNames());
  loadOne(ballSheetInfo, ballSheet, "IMG/ballSheet.png", "IMG/ballSheet.json");
  ballSequenceData = sequences(ballSequenceNames());
  loadOne(gameSheetInfo, gameSheet, "IMG/gameSheet.png", "IMG/gameSheet.json");
  gameSequenceData = sequences(gameSequenceNames());
  loadOne(cueSheetInfo, cueSheet, "IMG/cues.png", "IMG/cues.json");
  // The cue names are counted from the table just loaded, so this must follow the load: with 6
  // frames they would be cue1 to cue6.
  cueSequenceData = sequences(numbered("cue", 1, int(cueSheetInfo.frames.size())));
  loadOne(storeSheetInfo, storeSheet, "IMG/storeSheet.png", "IMG/storeSheet.json");
  storeSequenceData = sequences(storeSequenceNames());
}

void loadSounds() {
  // The two cheer lists are appended to below, so without clearing them a second load would hold
  // each sound twice.
  yeahs.clear();
  yeahs2.clear();
  cueShotSFX = sound("SFX/cueShot.mp3");
  ballCollsionSFX = sound("SFX/ballsCollide.mp3");
  niceShotSFX = sound("SFX/applause.mp3");
  potSFX = sound("SFX/pot.mp3");
  foulSFX = sound("SFX/woosh.mp3");
  clickSFX = sound("SFX/tapsound.wav");
  winSFX = sound("SFX/win.mp3");
  crowdSFX = sound("SFX/crowd.mp3");
  bombSFX = sound("SFX/bomb.caf");
  platform::Sound* cheers[] = {&yeahSFX1, &yeahSFX2, &yeahSFX3, &yeahSFX4, &yeahSFX5, &yeahSFX6, &yeahSFX7, &yeahSFX8};
  // Numbers the files from 1 while indexing from 0. Cheers 1 to 5 go into yeahs and 6 to 8 into
  // yeahs2, and each is also kept under its own global.
  for (int i = 0; i < 8; ++i) {
    *cheers[i] = sound("SFX/yeah" + std::to_string(i + 1) + ".wav");
    (i < 5 ? yeahs : yeahs2).push_back(*cheers[i]);
  }
  bgMusic = sound("SFX/ingame.mp3");
  // The menu music and the not-found sound reuse the in-game track, so bgMusic has to be loaded
  // before these two assignments.
  menuMusic = bgMusic;
  notFoundSFX = bgMusic;
  readySFX = sound("SFX/readygo.wav");
  count1SFX = sound("SFX/count1.wav");
  count2SFX = sound("SFX/count2.wav");
  count3SFX = sound("SFX/count3.wav");
}

std::shared_ptr<platform::Sprite> newSheetSprite(platform::Group* parent, const platform::SheetPtr& sheet,
                                                 const std::vector<spriteSequence>& seqs,
                                                 const std::string& sequence) {
  auto s = platform::display::newSprite(parent, sheet, seqs);
  // With an empty name the sprite keeps the sequence it was created with.
  if (!sequence.empty()) s->setSequence(sequence);
  return s;
}

}  // namespace tw
