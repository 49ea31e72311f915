#pragma once
// Plain value types shared by the platform layer and the game.
#include <cmath>
#include <string>
#include <vector>

namespace platform {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  static Color grey(float v, float a = 1) { return {v, v, v, a}; }
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  bool operator==(const Color&) const = default;
};

struct Point {
  double x = 0, y = 0;
};

struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  bool contains(double x, double y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
};

// 2D affine transform: [a c e; b d f].
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  Affine operator*(const Affine& o) const {  // this after o
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  Affine inverse() const {
    double det = a * d - b * c;
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
  }
  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotateDeg(double deg) {
    double r = deg * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
};

// How a shape is filled.
struct Paint {
  enum class Kind { None, Solid, Linear, Radial, SunBeams } kind = Kind::Solid;
  Color color1{1, 1, 1, 1};  // solid colour; gradient start / centre
  Color color2{0, 0, 0, 1};  // gradient end / rim
  // Linear: direction of the gradient in degrees clockwise from "down" (0 = top to bottom).
  double angle = 0;
  // Radial and sun beams: centre and radii as fractions of the shape's size.
  double centerX = 0.5, centerY = 0.5, innerRadius = 0.25, outerRadius = 0.75, aspectRatio = 1;
  int beams = 12;  // sun beams

  static Paint solid(Color c) { return Paint{Kind::Solid, c}; }
  static Paint none() { return Paint{Kind::None}; }
  static Paint linear(Color from, Color to, double angleDeg = 0) {
    Paint p{Kind::Linear, from, to};
    p.angle = angleDeg;
    return p;
  }
  static Paint radial(Color centre, Color rim, double cx = 0.5, double cy = 0.5, double inner = 0.25,
                      double outer = 0.75, double aspect = 1) {
    Paint p{Kind::Radial, centre, rim};
    p.centerX = cx;
    p.centerY = cy;
    p.innerRadius = inner;
    p.outerRadius = outer;
    p.aspectRatio = aspect;
    return p;
  }
  static Paint sunBeams(double cx = 0.5, double cy = 0.5, double aspect = 1, int beams = 12) {
    Paint p{Kind::SunBeams, {1, 1, 1, 0.35f}, {1, 1, 1, 0}};
    p.centerX = cx;
    p.centerY = cy;
    p.aspectRatio = aspect;
    p.beams = beams;
    return p;
  }
  // Colour of a radial/linear paint at a point given in fractions of the shape's size.
  Color sample(double u, double v) const;
};

}  // namespace platform
