// Checks the generated assets in $TW_RESOURCE_DIR: frame tables, image sizes, sounds and table geometry.
#include <gtest/gtest.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A non-empty environment variable wins over the compiled-in default. Without either, the result
// is the relative path "assets", which depends on the working directory of the test run.
std::string dir() {
  const char* d = std::getenv("TW_RESOURCE_DIR");
  if (d && *d) return d;
#ifdef TW_DEFAULT_RESOURCE_DIR
  return TW_DEFAULT_RESOURCE_DIR;
#else
  return "assets";
#endif
}

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string rather than
// an error, so callers detect failure through their own size or parse checks.
std::string slurp(const std::string& rel) {
  std::ifstream f(dir() + "/" + rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The default {0, 0} doubles as the "could not read" result of imageSize, so a test for w > 0
// proves that the file exists and has a readable header.
struct Size {
  int w = 0, h = 0;
  bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};

// Joins four bytes with the highest first. The cast through uint8_t stops a byte of 0x80 or above
// from being sign-extended into the upper bits. There is no bounds check, so the caller must know
// that at + 3 lies inside the string.
std::uint32_t be32(const std::string& b, size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
}
// Joins n bytes with the lowest first by walking down from the last one. The bytes 44 AC with n =
// 2 give 0xAC44, which is 44100. More than four bytes would push the upper ones out of the result.
std::uint32_t le(const std::string& b, size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

// Width and height from a PNG's header or a JPEG's frame marker; {0, 0} when neither.
Size imageSize(const std::string& rel) {
  std::string b = slurp(rel);
  // A PNG starts with an 8-byte signature, then the length and type of its header chunk, so width
  // sits at offset 16 and height at 20. The size test guarantees that the last byte read, number
  // 23, is there.
  if (b.size() > 24 && b.compare(1, 3, "PNG") == 0) return {int(be32(b, 16)), int(be32(b, 20))};
  if (b.size() > 4 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8) {
    // Walks the JPEG segments that follow the two-byte start marker. The loop condition keeps the
    // reads up to i + 8 inside the buffer.
    size_t i = 2;
    while (i + 9 < b.size()) {
      if (std::uint8_t(b[i]) != 0xFF) return {};
      std::uint8_t m = b[i + 1];
      size_t len = (std::uint8_t(b[i + 2]) << 8) | std::uint8_t(b[i + 3]);
      // Markers C0 to C2 are the baseline, extended and progressive frame headers. Height comes
      // before width there, at i + 5 and i + 7, so the two are swapped to fill Size.
      if (m >= 0xC0 && m <= 0xC2)
        return {(std::uint8_t(b[i + 7]) << 8) | std::uint8_t(b[i + 8]), (std::uint8_t(b[i + 5]) << 8) | std::uint8_t(b[i + 6])};
      // The stored length counts its own two bytes but not the marker, hence the extra 2. A
      // segment at offset 2 with length 16 leads to the next marker at 20.
      i += 2 + len;
    }
  }
  return {};
}

// Grey value (0..255) of a pixel of a PNG.
int pngGrey(const std::string& rel, int x, int y) {
  png_image img{};
  // libpng's simplified reader needs a zeroed struct with the version set before the first call,
  // and rejects it otherwise.
  img.version = PNG_IMAGE_VERSION;
  std::string b = slurp(rel);
  // A missing file arrives here as an empty buffer and gives -1, which lies outside the grey
  // range. The bytes in b must outlive the finishing call below, because the reader works from
  // that memory.
  if (!png_image_begin_read_from_memory(&img, b.data(), b.size())) return -1;
  img.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return -1;
  // The row stride of 0 asks for tightly packed rows and grey takes one byte per pixel, so the
  // index is y * width + x. Neither coordinate is checked against the picture.
  return px[size_t(y) * img.width + x];
}

// The pixels of a PNG as RGBA rows.
struct Rgba {
  // A width of 0 marks a picture that failed to load; at() must not be called on it.
  int w = 0, h = 0;
  std::vector<png_byte> px;
  // Four bytes per pixel, rows without padding: in a picture 10 wide, pixel (2, 1) starts at byte
  // (10 + 2) * 4 = 48. The coordinates are not checked, so callers clamp them or stay inside a
  // known frame.
  const png_byte* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};
// Sets the dimensions after the pixels have been decoded completely, so a non-zero width means
// that px is filled. Both failure paths return an empty Rgba.
Rgba pngRgba(const std::string& rel) {
  Rgba out;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  std::string b = slurp(rel);
  if (!png_image_begin_read_from_memory(&img, b.data(), b.size())) return out;
  img.format = PNG_FORMAT_RGBA;
  out.px.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) return {};
  out.w = int(img.width);
  out.h = int(img.height);
  return out;
}

nlohmann::json table(const std::string& sheet) {
  // With exceptions turned off, missing or malformed JSON yields a discarded value for which
  // is_object() is false. A test can then report the sheet by name instead of stopping on a parse
  // error.
  auto j = nlohmann::json::parse(slurp("IMG/" + sheet + ".json"), nullptr, false);
  return j;
}

// The sequence names of each list in frame order, with the frame names that differ from name + "@2x".
struct Seq {
  // The comparison uses frame; sequence serves to name the failing entry in the test output.
  std::string sequence, frame;
};
// An empty second string stands for the usual name: {"back", ""} becomes "back@2x", while
// {"listBtn", "list@2x"} keeps the frame name it was given.
std::vector<Seq> expand(std::initializer_list<std::pair<std::string, std::string>> l) {
  std::vector<Seq> v;
  for (auto& [s, f] : l) v.push_back({s, f.empty() ? s + "@2x" : f});
  return v;
}
// Sequence numbers are unpadded but frame numbers have two digits, so with the prefix "ball" the
// seventh entry pairs "ball7" with "ball_07@2x".
std::vector<Seq> balls(const std::string& prefix) {
  std::vector<Seq> v;
  for (int n = 1; n <= 15; ++n) {
    char f[24];
    std::snprintf(f, sizeof f, "ball_%02d@2x", n);
    v.push_back({prefix + std::to_string(n), f});
  }
  return v;
}

// Builds the expected frame order of four sheets. Position matters, because entry i is compared
// with frame i of the table: moving or inserting an entry shifts the ones after it. Frame names
// are matched letter for letter, so unusual spellings such as "lock@" must stay as they are.
std::map<std::string, std::vector<Seq>> sequences() {
  std::map<std::string, std::vector<Seq>> m;
  m["buttonSheet"] = expand({{"8ball", ""}, {"8ballOL", "8ballOL"}, {"9ball", ""}, {"9ballOL", "9ballOL"}, {"arcade", ""},
                             {"back", ""}, {"downArrow", ""}, {"hint", ""}, {"leader", ""}, {"leftArrow", ""},
                             {"leftRot", ""}, {"listBtn", "list@2x"}, {"lockBtn", "lock@2x"}, {"message", ""},
                             {"myButton3", ""}, {"offlineGame", "offineGame@2x"}, {"onlinePlayer", "onlinePlayers@2x"},
                             {"pause", ""}, {"pauseMenuBtn", ""}, {"practice", ""}, {"rate", ""}, {"rateIcon", ""},
                             {"rcvSound", ""}, {"record", ""}, {"rename", ""}, {"rightArrow", ""}, {"rightRot", ""},
                             {"setting", ""}, {"share", "share"}, {"shareView", ""}, {"soundOff", ""}, {"soundOn", ""},
                             {"store", ""}, {"unlockBtn", "unlock@2x"}, {"upArrow", ""}, {"views", ""},
                             {"whitepool", "whitepoolBtn@2x"}, {"zoomIn", ""}});
  auto b = balls("ball");
  b.push_back({"ballWhite", "ball_white"});
  b.push_back({"outerShadow", "outerShadow@2x"});
  b.push_back({"ballShadow", "shadow@2x"});
  b.push_back({"whiteBall", "white@2x"});
  m["ballSheet"] = b;
  // The game sheet's order is 4 leading frames, 15 numbered balls, 4 ball colours and then the 49
  // listed below, which gives the 72 that the count test expects.
  auto g = expand({{"alertArrow", ""}, {"alertClk", ""}, {"arrow", ""}, {"backToMenu", ""}});
  for (auto& s : balls("ball")) g.push_back(s);
  for (int k = 1; k <= 4; ++k) g.push_back({"ballColor" + std::to_string(k), "ball_color_" + std::to_string(k)});
  for (auto& s : expand({{"ballWhite", "ball_white"}, {"brokenLineBall", "brokenlineball@2x"}, {"close", ""},
                         {"contactPoint", "contactpoint_big@2x"}, {"continue", ""}, {"forbidden", ""}, {"freeball", ""},
                         {"go", ""}, {"halo", ""}, {"info", ""}, {"levelSelection", ""}, {"lock", "lock@"}, {"logo", ""},
                         {"chatBox", "messageBox@2x"}, {"mic", ""}, {"modeTitle", ""}, {"ok", ""}, {"options", ""},
                         {"pageIndicator", ""}, {"pauseBg", ""}, {"pauseLabel", "paused@2x"}, {"popup", "pausepopup@2x"},
                         {"playAgain", ""}, {"woman1", "player1@2x"}, {"woman2", "player2@2x"}, {"playerBoard", ""},
                         {"playerIcon", "playerIcon2@2x"}, {"playerIcon2", "playerIcon@2x"}, {"playerInfoBoard", ""},
                         {"playerIMG2", "players1IMG@2x"}, {"playerIMG1", "players2IMG@2x"}, {"powerIcon", ""},
                         {"powerSlider", "power_slider@2x"}, {"powerSliderBack", "power_slider_back@2x"}, {"ready", ""},
                         {"replay", ""}, {"robotIcon", ""}, {"stageLabel", "stage@2x"}, {"star0", ""}, {"star1", ""},
                         {"star2", ""}, {"star3", ""}, {"star", ""}, {"tutHand", ""}, {"tutThumbup", ""}, {"vs", ""},
                         {"whitepool", ""}, {"youLose", ""}, {"youWin", ""}}))
    g.push_back(s);
  m["gameSheet"] = g;
  m["storeSheet"] = expand({{"lock", "lock2@2x"}, {"cueRect2", "rectForCue2@2x"}, {"cueRect3", "rectForCue3@2x"},
                            {"cueRect4", "rectForCue4@2x"}, {"cueRect1", "rectForCue@2x"}, {"selectStick", ""},
                            {"selectIcon", "selected@2x"}, {"storeBack", ""}});
  return m;
}

// Returns the 1-based position of the first frame with this name, or 0 when there is none. Code
// that indexes the JSON array has to subtract 1.
int frameNumber(const nlohmann::json& t, const std::string& name) {
  const auto& f = t["frames"];
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i]["name"] == name) return int(i) + 1;
  return 0;
}

// Checks each sheet's table against itself and against its two pictures. A trimmed value of -1
// leaves the number of trimmed frames unchecked, and minOnly turns the exact frame count into a
// lower bound.
TEST(AssetSheets, CountsSizesAndTrimsMatchTheDesign) {
  struct Case {
    std::string sheet;
    int w, h, frames, trimmed;  // w/h 0: free; frames: at least this many when minOnly
    bool minOnly;
  } cases[] = {{"buttonSheet", 712, 256, 38, 27, false}, {"ballSheet", 838, 198, 19, 0, false},
               {"gameSheet", 1021, 658, 72, -1, false},  {"storeSheet", 512, 244, 8, 7, false},
               {"cues", 0, 0, 160, -1, true},             {"explosion", 0, 0, 30, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    auto t = table(c.sheet);
    // A sheet that doesn't parse ends the whole test, as the lookups below need an object.
    ASSERT_TRUE(t.is_object());
    int w = t["sheetContentWidth"], h = t["sheetContentHeight"];
    if (c.w) {
      EXPECT_EQ(w, c.w);
    }
    if (c.h) {
      EXPECT_EQ(h, c.h);
    }
    const auto& f = t["frames"];
    if (c.minOnly) {
      EXPECT_GE(int(f.size()), c.frames);
    } else {
      EXPECT_EQ(int(f.size()), c.frames);
    }
    int trimmed = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      const auto& a = f[i];
      int ax = a["x"], ay = a["y"], aw = a["width"], ah = a["height"];
      // The frame must lie completely inside the sheet; touching the right or bottom edge is
      // allowed.
      EXPECT_TRUE(ax >= 0 && ay >= 0 && ax + aw <= w && ay + ah <= h) << a["name"];
      // The presence of sourceX is what marks a frame as trimmed. Its packed rectangle, placed at
      // the source offset, must still fit within the untrimmed size.
      if (a.contains("sourceX")) {
        ++trimmed;
        EXPECT_LE(int(a["sourceX"]) + aw, int(a["sourceWidth"])) << a["name"];
        EXPECT_LE(int(a["sourceY"]) + ah, int(a["sourceHeight"])) << a["name"];
      }
      // Starting at i + 1 tests each pair once and never a frame against itself.
      for (size_t j = i + 1; j < f.size(); ++j) {
        const auto& b = f[j];
        int bx = b["x"], by = b["y"], bw = b["width"], bh = b["height"];
        // Two rectangles overlap when they overlap on both axes. The strict comparisons let
        // neighbours share an edge: a frame at x 0 with width 50 and another at x 50 do not
        // collide.
        EXPECT_FALSE(ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah) << a["name"] << " / " << b["name"];
      }
    }
    if (c.trimmed >= 0) {
      EXPECT_EQ(trimmed, c.trimmed);
    }
    // the picture and its double
    Size one = imageSize("IMG/" + c.sheet + ".png"), two = imageSize("IMG/" + c.sheet + "@2x.png");
    // The expected size comes from the table, so sheets whose size is left free in the case list
    // are held to this too. For buttonSheet the pictures must be 712 x 256 and 1424 x 512.
    EXPECT_EQ(one, (Size{w, h}));
    EXPECT_EQ(two, (Size{2 * w, 2 * h}));
  }
}

TEST(AssetSheets, EverySequenceShowsItsFrame) {
  for (const auto& [sheet, seqs] : sequences()) {
    SCOPED_TRACE(sheet);
    auto t = table(sheet);
    // Equal counts are required first, so that indexing by i can't run past the end of the table
    // and no surplus frame goes unnoticed.
    ASSERT_EQ(t["frames"].size(), seqs.size());
    for (size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(t["frames"][i]["name"], seqs[i].frame) << seqs[i].sequence;
  }
  auto cues = table("cues");
  // Cue names count from 1 while the array counts from 0, so frame 159 must be "cue160".
  for (int i = 1; i <= 160; ++i) EXPECT_EQ(cues["frames"][i - 1]["name"], "cue" + std::to_string(i));
}

TEST(AssetSheets, CrossedNamesAndLookedUpFrames) {
  auto game = table("gameSheet"), buttons = table("buttonSheet");
  // The sequence playerIcon shows frame playerIcon2@2x and the other way round, and the two
  // playerIMG sequences are crossed in the same manner. Fixing the frame numbers catches a swap
  // that a mere existence check would miss.
  EXPECT_EQ(frameNumber(game, "playerIcon2@2x"), 50);
  EXPECT_EQ(frameNumber(game, "playerIcon@2x"), 51);
  EXPECT_EQ(frameNumber(game, "players1IMG@2x"), 53);
  EXPECT_EQ(frameNumber(game, "players2IMG@2x"), 54);
  EXPECT_EQ(frameNumber(buttons, "share"), 29);
  // For these names the position is free; being found at all is enough.
  for (const char* n : {"pause@2x", "list@2x", "pauseMenuBtn@2x", "myButton3@2x", "store@2x", "setting@2x",
                        "practice@2x", "onlinePlayers@2x", "offineGame@2x", "arcade@2x", "8ball@2x", "9ball@2x"})
    EXPECT_GT(frameNumber(buttons, n), 0) << n;
  for (const char* n : {"ok@2x", "replay@2x", "continue@2x", "backToMenu@2x"}) EXPECT_GT(frameNumber(game, n), 0) << n;
}

TEST(AssetSheets, TellingFrameSizes) {
  // Untrimmed frames carry no source size, so the packed width and height stand in for it. This
  // makes trimmed and untrimmed frames comparable.
  auto sourceSize = [](const nlohmann::json& f) {
    return Size{f.value("sourceWidth", int(f["width"])), f.value("sourceHeight", int(f["height"]))};
  };
  auto balls = table("ballSheet");
  for (int i = 0; i < 15; ++i) EXPECT_EQ(sourceSize(balls["frames"][i]), (Size{96, 96}));
  // After the 15 numbered balls come, in order, ball_white, outerShadow, shadow and white, as
  // listed in sequences().
  EXPECT_EQ(sourceSize(balls["frames"][15]), (Size{40, 40}));
  EXPECT_EQ(sourceSize(balls["frames"][16]), (Size{40, 40}));
  EXPECT_EQ(sourceSize(balls["frames"][17]), (Size{50, 50}));
  EXPECT_EQ(sourceSize(balls["frames"][18]), (Size{83, 83}));
  auto game = table("gameSheet");
  // Indices 4 to 18 are the numbered balls, behind the four leading frames of the game sheet. Each
  // is a 40 x 40 picture trimmed to a square of 34 or 35.
  for (int i = 4; i < 19; ++i) {
    const auto& f = game["frames"][i];
    EXPECT_EQ(sourceSize(f), (Size{40, 40}));
    EXPECT_TRUE(f["width"] == 34 || f["width"] == 35) << f["name"];
    EXPECT_EQ(f["width"], f["height"]);
  }
  auto buttons = table("buttonSheet");
  for (const char* n : {"8ball@2x", "9ball@2x", "arcade@2x", "practice@2x", "onlinePlayers@2x", "offineGame@2x", "store@2x"}) {
    const auto& f = buttons["frames"][frameNumber(buttons, n) - 1];
    EXPECT_EQ(sourceSize(f), (Size{192, 52})) << n;
    // The trim takes 4 off the width and nothing off the height: 192 x 52 is packed as 188 x 52.
    EXPECT_EQ((Size{f["width"], f["height"]}), (Size{188, 52})) << n;
  }
  auto store = table("storeSheet");
  // Index 0 is the lock frame; 1 to 4 are the four rectForCue frames.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(sourceSize(store["frames"][i]), (Size{97, 204}));
}

TEST(AssetImages, EveryNamedFileExistsAndDoublesAreTwiceTheSize) {
  const char* files[] = {
      "IMG/table_bkg.jpg", "IMG/table1.png", "IMG/fill_bkg.png", "IMG/bumperEnd.png", "IMG/bumperSide.png",
      "IMG/ballMask.png", "IMG/power_slider.png", "IMG/powerSliderMask.png", "IMG/circlemask.png",
      "IMG/buttonGroupMask.png", "IMG/padFillBg.png", "IMG/menuBG.jpg", "IMG/modeBGWide.png", "IMG/levelBGWide.jpg",
      "IMG/storeBG.png", "IMG/findPlayer.jpg", "IMG/findAvailablePlayer.png", "IMG/level1.png", "IMG/level2.png",
      "IMG/level3.png", "IMG/level4.png", "IMG/shareIMG/sharepop.png", "IMG/shareIMG/fb.png", "IMG/shareIMG/twit.png",
      "IMG/shareIMG/email.png", "IMG/shareIMG/sms.png", "IMG/shareIMG/back.png", "adsAssets/close.png",
      "adsAssets/frame.png", "adsAssets/mask.png", "adsAssets/navBar.png", "adsAssets/back.png", "adsAssets/tag.png",
      "adsAssets/seeAll.png", "adsAssets/defaultIcon.png", "adsAssets/downloadIcon.png", "Default@2x.png",
      "Default-568h@2x.png", "Icon-xxhdpi.png", "Glintra/Smoke1.png"};
  for (const char* f : files) EXPECT_GT(imageSize(f).w, 0) << f;
  EXPECT_EQ(imageSize("IMG/level1.png"), (Size{320, 180}));
  EXPECT_EQ(imageSize("IMG/padFillBg.png"), (Size{568, 60}));
  // Looks at the files really present rather than at a list, so a newly added double is checked
  // without touching this test.
  for (const auto& e : fs::recursive_directory_iterator(dir())) {
    std::string rel = fs::relative(e.path(), dir()).string();
    auto at = rel.find("@2x.");
    // Names that begin with "Default" are left out of the comparison with a single-size picture.
    if (at == std::string::npos || rel.rfind("Default", 0) == 0) continue;
    std::string base = rel.substr(0, at) + rel.substr(at + 3);
    Size a = imageSize(base), b = imageSize(rel);
    EXPECT_EQ(b, (Size{2 * a.w, 2 * a.h})) << rel;
  }
  EXPECT_GT(fs::file_size(dir() + "/fonts/Gorlock.ttf"), 10000u);
}

TEST(AssetImages, TableGeometryCentresTheRackAndMasksTheBall) {
  Size bg = imageSize("IMG/table_bkg.jpg");
  ASSERT_GT(bg.w, 0);
  // Scale that fits the whole background into a 568 x 320 screen; the smaller ratio wins so that
  // neither side sticks out. The checks below use it to turn picture units into screen units.
  double s = std::min(568.0 / bg.w, 320.0 / bg.h);
  // The sum is 391, so s has to be close to 160 / 391, about 0.409.
  EXPECT_NEAR((272 + 34 + 17 * 5) * s, 160, 0.5);  // the rack's middle row on the cue-ball line
  Size top = imageSize("IMG/table1.png"), fill = imageSize("IMG/fill_bkg.png");
  EXPECT_NEAR((top.w + 2 * fill.w) * s, 568, 1.0);  // table top and the two fills span the screen
  EXPECT_LE(top.h * s, 320);
  // the left end cushion's nose lies where the corner pockets' mouths need it (21 inside the pocket centre)
  double leftNose = 284 - top.w * s / 2 + 22 + 2 * s;
  // Dividing by s turns the distance from the screen centre (284) back into table units, where 453
  // is expected with a tolerance of 2.
  EXPECT_NEAR((284 - leftNose) / s, 474 - 21, 2.0);
  Size mask = imageSize("IMG/ballMask.png");
  EXPECT_EQ(mask.w, mask.h);
  // The mask must be bright at its centre and dark both near the corner and just below the top
  // edge, so a disc that fills the picture to its border fails.
  EXPECT_GT(pngGrey("IMG/ballMask.png", mask.w / 2, mask.h / 2), 250);
  EXPECT_LT(pngGrey("IMG/ballMask.png", 1, 1), 5);
  EXPECT_LT(pngGrey("IMG/ballMask.png", mask.w / 2, 2), 5);  // the disc stays inside the ball's radius 17
  // The cue-ball frame, scaled by s twice as the table scenes measure it, is the ball's diameter.
  const auto ballFrames = table("ballSheet")["frames"];
  for (const auto& f : ballFrames) {
    if (f["name"] != "white@2x") continue;
    // Dividing both sides by s leaves width * s = 34. For the frame width of 83 this asks for a
    // scale of about 34 / 83 = 0.41, in line with the rack check above.
    EXPECT_NEAR(int(f["width"]) * s * s, 34 * s, 0.02);
  }
}

// Slides the visible disc over each striped ball's face and finds the position that shows the
// least of the band colour. Even there more than 15% of the disc must be coloured, or the ball
// could pass for a plain one.
TEST(AssetImages, AStripeBallShowsItsColourWhereverItsFaceHasRolled) {
  // The face moves up to 32 either way under the ball's disc (the mask, radius 16.5, on the frame's centre).
  const Rgba sheet = pngRgba("IMG/ballSheet.png");
  // Stops here if the sheet did not load, because at() on an empty picture would read outside the
  // buffer.
  ASSERT_GT(sheet.w, 0);
  const auto frames = table("ballSheet")["frames"];
  const double r = 16.5;
  for (int n = 9; n <= 15; ++n) {
    const auto& f = frames[size_t(n - 1)];
    const int x0 = f["x"], y0 = f["y"], w = f["width"], h = f["height"];
    const png_byte* band = sheet.at(x0 + 3, y0 + h / 2);  // the band through the centre, beside the number
    double least = 1;
    // Tries 33 vertical by 17 horizontal offsets, with the finer step in the vertical direction.
    for (int fy = -32; fy <= 32; fy += 2)
      for (int fx = -32; fx <= 32; fx += 4) {
        int coloured = 0, all = 0;
        const double cx = w / 2.0 - fx, cy = h / 2.0 - fy;
        for (int y = int(cy - r); y <= int(cy + r); ++y)
          for (int x = int(cx - r); x <= int(cx + r); ++x) {
            // Measures from the pixel's middle, hence the 0.5, and skips the corners of the square
            // that lie outside the disc.
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r) continue;
            // At the largest offsets the disc passes the frame's edge: with width 96 and fx = 32
            // the centre is at 16, less than the radius of 16.5. Clamping repeats the edge pixel
            // instead of reading a neighbouring frame.
            const png_byte* p = sheet.at(x0 + std::clamp(x, 0, w - 1), y0 + std::clamp(y, 0, h - 1));
            ++all;
            // The sum runs before the comparison, so this adds 1 when the three channels together
            // differ from the band by less than 60. Alpha is ignored.
            coloured += std::abs(p[0] - band[0]) + std::abs(p[1] - band[1]) + std::abs(p[2] - band[2]) < 60;
          }
        least = std::min(least, double(coloured) / all);
      }
    EXPECT_GT(least, 0.15) << "ball " << n;
  }
}

// Duration in seconds of a WAV, CAF or MP3 file; negative when the file does not parse.
double duration(const std::string& rel) {
  std::string b = slurp(rel);
  if (b.size() > 44 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0) {
    // Chunks follow the 12 bytes of RIFF, size and WAVE. Each has a 4-byte name and a 4-byte
    // length, so its body starts at i + 8.
    size_t i = 12;
    std::uint32_t rate = 0, bytesPerFrame = 0;
    while (i + 8 <= b.size()) {
      std::string id = b.substr(i, 4);
      std::uint32_t len = le(b, i + 4, 4);
      if (id == "fmt ") {
        if (le(b, i + 8, 2) != 1 || le(b, i + 22, 2) != 16) return -1;  // 16-bit PCM only
        rate = le(b, i + 12, 4);
        bytesPerFrame = le(b, i + 20, 2);
      } else if (id == "data") {
        // The format chunk must have come before the data, and the data must be present in full; a
        // truncated file is refused. As an example, 44100 bytes at 2 bytes per frame and 44100 Hz
        // last 0.5 seconds.
        if (!rate || !bytesPerFrame || i + 8 + len > b.size()) return -1;
        return double(len) / bytesPerFrame / rate;
      }
      // RIFF pads a chunk of odd length with one byte that its length doesn't count.
      i += 8 + len + (len & 1);
    }
    return -1;
  }
  if (b.size() > 8 && b.compare(0, 4, "caff") == 0) {
    size_t i = 8;
    double rate = 0;
    std::uint32_t bpp = 0;
    while (i + 12 <= b.size()) {
      std::string id = b.substr(i, 4);
      // CAF chunk lengths are 64-bit and big-endian, so the chunk header takes 12 bytes instead of
      // 8.
      std::uint64_t len = (std::uint64_t(be32(b, i + 4)) << 32) | be32(b, i + 8);
      if (id == "desc") {
        std::uint64_t bits = (std::uint64_t(be32(b, i + 12)) << 32) | be32(b, i + 16);
        // The sample rate is stored as a big-endian double. Its bits are assembled in an integer
        // and then copied, which avoids reading the value through a pointer of the wrong type.
        std::memcpy(&rate, &bits, 8);
        if (b.compare(i + 20, 4, "lpcm") != 0) return -1;
        bpp = be32(b, i + 28);
      } else if (id == "data") {
        if (rate <= 0 || !bpp || i + 12 + len > b.size()) return -1;
        // The data chunk opens with a 4-byte edit count that is not sound, so it is taken off
        // before dividing.
        return double(len - 4) / bpp / rate;
      }
      i += 12 + len;
    }
    return -1;
  }
  // MP3: walk the MPEG-1 layer III frames (after an optional ID3v2 tag).
  size_t i = 0;
  // The tag length holds 7 bits per byte and excludes the tag's own 10-byte header. Length bytes
  // 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the first frame is expected at 267.
  if (b.size() > 10 && b.compare(0, 3, "ID3") == 0)
    i = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
  static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int rates[4] = {44100, 48000, 32000, 0};
  long frames = 0;
  int rate = 0;
  while (i + 4 <= b.size()) {
    std::uint32_t h = be32(b, i);
    // The mask keeps the sync, version and layer bits and drops the CRC flag, so headers starting
    // FFFA and FFFB both pass.
    if ((h & 0xFFFE0000u) != 0xFFFA0000u) return frames > 0 ? -1 : -2;  // MPEG-1 layer III sync
    int br = kbps[(h >> 12) & 15], sr = rates[(h >> 10) & 3];
    // Zeros in the two tables mark the free, invalid and reserved codes, for which no frame length
    // can be worked out.
    if (!br || !sr) return -1;
    rate = sr;
    // Frame length in bytes, rounded down, plus the padding bit: 128 kbps at 44100 Hz gives 417,
    // or 418 with padding.
    i += 144 * br * 1000 / sr + ((h >> 9) & 1);
    ++frames;
  }
  // The frames have to end exactly at the end of the file, so a cut-off frame or trailing bytes
  // count as a failure. Each frame holds 1152 samples: 101 frames at 44100 Hz make 100 * 1152 /
  // 44100, about 2.6 seconds.
  return frames > 1 && i == b.size() ? (frames - 1) * 1152.0 / rate : -1;  // the first frame is the info frame
}

// The lower limits are positive, so the negative results that duration() gives for unreadable
// files fail here as well.
TEST(AssetSounds, EverySoundDecodesWithASaneLength) {
  struct Case {
    const char* file;
    double minSec, maxSec;
  } cases[] = {{"SFX/cueShot.mp3", 0.05, 1}, {"SFX/ballsCollide.mp3", 0.05, 1}, {"SFX/applause.mp3", 1, 5},
               {"SFX/pot.mp3", 0.1, 2},     {"SFX/woosh.mp3", 0.2, 2},        {"SFX/tapsound.wav", 0.02, 0.5},
               {"SFX/win.mp3", 0.5, 4},     {"SFX/crowd.mp3", 1, 5},          {"SFX/bomb.caf", 0.2, 3},
               {"SFX/ingame.mp3", 55, 65},  {"SFX/readygo.wav", 0.5, 3},      {"SFX/count1.wav", 0.05, 1},
               {"SFX/count2.wav", 0.05, 1}, {"SFX/count3.wav", 0.05, 1}};
  for (const auto& c : cases) {
    double d = duration(c.file);
    EXPECT_GE(d, c.minSec) << c.file;
    EXPECT_LE(d, c.maxSec) << c.file;
  }
  for (int k = 1; k <= 8; ++k) {
    std::string f = "SFX/yeah" + std::to_string(k) + ".wav";
    double d = duration(f);
    EXPECT_GE(d, 0.2) << f;
    EXPECT_LE(d, 2) << f;
  }
}

TEST(AssetData, ParticleDescriptionNamesItsTexture) {
  auto j = nlohmann::json::parse(slurp("air_stars.json"), nullptr, false);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["duration"], -1);
  EXPECT_GT(j["maxParticles"].get<int>(), 0);
  // The texture path is taken relative to the resource directory, since imageSize() resolves it
  // there.
  EXPECT_GT(imageSize(j["texture"].get<std::string>()).w, 0);
  EXPECT_EQ(j["startColor"].size(), 4u);
  EXPECT_EQ(j["endColor"].size(), 4u);
}

}  // namespace
