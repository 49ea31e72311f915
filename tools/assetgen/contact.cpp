/*
 * Draws preview pictures of the sprite sheets and of a racked table. writeContactSheets hands each
 * sheet definition to sheetContact, which first lays the frames out in rows and then draws them on
 * a canvas of the resulting size. tableContact instead stacks table pieces, cushions, outlines,
 * balls and cue in painting order, later layers covering earlier ones. Both end in
 * Canvas::writePng, whose result they return.
 */
#include "contact.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "art.h"
#include "cues.h"
#include "gfx.h"
#include "images.h"
#include "sheet.h"

namespace ag {

namespace {

void checker(cairo_t* cr, double w, double h) {
  for (int y = 0; y < h; y += 16)
    for (int x = 0; x < w; x += 16) {
      cairo_rectangle(cr, x, y, 16, 16);
      // x and y are multiples of 16, so the parity of (x + y) / 16 alternates between neighbours:
      // (16, 0) gives 1 and the lighter grey, (16, 16) gives 2 and the darker one.
      setColor(cr, ((x + y) / 16) % 2 ? hex(0x8A8F96) : hex(0x6E737A));
      cairo_fill(cr);
    }
}

bool sheetContact(const SheetDef& s, const std::string& path, double k) {
  const double maxW = 2200, pad = 10, labelH = 18;
  struct Cell {
    const FrameDef* f;
    double x, y, w, h;
  };
  std::vector<Cell> cells;
  double x = pad, y = pad, rowH = 0, width = 0;
  for (const auto& f : s.frames) {
    double w = std::max(f.w * k, 96.0), h = f.h * k + labelH;
    // A cell that would cross maxW starts a new row below the tallest cell of the current one.
    // Cells are at least 96 wide, which leaves room for the label under a small frame.
    if (x + w + pad > maxW) {
      x = pad;
      y += rowH + pad;
      rowH = 0;
    }
    cells.push_back({&f, x, y, w, h});
    x += w + pad;
    rowH = std::max(rowH, h);
    width = std::max(width, x);
  }
  double height = y + rowH + pad;
  Canvas c(static_cast<int>(width), static_cast<int>(height));
  cairo_t* cr = c.cr();
  checker(cr, width, height);
  int index = 0;
  for (const auto& cell : cells) {
    ++index;
    const FrameDef& f = *cell.f;
    double fx = cell.x + (cell.w - f.w * k) / 2, fy = cell.y;
    cairo_rectangle(cr, fx + 0.5, fy + 0.5, f.w * k - 1, f.h * k - 1);
    setColor(cr, {1, 1, 0, 0.6});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    drawFrame(cr, f, k, fx + f.tx * k, fy + f.ty * k);
    TextStyle st;
    st.size = 10;
    st.fill = {1, 1, 1, 1};
    st.outline = 1.2;
    st.maxWidth = cell.w;
    text(cr, std::to_string(index) + " " + f.name, cell.x + cell.w / 2, fy + f.h * k + labelH / 2, st);
  }
  return c.writePng(path);
}

void paintCanvas(cairo_t* cr, Canvas& img, double cx, double cy, double scale, double rotDeg) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, rotDeg * M_PI / 180);
  cairo_scale(cr, scale, scale);
  // Offsetting the surface by half its size puts its centre on the origin, so rotation and scaling
  // leave that centre at (cx, cy).
  cairo_set_source_surface(cr, img.surface(), -img.width() / 2.0, -img.height() / 2.0);
  cairo_paint(cr);
  cairo_restore(cr);
}

bool tableContact(const std::string& path) {
  using namespace table;
  const double W = 568, H = 320, k = 2;
  const double s = std::min(W / kBgW, H / kBgH);
  Canvas c(static_cast<int>(W * k), static_cast<int>(H * k));
  cairo_t* cr = c.cr();
  cairo_scale(cr, k, k);
  auto bg = tableBackground(), top = tableTop(), fill = fillBackground(), end = bumperEnd(), side = bumperSide();
  paintCanvas(cr, *bg, W / 2, H / 2, s, 0);
  paintCanvas(cr, *top, W / 2, H / 2, s, 0);
  double topW = kTopW * s, fillW = kFillW * s;
  // The same end piece serves both sides, turned by 180 degrees at the right; 1018 + 2 * 185 =
  // 1388, so top and fills together span the background's width.
  paintCanvas(cr, *fill, W / 2 - topW / 2 - fillW / 2, H / 2, s, 0);
  paintCanvas(cr, *fill, W / 2 + topW / 2 + fillW / 2, H / 2, s, 180);
  struct Cush {
    bool isEnd;
    double x, y, rot;
  };
  std::vector<Cush> cushions = {{true, W / 2 - topW / 2 + 22, H / 2, 0},       {true, W / 2 + topW / 2 - 22, H / 2, 180},
                                {false, W / 2 - 233 * s, H / 2 - 229 * s, 0},  {false, W / 2 + 233 * s, H / 2 - 229 * s, 0},
                                {false, W / 2 - 233 * s, H / 2 + 229 * s, 180}, {false, W / 2 + 233 * s, H / 2 + 229 * s, 180}};
  for (const auto& q : cushions) paintCanvas(cr, q.isEnd ? *end : *side, q.x, q.y, s, q.rot);
  // physics outlines: cushion polygons (cyan) and pocket sensors (yellow)
  for (const auto& q : cushions) {
    // These corners repeat the cushion polygons painted in bumperEnd and bumperSide, relative to
    // the image centre, and must change together with them for the outline to match.
    std::vector<std::pair<double, double>> poly =
        q.isEnd ? std::vector<std::pair<double, double>>{{-18, -207}, {2, -185}, {2, 185}, {-18, 207}}
                : std::vector<std::pair<double, double>>{{-212, -18}, {212, -18}, {190, 2}, {-190, 2}};
    cairo_save(cr);
    cairo_translate(cr, q.x, q.y);
    cairo_rotate(cr, q.rot * M_PI / 180);
    cairo_new_path(cr);
    for (size_t i = 0; i < poly.size(); ++i) (i ? cairo_line_to : cairo_move_to)(cr, poly[i].first * s, poly[i].second * s);
    cairo_close_path(cr);
    cairo_restore(cr);
    setColor(cr, {0, 1, 1, 0.7});
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
  for (int col = 1; col <= 3; ++col)
    for (int row = 1; row <= 2; ++row) {
      double D = col == 2 ? 508 : 496;
      circle(cr, W / 2 + (col - 2) * 474 * s, H / 2 + (row - 1.5) * D * s, 24 * s);
      setColor(cr, {1, 1, 0, 0.8});
      cairo_set_line_width(cr, 0.5);
      cairo_stroke(cr);
    }
  // the rack and the cue ball, drawn as the game layers them
  auto drawBall = [&](int n, double x, double y) {
    // The shadow moves away from the table centre, from 0 there to 24 * 284 / 1136 = 6 at the
    // right edge. ballShade gets the opposite offset, divided by s because it draws in the scaled
    // space.
    double dx = 24 * (x - W / 2) / (2 * W), dy = 24 * (y - H / 2) / (2 * W);
    cairo_save(cr);
    cairo_translate(cr, x + dx, y + dy);
    cairo_scale(cr, s, s);
    outerShadowPicture(cr, 0, 0);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, s, s);
    circle(cr, 0, 0, kMaskR);
    cairo_clip(cr);
    if (n == 0) {
      cueBallPicture(cr, 0, 0, 17.2);
    } else {
      double ox = std::fmod(n * 13.0, 64) - 32, oy = std::fmod(n * 29.0, 40) - 20;  // some rolled faces
      ballFace(cr, n, ox, oy, ox - 48, oy - 48, 96, 96);
      ballShade(cr, -dx / s, -dy / s);
    }
    cairo_restore(cr);
  };
  // Column 1 holds five balls and column 5 one, numbered 1 to 15. The 17 * col term keeps the
  // columns centred: column 5 gives 272 + 34 + 85 = 391, half of the background's 782.
  const int rackOffset = kSideW - 40;
  int n = 1;
  for (int col = 1; col <= 5; ++col)
    for (int row = 1; row <= 6 - col; ++row, ++n)
      drawBall(n, W / 2 - (rackOffset - 29 * col) * s, (272 + 34 * row + 17 * col) * s);
  const double cbx = W * 2 / 3 + 8, cby = H / 2;
  drawBall(0, cbx, cby);
  // the cue at rest, tip 6 from the ball's centre, with the cue ball's aim toward the rack
  SheetDef cues = cueSheet();
  drawFrame(cr, cues.frames[0], 1, cbx + 6, cby - kCueThickness / 2);
  return c.writePng(path);
}

}  // namespace

bool writeContactSheets(const std::string& dir) {
  std::filesystem::create_directories(dir);
  bool ok = true;
  // &= does not short-circuit, so a sheet that fails to write does not stop the later ones, and ok
  // stays false once any has failed.
  ok &= sheetContact(buttonSheet(), dir + "/buttonSheet.png", 2);
  ok &= sheetContact(ballSheet(), dir + "/ballSheet.png", 2);
  ok &= sheetContact(gameSheet(), dir + "/gameSheet.png", 1.5);
  ok &= sheetContact(storeSheet(), dir + "/storeSheet.png", 2);
  ok &= sheetContact(cueSheet(), dir + "/cues.png", 2);
  ok &= sheetContact(flashSheet(), dir + "/explosion.png", 2);
  ok &= tableContact(dir + "/table.png");
  std::printf("contact sheets written to %s\n", dir.c_str());
  return ok;
}

}  // namespace ag
