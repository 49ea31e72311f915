/*
 * Wraps cairo for the picture generators: a Canvas owns an image surface and its context, free
 * functions add paths, gradients and text to a context, and the noise functions give repeatable
 * grain. roundedRect, circle and starPath only append a path; a fill or stroke must follow to make
 * it visible. The write methods go through rgba(), which turns cairo's premultiplied pixels into
 * straight bytes for the PNG and JPEG encoders. Text uses one font holder per thread, opened on
 * first use.
 */
#include "gfx.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#ifndef AG_FONT_FILE
#define AG_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace ag {

RGBA hex(std::uint32_t rgb, double a) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}
RGBA mix(RGBA x, RGBA y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
RGBA lighten(RGBA c, double t) { return mix(c, {1, 1, 1, c.a}, t); }
RGBA darken(RGBA c, double t) { return mix(c, {0, 0, 0, c.a}, t); }

Canvas::Canvas(int w, int h) : w_(w), h_(h) {
  s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(s_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}
Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(s_);
}

std::vector<std::uint8_t> Canvas::rgba() {
  cairo_surface_flush(s_);
  const unsigned char* d = cairo_image_surface_get_data(s_);
  int stride = cairo_image_surface_get_stride(s_);
  std::vector<std::uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
  for (int y = 0; y < h_; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(d + y * stride);
    for (int x = 0; x < w_; ++x) {
      std::uint32_t p = row[x];
      unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // Undoes premultiplication with rounding: alpha 128 and stored red 64 give (64 * 255 + 64) /
      // 128 = 128. Alpha 0 is skipped to avoid dividing by zero, and 255 needs no change.
      if (a > 0 && a < 255) {
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      auto* o = &out[(static_cast<size_t>(y) * w_ + x) * 4];
      o[0] = static_cast<std::uint8_t>(r);
      o[1] = static_cast<std::uint8_t>(g);
      o[2] = static_cast<std::uint8_t>(b);
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

bool Canvas::writePng(const std::string& path) {
  auto px = rgba();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this branch frees its structures, closes the
  // file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, w_, h_, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h_; ++y) png_write_row(png, &px[static_cast<size_t>(y) * w_ * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show up only here; that is why its
  // result counts.
  return std::fclose(f) == 0;
}

bool Canvas::writeJpeg(const std::string& path, int quality) {
  auto px = rgba();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w_);
  c.image_height = static_cast<JDIMENSION>(h_);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so the input fields are set first; the quality then
  // replaces the default tables.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(static_cast<size_t>(w_) * 3);
  while (c.next_scanline < c.image_height) {
    const auto* src = &px[static_cast<size_t>(c.next_scanline) * w_ * 4];
    for (int x = 0; x < w_; ++x) {
      double a = src[x * 4 + 3] / 255.0;  // flatten on black
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = static_cast<std::uint8_t>(src[x * 4 + k] * a + 0.5);
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

void setColor(cairo_t* cr, RGBA c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius beyond half a side would make the arcs overlap; a 40 by 20 box with r = 15 gets 10
  // and round ends.
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double rOut, double rIn, int points, double rotDeg) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    // Vertices alternate between the two radii. Five points make steps of 36 degrees, so with
    // rotDeg -90 the first tip is straight up and the first notch is at -54.
    double a = (rotDeg + i * 180.0 / points) * M_PI / 180;
    double r = i % 2 ? rIn : rOut;
    double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

void fillLinearV(cairo_t* cr, double y0, double y1, RGBA top, RGBA bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void fillRadial(cairo_t* cr, double cx, double cy, double r0, double r1, RGBA inner, RGBA outer) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
  cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
  cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void glossyPlate(cairo_t* cr, double x, double y, double w, double h, double r, RGBA base) {
  // The border width follows the height: h = 40 gives bw = 2, so the shadow spans 2 to 40, the
  // dark border 0 to 38 and the gradient body 2 to 36, measured from y.
  double bw = std::max(1.0, h * 0.05);
  // shadow below
  roundedRect(cr, x, y + bw, w, h - bw, r);
  setColor(cr, {0, 0, 0, 0.35});
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h - bw, r);
  setColor(cr, darken(base, 0.55));
  cairo_fill(cr);
  roundedRect(cr, x + bw, y + bw, w - 2 * bw, h - 3 * bw, r - bw);
  {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    RGBA a = lighten(base, 0.25), b = base, c = darken(base, 0.3);
    cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
    cairo_pattern_add_color_stop_rgba(p, 0.5, b.r, b.g, b.b, b.a);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, c.a);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  // sheen on the upper half
  cairo_save(cr);
  roundedRect(cr, x + bw * 2, y + bw * 1.6, w - 4 * bw, (h - 3 * bw) * 0.46, std::max(0.0, r - bw * 2));
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h * 0.5);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.08);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

void glossyDisc(cairo_t* cr, double cx, double cy, double r, RGBA base) {
  double bw = std::max(1.0, r * 0.09);
  circle(cr, cx, cy + bw * 0.6, r);
  setColor(cr, {0, 0, 0, 0.35});
  cairo_fill(cr);
  circle(cr, cx, cy, r - bw * 0.3);
  setColor(cr, darken(base, 0.55));
  cairo_fill(cr);
  circle(cr, cx, cy, r - bw);
  {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    RGBA a = lighten(base, 0.3), c = darken(base, 0.3);
    cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
    cairo_pattern_add_color_stop_rgba(p, 0.55, base.r, base.g, base.b, base.a);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, c.a);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  // The scale turns the circle into an ellipse. The path survives cairo_restore, so the gradient
  // below is laid out in unscaled coordinates; r = 20 gives half axes of 14.4 and 7.92.
  cairo_save(cr);
  cairo_translate(cr, cx, cy - r * 0.42);
  cairo_scale(cr, 1, 0.55);
  circle(cr, 0, 0, r * 0.72);
  cairo_restore(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - r, 0, cy);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.6);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.05);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void shadedBall(cairo_t* cr, double cx, double cy, double r, RGBA base) {
  circle(cr, cx, cy, r);
  // The small inner circle sits up and to the left of the ball's centre, which puts the brightest
  // tone there. The stops use alpha 1, so base.a is ignored.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.05, cx, cy, r);
  RGBA hi = lighten(base, 0.45), lo = darken(base, 0.45);
  cairo_pattern_add_color_stop_rgba(p, 0, hi.r, hi.g, hi.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.45, base.r, base.g, base.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, lo.r, lo.g, lo.b, 1);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // specular spot
  circle(cr, cx - r * 0.38, cy - r * 0.42, r * 0.3);
  fillRadial(cr, cx - r * 0.38, cy - r * 0.42, 0, r * 0.3, {1, 1, 1, 0.85}, {1, 1, 1, 0});
}

void softDisc(cairo_t* cr, double cx, double cy, double r, double feather, RGBA c) {
  circle(cr, cx, cy, r + feather);
  // Alpha falls linearly across a band of twice feather: r = 10 and feather = 4 stay solid up to
  // 6, are at half strength at 10 and vanish at 14.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, std::max(0.0, r - feather), cx, cy, r + feather);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, c.a);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// ---- text ----
namespace {
struct FontHolder {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cface = nullptr;
  FontHolder() {
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("freetype init failed");
    if (FT_New_Face(lib, AG_FONT_FILE, 0, &face) != 0) throw std::runtime_error("cannot open font " + fontFile());
    cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  ~FontHolder() {
    // Released in reverse order of creation, because the cairo face uses the FreeType face and
    // that belongs to the library.
    cairo_font_face_destroy(cface);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};
FontHolder& font() {
  // Built on a thread's first call, so a missing font throws from the first text measured or drawn
  // there. A separate holder per thread means no FreeType object is shared between threads.
  thread_local FontHolder f;
  return f;
}
}  // namespace

const std::string& fontFile() {
  static const std::string f = AG_FONT_FILE;
  return f;
}

void selectFont(cairo_t* cr, double size) {
  cairo_set_font_face(cr, font().cface);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* o = cairo_font_options_create();
  // With hinting off, glyph widths scale with the size, which the shrink step in text() relies on.
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

double textWidth(cairo_t* cr, const std::string& s, double size) {
  // The selected font and size stay set on cr afterwards. The result is the ink width, so trailing
  // spaces do not count.
  selectFont(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.width;
}

void text(cairo_t* cr, const std::string& s, double cx, double cy, const TextStyle& st) {
  double size = st.size;
  if (st.maxWidth > 0) {
    // The outline sticks out on both sides, hence twice. Text 96 wide with outline 2 makes w =
    // 100, and maxWidth 80 then turns size 20 into 16.
    double w = textWidth(cr, s, size) + st.outline * 2;
    if (w > st.maxWidth) size *= st.maxWidth / w;
  }
  selectFont(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  // Bearings are the offset from the pen position to the ink box, so subtracting them centres the
  // ink: width 40, x_bearing 2 and cx 100 put the pen at 78 and the ink at 80 to 120.
  double x = cx - e.width / 2 - e.x_bearing, y = cy - e.height / 2 - e.y_bearing;
  cairo_save(cr);
  if (st.shadow > 0) {
    cairo_new_path(cr);
    cairo_move_to(cr, x + st.shadow * 0.6, y + st.shadow);
    cairo_text_path(cr, s.c_str());
    setColor(cr, st.shadowColor);
    if (st.outline > 0) {
      cairo_set_line_width(cr, st.outline * 2);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke_preserve(cr);
    }
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, s.c_str());
  if (st.outline > 0) {
    setColor(cr, st.outlineColor);
    // The stroke straddles the glyph edge and the fill painted next covers its inner half, so
    // twice the width leaves st.outline visible.
    cairo_set_line_width(cr, st.outline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  if (st.fill2.a > 0) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - e.height / 2, 0, cy + e.height / 2);
    cairo_pattern_add_color_stop_rgba(p, 0, st.fill.r, st.fill.g, st.fill.b, st.fill.a);
    cairo_pattern_add_color_stop_rgba(p, 1, st.fill2.r, st.fill2.g, st.fill2.b, st.fill2.a);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else {
    setColor(cr, st.fill);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// ---- noise ----
double hash2(int x, int y, std::uint32_t seed) {
  // Casting to unsigned before multiplying makes negative coordinates and overflow wrap in a
  // defined way, so the same inputs give the same value on each run.
  std::uint32_t h = seed * 374761393u + static_cast<std::uint32_t>(x) * 668265263u +
                    static_cast<std::uint32_t>(y) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffff) / double(0x1000000);
}

double valueNoise(double x, double y, std::uint32_t seed) {
  // floor rather than a plain cast keeps cells aligned below zero: x = -0.25 gives x0 = -1 and fx
  // = 0.75.
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  // The curve has zero slope at 0 and 1, which hides creases at cell borders.
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  double a = hash2(x0, y0, seed), b = hash2(x0 + 1, y0, seed), c = hash2(x0, y0 + 1, seed),
         d = hash2(x0 + 1, y0 + 1, seed);
  double u = s(fx), v = s(fy);
  return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

double fbm(double x, double y, std::uint32_t seed, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * valueNoise(x, y, seed + i * 101);
    norm += amp;
    x *= 2;
    y *= 2;
    amp *= 0.5;
  }
  // Dividing by the summed weights keeps the range of valueNoise: three octaves weigh 0.5 + 0.25 +
  // 0.125 = 0.875. octaves must be at least 1, or this is 0 / 0.
  return sum / norm;
}

}  // namespace ag
