// Window and offscreen backends: SDL_Renderer (OpenGL), drawing into a target texture the size of the output.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/image_decode.h"
#include "platform/log.h"
#include "platform/renderer.h"

namespace platform {

namespace {

// Fonts stay open for the whole run and are closed at exit.
struct FontCache {
  // A null value marks a path and size that failed to open.
  std::map<std::pair<std::string, int>, TTF_Font*> fonts;
  // Fonts must be closed while the font library is still running, so TTF_Quit comes last.
  ~FontCache() {
    for (auto& [key, f] : fonts)
      if (f) TTF_CloseFont(f);
    if (TTF_WasInit()) TTF_Quit();
  }
};

// The returned font belongs to the cache, so callers must not close it. Null means an empty path,
// a library that would not start or a file that would not open.
TTF_Font* openFont(const std::string& path, int size) {
  static FontCache cache;
  auto& fonts = cache.fonts;
  if (path.empty()) return nullptr;
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  auto key = std::make_pair(path, size);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path.c_str(), size);
  if (!f) log("Font could not be opened: " + path);
  // A failure is stored too, so the same path and size is logged once and later calls get null
  // without touching the disk.
  fonts[key] = f;
  return f;
}

constexpr int kMeasureScale = 4;  // fonts are measured at 4x for sub-point precision

// The caller owns the returned surface and must free it; null means the picture could not be
// decoded or converted. The pixel loops here and in toGrey rely on this four-byte format, reading
// red, green, blue and alpha as p[0] to p[3].
SDL_Surface* loadSurface(const std::string& path, bool asMask) {
  SDL_Surface* raw = decodePictureFile(path);
  if (!raw) return nullptr;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return nullptr;
  if (asMask) {
    // Luminance becomes alpha; the colour is white.
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
      auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < s->w; ++x) {
        uint8_t* p = row + x * 4;
        // Weighted brightness, then scaled by the pixel's own alpha. Pure red gives 255 * 299 /
        // 1000 = 76; at alpha 128 that becomes 76 * 128 / 255 = 38.
        int lum = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
        lum = lum * p[3] / 255;
        p[0] = p[1] = p[2] = 255;
        p[3] = uint8_t(lum);
      }
    }
    SDL_UnlockSurface(s);
  }
  return s;
}

// Works in place on a surface from loadSurface and leaves alpha alone.
void toGrey(SDL_Surface* s) {
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      uint8_t* p = row + x * 4;
      uint8_t g = uint8_t((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
      p[0] = p[1] = p[2] = g;
    }
  }
  SDL_UnlockSurface(s);
}

class SdlRenderer : public Renderer {
public:
  // Each failure returns early with renderer_ or main_ still null. ok() then reports false, which
  // is how makeRenderer learns to fall back.
  SdlRenderer(bool visible, int w, int h, const std::string& title) : visible_(visible), w_(w), h_(h) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      log(std::string("Video could not start: ") + SDL_GetError());
      return;
    }
    // Hints must be set before the renderer and its textures exist, since SDL reads them at
    // creation.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI : SDL_WINDOW_HIDDEN);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
      log(std::string("Window could not be made: ") + SDL_GetError());
      return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    // The second try gives up acceleration but still demands render targets, because frames,
    // layers and masks are all drawn into textures.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
      log(std::string("Renderer could not be made: ") + SDL_GetError());
      return;
    }
    // On a high-density display the output can have more pixels than the window size asked for. A
    // hidden window keeps the requested size.
    if (visible) SDL_GetRendererOutputSize(renderer_, &w_, &h_);
    makeMainTarget();
    // Source colour is ignored: the target's colour and alpha are both multiplied by the source
    // alpha. A layer pixel with alpha 200 under mask alpha 128 ends near 100.
    multiply_ = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                           SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    // Result is source + target * (1 - source alpha). Blending into a cleared layer has already
    // multiplied colours by alpha, so ordinary blending would do it twice and darken soft edges.
    premultiplied_ = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                                SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                                SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  }

  // Textures go before the renderer that owns them, and the renderer before its window.
  ~SdlRenderer() override {
    for (auto& [id, t] : textures_) {
      SDL_DestroyTexture(t.tex);
      if (t.grey) SDL_DestroyTexture(t.grey);
    }
    for (auto& [k, v] : pool_)
      for (auto* t : v) SDL_DestroyTexture(t);
    if (main_) SDL_DestroyTexture(main_);
    if (shot_) SDL_FreeSurface(shot_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  bool ok() const { return renderer_ && main_; }
  bool hasPixels() const override { return ok(); }
  int outputWidth() const override { return w_; }
  int outputHeight() const override { return h_; }

  // The arguments are ignored in favour of the renderer's real pixel size. The new target has no
  // defined content until beginFrame clears it.
  void resize(int w, int h) override {
    if (!renderer_) return;
    SDL_GetRendererOutputSize(renderer_, &w_, &h_);
    (void)w;
    (void)h;
    if (main_) SDL_DestroyTexture(main_);
    makeMainTarget();
  }

  // Returns 0 on failure. When the picture decodes but no texture can be made, w and h are still
  // filled in; when it does not decode they are left untouched.
  int loadTexture(const std::string& path, int& w, int& h, bool asMask) override {
    SDL_Surface* s = loadSurface(path, asMask);
    if (!s) return 0;
    w = s->w;
    h = s->h;
    SDL_Texture* t = renderer_ ? SDL_CreateTextureFromSurface(renderer_, s) : nullptr;
    SDL_FreeSurface(s);
    if (!t) return 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    int id = ++nextId_;
    // Path and mask flag are kept so that greyOf can load the picture again.
    textures_[id] = {t, nullptr, path, asMask};
    return id;
  }

  // Renders the lines in white, so vertex colours can tint them, and stacks them one line skip
  // apart in a single texture.
  int textTexture(const std::string& fontPath, int pixelSize, const std::vector<std::string>& lines, int align,
                  int& w, int& h) override {
    TTF_Font* f = openFont(fontPath, pixelSize);
    if (!f || !renderer_) return 0;
    int lineH = TTF_FontLineSkip(f);
    std::vector<SDL_Surface*> rendered;
    // Starting at 1 keeps the surface valid when every line is empty.
    int maxW = 1;
    for (auto& l : lines) {
      // An empty line holds a null entry, which keeps its index and so its vertical space.
      SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(f, l.c_str(), SDL_Color{255, 255, 255, 255});
      rendered.push_back(s);
      if (s) maxW = std::max(maxW, s->w);
    }
    SDL_Surface* all = SDL_CreateRGBSurfaceWithFormat(0, maxW, std::max(1, lineH * int(lines.size())), 32,
                                                     SDL_PIXELFORMAT_ARGB8888);
    // Transparent white, not black, so filtering at glyph edges does not pull in a dark fringe.
    SDL_FillRect(all, nullptr, SDL_MapRGBA(all->format, 255, 255, 255, 0));
    for (size_t i = 0; i < rendered.size(); ++i) {
      SDL_Surface* s = rendered[i];
      if (!s) continue;
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      // Negative aligns left, 0 centres, positive aligns right. A 60 pixel line in a 100 pixel
      // block starts at 0, 20 or 40.
      SDL_Rect dst{align < 0 ? 0 : align == 0 ? (maxW - s->w) / 2 : maxW - s->w, int(i) * lineH, s->w, s->h};
      SDL_BlitSurface(s, nullptr, all, &dst);
      SDL_FreeSurface(s);
    }
    w = all->w;
    h = all->h;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, all);
    SDL_FreeSurface(all);
    if (!t) return 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    int id = ++nextId_;
    // The empty path tells greyOf there is no file to reload, so text is drawn with this same
    // texture in grayscale.
    textures_[id] = {t, nullptr, "", false};
    return id;
  }

  // An unknown id, 0 included, is ignored.
  void freeTexture(int id) override {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    SDL_DestroyTexture(it->second.tex);
    if (it->second.grey) SDL_DestroyTexture(it->second.grey);
    textures_.erase(it);
  }

  // Makes main_ the target for the frame. drawTriangles does not choose a target itself, so it
  // must run between this and endFrame.
  void beginFrame(Color clear) override {
    if (!ok()) return;
    SDL_SetRenderTarget(renderer_, main_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Uint8(clear.r * 255), Uint8(clear.g * 255), Uint8(clear.b * 255), 255);
    SDL_RenderClear(renderer_);
    layers_.clear();
  }

  // Draws into the current target, the top layer or main_. Texture 0 means plain vertex colours;
  // an id that is not loaded draws nothing.
  void drawTriangles(int texture, const std::vector<Vertex>& v, const std::vector<int>& indices,
                     bool grayscale) override {
    if (!ok() || v.empty()) return;
    SDL_Texture* tex = nullptr;
    if (texture) {
      auto it = textures_.find(texture);
      if (it == textures_.end()) return;
      tex = grayscale ? greyOf(it->second) : it->second.tex;
    }
    // Vertices are in output coordinates, but a layer's texture begins at its rectangle's corner.
    // With a layer at x 100, a vertex at 130 lands at 30.
    float ox = layers_.empty() ? 0 : float(layers_.back().rect.x), oy = layers_.empty() ? 0 : float(layers_.back().rect.y);
    sv_.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      Color c{v[i].r, v[i].g, v[i].b, v[i].a};
      // Untextured shapes get their grey from the vertex colour; textured ones get it from the
      // picture through greyOf.
      if (grayscale && !texture) c.r = c.g = c.b = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
      sv_[i].position = {v[i].x - ox, v[i].y - oy};
      // Clamped, then rounded by the added half: 0.5 gives 127.5 + 0.5 = 128.
      sv_[i].color = {Uint8(std::clamp(c.r, 0.f, 1.f) * 255 + 0.5f), Uint8(std::clamp(c.g, 0.f, 1.f) * 255 + 0.5f),
                      Uint8(std::clamp(c.b, 0.f, 1.f) * 255 + 0.5f), Uint8(std::clamp(c.a, 0.f, 1.f) * 255 + 0.5f)};
      sv_[i].tex_coord = {v[i].u, v[i].v};
    }
    if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    else SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);  // clears leave it off
    SDL_RenderGeometry(renderer_, tex, sv_.data(), int(sv_.size()), indices.data(), int(indices.size()));
  }

  // Redirects drawing into a texture of the rectangle's size until the matching popLayer. The
  // rectangle is in output coordinates, also when layers are nested.
  void pushLayer(PixelRect rect) override {
    if (!ok()) return;
    SDL_Texture* t = acquire(rect.w, rect.h);
    layers_.push_back({rect, t});
    SDL_SetRenderTarget(renderer_, t);
    // A pooled texture still holds its last picture, so it is overwritten with full transparency.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
  }

  void popLayer(int maskTexture, const std::vector<Vertex>& maskQuad, float alpha) override {
    if (!ok() || layers_.empty()) return;
    // Copied, because the entry is popped before the compositing below. It stays on the stack
    // until the mask is drawn, so that drawTriangles shifts the mask by this layer's origin.
    Layer layer = layers_.back();
    // The mask, drawn into a layer of its own: transparent where the mask picture does not reach.
    SDL_Texture* m = acquire(layer.rect.w, layer.rect.h);
    SDL_SetRenderTarget(renderer_, m);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The quad needs four corners in order around its edge. If it is empty or the texture is
    // unknown, nothing is drawn, the mask stays transparent and the whole layer disappears.
    drawTriangles(maskTexture, maskQuad, {0, 1, 2, 0, 2, 3}, false);
    // Layer *= mask alpha.
    SDL_SetRenderTarget(renderer_, layer.tex);
    SDL_SetTextureBlendMode(m, multiply_);
    SDL_RenderCopy(renderer_, m, nullptr, nullptr);
    release(m, layer.rect.w, layer.rect.h);
    layers_.pop_back();
    // Composite onto what lies below (premultiplied colours).
    SDL_SetRenderTarget(renderer_, layers_.empty() ? main_ : layers_.back().tex);
    SDL_SetTextureBlendMode(layer.tex, premultiplied_);
    Uint8 a = Uint8(std::clamp(alpha, 0.f, 1.f) * 255);
    // Colours are premultiplied, so they must be scaled together with alpha. An alpha of 0.5 gives
    // 127 for all four.
    SDL_SetTextureColorMod(layer.tex, a, a, a);
    SDL_SetTextureAlphaMod(layer.tex, a);
    // The target may itself be a layer. A layer at (120, 80) inside one at (100, 50) is placed at
    // (20, 30).
    int ox = layers_.empty() ? 0 : layers_.back().rect.x, oy = layers_.empty() ? 0 : layers_.back().rect.y;
    SDL_Rect dst{layer.rect.x - ox, layer.rect.y - oy, layer.rect.w, layer.rect.h};
    SDL_RenderCopy(renderer_, layer.tex, nullptr, &dst);
    // The texture returns to the pool and may next serve as a mask, where a leftover alpha factor
    // would weaken the masking.
    SDL_SetTextureColorMod(layer.tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(layer.tex, 255);
    release(layer.tex, layer.rect.w, layer.rect.h);
  }

  // Only a visible window gets the picture copied and presented; offscreen it stays in main_,
  // where grab reads it.
  void endFrame() override {
    if (!ok()) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (visible_) {
      SDL_SetTextureBlendMode(main_, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(renderer_, main_, nullptr, nullptr);
      SDL_RenderPresent(renderer_);
    }
    pixelsValid_ = false;
  }

  bool writePNG(const std::string& path) override {
    if (!grab()) return false;
    return IMG_SavePNG(shot_, path.c_str()) == 0;
  }

  // Coordinates count from the top left in output pixels; outside the picture the result is false.
  // grab() must be tested first, since it creates shot_.
  bool readPixel(int x, int y, Color& out) override {
    if (!grab() || x < 0 || y < 0 || x >= shot_->w || y >= shot_->h) return false;
    auto* p = static_cast<uint8_t*>(shot_->pixels) + y * shot_->pitch + x * 4;
    out = {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
    return true;
  }

private:
  struct Tex {
    SDL_Texture* tex;
    // Made by greyOf on the first grayscale draw, null until then.
    SDL_Texture* grey;
    std::string path;
    bool mask;
  };
  struct Layer {
    PixelRect rect;
    SDL_Texture* tex;
  };
  bool visible_;
  int w_, h_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* main_ = nullptr;
  SDL_BlendMode multiply_{}, premultiplied_{};
  std::unordered_map<int, Tex> textures_;
  // Raised before use, so ids start at 1 and 0 is free to mean no texture.
  int nextId_ = 0;
  std::vector<Layer> layers_;
  // Idle layer textures by width and height; those in use are not listed here.
  std::map<std::pair<int, int>, std::vector<SDL_Texture*>> pool_;
  std::vector<SDL_Vertex> sv_;
  SDL_Surface* shot_ = nullptr;
  // True while shot_ matches main_ as last read; endFrame clears it.
  bool pixelsValid_ = false;

  void makeMainTarget() {
    main_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w_, h_);
    if (!main_) log(std::string("Render target could not be made: ") + SDL_GetError());
  }

  // The texture may come with old content and an old blend mode, so callers clear it and set the
  // mode they need.
  SDL_Texture* acquire(int w, int h) {
    auto& v = pool_[{w, h}];
    if (!v.empty()) {
      SDL_Texture* t = v.back();
      v.pop_back();
      return t;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
  }
  // The size must be the one given to acquire, or a later caller would get a texture of the wrong
  // size. At most 8 idle textures are kept per size.
  void release(SDL_Texture* t, int w, int h) {
    auto& v = pool_[{w, h}];
    if (v.size() < 8) v.push_back(t);
    else SDL_DestroyTexture(t);
  }

  // The grey copy is built from the file and then kept. Without a path, or when loading fails, the
  // coloured texture is used instead.
  SDL_Texture* greyOf(Tex& t) {
    if (t.grey) return t.grey;
    if (t.path.empty()) return t.tex;
    SDL_Surface* s = loadSurface(t.path, t.mask);
    if (!s) return t.tex;
    toGrey(s);
    t.grey = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    return t.grey ? t.grey : t.tex;
  }

  // Reads main_ back into shot_, at most once per finished frame as long as the read succeeds,
  // since reading from the graphics card is slow.
  bool grab() {
    if (!ok()) return false;
    if (pixelsValid_ && shot_) return true;
    if (!shot_ || shot_->w != w_ || shot_->h != h_) {
      if (shot_) SDL_FreeSurface(shot_);
      shot_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ABGR8888);
    }
    SDL_SetRenderTarget(renderer_, main_);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, shot_->pixels, shot_->pitch);
    // Leaves the window as target, so call this between endFrame and the next beginFrame.
    SDL_SetRenderTarget(renderer_, nullptr);
    pixelsValid_ = rc == 0;
    return pixelsValid_;
  }
};

// No pixels: texture sizes and text metrics only.
class NullRenderer : public Renderer {
public:
  NullRenderer(int w, int h) : w_(w), h_(h) {}
  bool hasPixels() const override { return false; }
  int outputWidth() const override { return w_; }
  int outputHeight() const override { return h_; }
  // Reports the picture's size but returns 0, as there is no texture. A picture that cannot be
  // decoded is remembered as 0 by 0 and not tried again.
  int loadTexture(const std::string& path, int& w, int& h, bool) override {
    // Only the header is needed; SDL_image reads the whole file, so cache sizes.
    static std::unordered_map<std::string, std::pair<int, int>> sizes;
    auto it = sizes.find(path);
    if (it == sizes.end()) {
      SDL_Surface* s = decodePictureFile(path);
      std::pair<int, int> wh{0, 0};
      if (s) {
        wh = {s->w, s->h};
        SDL_FreeSurface(s);
      }
      it = sizes.emplace(path, wh).first;
    }
    w = it->second.first;
    h = it->second.second;
    return 0;
  }
  int textTexture(const std::string&, int, const std::vector<std::string>&, int, int& w, int& h) override {
    w = h = 0;
    return 0;
  }
  void freeTexture(int) override {}
  void beginFrame(Color) override {}
  void drawTriangles(int, const std::vector<Vertex>&, const std::vector<int>&, bool) override { ++calls_; }
  void pushLayer(PixelRect) override {}
  void popLayer(int, const std::vector<Vertex>&, float) override {}
  void endFrame() override {}
  bool writePNG(const std::string&) override { return false; }
  bool readPixel(int, int, Color&) override { return false; }

private:
  int w_, h_;
  long calls_ = 0;
};

}  // namespace

// Needs no renderer, so it works with the null backend too. Size 12.3 opens the font at 49, and a
// measured 130 comes back as 32.5.
double TextMetrics::lineWidth(const std::string& fontPath, double size, const std::string& line) {
  if (line.empty()) return 0;
  TTF_Font* f = openFont(fontPath, std::max(1, int(std::lround(size * kMeasureScale))));
  // Estimate without a font: 10 bytes at size 20 give 120. It counts bytes, so characters beyond
  // ASCII count more than once.
  if (!f) return double(line.size()) * size * 0.6;
  int w = 0, h = 0;
  TTF_SizeUTF8(f, line.c_str(), &w, &h);
  return double(w) / kMeasureScale;
}

// Uses the same scaled font as lineWidth; without one, size 20 gives 24.
double TextMetrics::lineHeight(const std::string& fontPath, double size) {
  TTF_Font* f = openFont(fontPath, std::max(1, int(std::lround(size * kMeasureScale))));
  if (!f) return size * 1.2;
  return double(TTF_FontLineSkip(f)) / kMeasureScale;
}

// Does not return null: when the SDL renderer is not usable, it is destroyed and the null one
// takes over with the requested size.
std::unique_ptr<Renderer> makeRenderer(BackendKind kind, int width, int height, const std::string& title) {
  if (kind != BackendKind::Null) {
    auto r = std::make_unique<SdlRenderer>(kind == BackendKind::Window, width, height, title);
    if (r->ok()) return r;
    log("Falling back to the null backend");
  }
  return std::make_unique<NullRenderer>(width, height);
}

}  // namespace platform
