#pragma once
// Shared pieces of the game's art.
#include <cairo.h>

#include <string>

#include "gfx.h"

namespace ag {

RGBA ballColor(int n);  // 1..15, standard pool colours (9..15 repeat 1..7)
// The rolling face of ball n: a tile of period 64 around (cx, cy) filling the rectangle given.
void ballFace(cairo_t* cr, int n, double cx, double cy, double x0, double y0, double w, double h);
// A finished ball picture with number, stripe and shading.
void ballIcon(cairo_t* cr, int n, double cx, double cy, double r);
void cueBallPicture(cairo_t* cr, double cx, double cy, double r);
// The inner shading overlay of an object ball, centred at (cx, cy), in a 50 x 50 box.
void ballShade(cairo_t* cr, double cx, double cy);
void outerShadowPicture(cairo_t* cr, double cx, double cy);

// Symbols drawn in white (or the given colour) centred at (cx, cy) within a box of size s.
enum class Glyph {
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Back, Pause, List, RotLeft, RotRight, Hint, Zoom, CueBall,
  Trophy, Share, SoundOn, SoundOff, Pencil, Chat, Mic, Speaker, Star, Eye, ShareScreen, Lock, Unlock,
  Gear, Globe, Person, Cart, Target, Check, Cross, Clock, Play, Replay, Home
};
void glyph(cairo_t* cr, Glyph g, double cx, double cy, double s, RGBA c = {1, 1, 1, 1});

// Banner-like title text: warm gradient, dark outline, drop shadow.
void titleText(cairo_t* cr, const std::string& s, double cx, double cy, double size, double maxWidth,
               RGBA top = hex(0xFFF27A), RGBA bottom = hex(0xFF9A1F));

// Avatars.
void avatar(cairo_t* cr, int kind, double cx, double cy, double r);  // 0 man, 1 woman, 2 woman 2, 3 robot, 4 man 2
void padlock(cairo_t* cr, double cx, double cy, double s, RGBA body, bool open);

}  // namespace ag
