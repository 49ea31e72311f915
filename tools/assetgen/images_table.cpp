// The table pieces: background, table top, side fills, cushions and the ball mask.
#include <cmath>
#include <stdexcept>

#include "art.h"
#include "images.h"

namespace ag {

using namespace table;

namespace {

// The bed and the cushions share kCloth, and the table top and the side fills share kWood, so
// pieces match where they meet.
const RGBA kCloth = hex(0x1E7C3C);
const RGBA kWood = hex(0x6E3B1C);

// Felt: slow blotches and fine fibres, kept subtle.
void feltPass(Canvas& c, double x0, double y0, double x1, double y1, std::uint32_t seed) {
  forPixels(c, [&](int x, int y, double& r, double& g, double& b, double& a) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1 || a == 0) return;
    // n stays within 9.5 either way: the blotches, about 90 px across, give up to 5 and the
    // per-pixel fibres 4.5. Green takes all of it and red and blue 60 percent, which keeps the
    // tint near the cloth's.
    double n = (fbm(x / 90.0, y / 90.0, seed, 3) - 0.5) * 10 + (hash2(x, y, seed + 9) - 0.5) * 9;
    r += n * 0.6;
    g += n;
    b += n * 0.6;
  });
}

// Wood grain running along x (or along y when vertical).
void woodPass(Canvas& c, const std::function<bool(int, int)>& vertical, std::uint32_t seed) {
  forPixels(c, [&](int x, int y, double& r, double& g, double& b, double& a) {
    if (a == 0) return;
    bool v = vertical(x, y);
    // u runs along the grain and w across it. The noise is stretched far more along u, which draws
    // out streaks, and the sine repeats about every 8.8 px of w before the noise bends it.
    double u = v ? y : x, w = v ? x : y;
    double ring = std::sin((w * 0.55 + fbm(u / 140.0, w / 14.0, seed, 3) * 14) * 1.3);
    double n = ring * 9 + (fbm(u / 30.0, w / 3.0, seed + 5, 2) - 0.5) * 22 + (hash2(x, y, seed) - 0.5) * 5;
    r += n;
    g += n * 0.62;
    b += n * 0.35;
  });
}

void pocketHole(cairo_t* cr, double cx, double cy, double r) {
  circle(cr, cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy + r * 0.25, r * 0.1, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.0, 0.0, 0.0);
  cairo_pattern_add_color_stop_rgb(p, 0.7, 0.03, 0.03, 0.03);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.16, 0.16, 0.16);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // the inner lip, lit from above
  circle(cr, cx, cy, r - 1.5);
  cairo_pattern_t* q = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
  cairo_pattern_add_color_stop_rgba(q, 0, 0.4, 0.4, 0.4, 0.5);
  cairo_pattern_add_color_stop_rgba(q, 0.5, 0.1, 0.1, 0.1, 0.0);
  cairo_pattern_add_color_stop_rgba(q, 1, 0.5, 0.5, 0.5, 0.25);
  cairo_set_source(cr, q);
  // With r = 26 this stroke covers radii 23.25 to 25.75, just inside the hole's edge.
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  cairo_pattern_destroy(q);
}

// The leather cap over the rail around a pocket (clipped away from the bed).
void pocketCap(cairo_t* cr, double cx, double cy, double r, double ox, double oy) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, kTopW, kTopH);
  cairo_rectangle(cr, ox - kClothHalfW, oy - kClothHalfH, 2 * kClothHalfW, 2 * kClothHalfH);
  // With the even-odd rule the area inside both rectangles counts as outside, so the clip leaves
  // the rails and cuts the bed away. The clip and the rule last until cairo_restore.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  circle(cr, cx, cy + 2, r);
  setColor(cr, {0, 0, 0, 0.45});
  cairo_fill(cr);
  circle(cr, cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, 2, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.36, 0.3, 0.26);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.08, 0.07);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  circle(cr, cx, cy, r - 1);
  setColor(cr, {1, 0.9, 0.7, 0.25});
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void diamond(cairo_t* cr, double x, double y) {
  cairo_move_to(cr, x, y - 5);
  cairo_line_to(cr, x + 3.5, y);
  cairo_line_to(cr, x, y + 5);
  cairo_line_to(cr, x - 3.5, y);
  cairo_close_path(cr);
  fillRadial(cr, x - 1, y - 1.5, 0.2, 5, hex(0xFFFFFF), hex(0xCBBE9A));
}

// A cushion polygon in image coordinates, with a lit nose along the edge at +2.
void cushion(cairo_t* cr, const std::vector<std::pair<double, double>>& poly, bool alongX) {
  auto path = [&] {
    cairo_new_path(cr);
    for (size_t i = 0; i < poly.size(); ++i)
      (i ? cairo_line_to : cairo_move_to)(cr, poly[i].first, poly[i].second);
    cairo_close_path(cr);
  };
  path();
  // back (-18) to nose (+2): darker at the rail, brighter at the nose
  double a0 = -18, a1 = 2;
  // The + 20 turns centre-relative offsets into image coordinates, 2 to 22. It is half of kEndW
  // and of kSideH, so it has to follow if either changes.
  cairo_pattern_t* p = alongX ? cairo_pattern_create_linear(0, a0 + 20, 0, a1 + 20)
                              : cairo_pattern_create_linear(a0 + 20, 0, a1 + 20, 0);
  RGBA back = darken(kCloth, 0.35), mid = kCloth, nose = lighten(kCloth, 0.2);
  cairo_pattern_add_color_stop_rgb(p, 0, back.r, back.g, back.b);
  cairo_pattern_add_color_stop_rgb(p, 0.6, mid.r, mid.g, mid.b);
  // The stop at 0.9 falls at 2 + 18 = 20, so the brightest line lies 2 px behind the nose edge.
  cairo_pattern_add_color_stop_rgb(p, 0.9, nose.r, nose.g, nose.b);
  cairo_pattern_add_color_stop_rgb(p, 1, mid.r * 0.9, mid.g * 0.9, mid.b * 0.9);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

}  // namespace

std::unique_ptr<Canvas> tableBackground() {
  auto c = std::make_unique<Canvas>(kBgW, kBgH);
  cairo_t* cr = c->cr();
  cairo_rectangle(cr, 0, 0, kBgW, kBgH);
  fillRadial(cr, kBgW / 2.0, kBgH / 2.0, 50, kBgW * 0.7, hex(0x24384A), hex(0x070C12));
  forPixels(*c, [](int x, int y, double& r, double& g, double& b, double&) {
    double n = (fbm(x / 6.0, y / 6.0, 41, 2) - 0.5) * 10 + (hash2(x, y, 43) - 0.5) * 4;
    r += n;
    g += n;
    b += n * 1.1;
  });
  return c;
}

std::unique_ptr<Canvas> tableTop() {
  auto c = std::make_unique<Canvas>(kTopW, kTopH);
  cairo_t* cr = c->cr();
  const double ox = kTopW / 2.0, oy = kTopH / 2.0;
  cairo_rectangle(cr, 0, 0, kTopW, kTopH);
  setColor(cr, kWood);
  cairo_fill(cr);
  // The grain turns vertical where a pixel lies further past the bed sideways than up or down,
  // which mitres the corners. At (10, 320) the test is 26 > -247, so vertical; at (509, 10) it is
  // -473 > 63, so horizontal. It runs before the bed is painted because it would grain the cloth
  // as well.
  woodPass(*c, [&](int x, int y) { return std::abs(x - ox) - kClothHalfW > std::abs(y - oy) - kClothHalfH; }, 7);
  // rail bevels: a light outer edge, a dark inner drop to the bed
  cairo_rectangle(cr, 0, 1.5, kTopW, kTopH - 3);
  setColor(cr, {1, 0.85, 0.6, 0.25});
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_rectangle(cr, 0, 0, kTopW, 8);
  fillLinearV(cr, 0, 8, {1, 1, 1, 0.12}, {1, 1, 1, 0});
  cairo_rectangle(cr, 0, kTopH - 10, kTopW, 10);
  fillLinearV(cr, kTopH - 10, kTopH, {0, 0, 0, 0}, {0, 0, 0, 0.35});
  // the bed
  cairo_rectangle(cr, ox - kClothHalfW - 6, oy - kClothHalfH - 6, 2 * kClothHalfW + 12, 2 * kClothHalfH + 12);
  setColor(cr, hex(0x2A170A));
  cairo_fill(cr);
  cairo_rectangle(cr, ox - kClothHalfW, oy - kClothHalfH, 2 * kClothHalfW, 2 * kClothHalfH);
  fillRadial(cr, ox, oy, 40, kClothHalfW * 1.1, lighten(kCloth, 0.1), darken(kCloth, 0.18));
  // Limited to the bed so the wood is untouched, and done before the markings, sights and pockets
  // so they stay free of felt noise.
  feltPass(*c, ox - kClothHalfW, oy - kClothHalfH, ox + kClothHalfW, oy + kClothHalfH, 11);
  // head string and foot spot, faint
  cairo_move_to(cr, ox + 226.5, oy - kClothHalfH + 20);
  cairo_line_to(cr, ox + 226.5, oy + kClothHalfH - 20);
  setColor(cr, {1, 1, 1, 0.07});
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  circle(cr, ox - 226.5, oy, 2.5);
  setColor(cr, {1, 1, 1, 0.18});
  cairo_fill(cr);
  // sights on the rails
  for (int k = -3; k <= 3; ++k) {
    // A middle pocket sits at k = 0; neighbouring positions are 474 / 4 = 118.5 px apart.
    if (k == 0) continue;
    double x = ox + k * kCornerPocketX / 4 * (k < 0 ? 1 : 1);
    diamond(cr, x, oy - kClothHalfH - 37);
    diamond(cr, x, oy + kClothHalfH + 37);
  }
  for (int k = -1; k <= 1; ++k) {
    diamond(cr, ox - kClothHalfW - 18, oy + k * 124);
    diamond(cr, ox + kClothHalfW + 18, oy + k * 124);
  }
  // pockets
  for (int cx = -1; cx <= 1; ++cx)
    for (int ry = -1; ry <= 1; ry += 2) {
      double px = ox + cx * kCornerPocketX, py = oy + ry * (cx == 0 ? kMiddlePocketY : kCornerPocketY);
      // All caps go down before the holes, since each cap is wider than its hole (34 over 25, 37
      // over 26) and would cover it.
      pocketCap(cr, px, py, cx == 0 ? 34 : 37, ox, oy);
    }
  for (int cx = -1; cx <= 1; ++cx)
    for (int ry = -1; ry <= 1; ry += 2) {
      double px = ox + cx * kCornerPocketX, py = oy + ry * (cx == 0 ? kMiddlePocketY : kCornerPocketY);
      pocketHole(cr, px, py, cx == 0 ? kPocketHoleR - 1 : kPocketHoleR);
    }
  return c;
}

std::unique_ptr<Canvas> fillBackground() {
  // The frame's end beyond the table top, for the left side (the right one is turned by 180 degrees): its
  // inner edge at the right, wood for 44 px with rounded outer corners, then a soft shadow on the floor.
  auto c = std::make_unique<Canvas>(kFillW, kFillH);
  cairo_t* cr = c->cr();
  const double wood = 44, rad = 40, x0 = kFillW - wood;
  cairo_rectangle(cr, x0 - 22, 10, wood + 22, kFillH - 20);
  // The shadow fades from x = 147 to 119. The wood starts at 141 and is painted later, so it hides
  // the strongest part.
  cairo_pattern_t* p = cairo_pattern_create_linear(x0 + 6, 0, x0 - 22, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.5);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // The path stays open at the right, where the piece meets the table top: the fill closes it,
  // while the rim stroke leaves that seam unmarked. rad - inset keeps the arcs concentric, 40 for
  // the body and 38.5 for the rim.
  auto outline = [&](double inset) {
    cairo_new_path(cr);
    cairo_move_to(cr, kFillW, inset);
    cairo_line_to(cr, x0 + rad, inset);
    cairo_arc_negative(cr, x0 + rad, rad, rad - inset, -M_PI / 2, -M_PI);
    cairo_line_to(cr, x0 + inset, kFillH - rad);
    cairo_arc_negative(cr, x0 + rad, kFillH - rad, rad - inset, M_PI, M_PI / 2);
    cairo_line_to(cr, kFillW, kFillH - inset);
  };
  outline(0);
  cairo_close_path(cr);
  setColor(cr, kWood);
  cairo_fill(cr);
  woodPass(*c, [](int, int) { return true; }, 7);
  outline(1.5);
  setColor(cr, {1, 0.85, 0.6, 0.25});
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  return c;
}

std::unique_ptr<Canvas> bumperEnd() {
  auto c = std::make_unique<Canvas>(kEndW, kEndH);
  cairo_t* cr = c->cr();
  const double cx = kEndW / 2.0, cy = kEndH / 2.0;
  // a soft shadow on the bed beside the nose
  cairo_rectangle(cr, cx + 2, cy - 185, 5, 370);
  // The shadow falls only beside the straight nose, 370 px long, and fades over x = 22 to 27.
  cairo_pattern_t* p = cairo_pattern_create_linear(cx + 2, 0, cx + 7, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.3);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // The nose faces right, as needed at the left end; tableContact turns the piece by 180 degrees
  // for the other end. The back reaches 22 px further than the nose at both ends, leaving slanted
  // faces toward the pockets.
  cushion(cr, {{cx - 18, cy - 207}, {cx + 2, cy - 185}, {cx + 2, cy + 185}, {cx - 18, cy + 207}}, false);
  feltPass(*c, 0, 0, kEndW, kEndH, 13);
  return c;
}

std::unique_ptr<Canvas> bumperSide() {
  auto c = std::make_unique<Canvas>(kSideW, kSideH);
  cairo_t* cr = c->cr();
  const double cx = kSideW / 2.0, cy = kSideH / 2.0;
  cairo_rectangle(cr, cx - 190, cy + 2, 380, 5);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy + 2, 0, cy + 7);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.3);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // The nose faces down here, so the gradient runs along y. In the 428 px image the back spans x =
  // 2 to 426.
  cushion(cr, {{cx - 212, cy - 18}, {cx + 212, cy - 18}, {cx + 190, cy + 2}, {cx - 190, cy + 2}}, true);
  feltPass(*c, 0, 0, kSideW, kSideH, 17);
  return c;
}

std::unique_ptr<Canvas> ballMask() {
  auto c = std::make_unique<Canvas>(kMaskSize, kMaskSize);
  cairo_t* cr = c->cr();
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  // The disc spans 7.5 to 40.5 of the 48 px; the black around it is opaque.
  circle(cr, kMaskSize / 2.0, kMaskSize / 2.0, kMaskR);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  return c;
}

void writeTableImages(const std::string& dir) {
  // The first failure throws, so later pieces are not written while earlier files remain. The IMG
  // directory must already exist, because fopen creates no directories.
  auto check = [](bool ok, const std::string& f) {
    if (!ok) throw std::runtime_error("cannot write " + f);
  };
  check(tableBackground()->writeJpeg(dir + "/IMG/table_bkg.jpg", 90), "IMG/table_bkg.jpg");
  check(tableTop()->writePng(dir + "/IMG/table1.png"), "IMG/table1.png");
  check(fillBackground()->writePng(dir + "/IMG/fill_bkg.png"), "IMG/fill_bkg.png");
  check(bumperEnd()->writePng(dir + "/IMG/bumperEnd.png"), "IMG/bumperEnd.png");
  check(bumperSide()->writePng(dir + "/IMG/bumperSide.png"), "IMG/bumperSide.png");
  check(ballMask()->writePng(dir + "/IMG/ballMask.png"), "IMG/ballMask.png");
}

}  // namespace ag
