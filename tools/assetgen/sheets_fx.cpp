// The cue skins and the flash animation.
#include <cmath>
#include <functional>

#include "art.h"
#include "cues.h"
#include "sheet.h"

namespace ag {

namespace {

// Builds two sheets in code: one picture per cue number, and a thirty-step burst of light. For a
// cue, skinFor turns the number into colours and a pattern, and drawCue paints the parts from tip
// to butt inside one tapered outline, which section derives from halfThick. Cues in the flag range
// get their butt from flag instead of forearm, wrap and sleeve. cueSheet and flashSheet store a
// drawing function in each frame and call pack once the list is complete.
constexpr double kLen = kCueLength, kThick = kCueThickness;

// Half the thickness at x: 3.2 points across at the tip, growing to kThick - 0.6 at the butt,
// which leaves 0.3 free on either side. x must not be negative, since pow of a negative base with
// this exponent gives NaN.
double halfThick(double x) { return 0.5 * (3.2 + (kThick - 0.6 - 3.2) * std::pow(x / kLen, 0.8)); }

// Fills the cue's outline between x0 and x1 with the current source.
void section(cairo_t* cr, double x0, double x1) {
  // Only lays down the closed path; the caller fills it or clips with it. No new path is started,
  // so an earlier one must already be used up.
  const double cy = kThick / 2;
  cairo_move_to(cr, x0, cy - halfThick(x0));
  // Samples the curve every 4 points; the line after the loop adds the exact end. From 7 to 150
  // the last sample is 147, so without it the corner would be cut off.
  for (double x = x0; x <= x1; x += 4) cairo_line_to(cr, x, cy - halfThick(x));
  cairo_line_to(cr, x1, cy - halfThick(x1));
  cairo_line_to(cr, x1, cy + halfThick(x1));
  for (double x = x1; x >= x0; x -= 4) cairo_line_to(cr, x, cy + halfThick(x));
  cairo_line_to(cr, x0, cy + halfThick(x0));
  cairo_close_path(cr);
}

void fillSection(cairo_t* cr, double x0, double x1, RGBA c) {
  section(cr, x0, x1);
  setColor(cr, c);
  cairo_fill(cr);
}

// Round look across the cue: light along the upper side, dark along the lower.
void roundShade(cairo_t* cr) {
  // Covers the whole outline with translucent tones, so it has to run after the parts are painted.
  // The white fades to nothing at the middle, where the cue's own colour shows unchanged.
  section(cr, 0, kLen);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kThick);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.25);
  cairo_pattern_add_color_stop_rgba(p, 0.3, 1, 1, 1, 0.35);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.45);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A region of the butt with a clip to the cue's outline, for patterns.
void withClip(cairo_t* cr, double x0, double x1, const std::function<void()>& body) {
  // cairo_clip can only narrow the clip, so the save and restore pair is what lifts it again; it
  // also undoes colours and line widths set by body. Clipping uses up the outline, so body starts
  // with an empty path.
  cairo_save(cr);
  section(cr, x0, x1);
  cairo_clip(cr);
  body();
  cairo_restore(cr);
}

// The second values are weights, not sizes: {1, 2, 1} adds up to 4 and gives 0 to 0.25, 0.25 to
// 0.75 and 0.75 to 1. The rectangles ignore the taper, so the caller needs a clip. An empty list
// paints nothing.
void bands(cairo_t* cr, double x0, double x1, const std::vector<std::pair<RGBA, double>>& parts, bool across) {
  double total = 0;
  for (auto& p : parts) total += p.second;
  double pos = 0;
  for (auto& p : parts) {
    double a = pos / total, b = (pos + p.second) / total;
    // The extra 0.02 makes a stripe reach under the next one, so no hairline of background shows
    // at the join.
    if (across)
      cairo_rectangle(cr, x0, a * kThick, x1 - x0, (b - a) * kThick + 0.02);
    else
      cairo_rectangle(cr, x0 + a * (x1 - x0), 0, (b - a) * (x1 - x0) + 0.02, kThick);
    setColor(cr, p.first);
    cairo_fill(cr);
    pos += p.second;
  }
}

void dot(cairo_t* cr, double x, double y, double r, RGBA c) {
  circle(cr, x, y, r);
  setColor(cr, c);
  cairo_fill(cr);
}

// The flag painted along the butt, from x0 (near the joint) to x1; its hoist lies at x1.
void flag(cairo_t* cr, const std::string& code, double x0, double x1) {
  auto H = [&](std::vector<std::pair<std::uint32_t, double>> v) {
    std::vector<std::pair<RGBA, double>> p;
    for (auto& e : v) p.push_back({hex(e.first), e.second});
    bands(cr, x0, x1, p, true);
  };
  // Equal stripes, listed from the hoist. bands starts at x0, so blue, white, red is painted as
  // red, white, blue, which puts blue at x1. Uneven parts need a repeated colour, as in PAK, or a
  // direct call to bands, as in PRT.
  auto V = [&](std::vector<std::uint32_t> v) {
    std::vector<std::pair<RGBA, double>> p;
    for (auto it = v.rbegin(); it != v.rend(); ++it) p.push_back({hex(*it), 1});  // hoist at the butt end
    bands(cr, x0, x1, p, false);
  };
  const double L = x1 - x0, cy = kThick / 2;
  // a and b are fractions of the length counted from x1, v0 and v1 fractions of the thickness
  // counted from the top. (0, 0.25, 0, 0.5) starts at x1 - 0.25 L and fills the upper half up to
  // x1.
  auto fieldRect = [&](double a, double b, double v0, double v1, std::uint32_t c) {
    cairo_rectangle(cr, x1 - b * L, v0 * kThick, (b - a) * L, (v1 - v0) * kThick);
    setColor(cr, hex(c));
    cairo_fill(cr);
  };
  // An inner value of 0 means no second cross, so pure black cannot be asked for there. The
  // narrower inner cross must come last, or the wider one would hide it.
  auto nordic = [&](std::uint32_t field, std::uint32_t cross, std::uint32_t inner) {
    H({{field, 1}});
    fieldRect(0.3, 0.4, 0, 1, cross);
    fieldRect(0, 1, 0.38, 0.62, cross);
    if (inner) {
      fieldRect(0.33, 0.37, 0, 1, inner);
      fieldRect(0, 1, 0.45, 0.55, inner);
    }
  };
  // The upright bars scale with len: 0.35 puts the white one at 0.147 to 0.203 of the length. Both
  // white bars go down before the red ones, or they would cut through the red.
  auto unionCanton = [&](double len) {
    fieldRect(0, len, 0, 0.55, 0x012169);
    fieldRect(0, len, 0.2, 0.35, 0xFFFFFF);
    fieldRect(len * 0.42, len * 0.58, 0, 0.55, 0xFFFFFF);
    fieldRect(0, len, 0.24, 0.31, 0xC8102E);
    fieldRect(len * 0.46, len * 0.54, 0, 0.55, 0xC8102E);
  };
  // Each branch paints the ground first and any emblem after it. There is no final else, and
  // drawCue puts no colour beneath, so a code added to flagCodeOfCue needs a branch here or its
  // butt stays unpainted.
  if (code == "ARG") { H({{0x74ACDF, 1}, {0xFFFFFF, 1}, {0x74ACDF, 1}}); dot(cr, x0 + L / 2, cy, 1.3, hex(0xF6B40E)); }
  else if (code == "AUS") { H({{0x012169, 1}}); unionCanton(0.35); for (int i = 0; i < 4; ++i) dot(cr, x0 + L * (0.15 + 0.12 * i), cy + (i % 2 ? -1.5 : 1.5), 0.8, hex(0xFFFFFF)); }
  else if (code == "AUT") H({{0xED2939, 1}, {0xFFFFFF, 1}, {0xED2939, 1}});
  else if (code == "BEL") V({0x000000, 0xFDDA24, 0xEF3340});
  else if (code == "BRA") {
    H({{0x009C3B, 1}});
    cairo_move_to(cr, x0 + L * 0.1, cy); cairo_line_to(cr, x0 + L / 2, 0.4); cairo_line_to(cr, x1 - L * 0.1, cy);
    cairo_line_to(cr, x0 + L / 2, kThick - 0.4); cairo_close_path(cr); setColor(cr, hex(0xFFDF00)); cairo_fill(cr);
    dot(cr, x0 + L / 2, cy, 2.2, hex(0x002776));
  }
  else if (code == "BGR") H({{0xFFFFFF, 1}, {0x00966E, 1}, {0xD62612, 1}});
  else if (code == "CAN") { V({0xD52B1E, 0xFFFFFF, 0xD52B1E}); dot(cr, x0 + L / 2, cy, 1.8, hex(0xD52B1E)); }
  else if (code == "CHE") { H({{0xDA291C, 1}}); for (double k = 0.2; k < 1; k += 0.3) { fieldRect(k - 0.02, k + 0.02, 0.2, 0.8, 0xFFFFFF); fieldRect(k - 0.06, k + 0.06, 0.42, 0.58, 0xFFFFFF); } }
  else if (code == "CHL") { H({{0xFFFFFF, 1}, {0xD52B1E, 1}}); fieldRect(0, 0.25, 0, 0.5, 0x0039A6); dot(cr, x1 - L * 0.125, kThick * 0.25, 0.9, hex(0xFFFFFF)); }
  else if (code == "CHN") { H({{0xEE1C25, 1}}); dot(cr, x1 - L * 0.12, kThick * 0.35, 1.4, hex(0xFFFF00)); for (int i = 0; i < 4; ++i) dot(cr, x1 - L * (0.2 + 0.04 * i), kThick * (0.2 + 0.15 * i), 0.6, hex(0xFFFF00)); }
  else if (code == "COL") H({{0xFCD116, 2}, {0x003893, 1}, {0xCE1126, 1}});
  else if (code == "CZE") {
    H({{0xFFFFFF, 1}, {0xD7141A, 1}});
    cairo_move_to(cr, x1, 0); cairo_line_to(cr, x1 - L * 0.4, cy); cairo_line_to(cr, x1, kThick); cairo_close_path(cr);
    setColor(cr, hex(0x11457E)); cairo_fill(cr);
  }
  else if (code == "DEU") H({{0x000000, 1}, {0xDD0000, 1}, {0xFFCE00, 1}});
  else if (code == "DNK") nordic(0xC8102E, 0xFFFFFF, 0);
  else if (code == "EGY") { H({{0xCE1126, 1}, {0xFFFFFF, 1}, {0x000000, 1}}); dot(cr, x0 + L / 2, cy, 1, hex(0xC09300)); }
  else if (code == "ESP") H({{0xAA151B, 1}, {0xF1BF00, 2}, {0xAA151B, 1}});
  else if (code == "EST") H({{0x0072CE, 1}, {0x000000, 1}, {0xFFFFFF, 1}});
  else if (code == "FIN") nordic(0xFFFFFF, 0x002F6C, 0);
  else if (code == "FRA") V({0x0055A4, 0xFFFFFF, 0xEF4135});
  else if (code == "GBR") {
    H({{0x012169, 1}});
    // Each pass draws one diagonal as a wide white line with a thin red one on it. The path is
    // laid twice because cairo_stroke clears it. The upright cross painted afterwards hides the
    // centre, where the diagonals overlap.
    for (int k = 0; k < 2; ++k) {
      cairo_move_to(cr, x0, k ? kThick : 0); cairo_line_to(cr, x1, k ? 0 : kThick);
      setColor(cr, hex(0xFFFFFF)); cairo_set_line_width(cr, 1.6); cairo_stroke(cr);
      cairo_move_to(cr, x0, k ? kThick : 0); cairo_line_to(cr, x1, k ? 0 : kThick);
      setColor(cr, hex(0xC8102E)); cairo_set_line_width(cr, 0.6); cairo_stroke(cr);
    }
    fieldRect(0, 1, 0.3, 0.7, 0xFFFFFF); fieldRect(0.42, 0.58, 0, 1, 0xFFFFFF);
    fieldRect(0, 1, 0.38, 0.62, 0xC8102E); fieldRect(0.46, 0.54, 0, 1, 0xC8102E);
  }
  else if (code == "GRC") {
    std::vector<std::pair<std::uint32_t, double>> st;
    for (int i = 0; i < 9; ++i) st.push_back({i % 2 ? 0xFFFFFF : 0x0D5EAF, 1});
    H(st);
    fieldRect(0, 0.3, 0, 0.55, 0x0D5EAF); fieldRect(0, 0.3, 0.22, 0.33, 0xFFFFFF); fieldRect(0.13, 0.17, 0, 0.55, 0xFFFFFF);
  }
  else if (code == "HUN") H({{0xCD2A3E, 1}, {0xFFFFFF, 1}, {0x436F4D, 1}});
  else if (code == "IDN") H({{0xCE1126, 1}, {0xFFFFFF, 1}});
  else if (code == "IND") { H({{0xFF9933, 1}, {0xFFFFFF, 1}, {0x138808, 1}}); dot(cr, x0 + L / 2, cy, 1.1, hex(0x000080)); }
  else if (code == "IRL") V({0x169B62, 0xFFFFFF, 0xFF883E});
  else if (code == "ISL") nordic(0x02529C, 0xFFFFFF, 0xDC1E35);
  else if (code == "ISR") { H({{0xFFFFFF, 1}, {0x0038B8, 1}, {0xFFFFFF, 4}, {0x0038B8, 1}, {0xFFFFFF, 1}}); dot(cr, x0 + L / 2, cy, 1.1, hex(0x0038B8)); }
  else if (code == "ITA") V({0x009246, 0xFFFFFF, 0xCE2B37});
  else if (code == "JAM") {
    H({{0x009B3A, 1}});
    cairo_move_to(cr, x0, 0); cairo_line_to(cr, x0 + L / 2, cy); cairo_line_to(cr, x0, kThick); cairo_close_path(cr);
    cairo_move_to(cr, x1, 0); cairo_line_to(cr, x0 + L / 2, cy); cairo_line_to(cr, x1, kThick); cairo_close_path(cr);
    setColor(cr, hex(0x000000)); cairo_fill(cr);
    for (int k = 0; k < 2; ++k) {
      cairo_move_to(cr, x0, k ? kThick : 0); cairo_line_to(cr, x1, k ? 0 : kThick);
      setColor(cr, hex(0xFED100)); cairo_set_line_width(cr, 1.2); cairo_stroke(cr);
    }
  }
  else if (code == "JPN") { H({{0xFFFFFF, 1}}); dot(cr, x0 + L / 2, cy, 2.4, hex(0xBC002D)); }
  else if (code == "KOR") {
    H({{0xFFFFFF, 1}});
    cairo_save(cr); cairo_translate(cr, x0 + L / 2, cy);
    // With y pointing down, PI to 2 PI is the upper half of the circle. cairo_fill closes each arc
    // with a straight chord, giving two half discs.
    cairo_arc(cr, 0, 0, 2.4, M_PI, 2 * M_PI); setColor(cr, hex(0xCD2E3A)); cairo_fill(cr);
    cairo_arc(cr, 0, 0, 2.4, 0, M_PI); setColor(cr, hex(0x0047A0)); cairo_fill(cr);
    cairo_restore(cr);
  }
  else if (code == "LTU") H({{0xFDB913, 1}, {0x006A44, 1}, {0xC1272D, 1}});
  else if (code == "LUX") H({{0xEF3340, 1}, {0xFFFFFF, 1}, {0x00A3E0, 1}});
  else if (code == "MEX") { V({0x006847, 0xFFFFFF, 0xCE1126}); dot(cr, x0 + L / 2, cy, 1.4, hex(0x8C5A2B)); }
  else if (code == "NGA") V({0x008751, 0xFFFFFF, 0x008751});
  else if (code == "NLD") H({{0xAE1C28, 1}, {0xFFFFFF, 1}, {0x21468B, 1}});
  else if (code == "NOR") nordic(0xBA0C2F, 0xFFFFFF, 0x00205B);
  else if (code == "NZL") { H({{0x012169, 1}}); unionCanton(0.35); for (int i = 0; i < 4; ++i) dot(cr, x0 + L * (0.15 + 0.12 * i), cy + (i % 2 ? -1.5 : 1.5), 0.8, hex(0xC8102E)); }
  else if (code == "PAK") { V({0xFFFFFF, 0x01411C, 0x01411C, 0x01411C}); dot(cr, x0 + L * 0.4, cy, 1.6, hex(0xFFFFFF)); dot(cr, x0 + L * 0.38, cy - 0.4, 1.4, hex(0x01411C)); }
  else if (code == "PER") V({0xD91023, 0xFFFFFF, 0xD91023});
  else if (code == "POL") H({{0xFFFFFF, 1}, {0xDC143C, 1}});
  else if (code == "PRT") { bands(cr, x0, x1, {{hex(0xDA291C), 3}, {hex(0x046A38), 2}}, false); dot(cr, x1 - L * 0.4, cy, 1.6, hex(0xFFE900)); }
  else if (code == "ROU") V({0x002B7F, 0xFCD116, 0xCE1126});
  else if (code == "RUS") H({{0xFFFFFF, 1}, {0x0039A6, 1}, {0xD52B1E, 1}});
  else if (code == "SAU") { H({{0x006C35, 1}}); fieldRect(0.2, 0.8, 0.68, 0.76, 0xFFFFFF); }
  else if (code == "SWE") nordic(0x006AA7, 0xFECC02, 0);
  else if (code == "THA") H({{0xA51931, 1}, {0xF4F5F8, 1}, {0x2D2A4A, 2}, {0xF4F5F8, 1}, {0xA51931, 1}});
  else if (code == "TUR") { H({{0xE30A17, 1}}); dot(cr, x1 - L * 0.3, cy, 2.2, hex(0xFFFFFF)); dot(cr, x1 - L * 0.32, cy, 1.8, hex(0xE30A17)); dot(cr, x1 - L * 0.4, cy, 0.8, hex(0xFFFFFF)); }
  else if (code == "UKR") H({{0x0057B7, 1}, {0xFFD700, 1}});
  else if (code == "USA") {
    std::vector<std::pair<std::uint32_t, double>> st;
    for (int i = 0; i < 13; ++i) st.push_back({i % 2 ? 0xFFFFFF : 0xB22234, 1});
    H(st);
    fieldRect(0, 0.4, 0, 0.54, 0x3C3B6E);
    // Eight dots in a zigzag. The last lies at 0.03 + 0.047 * 7 = 0.359 of the length, still
    // inside the 0.4 canton.
    for (int i = 0; i < 8; ++i) dot(cr, x1 - L * (0.03 + 0.047 * i), (i % 2 ? 0.3 : 0.16) * kThick, 0.35, hex(0xFFFFFF));
  }
  else if (code == "VNM") { H({{0xDA251D, 1}}); cairo_save(cr); starPath(cr, x0 + L / 2, cy, 2.6, 1.1); setColor(cr, hex(0xFFFF00)); cairo_fill(cr); cairo_restore(cr); }
  else if (code == "ZAF") {
    H({{0xE03C31, 1}, {0xFFFFFF, 0.3}, {0x007749, 1}, {0xFFFFFF, 0.3}, {0x001489, 1}});
    // The gold triangle goes first; the black one over it is smaller, 0.3 against 0.35 of the
    // length, so a gold border stays visible.
    cairo_move_to(cr, x1, 0); cairo_line_to(cr, x1 - L * 0.35, cy); cairo_line_to(cr, x1, kThick); cairo_close_path(cr);
    setColor(cr, hex(0xFFB81C)); cairo_fill(cr);
    cairo_move_to(cr, x1, 0.8); cairo_line_to(cr, x1 - L * 0.3, cy); cairo_line_to(cr, x1, kThick - 0.8); cairo_close_path(cr);
    setColor(cr, hex(0x000000)); cairo_fill(cr);
  }
}

// What drawCue needs for one cue. A non-empty flagCode replaces the whole butt up to the bumper,
// so forearm, accent, wrap, sleeve and decor then go unused. accent colours the pattern.
struct Skin {
  RGBA shaft, forearm, accent, wrap, sleeve, tip;
  int decor = 0;  // 0 plain, 1 points, 2 rings, 3 diamonds, 4 stripes, 5 flames, 6 spiral, 7 speckles
  bool metal = false;
  std::string flagCode;
};

RGBA hsv(double h, double s, double v) {
  h = std::fmod(h, 1.0) * 6;
  int i = static_cast<int>(h);
  double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
  }
}

Skin skinFor(int i) {
  Skin k;
  k.shaft = hex(0xE9CF9C);
  k.tip = hex(0x3A6FD0);
  if (i == 1) {  // the house cue
    k.forearm = hex(0x6B3A1E);
    k.accent = hex(0xE9CF9C);
    k.wrap = hex(0x1A1A1A);
    k.sleeve = hex(0x4A2612);
    k.decor = 1;
    return k;
  }
  // A null code means an ordinary cue. For flag cues decor and metal keep their defaults, which
  // gives them the dark joint ring.
  if (const char* code = flagCodeOfCue(i)) {
    k.flagCode = code;
    k.forearm = k.sleeve = hex(0x202020);
    k.wrap = hex(0x202020);
    k.accent = hex(0xFFFFFF);
    return k;
  }
  // Stepping by the golden ratio's fraction sets neighbouring hues far apart. For i = 10, h is
  // about 0.18, the saturation 0.55 + 0.4 * 0.7 = 0.83 and the value 0.55 + 0.4 * 0.3 = 0.67.
  double h = std::fmod(i * 0.61803398875, 1.0);
  double sat = 0.55 + 0.4 * std::fmod(i * 0.37, 1.0);
  double val = 0.55 + 0.4 * std::fmod(i * 0.73, 1.0);
  k.forearm = hsv(h, sat, val);
  k.accent = i % 3 == 0 ? hex(0xF4D03F) : i % 3 == 1 ? hex(0xF5F5F5) : hsv(h + 0.5, 0.8, 0.95);
  k.wrap = (i / 3) % 3 == 0 ? hex(0x161616) : (i / 3) % 3 == 1 ? darken(k.forearm, 0.55) : lighten(k.forearm, 0.55);
  k.sleeve = darken(k.forearm, 0.35);
  k.decor = i % 8;
  k.metal = i > 110 || i % 5 == 0;
  // The shaft changes every eight cues, after one round of patterns, and repeats after forty: 24
  // to 31 give the dark shaft, 32 to 39 the pale one.
  int sh = (i / 8) % 5;
  k.shaft = sh == 3 ? hex(0x2A2A2E) : sh == 4 ? hex(0xF2EEE6) : hex(0xE9CF9C);
  if (i % 7 == 0) k.tip = hex(0x2E9E4A);
  return k;
}

// Later parts paint over earlier ones and the shading comes last, over flag and plain butts alike.
// Neighbouring parts share their boundary constants, so move a boundary there and not in a single
// call, or a gap opens.
void drawCue(cairo_t* cr, int i) {
  Skin k = skinFor(i);
  // joint 150, forearm to 214, wrap to 256, sleeve to 275, bumper to the end
  const double joint = 150, fore = 214, wrap = 256, sleeve = 275;
  fillSection(cr, 0, 2.4, k.tip);
  fillSection(cr, 2.4, 7, hex(0xF8F6EE));
  // shaft with a light grain
  section(cr, 7, joint);
  cairo_pattern_t* p = cairo_pattern_create_linear(7, 0, joint, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, lighten(k.shaft, 0.1).r, lighten(k.shaft, 0.1).g, lighten(k.shaft, 0.1).b, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, darken(k.shaft, 0.08).r, darken(k.shaft, 0.08).g, darken(k.shaft, 0.08).b, 1);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  fillSection(cr, joint, joint + 3, k.metal ? hex(0xD8DCE2) : hex(0x111111));
  if (!k.flagCode.empty()) {
    // The flag is drawn in full-height rectangles from 153 to 275; the clip gives it the cue's
    // taper.
    withClip(cr, joint + 3, sleeve, [&] { flag(cr, k.flagCode, joint + 3, sleeve); });
  } else {
    fillSection(cr, joint + 3, fore, k.forearm);
    // The clip lets shapes overshoot the forearm's ends and outline. All patterns use the accent
    // colour set here, and decor 0 reaches the default and leaves the forearm plain.
    withClip(cr, joint + 3, fore, [&] {
      setColor(cr, k.accent);
      switch (k.decor) {
        case 1:  // points reaching from the wrap
          for (int s = -1; s <= 1; s += 2) {
            cairo_move_to(cr, fore, kThick / 2 + s * 4);
            cairo_line_to(cr, joint + 18, kThick / 2 + s * 0.6);
            cairo_line_to(cr, fore, kThick / 2 + s * 1.2);
            cairo_close_path(cr);
          }
          cairo_fill(cr);
          break;
        case 2:
          for (double x = joint + 10; x < fore; x += 12) cairo_rectangle(cr, x, 0, 2, kThick);
          cairo_fill(cr);
          break;
        case 3:
          // Centres fall at 162, 176, 190 and 204; the limit of fore - 4 keeps the last diamond
          // whole.
          for (double x = joint + 12; x < fore - 4; x += 14) {
            cairo_move_to(cr, x - 4, kThick / 2);
            cairo_line_to(cr, x, kThick / 2 - 2.2);
            cairo_line_to(cr, x + 4, kThick / 2);
            cairo_line_to(cr, x, kThick / 2 + 2.2);
            cairo_close_path(cr);
          }
          cairo_fill(cr);
          break;
        case 4:
          cairo_rectangle(cr, joint + 3, kThick * 0.42, fore - joint - 3, kThick * 0.16);
          cairo_fill(cr);
          break;
        case 5:  // flames licking towards the joint
          for (int f = 0; f < 4; ++f) {
            double y = 1 + f * 1.8;
            cairo_move_to(cr, fore, y);
            cairo_curve_to(cr, fore - 20, y - 1.5, joint + 30 + f * 6, y + 1.5, joint + 14 + f * 5, y + 0.4);
            cairo_curve_to(cr, joint + 34 + f * 6, y + 1.4, fore - 16, y + 1.8, fore, y + 1.4);
            cairo_close_path(cr);
          }
          cairo_fill(cr);
          break;
        case 6:
          // Starts before the forearm's edge at 153 so that a slanted stripe is already under way
          // there: the one from 151 reaches to 159 and is cut by the clip.
          for (double x = joint - 6; x < fore; x += 7) {
            cairo_move_to(cr, x, kThick);
            cairo_line_to(cr, x + 6, 0);
            cairo_line_to(cr, x + 8, 0);
            cairo_line_to(cr, x + 2, kThick);
            cairo_close_path(cr);
          }
          cairo_fill(cr);
          break;
        case 7:
          for (int d = 0; d < 18; ++d)
            circle(cr, joint + 6 + hash2(i, d, 3) * (fore - joint - 10), 1 + hash2(i, d, 5) * (kThick - 2), 0.6);
          cairo_fill(cr);
          break;
        default:
          break;
      }
    });
    // wrap with a fine crossing texture
    fillSection(cr, fore, wrap, k.wrap);
    withClip(cr, fore, wrap, [&] {
      // The lines are gathered into one path and stroked once, so the faint white does not build
      // up where their edges meet.
      for (double x = fore; x < wrap; x += 2) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + 1.5, kThick);
      }
      setColor(cr, {1, 1, 1, 0.12});
      cairo_set_line_width(cr, 0.6);
      cairo_stroke(cr);
    });
    fillSection(cr, wrap, sleeve, k.sleeve);
    // These bands lie on the ends of the forearm, 212.8 to 214, and of the sleeve, 256 to 257.2,
    // so both must be painted first.
    if (k.metal) {
      fillSection(cr, fore - 1.2, fore, hex(0xE8C45A));
      fillSection(cr, wrap, wrap + 1.2, hex(0xE8C45A));
    }
  }
  fillSection(cr, sleeve, kLen, hex(0x0E0E0E));
  roundShade(cr);
}

// Draws step k of n, with k from 0 to n - 1. n must be at least 2, because t divides by n - 1. No
// state passes between steps, so frames can be drawn in any order.
void drawFlash(cairo_t* cr, int k, int n) {
  double t = k / double(n - 1);
  const double c = 32;
  double grow = 1 - std::pow(1 - t, 3);
  // Opacity climbs to 1 at t = 0.15, then falls to 0. With 30 steps, k = 4 gives about 0.92 and k
  // = 5 about 0.97; the first and last steps are fully transparent.
  double fade = t < 0.15 ? t / 0.15 : std::pow(1 - (t - 0.15) / 0.85, 1.3);
  // glow
  double r = 6 + 24 * grow;
  circle(cr, c, c, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(c, c, 0, c, c, r);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, fade);
  cairo_pattern_add_color_stop_rgba(p, 0.3, 1, 0.95, 0.6, 0.85 * fade);
  cairo_pattern_add_color_stop_rgba(p, 0.7, 1, 0.6, 0.1, 0.35 * fade);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.4, 0, 0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // rays
  for (int i = 0; i < 10; ++i) {
    // The t term turns all the rays by 0.6 radians over the animation. Even rays grow to 28 + 4 =
    // 32 points, which just reaches the frame's edge.
    double a = i * 2 * M_PI / 10 + t * 0.6 + (i % 2) * 0.2;
    double len = (i % 2 ? 18 : 28) * grow + 4;
    double w = (i % 2 ? 1.6 : 2.6) * (1 - t * 0.6);
    cairo_save(cr);
    cairo_translate(cr, c, c);
    cairo_rotate(cr, a);
    cairo_move_to(cr, 0, -w);
    cairo_line_to(cr, len, 0);
    cairo_line_to(cr, 0, w);
    cairo_close_path(cr);
    // Points are turned into device coordinates as they are added, so restoring the matrix before
    // the fill leaves the ray in place.
    cairo_restore(cr);
    setColor(cr, {1, 0.97, 0.75, 0.9 * fade});
    cairo_fill(cr);
  }
  // sparks flying out
  for (int i = 0; i < 12; ++i) {
    // Angle and reach take the spark's index but not k, so a spark keeps its direction and only
    // moves outwards with grow.
    double a = hash2(i, 1, 77) * 2 * M_PI;
    double d = (10 + hash2(i, 2, 77) * 20) * grow;
    double rr = 1.6 * (1 - t) + 0.3;
    circle(cr, c + std::cos(a) * d, c + std::sin(a) * d, rr);
    setColor(cr, {1, 0.85, 0.3, fade});
    cairo_fill(cr);
  }
}

}  // namespace

// Returns the code for cue i, or nullptr outside the flag range; the string is static and must not
// be freed. kFlagCount fixes the array's size: more codes than that do not compile, and fewer
// leave null entries at the end, which skinFor would treat as ordinary cues.
const char* flagCodeOfCue(int i) {
  static const char* codes[kFlagCount] = {
      "ARG", "AUS", "AUT", "BEL", "BRA", "BGR", "CAN", "CHE", "CHL", "CHN", "COL", "CZE", "DEU",
      "DNK", "EGY", "ESP", "EST", "FIN", "FRA", "GBR", "GRC", "HUN", "IDN", "IND", "IRL", "ISL",
      "ISR", "ITA", "JAM", "JPN", "KOR", "LTU", "LUX", "MEX", "NGA", "NLD", "NOR", "NZL", "PAK",
      "PER", "POL", "PRT", "ROU", "RUS", "SAU", "SWE", "THA", "TUR", "UKR", "USA", "VNM", "ZAF"};
  if (i < kFirstFlagCue || i >= kFirstFlagCue + kFlagCount) return nullptr;
  return codes[i - kFirstFlagCue];
}

SheetDef cueSheet() {
  SheetDef s;
  s.file = "IMG/cues";
  // Room for four cues side by side, with 2 points before, between and after them.
  s.width = 2 + 4 * (static_cast<int>(kLen) + 2);
  s.fitHeight = true;
  // The lambda copies i because it runs after the loop has ended.
  for (int i = 1; i <= kCueCount; ++i)
    s.frames.push_back(frame("cue" + std::to_string(i), static_cast<int>(kLen), static_cast<int>(kThick),
                             [i](cairo_t* cr) { drawCue(cr, i); }));
  pack(s);
  return s;
}

SheetDef flashSheet() {
  SheetDef s;
  s.file = "IMG/explosion";
  s.width = 2 + 6 * 66;
  s.fitHeight = true;
  // A const int with a constant initializer can be read in the lambda without being captured;
  // without const, the [k] list would no longer compile.
  const int n = 30;
  for (int k = 0; k < n; ++k)
    s.frames.push_back(frame("explosion" + std::to_string(k + 1), 64, 64, [k](cairo_t* cr) { drawFlash(cr, k, n); }));
  pack(s);
  return s;
}

}  // namespace ag
