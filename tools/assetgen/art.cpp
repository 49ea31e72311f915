/*
 * Draws the game's pictures with cairo: balls, symbols, headings, portraits and a padlock. The
 * functions add shapes to the context's current path and then fill or stroke it, which paints the
 * path and empties it, so later shapes lie on top of earlier ones. That context is the state they
 * share: clips and transforms are set between a save and a restore, so they do not leak to the
 * caller. ballColor serves both the rolling face and the icon, and glyph passes some of its
 * symbols on to cueBallPicture and padlock.
 */
#include "art.h"

#include <cmath>

namespace ag {

namespace {
const RGBA kIvory = hex(0xFFF8E8);

// cairo_fill uses up the path, so a shape that is to be painted twice has to be built again.
void fillPath(cairo_t* cr, RGBA c) {
  setColor(cr, c);
  cairo_fill(cr);
}
// The width is in the current user units and so grows with any scale in force. Width, caps and
// joins stay set on the context until a restore.
void strokePath(cairo_t* cr, RGBA c, double w) {
  setColor(cr, c);
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}
// Adds a closed triangle to the path without painting it; the caller fills it. The tip lies len
// from (x, y) in the given direction and the two back corners 0.8 * len away, 2.3 radians to
// either side. With y pointing down, positive angles turn clockwise.
void arrowHead(cairo_t* cr, double x, double y, double angDeg, double len) {
  double a = angDeg * M_PI / 180;
  cairo_move_to(cr, x + std::cos(a) * len, y + std::sin(a) * len);
  cairo_line_to(cr, x + std::cos(a + 2.3) * len * 0.8, y + std::sin(a + 2.3) * len * 0.8);
  cairo_line_to(cr, x + std::cos(a - 2.3) * len * 0.8, y + std::sin(a - 2.3) * len * 0.8);
  cairo_close_path(cr);
}
}  // namespace

RGBA ballColor(int n) {
  static const std::uint32_t cols[8] = {0xF5C400, 0x1747B5, 0xD7201F, 0x5E2D91, 0xF2711C, 0x118A4C, 0x7C1D1A, 0x141414};
  // Stripes share the colours of the solids: 9 becomes 1 and takes the first entry, 15 becomes 7.
  // n must be at least 1, since 0 would give the index -1.
  if (n >= 9) n -= 8;
  return hex(cols[(n - 1) % 8]);
}

// Paints the ball's surface as a flat pattern over the given rectangle. Number spots sit on a grid
// of 64 that passes through (cx, cy), so shifting the centre by 64 gives the same picture.
void ballFace(cairo_t* cr, int n, double cx, double cy, double x0, double y0, double w, double h) {
  RGBA col = ballColor(n);
  bool stripe = n >= 9;
  cairo_save(cr);
  cairo_rectangle(cr, x0, y0, w, h);
  cairo_clip(cr);
  // The rectangle is built a second time because cairo_clip has used up the first path.
  cairo_rectangle(cr, x0, y0, w, h);
  fillPath(cr, stripe ? kIvory : col);
  // Finds the grid columns, and below the rows, whose spots may reach into the rectangle; the
  // margin of 20 is wider than a spot's radius of 8.6. With cx 32, x0 0 and w 64 the columns run
  // from floor(-0.81) = -1 to ceil(0.81) = 1. Extra spots are cut off by the clip.
  int t0 = static_cast<int>(std::floor((x0 - cx - 20) / 64)), t1 = static_cast<int>(std::ceil((x0 + w - cx + 20) / 64));
  int u0 = static_cast<int>(std::floor((y0 - cy - 20) / 64)), u1 = static_cast<int>(std::ceil((y0 + h - cy + 20) / 64));
  // Stripes repeat every 32 so that any disc of the ball's size (radius 16.5) on the rolling face holds
  // about half a band's worth of colour: a stripe never shows only its white.
  if (stripe)
    for (int v = 2 * u0; v <= 2 * u1; ++v) {
      // A band of 16 centred on its line. Even values of v fall on the rows of number spots, odd
      // ones halfway between them.
      cairo_rectangle(cr, x0, cy + v * 32 - 8, w, 16);
      fillPath(cr, col);
    }
  // Drawn after the stripes, so that the spots cover the bands and the numbers stay readable.
  for (int v = u0; v <= u1; ++v)
    for (int u = t0; u <= t1; ++u) {
      double px = cx + u * 64, py = cy + v * 64;
      circle(cr, px, py, 8.6);
      fillPath(cr, kIvory);
      TextStyle st;
      // Two digits get a smaller size to fit the same spot.
      st.size = n >= 10 ? 9.6 : 11;
      st.fill = hex(0x1A1A1A);
      st.maxWidth = 14;
      text(cr, std::to_string(n), px, py, st);
    }
  cairo_restore(cr);
}

void ballIcon(cairo_t* cr, int n, double cx, double cy, double r) {
  RGBA col = ballColor(n);
  cairo_save(cr);
  circle(cr, cx, cy, r);
  cairo_clip(cr);
  circle(cr, cx, cy, r);
  fillPath(cr, n >= 9 ? kIvory : col);
  if (n >= 9) {
    // a band that bulges like a stripe on a sphere
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The band's edges start half a radius from the middle at the rim. The control points at 0.62
    // push them out to about 0.59 in the centre, which gives the bulge.
    cairo_move_to(cr, -r, -r * 0.5);
    cairo_curve_to(cr, -r * 0.4, -r * 0.62, r * 0.4, -r * 0.62, r, -r * 0.5);
    cairo_line_to(cr, r, r * 0.5);
    cairo_curve_to(cr, r * 0.4, r * 0.62, -r * 0.4, r * 0.62, -r, r * 0.5);
    cairo_close_path(cr);
    // The path is not part of what cairo saves, so the band survives this restore and is filled on
    // the next line in the outer coordinates.
    cairo_restore(cr);
    fillPath(cr, col);
  }
  // The spot and its number are shifted a little up and left, the same way as the highlights, so
  // the ball seems to turn towards the light.
  circle(cr, cx - r * 0.06, cy - r * 0.08, r * 0.47);
  fillPath(cr, kIvory);
  TextStyle st;
  st.size = r * (n >= 10 ? 0.56 : 0.66);
  st.fill = hex(0x151515);
  st.maxWidth = r * 0.82;
  text(cr, std::to_string(n), cx - r * 0.06, cy - r * 0.08, st);
  // shading
  circle(cr, cx, cy, r);
  // One gradient does both light and shade: a faint white near the upper left fades to nothing at
  // 0.45 and then darkens to the rim. It lies over the number as well.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r * 1.02);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.18);
  cairo_pattern_add_color_stop_rgba(p, 0.45, 0, 0, 0, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.55);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // Gives up this function's reference; the context keeps its own while the pattern is its source.
  cairo_pattern_destroy(p);
  circle(cr, cx - r * 0.4, cy - r * 0.45, r * 0.28);
  fillRadial(cr, cx - r * 0.4, cy - r * 0.45, 0, r * 0.28, {1, 1, 1, 0.9}, {1, 1, 1, 0});
  cairo_restore(cr);
  // Drawn after the restore, so the clip does not shave the line. With a width of 0.6 at r - 0.3
  // its outer edge falls exactly on r.
  circle(cr, cx, cy, r - 0.3);
  strokePath(cr, {0, 0, 0, 0.35}, 0.6);
}

// The colour stops are opaque, so this paints a complete ball over whatever lies beneath. The
// gradient starts up and left of the centre, which puts the light there.
void cueBallPicture(cairo_t* cr, double cx, double cy, double r) {
  circle(cr, cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.05, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 0.95, 0.95, 0.93, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.85, 0.76, 0.77, 0.76, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.55, 0.56, 0.56, 1);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  circle(cr, cx - r * 0.38, cy - r * 0.42, r * 0.3);
  fillRadial(cr, cx - r * 0.38, cy - r * 0.42, 0, r * 0.3, {1, 1, 1, 1}, {1, 1, 1, 0});
}

// A see-through layer of shade without a ball of its own. It is clear out to 0.36 * 25 = 9 from
// the centre and darkens from there to 0.7 black at 25.
void ballShade(cairo_t* cr, double cx, double cy) {
  cairo_rectangle(cr, cx - 25, cy - 25, 50, 50);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 25);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.36, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.52, 0, 0, 0, 0.12);
  cairo_pattern_add_color_stop_rgba(p, 0.68, 0, 0, 0, 0.42);
  cairo_pattern_add_color_stop_rgba(p, 0.84, 0, 0, 0, 0.62);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.7);
  // The corners of the square are about 35 from the centre, beyond the gradient's radius of 25.
  // Padding carries the last stop on to them, so they do not stay clear.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  circle(cr, cx - 2.5, cy - 3.5, 7);
  fillRadial(cr, cx - 2.5, cy - 3.5, 0, 7, {1, 1, 1, 0.75}, {1, 1, 1, 0});
}

void outerShadowPicture(cairo_t* cr, double cx, double cy) { softDisc(cr, cx, cy, 15.5, 4, {0, 0, 0, 0.55}); }

// Draws one symbol centred on (cx, cy) in a box of size s. Most use the colour c; details inside a
// shape are laid on in translucent black, so they work with any c.
void glyph(cairo_t* cr, Glyph g, double cx, double cy, double s, RGBA c) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  double u = s / 20.0;  // glyphs are laid out on a 20-unit box
  // Line widths scale along with the shapes: at s = 40 the factor is 2 and a stroke of 4 comes out
  // 8 wide.
  cairo_scale(cr, u, u);
  // Drops a path the caller may have left, which would otherwise be painted with the first shape.
  cairo_new_path(cr);
  switch (g) {
    case Glyph::ArrowLeft:
    case Glyph::ArrowRight:
    case Glyph::ArrowUp:
    case Glyph::ArrowDown: {
      // One arrow is drawn pointing right and turned into place. As y points down, 90 degrees
      // turns it to point down and 270 up.
      double rot = g == Glyph::ArrowRight ? 0 : g == Glyph::ArrowDown ? 90 : g == Glyph::ArrowLeft ? 180 : 270;
      cairo_rotate(cr, rot * M_PI / 180);
      cairo_move_to(cr, 8, 0);
      cairo_line_to(cr, -1, -8);
      cairo_line_to(cr, -1, -3.5);
      cairo_line_to(cr, -8, -3.5);
      cairo_line_to(cr, -8, 3.5);
      cairo_line_to(cr, -1, 3.5);
      cairo_line_to(cr, -1, 8);
      cairo_close_path(cr);
      fillPath(cr, c);
      break;
    }
    case Glyph::Back:
      cairo_move_to(cr, 6, -7);
      cairo_line_to(cr, -4, 0);
      cairo_line_to(cr, 6, 7);
      strokePath(cr, c, 4);
      break;
    case Glyph::Pause:
      roundedRect(cr, -6.5, -7.5, 4.5, 15, 1);
      roundedRect(cr, 2, -7.5, 4.5, 15, 1);
      fillPath(cr, c);
      break;
    case Glyph::List:
      for (int i = -1; i <= 1; ++i) roundedRect(cr, -7.5, i * 5.5 - 1.6, 15, 3.2, 1.5);
      fillPath(cr, c);
      break;
    case Glyph::RotLeft:
    case Glyph::RotRight: {
      // The left version is the right one mirrored, so arc and head need to be laid out once.
      if (g == Glyph::RotLeft) cairo_scale(cr, -1, 1);
      cairo_arc(cr, 0, 0, 6.5, -M_PI * 0.95, M_PI * 0.35);
      strokePath(cr, c, 3.2);
      double a = M_PI * 0.35;
      // The head sits on the end of the arc at angle a, so a change to the arc's end has to be
      // made in a too.
      arrowHead(cr, 6.5 * std::cos(a), 6.5 * std::sin(a), 180 + 35, 5.5);
      fillPath(cr, c);
      break;
    }
    case Glyph::Hint:
      {
        static const double dash[2] = {2.2, 2.2};
        cairo_set_dash(cr, dash, 2, 0);
      }
      cairo_move_to(cr, -8, 7);
      cairo_line_to(cr, 4, -5);
      strokePath(cr, c, 2);
      // Only the line is dashed. Without this reset the circle that follows would be broken up as
      // well.
      cairo_set_dash(cr, nullptr, 0, 0);
      circle(cr, 5, -5.5, 3.6);
      strokePath(cr, c, 1.6);
      circle(cr, -7, 6, 2.6);
      fillPath(cr, c);
      break;
    case Glyph::Zoom:
      circle(cr, -2, -2, 6);
      strokePath(cr, c, 2.6);
      cairo_move_to(cr, 2.5, 2.5);
      cairo_line_to(cr, 7.5, 7.5);
      strokePath(cr, c, 3.6);
      // A plus sign centred on the lens at (-2, -2).
      cairo_move_to(cr, -5, -2);
      cairo_line_to(cr, 1, -2);
      cairo_move_to(cr, -2, -5);
      cairo_line_to(cr, -2, 1);
      strokePath(cr, c, 1.8);
      break;
    case Glyph::CueBall:
      cueBallPicture(cr, 0, 0, 8);
      circle(cr, 2.5, 1.5, 1.9);
      fillPath(cr, hex(0xE02020));
      break;
    case Glyph::Trophy:
      cairo_move_to(cr, -6, -7);
      cairo_line_to(cr, 6, -7);
      cairo_curve_to(cr, 6, 1, 3, 3, 0, 3);
      cairo_curve_to(cr, -3, 3, -6, 1, -6, -7);
      cairo_close_path(cr);
      fillPath(cr, c);
      cairo_arc(cr, -6, -3.5, 3, M_PI * 0.5, M_PI * 1.5);
      // Without a new sub-path cairo_arc would join the end of the left handle to the start of the
      // right one with a straight line across the cup.
      cairo_new_sub_path(cr);
      cairo_arc(cr, 6, -3.5, 3, -M_PI * 0.5, M_PI * 0.5);
      strokePath(cr, c, 1.6);
      cairo_rectangle(cr, -1.3, 2, 2.6, 3.5);
      roundedRect(cr, -5, 5.5, 10, 2.5, 0.8);
      fillPath(cr, c);
      break;
    case Glyph::Share:
      cairo_move_to(cr, -5, 0);
      cairo_line_to(cr, 5, -6);
      cairo_move_to(cr, -5, 0);
      cairo_line_to(cr, 5, 6);
      strokePath(cr, c, 2);
      circle(cr, -5, 0, 3.2);
      circle(cr, 5, -6, 3.2);
      circle(cr, 5, 6, 3.2);
      fillPath(cr, c);
      break;
    case Glyph::SoundOn:
    case Glyph::SoundOff:
    case Glyph::Speaker:
      cairo_move_to(cr, -8, -3);
      cairo_line_to(cr, -4, -3);
      cairo_line_to(cr, 1, -8);
      cairo_line_to(cr, 1, 8);
      cairo_line_to(cr, -4, 3);
      cairo_line_to(cr, -8, 3);
      cairo_close_path(cr);
      fillPath(cr, c);
      // The three speaker symbols share the body above. SoundOff gets a cross and the other two
      // the same pair of waves.
      if (g == Glyph::SoundOff) {
        cairo_move_to(cr, 4, -4);
        cairo_line_to(cr, 9, 4);
        cairo_move_to(cr, 9, -4);
        cairo_line_to(cr, 4, 4);
        strokePath(cr, c, 2.2);
      } else {
        cairo_arc(cr, 1, 0, 4.5, -0.8, 0.8);
        // Stroked on its own, since a second arc on the same path would be joined to the end of
        // this one by a line.
        strokePath(cr, c, 1.8);
        cairo_arc(cr, 1, 0, 8, -0.8, 0.8);
        strokePath(cr, c, 1.8);
      }
      break;
    case Glyph::Pencil:
      // The pencil is laid out along the x axis with its tip to the right, so this turn makes it
      // point up and to the right.
      cairo_rotate(cr, -M_PI / 4);
      cairo_rectangle(cr, -7, -2.6, 11, 5.2);
      fillPath(cr, c);
      cairo_move_to(cr, 5, -2.6);
      cairo_line_to(cr, 9, 0);
      cairo_line_to(cr, 5, 2.6);
      cairo_close_path(cr);
      fillPath(cr, c);
      cairo_rectangle(cr, -9.5, -2.6, 1.6, 5.2);
      fillPath(cr, c);
      break;
    case Glyph::Chat:
      roundedRect(cr, -8.5, -7, 17, 11.5, 4);
      cairo_move_to(cr, -4, 3);
      cairo_line_to(cr, -6, 8.5);
      cairo_line_to(cr, 1, 3.5);
      cairo_close_path(cr);
      fillPath(cr, c);
      for (int i = -1; i <= 1; ++i) circle(cr, i * 4, -1.3, 1.3);
      fillPath(cr, {0, 0, 0, 0.45});
      break;
    case Glyph::Mic:
      roundedRect(cr, -3.5, -9, 7, 12, 3.5);
      fillPath(cr, c);
      cairo_arc(cr, 0, -1, 6, 0, M_PI);
      strokePath(cr, c, 1.8);
      cairo_move_to(cr, 0, 5);
      cairo_line_to(cr, 0, 8);
      cairo_move_to(cr, -4, 8.5);
      cairo_line_to(cr, 4, 8.5);
      strokePath(cr, c, 1.8);
      break;
    case Glyph::Star:
      starPath(cr, 0, 0.6, 9, 4);
      fillPath(cr, c);
      break;
    case Glyph::Eye:
      cairo_move_to(cr, -9, 0);
      cairo_curve_to(cr, -4, -7, 4, -7, 9, 0);
      cairo_curve_to(cr, 4, 7, -4, 7, -9, 0);
      cairo_close_path(cr);
      fillPath(cr, c);
      circle(cr, 0, 0, 3.4);
      fillPath(cr, {0, 0, 0, 0.55});
      break;
    case Glyph::ShareScreen:
      roundedRect(cr, -8.5, -6, 17, 12, 2);
      strokePath(cr, c, 1.8);
      cairo_move_to(cr, -3, 3);
      cairo_curve_to(cr, -3, -1, 0, -2, 3, -2);
      strokePath(cr, c, 1.8);
      arrowHead(cr, 4, -2, 0, 3.5);
      fillPath(cr, c);
      break;
    case Glyph::Lock:
    case Glyph::Unlock:
      // Size 18 in a box of 20 leaves a margin of 1 on each side. padlock saves, moves and scales
      // for itself, within the scale set here.
      padlock(cr, 0, 0, 18, c, g == Glyph::Unlock);
      break;
    case Glyph::Gear: {
      for (int i = 0; i < 8; ++i) {
        cairo_save(cr);
        cairo_rotate(cr, i * M_PI / 4);
        cairo_rectangle(cr, -1.8, -9, 3.6, 4);
        // Points are transformed as they are added, so the tooth keeps its place after the
        // restore. The eight teeth gather on one path and are filled together.
        cairo_restore(cr);
      }
      fillPath(cr, c);
      circle(cr, 0, 0, 6.2);
      fillPath(cr, c);
      circle(cr, 0, 0, 2.6);
      fillPath(cr, {0, 0, 0, 0.5});
      break;
    }
    case Glyph::Globe:
      circle(cr, 0, 0, 8);
      strokePath(cr, c, 1.8);
      cairo_save(cr);
      cairo_scale(cr, 0.45, 1);
      circle(cr, 0, 0, 8);
      // The scale squeezes the circle into an ellipse and is undone before the stroke; otherwise
      // the line would be thinner at the sides than at the top.
      cairo_restore(cr);
      strokePath(cr, c, 1.5);
      cairo_move_to(cr, -8, 0);
      cairo_line_to(cr, 8, 0);
      cairo_move_to(cr, -6.6, -4.2);
      // At a height of 4.2 the circle of radius 8 is about 6.8 wide to each side, so lines of 6.6
      // end just inside the rim.
      cairo_line_to(cr, 6.6, -4.2);
      cairo_move_to(cr, -6.6, 4.2);
      cairo_line_to(cr, 6.6, 4.2);
      strokePath(cr, c, 1.3);
      break;
    case Glyph::Person:
      circle(cr, 0, -4, 4.2);
      fillPath(cr, c);
      cairo_move_to(cr, -8, 9);
      cairo_curve_to(cr, -8, 1, 8, 1, 8, 9);
      cairo_close_path(cr);
      fillPath(cr, c);
      break;
    case Glyph::Cart:
      cairo_move_to(cr, -9, -7);
      cairo_line_to(cr, -6, -7);
      cairo_line_to(cr, -3.5, 3);
      cairo_line_to(cr, 6.5, 3);
      cairo_line_to(cr, 8.5, -4);
      cairo_line_to(cr, -5, -4);
      strokePath(cr, c, 2);
      circle(cr, -2.5, 6.5, 1.8);
      circle(cr, 5.5, 6.5, 1.8);
      fillPath(cr, c);
      break;
    case Glyph::Target:
      circle(cr, 0, 0, 8);
      strokePath(cr, c, 1.8);
      circle(cr, 0, 0, 4.2);
      strokePath(cr, c, 1.8);
      circle(cr, 0, 0, 1.6);
      fillPath(cr, c);
      break;
    case Glyph::Check:
      cairo_move_to(cr, -7, 0);
      cairo_line_to(cr, -2, 5.5);
      cairo_line_to(cr, 8, -6);
      strokePath(cr, c, 3.6);
      break;
    case Glyph::Cross:
      cairo_move_to(cr, -6, -6);
      cairo_line_to(cr, 6, 6);
      cairo_move_to(cr, 6, -6);
      cairo_line_to(cr, -6, 6);
      strokePath(cr, c, 3.4);
      break;
    case Glyph::Clock:
      circle(cr, 0, 0, 8);
      strokePath(cr, c, 2);
      cairo_move_to(cr, 0, -5);
      cairo_line_to(cr, 0, 0);
      cairo_line_to(cr, 4, 2.5);
      strokePath(cr, c, 2);
      break;
    case Glyph::Play:
      cairo_move_to(cr, -5, -8);
      cairo_line_to(cr, 8, 0);
      cairo_line_to(cr, -5, 8);
      cairo_close_path(cr);
      fillPath(cr, c);
      break;
    case Glyph::Replay:
      cairo_arc(cr, 0, 0, 7, -M_PI * 0.25, M_PI * 1.45);
      strokePath(cr, c, 2.8);
      // The head goes on the start of the arc, at -45 degrees, where RotLeft and RotRight have it
      // on the end.
      arrowHead(cr, 7 * std::cos(-M_PI * 0.25), 7 * std::sin(-M_PI * 0.25), 45 + 90, 5.5);
      fillPath(cr, c);
      break;
    case Glyph::Home:
      cairo_move_to(cr, -9, -0.5);
      cairo_line_to(cr, 0, -8.5);
      cairo_line_to(cr, 9, -0.5);
      strokePath(cr, c, 2.4);
      cairo_rectangle(cr, -6, -1, 12, 9);
      fillPath(cr, c);
      cairo_rectangle(cr, -1.8, 3, 3.6, 5);
      fillPath(cr, {0, 0, 0, 0.45});
      break;
  }
  cairo_restore(cr);
}

void titleText(cairo_t* cr, const std::string& s, double cx, double cy, double size, double maxWidth, RGBA top,
               RGBA bottom) {
  TextStyle st;
  st.size = size;
  st.fill = top;
  st.fill2 = bottom;
  // Outline and shadow grow with the text but stay at least 1 wide: size 24 gives 2.04 for the
  // outline, while size 10 would give 0.85 and is raised to 1.
  st.outline = std::max(1.0, size * 0.085);
  st.outlineColor = hex(0x3A1800);
  st.shadow = std::max(1.0, size * 0.08);
  st.shadowColor = {0, 0, 0, 0.55};
  st.maxWidth = maxWidth;
  text(cr, s, cx, cy, st);
}

// Draws a portrait in a disc. Kinds 0 to 4 have their own look, and 3 is the robot. Only the
// background wraps round beyond that: 5 gets the background of 0 but the shirt of 4. kind must not
// be negative, as it is used as an index.
void avatar(cairo_t* cr, int kind, double cx, double cy, double r) {
  static const std::uint32_t bgs[5] = {0x2F7FD8, 0xD84F8C, 0x8C4FD8, 0x3F9E5A, 0xE08A2A};
  cairo_save(cr);
  circle(cr, cx, cy, r);
  cairo_clip(cr);
  circle(cr, cx, cy, r);
  fillRadial(cr, cx, cy - r * 0.3, r * 0.1, r * 1.2, lighten(hex(bgs[kind % 5]), 0.35), hex(bgs[kind % 5]));
  cairo_translate(cr, cx, cy);
  // The figures are laid out for a radius of 20. Shoulders and robot body reach below that on
  // purpose of the shape, and the round clip cuts them off at the rim.
  cairo_scale(cr, r / 20, r / 20);
  if (kind == 3) {
    // robot
    cairo_move_to(cr, 0, -16);
    cairo_line_to(cr, 0, -11);
    strokePath(cr, hex(0xD8DEE6), 1.6);
    circle(cr, 0, -16.5, 2);
    fillPath(cr, hex(0xFF4A4A));
    roundedRect(cr, -11, -11, 22, 17, 5);
    fillLinearV(cr, -11, 6, hex(0xF0F4F8), hex(0x9AA6B4));
    roundedRect(cr, -8, -7, 16, 8, 3);
    fillPath(cr, hex(0x1C2A3A));
    circle(cr, -4, -3, 2);
    circle(cr, 4, -3, 2);
    fillPath(cr, hex(0x5CF0FF));
    roundedRect(cr, -15, 9, 30, 16, 6);
    fillLinearV(cr, 9, 25, hex(0xD0D8E0), hex(0x8A96A4));
  } else {
    bool woman = kind == 1 || kind == 2;
    RGBA skin = kind == 4 ? hex(0xC68A5E) : hex(0xF6C9A0);
    RGBA hair = kind == 1 ? hex(0x6A3A1A) : kind == 2 ? hex(0xE8C060) : kind == 4 ? hex(0x1E1410) : hex(0x3A2616);
    RGBA shirt = kind == 0 ? hex(0x1F4E9A) : kind == 1 ? hex(0xF04A7A) : kind == 2 ? hex(0x7A3AD0) : hex(0xE06A1A);
    // The person is painted from back to front: long hair, shoulders, neck, face, then the hair on
    // top, each covering the edge of the one before.
    if (woman) {  // long hair behind
      roundedRect(cr, -12, -13, 24, 26, 10);
      fillPath(cr, darken(hair, 0.1));
    }
    cairo_move_to(cr, -17, 26);
    cairo_curve_to(cr, -17, 10, 17, 10, 17, 26);
    cairo_close_path(cr);
    fillLinearV(cr, 10, 26, lighten(shirt, 0.2), shirt);
    cairo_rectangle(cr, -3.5, 3, 7, 7);
    fillPath(cr, darken(skin, 0.1));
    cairo_save(cr);
    cairo_scale(cr, 1, 1.12);
    circle(cr, 0, -4, 9.5);
    // The head is a circle stretched by 1.12 in height. The scale is undone before the fill, so
    // the gradient's own circles stay round.
    cairo_restore(cr);
    fillRadial(cr, -2, -8, 1, 12, lighten(skin, 0.2), skin);
    // hair on top
    cairo_move_to(cr, -10, -3);
    cairo_curve_to(cr, -11, -16, 11, -16, 10, -3);
    cairo_curve_to(cr, 7, -9, -2, -11, -10, -3);
    cairo_close_path(cr);
    fillPath(cr, hair);
    circle(cr, -3.4, -3, 1.2);
    circle(cr, 3.4, -3, 1.2);
    fillPath(cr, hex(0x2A1A10));
    // With y pointing down, angles between 0 and pi lie in the lower half, so this arc is a smile.
    cairo_arc(cr, 0, 0.5, 3.2, 0.35, M_PI - 0.35);
    strokePath(cr, hex(0xA0402A), 1.1);
  }
  cairo_restore(cr);
  // The ring comes after the restore, so it is neither clipped nor scaled. Its width is 0.07 * r
  // but at least 1: radius 10 gives 1 and radius 40 gives 2.8.
  circle(cr, cx, cy, r - 0.5);
  strokePath(cr, {1, 1, 1, 0.9}, std::max(1.0, r * 0.07));
}

// Like the glyphs this is laid out on a box of 20 and scaled to s. The shackle and the shading of
// the body are derived from the one colour given.
void padlock(cairo_t* cr, double cx, double cy, double s, RGBA body, bool open) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  double u = s / 20;
  cairo_scale(cr, u, u);
  cairo_new_path(cr);
  if (open) {
    cairo_move_to(cr, 5.5, -1);
    cairo_line_to(cr, 5.5, -5);
    cairo_arc(cr, 0, -5, 5.5, 0, M_PI);
    cairo_translate(cr, 0, 0);
    strokePath(cr, darken(body, 0.15), 2.6);
  } else {
    cairo_move_to(cr, -5.5, 0);
    cairo_line_to(cr, -5.5, -4);
    // From pi to 2 pi the arc passes over the top, joining the left leg to the right one.
    cairo_arc(cr, 0, -4, 5.5, M_PI, 2 * M_PI);
    cairo_line_to(cr, 5.5, 0);
    strokePath(cr, darken(body, 0.15), 2.6);
  }
  // Painted after the shackle, so that the body, which starts at -1, covers the ends of the closed
  // legs at 0.
  roundedRect(cr, -8, -1, 16, 11, 2.2);
  fillLinearV(cr, -1, 10, lighten(body, 0.3), darken(body, 0.2));
  circle(cr, 0, 3.5, 1.8);
  // Circle and slot make up the keyhole and are filled in one go, so their overlap does not come
  // out darker.
  cairo_rectangle(cr, -0.8, 3.5, 1.6, 3.5);
  fillPath(cr, {0, 0, 0, 0.6});
  cairo_restore(cr);
}

}  // namespace ag
