#pragma once
// Image sheets: frames drawn by functions, packed into a fixed sheet size, written at 1x and 2x with a
// JSON frame table in 1x sheet points.
#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace ag {

using DrawFn = std::function<void(cairo_t*)>;  // draws in the frame's untrimmed coordinates

struct FrameDef {
  std::string name;
  int w = 0, h = 0;  // untrimmed size (the size the frame shows at)
  bool trimmed = false;
  int tx = 0, ty = 0, tw = 0, th = 0;  // the trimmed picture inside the untrimmed rectangle
  DrawFn draw;
  int x = 0, y = 0;  // place on the sheet (set by the packer)
};

FrameDef frame(std::string name, int w, int h, DrawFn draw);
FrameDef trimmedFrame(std::string name, int w, int h, int tx, int ty, int tw, int th, DrawFn draw);

struct SheetDef {
  std::string file;  // "IMG/buttonSheet" (no extension)
  int width = 0, height = 0;  // 0 = size to fit (width must then be given as the packing width)
  bool fitHeight = false;
  std::vector<FrameDef> frames;
};

// Places every frame (2-point gaps); throws when they do not fit.
void pack(SheetDef& s);
// Checks a hand-made layout: every frame inside the sheet, none overlapping another (throws).
void checkLayout(const SheetDef& s);
// Writes <file>.png, <file>@2x.png and <file>.json under dir.
void writeSheet(const SheetDef& s, const std::string& dir);
// Renders the sheet at a scale onto a new image (used by the writer and the contact sheet).
void drawFrame(cairo_t* cr, const FrameDef& f, double scale, double x, double y);

// The sheets of the game.
SheetDef buttonSheet();
SheetDef ballSheet();
SheetDef gameSheet();
SheetDef storeSheet();
SheetDef cueSheet();
SheetDef flashSheet();

}  // namespace ag
