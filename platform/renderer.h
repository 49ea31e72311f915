#pragma once
// The drawing interface the display tree talks to; backends implement it.
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct Vertex {
  float x, y;        // output pixels
  float r, g, b, a;  // 0..1
  float u, v;        // texture coordinates 0..1
};

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Renderer {
public:
  virtual ~Renderer() = default;
  virtual bool hasPixels() const = 0;
  virtual int outputWidth() const = 0;
  virtual int outputHeight() const = 0;
  virtual void resize(int w, int h) {}

  // Textures: 0 means "none". Pixel sizes are reported back.
  virtual int loadTexture(const std::string& path, int& w, int& h, bool asMask) = 0;
  // Text rendered into one texture: lines are drawn left, centre or right aligned (align -1/0/1).
  virtual int textTexture(const std::string& fontPath, int pixelSize, const std::vector<std::string>& lines,
                          int align, int& w, int& h) = 0;
  virtual void freeTexture(int id) = 0;

  virtual void beginFrame(Color clear) = 0;
  virtual void drawTriangles(int texture, const std::vector<Vertex>& v, const std::vector<int>& indices,
                             bool grayscale = false) = 0;
  // Masked drawing: draws after pushLayer go to a transparent layer covering rect; popLayer keeps only
  // what the mask quad (4 vertices, luminance mask texture) shows, then composites the layer.
  virtual void pushLayer(PixelRect rect) = 0;
  virtual void popLayer(int maskTexture, const std::vector<Vertex>& maskQuad, float alpha) = 0;
  virtual void endFrame() = 0;
  virtual bool writePNG(const std::string& path) = 0;
  // Reads one pixel of the last finished frame (tests); false without pixels.
  virtual bool readPixel(int x, int y, Color& out) = 0;
};

// Text measuring shared by every backend (SDL_ttf, no pixels needed).
struct TextMetrics {
  static double lineWidth(const std::string& fontPath, double size, const std::string& line);
  static double lineHeight(const std::string& fontPath, double size);
};

enum class BackendKind { Window, Offscreen, Null };
std::unique_ptr<Renderer> makeRenderer(BackendKind kind, int width, int height, const std::string& title);

}  // namespace platform
