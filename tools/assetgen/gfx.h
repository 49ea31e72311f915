#pragma once
// Drawing helpers over cairo: colours, shapes, glossy fills, text, noise and image writers.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ag {

struct RGBA {
  double r = 0, g = 0, b = 0, a = 1;
};
RGBA hex(std::uint32_t rgb, double a = 1);
RGBA mix(RGBA x, RGBA y, double t);
RGBA lighten(RGBA c, double t);  // towards white
RGBA darken(RGBA c, double t);   // towards black

// A cairo image surface with its context; w/h in pixels.
class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return s_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // Straight (not premultiplied) RGBA bytes, row by row.
  std::vector<std::uint8_t> rgba();
  bool writePng(const std::string& path);
  bool writeJpeg(const std::string& path, int quality);

 private:
  int w_, h_;
  cairo_surface_t* s_;
  cairo_t* cr_;
};

void setColor(cairo_t* cr, RGBA c);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
void starPath(cairo_t* cr, double cx, double cy, double rOut, double rIn, int points = 5, double rotDeg = -90);
void fillLinearV(cairo_t* cr, double y0, double y1, RGBA top, RGBA bottom);  // fills the current path
void fillRadial(cairo_t* cr, double cx, double cy, double r0, double r1, RGBA inner, RGBA outer);

// A glossy rounded plate: body gradient, dark border, a light top sheen.
void glossyPlate(cairo_t* cr, double x, double y, double w, double h, double r, RGBA base);
// A glossy disc button.
void glossyDisc(cairo_t* cr, double cx, double cy, double r, RGBA base);
// A shaded ball (sphere look), light from the upper left.
void shadedBall(cairo_t* cr, double cx, double cy, double r, RGBA base);
// A soft drop shadow of a disc.
void softDisc(cairo_t* cr, double cx, double cy, double r, double feather, RGBA c);

// Text in the bold game font. size in drawing units; (cx, cy) the centre of the ink box.
struct TextStyle {
  double size = 16;
  RGBA fill = {1, 1, 1, 1};
  RGBA fill2 = {1, 1, 1, 0};  // second colour for a vertical gradient when fill2.a > 0
  double outline = 0;         // outline width
  RGBA outlineColor = {0, 0, 0, 1};
  double shadow = 0;  // drop-shadow offset
  RGBA shadowColor = {0, 0, 0, 0.5};
  double maxWidth = 0;  // shrink the size to fit when > 0
};
void text(cairo_t* cr, const std::string& s, double cx, double cy, const TextStyle& st);
double textWidth(cairo_t* cr, const std::string& s, double size);
void selectFont(cairo_t* cr, double size);
const std::string& fontFile();

// Deterministic value noise in [0, 1).
double hash2(int x, int y, std::uint32_t seed);
double valueNoise(double x, double y, std::uint32_t seed);
double fbm(double x, double y, std::uint32_t seed, int octaves);

// Per-pixel tweak of a canvas: f(x, y, r, g, b, a) edits straight colour 0..255 in place.
template <class F>
void forPixels(Canvas& c, F f) {
  cairo_surface_flush(c.surface());
  unsigned char* d = cairo_image_surface_get_data(c.surface());
  int stride = cairo_image_surface_get_stride(c.surface());
  for (int y = 0; y < c.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(d + y * stride);
    for (int x = 0; x < c.width(); ++x) {
      std::uint32_t p = row[x];
      double a = (p >> 24) & 255;
      double r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (a > 0) {
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      f(x, y, r, g, b, a);
      auto cl = [](double v) { return v < 0 ? 0.0 : v > 255 ? 255.0 : v; };
      a = cl(a);
      r = cl(r) * a / 255;
      g = cl(g) * a / 255;
      b = cl(b) * a / 255;
      row[x] = (std::uint32_t(a + 0.5) << 24) | (std::uint32_t(r + 0.5) << 16) | (std::uint32_t(g + 0.5) << 8) |
               std::uint32_t(b + 0.5);
    }
  }
  cairo_surface_mark_dirty(c.surface());
}

}  // namespace ag
