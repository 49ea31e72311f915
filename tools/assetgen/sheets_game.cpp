// The game sheet: balls, labels, panels, HUD pieces and people.
#include <cmath>

#include "art.h"
#include "sheet.h"

namespace ag {

namespace {

// Builds the sheet of in-game pictures as a long list of named frames, each holding a function
// that paints it later with cairo. Text labels, picture buttons, panels and star rows come from
// the small helpers below; the other pictures are drawn inline or by the shared art functions.
// gameSheet collects them in one vector, hands the full list to pack for placing, and returns the
// sheet. The sheet has a fixed size, so a new or larger frame has to find room in it.
const RGBA kBlue = hex(0x2B7BE4), kGreen = hex(0x2FA84A), kOrange = hex(0xF08A1C), kRed = hex(0xDB3434),
           kGold = hex(0xF2B61C), kNavy = hex(0x142338);

// The lambda captures by value, which copies the text although s is a reference; it runs after
// label has returned, when the caller's temporary string is gone. Text size follows the height: a
// 64 by 22 label asks for 22 * 0.7 = 15.4 within a width of 56.
FrameDef label(const std::string& name, int w, int h, const std::string& s, RGBA top = hex(0xFFF27A),
               RGBA bottom = hex(0xFF9A1F)) {
  return frame(name, w, h, [=](cairo_t* cr) { titleText(cr, s, w / 2.0, h / 2.0, h * 0.7, w - 8, top, bottom); });
}

FrameDef pictureButton(const std::string& name, const std::string& s, RGBA color, Glyph g) {
  return frame(name, 150, 44, [=](cairo_t* cr) {
    glossyPlate(cr, 1, 1, 148, 42, 14, color);
    glyph(cr, g, 24, 20.5, 20);
    TextStyle st;
    st.size = 17;
    st.outline = 1.4;
    st.outlineColor = darken(color, 0.6);
    st.shadow = 1.2;
    st.maxWidth = 104;
    text(cr, s, 88, 20.5, st);
  });
}

// Painted from the back: shadow, rim, body, then a thin highlight. For 300 by 260 the rim spans 2
// to 298 by 2 to 257 and the body 7 to 293 by 7 to 252, so 5 points of rim show all round. The
// shadow sits 2 points lower and shows only at the bottom.
void panel(cairo_t* cr, double w, double h, RGBA body, RGBA rim) {
  roundedRect(cr, 2, 4, w - 4, h - 5, 18);
  setColor(cr, {0, 0, 0, 0.4});
  cairo_fill(cr);
  roundedRect(cr, 2, 2, w - 4, h - 5, 18);
  fillLinearV(cr, 2, h - 3, lighten(rim, 0.2), darken(rim, 0.3));
  roundedRect(cr, 7, 7, w - 14, h - 15, 13);
  fillLinearV(cr, 7, h - 8, lighten(body, 0.12), darken(body, 0.2));
  // The half-point inset puts the 1-point stroke exactly between 7 and 8, just inside the body's
  // edge.
  roundedRect(cr, 7.5, 7.5, w - 15, h - 16, 12.5);
  setColor(cr, {1, 1, 1, 0.15});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void star3(cairo_t* cr, int lit, double w, double h) {
  for (int i = 0; i < 3; ++i) {
    // Each star is centred in a third of the width: for 60 by 20 the centres are 10, 30 and 50
    // with a radius of 9.6. Stars with an index below lit are gold, so 0 lights none and 3 lights
    // all.
    double cx = w / 6 + i * w / 3, cy = h / 2;
    double r = h * 0.48;
    starPath(cr, cx, cy + 0.5, r, r * 0.45);
    if (i < lit)
      fillLinearV(cr, cy - r, cy + r, hex(0xFFF07A), hex(0xF0A000));
    else {
      setColor(cr, {0.15, 0.15, 0.2, 0.75});
      cairo_fill(cr);
    }
    // The path is laid again because filling has used it up.
    starPath(cr, cx, cy + 0.5, r, r * 0.45);
    setColor(cr, i < lit ? hex(0x8A4A00) : RGBA{1, 1, 1, 0.5});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

}  // namespace

SheetDef gameSheet() {
  SheetDef s;
  s.file = "IMG/gameSheet";
  // Both sides are fixed and fitHeight stays false, so the sheet does not grow with its frames;
  // pack throws when they no longer fit.
  s.width = 1021;
  s.height = 658;
  auto& f = s.frames;
  f.push_back(frame("alertArrow@2x", 36, 36, [](cairo_t* cr) {
    // The dark copy lies 2 points lower and must come first to serve as a shadow.
    glyph(cr, Glyph::ArrowDown, 18, 19, 34, {0, 0, 0, 0.4});
    glyph(cr, Glyph::ArrowDown, 18, 17, 34, kGold);
  }));
  f.push_back(frame("alertClk@2x", 40, 40, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 19.5, kRed);
    glyph(cr, Glyph::Clock, 20, 20, 24);
  }));
  f.push_back(frame("arrow@2x", 44, 52, [](cairo_t* cr) {
    cairo_move_to(cr, 4, 26);
    cairo_line_to(cr, 30, 3);
    cairo_line_to(cr, 30, 15);
    cairo_line_to(cr, 41, 15);
    cairo_line_to(cr, 41, 37);
    cairo_line_to(cr, 30, 37);
    cairo_line_to(cr, 30, 49);
    cairo_close_path(cr);
    // Keeps the outline for the stroke, since filling clears the current path. cairo_copy_path
    // returns memory we own, hence the destroy at the end.
    cairo_path_t* p = cairo_copy_path(cr);
    fillLinearV(cr, 3, 49, hex(0xFFF07A), hex(0xF08A00));
    cairo_append_path(cr, p);
    setColor(cr, hex(0x5A2A00));
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_path_destroy(p);
  }));
  f.push_back(pictureButton("backToMenu@2x", "MENU", kBlue, Glyph::Home));
  for (int n = 1; n <= 15; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "ball_%02d@2x", n);
    // Odd balls have a 35-point picture and even ones 34. The integer division gives o = 2 for 35
    // and 3 for 34, so the centres are 19.5 and 20. The drawing uses untrimmed coordinates, so it
    // has to add o to land inside the trimmed box.
    int t = n % 2 ? 35 : 34, o = (40 - t) / 2;
    f.push_back(trimmedFrame(name, 40, 40, o, o, t, t, [=](cairo_t* cr) { ballIcon(cr, n, o + t / 2.0, o + t / 2.0, t / 2.0 - 0.3); }));
  }
  static const std::uint32_t levelCols[4] = {0xD8261E, 0xF2C200, 0x1E5FD0, 0x1A9A4A};
  for (int k = 1; k <= 4; ++k) {
    // Copied into the lambda, so each frame keeps its own colour after the loop moves on.
    RGBA c = hex(levelCols[k - 1]);
    f.push_back(frame("ball_color_" + std::to_string(k), 35, 35, [c](cairo_t* cr) {
      shadedBall(cr, 17.5, 17.5, 17.2, c);
      circle(cr, 17.5, 24.5, 3.2);  // a light spot that shows the turn of the ball
      setColor(cr, {1, 1, 1, 0.7});
      cairo_fill(cr);
    }));
  }
  f.push_back(frame("ball_white", 35, 35, [](cairo_t* cr) { cueBallPicture(cr, 17.5, 17.5, 17.2); }));
  f.push_back(frame("brokenlineball@2x", 36, 36, [](cairo_t* cr) {
    circle(cr, 18, 18, 16.5);
    setColor(cr, {1, 1, 1, 0.18});
    cairo_fill(cr);
    static const double dash[2] = {4, 3};
    cairo_set_dash(cr, dash, 2, 0);
    circle(cr, 18, 18, 16.5);
    setColor(cr, {1, 1, 1, 0.95});
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The dash pattern stays set in the context until it is changed; clearing it keeps later
    // strokes solid.
    cairo_set_dash(cr, nullptr, 0, 0);
  }));
  f.push_back(frame("close@2x", 40, 40, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 19.5, kRed);
    glyph(cr, Glyph::Cross, 20, 20, 22);
  }));
  f.push_back(frame("contactpoint_big@2x", 20, 20, [](cairo_t* cr) {
    circle(cr, 10, 10, 9);
    setColor(cr, {1, 1, 1, 1});
    cairo_fill(cr);
    circle(cr, 10, 10, 7);
    fillRadial(cr, 8.5, 8.5, 0.5, 7, hex(0xFF6A6A), hex(0xC80E0E));
  }));
  f.push_back(pictureButton("continue@2x", "CONTINUE", kGreen, Glyph::Play));
  f.push_back(frame("forbidden@2x", 26, 26, [](cairo_t* cr) {
    circle(cr, 13, 13, 11);
    setColor(cr, {1, 1, 1, 0.85});
    cairo_fill(cr);
    circle(cr, 13, 13, 9.5);
    setColor(cr, hex(0xE01818));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The bar reuses the ring's colour and width, which cairo_stroke leaves set. Its ends lie 6.7
    // from the centre in x and y, about 9.5 along the diagonal, so they meet the ring's radius.
    cairo_move_to(cr, 6.3, 19.7);
    cairo_line_to(cr, 19.7, 6.3);
    cairo_stroke(cr);
  }));
  f.push_back(frame("freeball@2x", 90, 90, [](cairo_t* cr) {
    softDisc(cr, 45, 45, 34, 6, {1, 1, 1, 0.16});
    static const double dash[2] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    circle(cr, 45, 45, 38);
    setColor(cr, {1, 1, 1, 0.8});
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // One arrowhead pointing up is turned by quarter turns about the centre. It spans radius 24 to
    // 31, between the ball of 17 and the dashed ring at 38.
    for (int i = 0; i < 4; ++i) {
      cairo_save(cr);
      cairo_translate(cr, 45, 45);
      cairo_rotate(cr, i * M_PI / 2);
      cairo_move_to(cr, 0, -31);
      cairo_line_to(cr, -5, -24);
      cairo_line_to(cr, 5, -24);
      cairo_close_path(cr);
      setColor(cr, {1, 1, 1, 0.85});
      cairo_fill(cr);
      cairo_restore(cr);
    }
    softDisc(cr, 46, 47, 17, 2, {0, 0, 0, 0.35});
    cueBallPicture(cr, 45, 45, 17);
  }));
  f.push_back(label("go@2x", 150, 70, "GO!", hex(0xB8FF6A), hex(0x2FB01A)));
  f.push_back(frame("halo@2x", 64, 64, [](cairo_t* cr) {
    circle(cr, 32, 32, 31);
    // The gradient runs from radius 16 to 31. Inside 16 cairo repeats the first stop, which has no
    // opacity, so the middle stays clear. The brightest stop, 0.25, falls at 16 + 0.25 * 15 =
    // 19.75.
    cairo_pattern_t* p = cairo_pattern_create_radial(32, 32, 16, 32, 32, 31);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.4, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.25, 1, 0.95, 0.4, 0.95);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 0.85, 0.2, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.8, 0.1, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }));
  f.push_back(frame("info@2x", 200, 56, [](cairo_t* cr) {
    roundedRect(cr, 2, 2, 196, 42, 12);
    cairo_move_to(cr, 16, 43);
    cairo_line_to(cr, 6, 55);
    cairo_line_to(cr, 32, 43);
    cairo_close_path(cr);
    fillLinearV(cr, 2, 55, hex(0xFFFFFF), hex(0xE4EAF2));
    // The outline follows the box only; the tail has none.
    roundedRect(cr, 2.5, 2.5, 195, 41, 11.5);
    setColor(cr, hex(0x8A98AA));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }));
  f.push_back(label("levelSelection@2x", 260, 44, "SELECT LEVEL"));
  f.push_back(frame("lock@", 28, 34, [](cairo_t* cr) { padlock(cr, 14, 18, 30, hex(0xF2C230), false); }));
  f.push_back(frame("logo@2x", 320, 120, [](cairo_t* cr) {
    // an eight ball with the name across it
    softDisc(cr, 160, 64, 50, 6, {0, 0, 0, 0.4});
    shadedBall(cr, 160, 60, 48, hex(0x161616));
    circle(cr, 152, 50, 19);
    setColor(cr, hex(0xFFF8E8));
    cairo_fill(cr);
    TextStyle st;
    st.size = 26;
    st.fill = hex(0x151515);
    text(cr, "8", 152, 50, st);
    // The plate covers y from 66 to 112 and must come after the ball, which ends at 108, so that
    // it hides the ball's lower part.
    roundedRect(cr, 8, 66, 304, 46, 16);
    fillLinearV(cr, 66, 112, hex(0x1E6ED0), hex(0x0E3A80));
    roundedRect(cr, 8, 66, 304, 46, 16);
    setColor(cr, hex(0xFFD23A));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    titleText(cr, "TARNWICK POOL", 160, 89, 30, 290);
  }));
  f.push_back(frame("messageBox@2x", 170, 52, [](cairo_t* cr) {
    roundedRect(cr, 2, 2, 166, 38, 12);
    cairo_move_to(cr, 14, 39);
    cairo_line_to(cr, 8, 51);
    cairo_line_to(cr, 30, 39);
    cairo_close_path(cr);
    // Box and tail are filled as one path, so the slightly transparent white is not laid on twice
    // where they meet.
    setColor(cr, {1, 1, 1, 0.95});
    cairo_fill(cr);
    roundedRect(cr, 2.5, 2.5, 165, 37, 11.5);
    setColor(cr, hex(0x7A8898));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }));
  f.push_back(frame("mic@2x", 64, 64, [](cairo_t* cr) {
    softDisc(cr, 32, 32, 28, 4, {1, 0.2, 0.2, 0.35});
    glossyDisc(cr, 32, 32, 26, kRed);
    glyph(cr, Glyph::Mic, 32, 32, 30);
  }));
  f.push_back(label("modeTitle@2x", 260, 44, "GAME MODE"));
  f.push_back(frame("ok@2x", 48, 48, [](cairo_t* cr) {
    glossyDisc(cr, 24, 24, 23.5, kGreen);
    glyph(cr, Glyph::Check, 24, 24, 26);
  }));
  f.push_back(label("options@2x", 180, 44, "OPTIONS"));
  f.push_back(frame("pageIndicator@2x", 14, 14, [](cairo_t* cr) {
    circle(cr, 7, 7, 6);
    setColor(cr, {1, 1, 1, 1});
    cairo_fill(cr);
    circle(cr, 7, 7, 6);
    setColor(cr, {0, 0, 0, 0.35});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }));
  // A drawing function is not told its frame's size, so the numbers given to panel must be changed
  // together with those given to frame.
  f.push_back(frame("pauseBg@2x", 300, 260, [](cairo_t* cr) { panel(cr, 300, 260, kNavy, hex(0xC9962A)); }));
  f.push_back(label("paused@2x", 180, 44, "PAUSED"));
  f.push_back(frame("pausepopup@2x", 300, 200, [](cairo_t* cr) { panel(cr, 300, 200, hex(0x1C3A66), hex(0xD8A436)); }));
  f.push_back(pictureButton("playAgain@2x", "PLAY AGAIN", kOrange, Glyph::Replay));
  f.push_back(frame("player1@2x", 64, 64, [](cairo_t* cr) { avatar(cr, 1, 32, 32, 31); }));
  f.push_back(frame("player2@2x", 64, 64, [](cairo_t* cr) { avatar(cr, 2, 32, 32, 31); }));
  f.push_back(frame("playerBoard@2x", 132, 28, [](cairo_t* cr) {
    roundedRect(cr, 1, 1, 130, 26, 9);
    fillLinearV(cr, 1, 27, hex(0x2A3A50, 0.92), hex(0x0C1420, 0.92));
    roundedRect(cr, 1.5, 1.5, 129, 25, 8.5);
    setColor(cr, hex(0xE0B040));
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
  }));
  // Shares avatar 0 with players2IMG@2x, while playerIcon@2x shares avatar 4 with players1IMG@2x;
  // change them in pairs to keep each person the same at both sizes.
  f.push_back(frame("playerIcon2@2x", 32, 32, [](cairo_t* cr) { avatar(cr, 0, 16, 16, 15.5); }));
  f.push_back(frame("playerIcon@2x", 32, 32, [](cairo_t* cr) { avatar(cr, 4, 16, 16, 15.5); }));
  f.push_back(frame("playerInfoBoard@2x", 210, 46, [](cairo_t* cr) {
    roundedRect(cr, 1, 1, 208, 44, 14);
    fillLinearV(cr, 1, 45, hex(0x234870, 0.95), hex(0x0C1A30, 0.95));
    roundedRect(cr, 2, 2, 206, 42, 13);
    setColor(cr, hex(0xE0B040));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }));
  f.push_back(frame("players1IMG@2x", 84, 84, [](cairo_t* cr) { avatar(cr, 4, 42, 42, 41); }));  // the opponent
  f.push_back(frame("players2IMG@2x", 84, 84, [](cairo_t* cr) { avatar(cr, 0, 42, 42, 41); }));  // the player
  f.push_back(label("powerIcon@2x", 64, 22, "POWER"));
  f.push_back(frame("power_slider@2x", 36, 200, [](cairo_t* cr) {
    // a metal frame with a glass window the fill shows through
    roundedRect(cr, 0.5, 0.5, 35, 199, 10);
    roundedRect(cr, 6, 6, 24, 188, 6);
    // Under the even-odd rule the area inside both rectangles counts as outside, which cuts the
    // window out of the metal.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 36, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.35, 0.38, 0.42, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.35, 0.85, 0.88, 0.92, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.3, 0.32, 0.36, 1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The fill rule stays in the context, so it is put back to cairo's default for the fills that
    // follow.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    roundedRect(cr, 6, 6, 24, 188, 6);
    setColor(cr, {0.05, 0.07, 0.1, 0.25});
    cairo_fill(cr);
    // Nine marks divide the window's 188 points into tenths of 18.8. Only i = 5, the middle one,
    // is longer.
    for (int i = 1; i < 10; ++i) {
      double y = 6 + i * 18.8;
      cairo_move_to(cr, 6, y);
      cairo_line_to(cr, i % 5 ? 12 : 16, y);
    }
    setColor(cr, {1, 1, 1, 0.7});
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    roundedRect(cr, 8, 8, 6, 184, 3);
    setColor(cr, {1, 1, 1, 0.22});
    cairo_fill(cr);
  }));
  f.push_back(frame("power_slider_back@2x", 36, 200, [](cairo_t* cr) {
    // Reaches 2 points beyond the slider's window on every side, so its edges stay under the metal
    // when both frames are drawn at the same place.
    cairo_rectangle(cr, 4, 4, 28, 192);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 4, 0, 196);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.2, 0.85, 0.25);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 1.0, 0.85, 0.1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.9, 0.12, 0.08);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }));
  f.push_back(label("ready@2x", 200, 70, "READY"));
  f.push_back(pictureButton("replay@2x", "REPLAY", kOrange, Glyph::Replay));
  f.push_back(frame("robotIcon@2x", 32, 32, [](cairo_t* cr) { avatar(cr, 3, 16, 16, 15.5); }));
  f.push_back(label("stage@2x", 150, 44, "STAGE"));
  // k is both the number in the name and the count of lit stars, from star0@2x to star3@2x.
  for (int k = 0; k <= 3; ++k)
    f.push_back(frame("star" + std::to_string(k) + "@2x", 60, 20, [k](cairo_t* cr) { star3(cr, k, 60, 20); }));
  f.push_back(frame("star@2x", 52, 52, [](cairo_t* cr) {
    starPath(cr, 26, 28, 25, 11);
    fillLinearV(cr, 2, 52, hex(0xFFF59A), hex(0xF09A00));
    starPath(cr, 26, 28, 24, 10.5);
    setColor(cr, hex(0x8A4A00));
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    starPath(cr, 22, 22, 8, 3.6);
    setColor(cr, {1, 1, 1, 0.45});
    cairo_fill(cr);
  }));
  f.push_back(frame("tutHand@2x", 52, 60, [](cairo_t* cr) {
    // a pointing hand, finger up
    cairo_save(cr);
    cairo_translate(cr, 26, 32);
    roundedRect(cr, -5, -30, 10, 30, 5);
    roundedRect(cr, -16, -6, 32, 30, 10);
    roundedRect(cr, 5, -12, 9, 18, 4.5);
    roundedRect(cr, -14, -12, 9, 16, 4.5);
    cairo_restore(cr);
    // Copied after the restore on purpose: the copy holds user coordinates, and it is appended
    // under this same matrix. Copied inside the translated block, the outline would land 26 points
    // left and 32 up from the fill.
    cairo_path_t* p = cairo_copy_path(cr);
    setColor(cr, hex(0xFFD9B8));
    cairo_fill(cr);
    cairo_append_path(cr, p);
    setColor(cr, hex(0x7A4A2A));
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_path_destroy(p);
  }));
  f.push_back(frame("tutThumbup@2x", 60, 60, [](cairo_t* cr) {
    glossyDisc(cr, 30, 30, 29, kGreen);
    cairo_save(cr);
    cairo_translate(cr, 30, 31);
    roundedRect(cr, -14, -4, 8, 18, 2);
    roundedRect(cr, -6, -6, 20, 20, 5);
    cairo_move_to(cr, -4, -5);
    cairo_line_to(cr, 0, -17);
    cairo_curve_to(cr, 4, -19, 6, -15, 5, -10);
    cairo_line_to(cr, 4, -5);
    cairo_close_path(cr);
    cairo_restore(cr);
    // Cuff, fist and thumb were gathered into one path under the moved origin; the points keep
    // their place after the restore, and a single fill paints them together.
    setColor(cr, {1, 1, 1, 1});
    cairo_fill(cr);
  }));
  f.push_back(label("vs@2x", 110, 70, "VS", hex(0xFFE24A), hex(0xE0301A)));
  f.push_back(frame("whitepool@2x", 120, 120, [](cairo_t* cr) {
    softDisc(cr, 61, 63, 55, 4, {0, 0, 0, 0.4});
    cueBallPicture(cr, 60, 60, 56);
    // Both lines go into one stroke, so the faint black is not darker where they cross.
    cairo_move_to(cr, 60, 10);
    cairo_line_to(cr, 60, 110);
    cairo_move_to(cr, 10, 60);
    cairo_line_to(cr, 110, 60);
    setColor(cr, {0, 0, 0, 0.12});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }));
  f.push_back(label("youLose@2x", 260, 60, "YOU LOSE", hex(0xD8E4F0), hex(0x6A7A90)));
  f.push_back(label("youWin@2x", 260, 60, "YOU WIN!"));
  // Has to come after the last push_back: a frame added later would keep its default place at 0,
  // 0.
  pack(s);
  return s;
}

}  // namespace ag
