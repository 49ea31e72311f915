// The button, ball and store sheets.
#include <cmath>
#include <stdexcept>

#include "art.h"
#include "sheet.h"

namespace ag {

namespace {

// Builds three sprite sheets as data: each public function returns a SheetDef holding the file
// path, the sheet size and a list of frames, where a frame pairs a name and size with a lambda
// that paints it through cairo. The helpers in the unnamed namespace turn a name, colour and glyph
// into a finished frame, and the sheet functions add one-off lambdas for pictures that fit no
// helper. Once the frames are listed they get their places: the ball and store sheets hand this to
// pack, while the button sheet sets x and y by frame name and then calls checkLayout.
const RGBA kBlue = hex(0x2B7BE4), kGreen = hex(0x2FA84A), kOrange = hex(0xF08A1C), kRed = hex(0xDB3434),
           kPurple = hex(0x8A48D8), kTeal = hex(0x1BA5A5), kGrey = hex(0x6B7480), kGold = hex(0xE9A912),
           kDark = hex(0x27313D);

// A wide menu button: 192 x 52 picture, trimmed to 188 x 52.
FrameDef wideButton(const std::string& name, const std::string& label, RGBA color, Glyph g, bool badge = false) {
  // The trim arguments follow the full size: offset 2, 0 and kept area 188 x 52. Drawing uses
  // full-picture coordinates, so the plate starts at x = 2 to match the offset. The lambda
  // captures by value, so it holds its own copy of the label and stays valid after this function
  // returns.
  return trimmedFrame(name, 192, 52, 2, 0, 188, 52, [=](cairo_t* cr) {
    glossyPlate(cr, 2, 0, 188, 52, 16, color);
    glossyDisc(cr, 30, 24, 17, darken(color, 0.25));
    // The label's first character picks the icon: "8 BALL" gives '8' - '0' = 8 and draws that
    // ball, and the glyph argument is then ignored. A new label that starts with 8 or 9 would also
    // get a ball instead of its glyph.
    if (label[0] == '8' || label[0] == '9')
      ballIcon(cr, label[0] - '0', 30, 24, 12.5);
    else
      glyph(cr, g, 30, 24, 20);
    TextStyle st;
    st.size = 21;
    st.outline = 1.6;
    st.outlineColor = darken(color, 0.6);
    st.shadow = 1.5;
    // The disc ends at x = 30 + 17 = 47. A text 130 wide centred on 117 covers 52 to 182, which
    // stays clear of the disc and inside the plate's right edge at 190.
    st.maxWidth = 130;
    text(cr, label, 117, 24, st);
    if (badge) {  // the online variants carry a small globe badge
      circle(cr, 171, 12, 8);
      setColor(cr, hex(0xFFD23A));
      cairo_fill(cr);
      glyph(cr, Glyph::Globe, 171, 12, 11, hex(0x6A3A00));
    }
  });
}

// Untrimmed, so the plate fills the whole picture. The corner radius follows the height: h = 30
// gives 9.6.
FrameDef blankPlate(const std::string& name, int w, int h, RGBA color) {
  return frame(name, w, h, [=](cairo_t* cr) { glossyPlate(cr, 0, 0, w, h, h * 0.32, color); });
}

// A round icon button: untrimmed w x w, or trimmed from a 4-point larger picture.
FrameDef discIcon(const std::string& name, int d, RGBA color, Glyph g, bool trimmed) {
  // One lambda serves both forms, with only the centre differing. For d = 40 the trimmed picture
  // is 44 wide and c = 22, otherwise c = 20. The radius of 19.5 leaves half a point inside the
  // kept area on each side, and the glyph sits 0.8 above the centre.
  auto draw = [=](cairo_t* cr) {
    double c = trimmed ? d / 2.0 + 2 : d / 2.0;
    glossyDisc(cr, c, c, d / 2.0 - 0.5, color);
    glyph(cr, g, c, c - d * 0.02, d * 0.52);
  };
  if (trimmed) return trimmedFrame(name, d + 4, d + 4, 2, 2, d, d, draw);
  return frame(name, d, d, draw);
}

}  // namespace

SheetDef buttonSheet() {
  SheetDef s;
  s.file = "IMG/buttonSheet";
  s.width = 712;
  s.height = 256;
  // A reference into s, so both the pushes and the later placement change the sheet that is
  // returned.
  auto& f = s.frames;
  f.push_back(wideButton("8ball@2x", "8 BALL", kGreen, Glyph::Target));
  f.push_back(wideButton("8ballOL", "8 BALL", kBlue, Glyph::Target, true));
  f.push_back(wideButton("9ball@2x", "9 BALL", kOrange, Glyph::Target));
  f.push_back(wideButton("9ballOL", "9 BALL", kPurple, Glyph::Target, true));
  f.push_back(wideButton("arcade@2x", "STAGES", kRed, Glyph::Star));
  f.push_back(discIcon("back@2x", 40, kBlue, Glyph::Back, true));
  f.push_back(discIcon("downArrow@2x", 36, kTeal, Glyph::ArrowDown, true));
  f.push_back(frame("hint@2x", 40, 40, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 19.5, kGold);
    glyph(cr, Glyph::Hint, 20, 20, 22);
  }));
  f.push_back(discIcon("leader@2x", 40, kGold, Glyph::Trophy, true));
  f.push_back(discIcon("leftArrow@2x", 36, kTeal, Glyph::ArrowLeft, true));
  f.push_back(discIcon("leftRot@2x", 40, kBlue, Glyph::RotLeft, false));
  f.push_back(frame("list@2x", 40, 42, [](cairo_t* cr) {
    glossyPlate(cr, 1, 1, 38, 40, 10, kBlue);
    glyph(cr, Glyph::List, 20, 19.5, 22);
  }));
  f.push_back(frame("lock@2x", 60, 60, [](cairo_t* cr) {
    glossyPlate(cr, 2, 2, 56, 56, 12, kGrey);
    padlock(cr, 30, 30, 30, hex(0xC9CED6), false);
  }));
  f.push_back(discIcon("message@2x", 36, kTeal, Glyph::Chat, true));
  f.push_back(blankPlate("myButton3@2x", 166, 30, kBlue));
  f.push_back(wideButton("offineGame@2x", "OFFLINE", kGreen, Glyph::Person));
  f.push_back(wideButton("onlinePlayers@2x", "ONLINE", kBlue, Glyph::Globe));
  f.push_back(frame("pause@2x", 40, 42, [](cairo_t* cr) {
    glossyPlate(cr, 1, 1, 38, 40, 10, kBlue);
    glyph(cr, Glyph::Pause, 20, 19.5, 22);
  }));
  f.push_back(trimmedFrame("pauseMenuBtn@2x", 192, 52, 2, 0, 188, 52,
                           [](cairo_t* cr) { glossyPlate(cr, 2, 0, 188, 52, 16, kOrange); }));
  f.push_back(wideButton("practice@2x", "PRACTICE", kTeal, Glyph::CueBall));
  f.push_back(trimmedFrame("rate@2x", 84, 36, 2, 2, 80, 32, [](cairo_t* cr) {
    glossyPlate(cr, 2, 2, 80, 32, 11, kGold);
    glyph(cr, Glyph::Star, 20, 17, 18);
    TextStyle st;
    st.size = 14;
    st.outline = 1.2;
    st.outlineColor = hex(0x6A4200);
    text(cr, "RATE", 52, 17, st);
  }));
  f.push_back(discIcon("rateIcon@2x", 36, kGold, Glyph::Star, true));
  f.push_back(discIcon("rcvSound@2x", 36, kGreen, Glyph::Speaker, true));
  f.push_back(discIcon("record@2x", 36, kRed, Glyph::Mic, true));
  f.push_back(discIcon("rename@2x", 40, kPurple, Glyph::Pencil, true));
  f.push_back(discIcon("rightArrow@2x", 36, kTeal, Glyph::ArrowRight, true));
  f.push_back(discIcon("rightRot@2x", 40, kBlue, Glyph::RotRight, false));
  f.push_back(frame("setting@2x", 166, 30, [](cairo_t* cr) {
    glossyPlate(cr, 0, 0, 166, 30, 10, kDark);
    glyph(cr, Glyph::Gear, 20, 14, 18);
    TextStyle st;
    st.size = 14;
    st.outline = 1;
    st.outlineColor = hex(0x0A0E12);
    text(cr, "SETTINGS", 92, 14, st);
  }));
  f.push_back(discIcon("share", 40, kGreen, Glyph::Share, true));
  f.push_back(discIcon("shareView@2x", 36, kTeal, Glyph::ShareScreen, true));
  f.push_back(discIcon("soundOff@2x", 40, kGrey, Glyph::SoundOff, true));
  f.push_back(discIcon("soundOn@2x", 40, kBlue, Glyph::SoundOn, true));
  f.push_back(wideButton("store@2x", "STORE", kOrange, Glyph::Cart));
  f.push_back(frame("unlock@2x", 60, 60, [](cairo_t* cr) {
    glossyPlate(cr, 2, 2, 56, 56, 12, hex(0x3C8FE8));
    // The well spans 10 to 50 across and 27 to 51 down, in the lower half of the plate.
    roundedRect(cr, 10, 27, 40, 24, 8);  // a light well where the level number sits
    setColor(cr, {1, 1, 1, 0.85});
    cairo_fill(cr);
  }));
  f.push_back(discIcon("upArrow@2x", 36, kTeal, Glyph::ArrowUp, true));
  f.push_back(discIcon("views@2x", 36, kPurple, Glyph::Eye, true));
  f.push_back(frame("whitepoolBtn@2x", 40, 40, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 19.5, kDark);
    glyph(cr, Glyph::CueBall, 20, 20, 24);
  }));
  f.push_back(frame("zoomIn@2x", 40, 40, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 19.5, kPurple);
    glyph(cr, Glyph::Zoom, 20, 20, 22);
  }));
  // Placed by hand: the skyline packer cannot reach the density this sheet needs.
  auto at = [&](const std::string& name, int x, int y) {
    // The search takes the first frame with an exactly equal name, including any "@2x", so names
    // must be unique within the sheet. The order in which frames were pushed does not matter.
    for (auto& fr : f)
      if (fr.name == name) {
        fr.x = x;
        fr.y = y;
        return;
      }
    // A misspelt or removed name stops the build of the sheet here. The opposite slip, a frame
    // pushed but never placed, is not noticed by this lambda, so each new frame also needs an
    // entry below.
    throw std::runtime_error("no frame " + name);
  };
  const char* wide[10] = {"8ball@2x", "8ballOL", "9ball@2x", "9ballOL", "arcade@2x",
                          "offineGame@2x", "onlinePlayers@2x", "practice@2x", "store@2x", "pauseMenuBtn@2x"};
  // Three to a row, with steps of the trimmed size plus a gap of 2: 188 + 2 across and 52 + 2
  // down. For example i = 4 lands at 192, 56, and the tenth button starts a fourth row alone at 2,
  // 164.
  for (int i = 0; i < 10; ++i) at(wide[i], 2 + (i % 3) * 190, 2 + (i / 3) * 54);
  at("lock@2x", 572, 2);
  at("unlock@2x", 634, 2);
  const char* column[12] = {"pause@2x", "list@2x", "hint@2x", "leftRot@2x", "rightRot@2x", "whitepoolBtn@2x",
                            "zoomIn@2x", "back@2x", "leader@2x", "share", "soundOn@2x", "soundOff@2x"};
  // The first row starts below the 60-high locks, at 2 + 60 + 2 = 64. It holds the two 42-high
  // plates, so the next row is 44 lower at 108, while the later rows of 40-high icons step by 42.
  // Moving a taller frame into a later row would break this spacing.
  const int rowY[4] = {64, 108, 150, 192};
  for (int i = 0; i < 12; ++i) at(column[i], 572 + (i % 3) * 42, rowY[i / 3]);
  // These three fill the space right of the tenth wide button: 192 + 166 + 2 = 360, then 360 + 166
  // + 2 = 528. The last one ends at 568, short of the icon column at 572.
  at("myButton3@2x", 192, 164);
  at("setting@2x", 360, 164);
  at("rename@2x", 528, 164);
  const char* strip[10] = {"downArrow@2x", "upArrow@2x", "leftArrow@2x", "rightArrow@2x", "message@2x",
                           "record@2x", "rcvSound@2x", "rateIcon@2x", "shareView@2x", "views@2x"};
  // The trimmed icons are 36 square, so a step of 38 keeps the gap of 2. The last one starts at
  // 344 and ends at 380, just before the frame at 382, and the row ends at y = 254 in a sheet 256
  // high.
  for (int i = 0; i < 10; ++i) at(strip[i], 2 + i * 38, 218);
  at("rate@2x", 382, 220);
  checkLayout(s);
  return s;
}

SheetDef ballSheet() {
  SheetDef s;
  s.file = "IMG/ballSheet";
  s.width = 838;
  s.height = 198;
  for (int n = 1; n <= 15; ++n) {
    char name[32];
    // Two digits with a leading zero, so ball 1 is named "ball_01@2x".
    std::snprintf(name, sizeof name, "ball_%02d@2x", n);
    // n is captured by value because the loop variable changes and is gone after the loop, while
    // the lambda lives on in the frame.
    s.frames.push_back(frame(name, 96, 96, [n](cairo_t* cr) { ballFace(cr, n, 48, 48, 0, 0, 96, 96); }));
  }
  s.frames.push_back(frame("ball_white", 40, 40, [](cairo_t* cr) { cueBallPicture(cr, 20, 20, 17); }));
  s.frames.push_back(frame("outerShadow@2x", 40, 40, [](cairo_t* cr) { outerShadowPicture(cr, 20, 20); }));
  s.frames.push_back(frame("shadow@2x", 50, 50, [](cairo_t* cr) { ballShade(cr, 25, 25); }));
  // The cue ball does not roll, so its frame is no tile: 83 points across, which the table scale (160 / 391)
  // twice over brings to the ball's diameter of 34 s, the measure of the aim, the strike and the placement.
  s.frames.push_back(frame("white@2x", 83, 83, [](cairo_t* cr) { cueBallPicture(cr, 41.5, 41.5, 17.2); }));
  // Called after the last push, so that every frame of the sheet is in the list being packed.
  pack(s);
  return s;
}

SheetDef storeSheet() {
  SheetDef s;
  s.file = "IMG/storeSheet";
  s.width = 512;
  s.height = 244;
  auto& f = s.frames;
  f.push_back(trimmedFrame("lock2@2x", 32, 38, 1, 1, 30, 36, [](cairo_t* cr) {
    padlock(cr, 16, 19, 34, hex(0xF2C230), false);
  }));
  // Builds one cue card, and the four calls below differ only in name and base colour. The inner
  // lambda copies c, since the parameter ends with the call.
  auto card = [](const std::string& name, RGBA c) {
    return trimmedFrame(name, 97, 204, 1, 1, 95, 202, [c](cairo_t* cr) {
      roundedRect(cr, 1, 1, 95, 202, 10);
      fillLinearV(cr, 1, 203, lighten(c, 0.2), darken(c, 0.35));
      roundedRect(cr, 5, 5, 87, 194, 7);
      setColor(cr, {1, 1, 1, 0.12});
      cairo_fill(cr);
      // diagonal sheen
      cairo_save(cr);
      // The outline is traced again because cairo_fill cleared the path. As a clip it cuts the
      // sheen to the inner panel's rounded corners, which the band's corner at 92, 5 would
      // otherwise overrun.
      roundedRect(cr, 5, 5, 87, 194, 7);
      cairo_clip(cr);
      // The band is 35 high at both sides, from 60 to 95 on the left and from 5 to 40 on the
      // right, so its edges run parallel.
      cairo_move_to(cr, 5, 60);
      cairo_line_to(cr, 92, 5);
      cairo_line_to(cr, 92, 40);
      cairo_line_to(cr, 5, 95);
      cairo_close_path(cr);
      setColor(cr, {1, 1, 1, 0.10});
      cairo_fill(cr);
      // Drops the clip before the border is drawn; with it still set, the stroke outside the inner
      // panel would be lost.
      cairo_restore(cr);
      // A stroke of width 2 reaches 1 to either side of its path, so insetting the path by 1 makes
      // the border end exactly at the card's edge: 2 + 93 + 1 = 96 = 1 + 95.
      roundedRect(cr, 2, 2, 93, 200, 9.5);
      setColor(cr, lighten(c, 0.55));
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    });
  };
  f.push_back(card("rectForCue2@2x", hex(0x2A7BD6)));
  f.push_back(card("rectForCue3@2x", hex(0x2E9F52)));
  f.push_back(card("rectForCue4@2x", hex(0xC4503A)));
  f.push_back(card("rectForCue@2x", hex(0x7B4FC8)));
  f.push_back(trimmedFrame("selectStick@2x", 224, 38, 2, 2, 220, 34,
                           [](cairo_t* cr) { titleText(cr, "SELECT YOUR CUE", 112, 19, 24, 214); }));
  f.push_back(trimmedFrame("selected@2x", 40, 40, 2, 2, 36, 36, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 17.5, kGreen);
    glyph(cr, Glyph::Check, 20, 20, 20);
  }));
  f.push_back(frame("storeBack@2x", 48, 48, [](cairo_t* cr) {
    glossyDisc(cr, 24, 24, 23, kBlue);
    glyph(cr, Glyph::Back, 24, 24, 26);
  }));
  pack(s);
  return s;
}

}  // namespace ag
