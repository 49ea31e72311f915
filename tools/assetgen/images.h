#pragma once
// Single images: the table pieces and every other picture the game loads.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx.h"

namespace ag {

// Table geometry in table-image pixels, relative to the table's centre (the screen centre).
namespace table {
constexpr int kBgW = 1388, kBgH = 782;    // IMG/table_bkg.jpg
constexpr int kTopW = 1018, kTopH = 640;  // IMG/table1.png
constexpr int kFillW = 185, kFillH = 640; // IMG/fill_bkg.png (inner edge at its left)
constexpr int kEndW = 40, kEndH = 416;    // IMG/bumperEnd.png
constexpr int kSideW = 428, kSideH = 40;  // IMG/bumperSide.png
constexpr double kClothHalfW = 473, kClothHalfH = 247;  // the bed under the cushions' backs
constexpr double kCornerPocketX = 474, kCornerPocketY = 248, kMiddlePocketY = 254;
constexpr double kPocketHoleR = 26;
constexpr int kMaskSize = 48;
constexpr double kMaskR = 16.5;  // ball disc in IMG/ballMask.png
}  // namespace table

std::unique_ptr<Canvas> tableBackground();
std::unique_ptr<Canvas> tableTop();
std::unique_ptr<Canvas> fillBackground();
std::unique_ptr<Canvas> bumperEnd();
std::unique_ptr<Canvas> bumperSide();
std::unique_ptr<Canvas> ballMask();

// A picture drawn in points; written at 1x (and at 2x as the "@2x" file when hi is set).
struct ImageDef {
  std::string path;  // relative to the asset dir, with extension
  int w = 0, h = 0;
  bool hi = true;
  std::function<void(cairo_t*)> draw;
};
std::vector<ImageDef> uiImages();
void writeImage(const ImageDef& d, const std::string& dir);

// Writes the table pieces.
void writeTableImages(const std::string& dir);

}  // namespace ag
