#pragma once
// Internal: turns display-tree geometry (content points) into renderer triangles (output pixels).
#include <vector>

#include "platform/renderer.h"
#include "platform/types.h"

namespace platform {

class DrawContext {
public:
  DrawContext(Renderer* r, Affine contentToPixels) : renderer_(r), toPixels_(contentToPixels) {}
  Renderer* renderer() const { return renderer_; }
  bool hasPixels() const { return renderer_ && renderer_->hasPixels(); }
  const Affine& toPixels() const { return toPixels_; }
  double pixelsPerPoint() const;

  // Filled polygon given in local geometry; paint sampled over the box (bx,by,bw,bh).
  void fillPolygon(const Affine& m, const std::vector<Point>& pts, const Paint& paint, Color tint, float alpha,
                   const Bounds& box, bool grayscale);
  // Filled rectangle with a mesh fine enough for radial gradients.
  void fillRect(const Affine& m, double w, double h, const Paint& paint, Color tint, float alpha, bool grayscale);
  // Stroke of a polyline (closed or open) of the given width.
  void strokePolyline(const Affine& m, const std::vector<Point>& pts, bool closed, double width, Color c,
                      float alpha, bool grayscale);
  // Textured quad: local rect (x,y,w,h) with texture coordinates (u0,v0)-(u1,v1).
  void texturedQuad(const Affine& m, int texture, double x, double y, double w, double h, double u0, double v0,
                    double u1, double v1, Color c, bool grayscale);
  // Textured quad whose corners take the paint's colours over the box (gradient-filled text).
  void texturedQuadPaint(const Affine& m, int texture, double x, double y, double w, double h, const Paint& paint,
                         Color tint, float alpha, const Bounds& box, bool grayscale);
  void quadVertices(const Affine& m, double x, double y, double w, double h, double u0, double v0, double u1,
                    double v1, Color c, std::vector<Vertex>& out) const;

private:
  Renderer* renderer_;
  Affine toPixels_;
  std::vector<Vertex> verts_;
  std::vector<int> idx_;
};

}  // namespace platform
