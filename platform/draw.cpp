/*
 * Turns shapes in local units into triangle lists in output pixels and hands each list to the
 * renderer in one drawTriangles call. The draw methods share a pattern: return early when there
 * are no pixels, combine toPixels_ with the caller's matrix, refill the shared verts_ and idx_
 * buffers, then submit. Because those buffers are reused, a call must finish before the next one
 * starts on the same context. quadVertices stands apart: it appends to the caller's vector and
 * submits nothing.
 */
#include "platform/draw.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Tint multiplies the colour, while alpha scales only the a channel, so r, g and b are not
// premultiplied here.
Color shade(Color c, Color tint, float alpha) {
  Color r = c * tint;
  r.a *= alpha;
  return r;
}
Vertex vert(const Affine& m, double x, double y, Color c, double u = 0, double v = 0) {
  Point p = m.apply(x, y);
  return {float(p.x), float(p.y), c.r, c.g, c.b, c.a, float(u), float(v)};
}

// Sun beams: wedges from the centre, clipped to the box.
std::vector<Point> clipToBox(const std::vector<Point>& poly, const Bounds& b) {
  // Sutherland-Hodgman clipping: each pass cuts what the previous pass left against one side of
  // the box, so after four passes only the part inside remains.
  std::vector<Point> out = poly;
  auto clip = [&](auto inside, auto intersect) {
    std::vector<Point> in = out;
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      Point a = in[i], c = in[(i + 1) % in.size()];
      bool ia = inside(a), ic = inside(c);
      // Walks the edges a to c. A corner inside is kept, and an edge that crosses the side adds
      // its crossing point. With xMin 0, an edge from x = -5 to x = 15 adds the point at t = 5 /
      // 20 = 0.25.
      if (ia) out.push_back(a);
      if (ia != ic) out.push_back(intersect(a, c));
    }
  };
  // The divisor is not zero: these run only for an edge whose ends lie on different sides of the
  // line, so the two coordinates differ.
  auto lerpX = [](Point a, Point c, double x) { double t = (x - a.x) / (c.x - a.x); return Point{x, a.y + (c.y - a.y) * t}; };
  auto lerpY = [](Point a, Point c, double y) { double t = (y - a.y) / (c.y - a.y); return Point{a.x + (c.x - a.x) * t, y}; };
  clip([&](Point p) { return p.x >= b.xMin; }, [&](Point a, Point c) { return lerpX(a, c, b.xMin); });
  if (out.empty()) return out;
  clip([&](Point p) { return p.x <= b.xMax; }, [&](Point a, Point c) { return lerpX(a, c, b.xMax); });
  if (out.empty()) return out;
  clip([&](Point p) { return p.y >= b.yMin; }, [&](Point a, Point c) { return lerpY(a, c, b.yMin); });
  if (out.empty()) return out;
  clip([&](Point p) { return p.y <= b.yMax; }, [&](Point a, Point c) { return lerpY(a, c, b.yMax); });
  return out;
}
}  // namespace

// The square root of the area scale, which is the geometric mean of the two axis scales: 2 across
// and 8 down give 4. The absolute value keeps a mirrored transform from yielding NaN.
double DrawContext::pixelsPerPoint() const { return std::sqrt(std::abs(toPixels_.a * toPixels_.d - toPixels_.b * toPixels_.c)); }

void DrawContext::fillPolygon(const Affine& m, const std::vector<Point>& pts, const Paint& paint, Color tint,
                              float alpha, const Bounds& box, bool grayscale) {
  if (!hasPixels() || pts.size() < 3) return;
  Affine pm = toPixels_ * m;
  verts_.clear();
  idx_.clear();
  // The floor keeps the divisions below finite when the box has no width or height.
  double bw = std::max(1e-9, box.width()), bh = std::max(1e-9, box.height());
  auto colorAt = [&](Point p) { return shade(paint.sample((p.x - box.xMin) / bw, (p.y - box.yMin) / bh), tint, alpha); };
  if (paint.kind == Paint::Kind::SunBeams) {
    Point c{box.xMin + paint.centerX * bw, box.yMin + paint.centerY * bh};
    // Long enough for a beam to leave the box. With two beams and an aspect ratio of 1, the far
    // edge of a wedge is still R * cos(45°), about 1.41 * (bw + bh), from the centre, which is
    // beyond the box's diagonal.
    double R = (bw + bh) * 2;
    int n = std::max(2, paint.beams);
    for (int i = 0; i < n; ++i) {
      // A beam fills half of its share of the circle and the rest stays a gap: 12 beams start
      // every 30 degrees and are 15 degrees wide.
      double a0 = 2 * M_PI * i / n, a1 = a0 + M_PI / n;
      auto wedge = clipToBox({c, {c.x + R * std::cos(a0), c.y + R * std::sin(a0) * paint.aspectRatio},
                              {c.x + R * std::cos(a1), c.y + R * std::sin(a1) * paint.aspectRatio}}, box);
      // Nothing with an area is left of this wedge inside the box.
      if (wedge.size() < 3) continue;
      int base = int(verts_.size());
      for (auto& p : wedge) {
        // Opacity falls in a straight line to zero at a distance equal to the box's longer side.
        // In a 100 by 50 box, a vertex 25 from the centre keeps 0.75 of it.
        double d = std::hypot(p.x - c.x, p.y - c.y) / (std::max(bw, bh));
        Color col = paint.color1;
        col.a = float(paint.color1.a * std::max(0.0, 1 - d));
        verts_.push_back(vert(pm, p.x, p.y, shade(col, tint, alpha)));
      }
      // A wedge spans at most 90 degrees and the box is convex, so the clipped piece is convex too
      // and a fan from its first vertex covers it.
      for (size_t k = 1; k + 1 < wedge.size(); ++k) {
        idx_.push_back(base);
        idx_.push_back(base + int(k));
        idx_.push_back(base + int(k) + 1);
      }
    }
    renderer_->drawTriangles(0, verts_, idx_, grayscale);
    return;
  }
  // Fan from the centroid: exact for convex shapes, which is every shape we fill.
  Point c{0, 0};
  // The mean of the corners, which lies inside a convex shape. It gets its own paint sample, so
  // the gradient is also right in the middle and not only along the outline.
  for (auto& p : pts) { c.x += p.x; c.y += p.y; }
  c.x /= double(pts.size());
  c.y /= double(pts.size());
  verts_.push_back(vert(pm, c.x, c.y, colorAt(c)));
  for (auto& p : pts) verts_.push_back(vert(pm, p.x, p.y, colorAt(p)));
  int n = int(pts.size());
  for (int i = 0; i < n; ++i) {
    idx_.push_back(0);
    idx_.push_back(1 + i);
    // The modulo closes the fan: with four corners the last triangle is 0, 4, 1.
    idx_.push_back(1 + (i + 1) % n);
  }
  renderer_->drawTriangles(0, verts_, idx_, grayscale);
}

void DrawContext::fillRect(const Affine& m, double w, double h, const Paint& paint, Color tint, float alpha,
                           bool grayscale) {
  if (!hasPixels()) return;
  if (paint.kind == Paint::Kind::SunBeams) {
    fillPolygon(m, {{0, 0}, {w, 0}, {w, h}, {0, h}}, paint, tint, alpha, {0, 0, w, h}, grayscale);
    return;
  }
  Affine pm = toPixels_ * m;
  // Colours are sampled at vertices and blended between them. 24 steps give 625 sample points; a
  // single cell has just its four corners.
  int n = paint.kind == Paint::Kind::Radial ? 24 : 1;  // a mesh for radial gradients
  verts_.clear();
  idx_.clear();
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double u = double(i) / n, v = double(j) / n;
      verts_.push_back(vert(pm, u * w, v * h, shade(paint.sample(u, v), tint, alpha)));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Corners of cell (i, j) in a grid with n + 1 vertices per row. For n = 1 they are 0, 1, 2,
      // 3, giving triangles 0, 1, 3 and 0, 3, 2.
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      idx_.insert(idx_.end(), {a, b, d, a, d, c});
    }
  renderer_->drawTriangles(0, verts_, idx_, grayscale);
}

void DrawContext::strokePolyline(const Affine& m, const std::vector<Point>& pts, bool closed, double width, Color c,
                                 float alpha, bool grayscale) {
  if (!hasPixels() || pts.size() < 2 || width <= 0) return;
  Affine pm = toPixels_ * m;
  Color col = c;
  col.a *= alpha;
  verts_.clear();
  idx_.clear();
  // A closed line has one more segment, from the last point back to the first.
  size_t segs = closed ? pts.size() : pts.size() - 1;
  for (size_t i = 0; i < segs; ++i) {
    // Each segment is a quad in output pixels, so thin lines keep their width whatever the scale.
    Point a = pm.apply(pts[i].x, pts[i].y), b = pm.apply(pts[(i + 1) % pts.size()].x, pts[(i + 1) % pts.size()].y);
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Repeated points have no direction, and dividing by their length would give NaN.
    if (len <= 0) continue;
    // Uses the scale of toPixels_ alone, so a scale in m moves the points but does not thicken the
    // line. Width 2 at 3 pixels per point gives a half width of 3.
    double hw = width * pixelsPerPoint() / 2;
    double nx = -dy / len * hw, ny = dx / len * hw;
    // On closed outlines each quad runs half a width past both ends, so neighbours overlap and
    // leave no notch at right-angled corners. Open lines stop exactly at their end points.
    double ex = dx / len * (closed ? hw : 0), ey = dy / len * (closed ? hw : 0);
    int base = int(verts_.size());
    auto v = [&](double px, double py) { verts_.push_back({float(px), float(py), col.r, col.g, col.b, col.a, 0, 0}); };
    v(a.x + nx - ex, a.y + ny - ey);
    v(b.x + nx + ex, b.y + ny + ey);
    v(b.x - nx + ex, b.y - ny + ey);
    v(a.x - nx - ex, a.y - ny - ey);
    idx_.insert(idx_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  renderer_->drawTriangles(0, verts_, idx_, grayscale);
}

void DrawContext::quadVertices(const Affine& m, double x, double y, double w, double h, double u0, double v0,
                               double u1, double v1, Color c, std::vector<Vertex>& out) const {
  // m must already lead to pixels, as in texturedQuad. The corners go round the quad in the order
  // that the indices 0, 1, 2, 0, 2, 3 rely on.
  out.push_back(vert(m, x, y, c, u0, v0));
  out.push_back(vert(m, x + w, y, c, u1, v0));
  out.push_back(vert(m, x + w, y + h, c, u1, v1));
  out.push_back(vert(m, x, y + h, c, u0, v1));
}

void DrawContext::texturedQuadPaint(const Affine& m, int texture, double x, double y, double w, double h,
                                    const Paint& paint, Color tint, float alpha, const Bounds& box, bool grayscale) {
  if (!hasPixels() || texture == 0) return;
  Affine pm = toPixels_ * m;
  double bw = std::max(1e-9, box.width()), bh = std::max(1e-9, box.height());
  auto corner = [&](double px, double py, double u, double v) {
    // The paint is sampled over box, not over the quad, so several quads can share one gradient: a
    // quad from x = 50 to 75 in a box from 0 to 100 takes the colours at 0.5 and 0.75.
    verts_.push_back(vert(pm, px, py, shade(paint.sample((px - box.xMin) / bw, (py - box.yMin) / bh), tint, alpha), u, v));
  };
  verts_.clear();
  corner(x, y, 0, 0);
  corner(x + w, y, 1, 0);
  corner(x + w, y + h, 1, 1);
  corner(x, y + h, 0, 1);
  idx_.assign({0, 1, 2, 0, 2, 3});
  renderer_->drawTriangles(texture, verts_, idx_, grayscale);
}

void DrawContext::texturedQuad(const Affine& m, int texture, double x, double y, double w, double h, double u0,
                               double v0, double u1, double v1, Color c, bool grayscale) {
  if (!hasPixels() || texture == 0) return;
  verts_.clear();
  quadVertices(toPixels_ * m, x, y, w, h, u0, v0, u1, v1, c, verts_);
  idx_.assign({0, 1, 2, 0, 2, 3});
  renderer_->drawTriangles(texture, verts_, idx_, grayscale);
}

}  // namespace platform
