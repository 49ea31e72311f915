#pragma once
// The display tree: groups, shapes, images, sprites and texts, drawn by a Renderer.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/types.h"

namespace platform {

class Group;
class Renderer;
class DrawContext;
struct Body;

using ObjectPtr = std::shared_ptr<DisplayObject>;
using GroupPtr = std::shared_ptr<Group>;

// A loaded picture: its size in content points and the renderer's texture.
struct Texture {
  std::string path;   // the file actually loaded (the "@2x" variant when chosen)
  double width = 0;   // content points
  double height = 0;
  int pixelWidth = 0, pixelHeight = 0;
  int id = 0;         // renderer texture id (0 on the null backend)
};
using TexturePtr = std::shared_ptr<Texture>;

// Set by the physics world: keeps a body in step with its object.
namespace physicsHooks {
extern void (*moveBody)(DisplayObject&);
extern void (*removeBody)(DisplayObject&);
}  // namespace physicsHooks

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
  virtual ~DisplayObject();

  double x = 0, y = 0, rotation = 0, xScale = 1, yScale = 1, alpha = 1;
  double anchorX = 0.5, anchorY = 0.5;
  bool isVisible = true;
  bool isHitTestable = false;  // receives touches even when hidden or transparent

  // Game fields that handlers dispatch on.
  std::string name, id, type;
  int index = 0;

  Paint fill = Paint::solid({1, 1, 1, 1});
  Color strokeColor{0, 0, 0, 0};
  double strokeWidth = 0;
  Color tint{1, 1, 1, 1};  // multiplies every drawn colour
  bool grayscale = false;

  Body* body = nullptr;  // set by the physics world

  void setFillColor(float r, float g, float b, float a = 1) { fill = Paint::solid({r, g, b, a}); }
  void setFillColor(float grey) { setFillColor(grey, grey, grey, 1); }
  void setFill(const Paint& p) { fill = p; }
  void setStrokeColor(float r, float g, float b, float a = 1) { strokeColor = {r, g, b, a}; }
  void scale(double sx, double sy) { xScale *= sx; yScale *= sy; }
  void translate(double dx, double dy);
  void rotate(double deg) { rotation += deg; }
  void setPosition(double nx, double ny);

  // Own size before scaling (content points). Setting it resizes shapes and stretches pictures.
  virtual double width() const { return width_; }
  virtual double height() const { return height_; }
  virtual void setWidth(double w) { width_ = w; }
  virtual void setHeight(double h) { height_ = h; }
  double contentWidth() const { return contentBounds().width(); }
  double contentHeight() const { return contentBounds().height(); }

  Group* parent() const { return parent_; }
  GroupPtr parentPtr() const;
  void removeSelf();
  bool isRemoved() const { return removed_; }
  void toFront();
  void toBack();

  // Transforms.
  Affine localTransform() const;   // local geometry -> parent
  Affine contentTransform() const; // local geometry -> content (stage)
  Point localToContent(double lx, double ly) const;  // from the object's origin-based coordinates
  Point contentToLocal(double cx, double cy) const;
  Bounds contentBounds() const;
  // Local geometry box (before the anchor offset is applied).
  virtual Bounds localBounds() const { return {0, 0, width(), height()}; }
  // Offset applied before the anchor: shapes keep their geometry in [0,w]x[0,h].
  virtual Point anchorOffset() const { return {-anchorX * width(), -anchorY * height()}; }

  // Mask (white shows, black hides), centred on the object's origin.
  void setMask(const std::string& file);
  void clearMask() { mask_.reset(); }
  bool hasMask() const { return mask_ != nullptr; }
  double maskX = 0, maskY = 0, maskScaleX = 1, maskScaleY = 1, maskRotation = 0;
  const TexturePtr& mask() const { return mask_; }

  // Touch and tap listeners; a listener returning true stops propagation.
  ListenerId addEventListener(const std::string& event, Listener fn) { return listeners_.add(event, std::move(fn)); }
  bool removeEventListener(ListenerId lid) { return listeners_.remove(lid); }
  void removeEventListeners(const std::string& event) { listeners_.removeAll(event); }
  bool hasEventListener(const std::string& event) const { return listeners_.has(event); }
  bool dispatchEvent(Event& e, bool stopOnHandled = true) { return listeners_.dispatch(e, stopOnHandled); }

  // Drawing and hit testing (used by the stage).
  virtual void draw(DrawContext& ctx, const Affine& toContent, float parentAlpha) const;
  virtual bool hitLocal(double lx, double ly) const;  // point in local geometry
  bool visibleForHit() const;

protected:
  friend class Group;
  Group* parent_ = nullptr;
  bool removed_ = false;
  double width_ = 0, height_ = 0;
  TexturePtr mask_;
  ListenerList listeners_;
  virtual void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const {}
  void drawMasked(DrawContext& ctx, const Affine& toContent, float alpha,
                  const std::function<void()>& body) const;
};

class Group : public DisplayObject {
public:
  Group() { anchorX = anchorY = 0; }
  ~Group() override;  // children held elsewhere outlive it without a parent
  void insert(ObjectPtr child);
  void insert(size_t index, ObjectPtr child);  // index 0 = bottom
  void remove(const ObjectPtr& child);
  void remove(size_t index);
  void removeAllChildren();
  size_t numChildren() const { return children_.size(); }
  const ObjectPtr& child(size_t i) const { return children_.at(i); }
  const std::vector<ObjectPtr>& children() const { return children_; }
  int indexOf(const DisplayObject* obj) const;

  double width() const override { return localChildBounds().width(); }
  double height() const override { return localChildBounds().height(); }
  Bounds localBounds() const override { return localChildBounds(); }
  Point anchorOffset() const override { return {0, 0}; }
  Bounds localChildBounds() const;

  void draw(DrawContext& ctx, const Affine& toContent, float parentAlpha) const override;
  bool hitLocal(double lx, double ly) const override;

  template <class T, class... A>
  std::shared_ptr<T> make(A&&... args) {
    auto p = std::make_shared<T>(std::forward<A>(args)...);
    insert(p);
    return p;
  }

private:
  friend class DisplayObject;
  std::vector<ObjectPtr> children_;
};

class RectShape : public DisplayObject {
public:
  RectShape(double w, double h, double cornerRadius = 0) : cornerRadius(cornerRadius) { width_ = w; height_ = h; }
  double cornerRadius;
protected:
  void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const override;
};

class CircleShape : public DisplayObject {
public:
  explicit CircleShape(double r) : radius_(r) { width_ = height_ = 2 * r; }
  double radius() const { return radius_; }
  void setRadius(double r) { radius_ = r; width_ = height_ = 2 * r; }
  void setWidth(double w) override { setRadius(w / 2); }
  void setHeight(double h) override { setRadius(h / 2); }
  bool hitLocal(double lx, double ly) const override;
protected:
  double radius_;
  void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const override;
};

// A polyline; its points are relative to the object's position (the first point is at the origin).
class LineShape : public DisplayObject {
public:
  LineShape(double x1, double y1, double x2, double y2);
  void append(double px, double py);  // content/parent coordinates, like the first points
  const std::vector<Point>& points() const { return points_; }
  Bounds localBounds() const override;
  Point anchorOffset() const override { return {0, 0}; }
  double width() const override { return localBounds().width(); }
  double height() const override { return localBounds().height(); }
protected:
  std::vector<Point> points_;
  void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const override;
};

// A picture from a file. Fill colour multiplies it.
class ImageObject : public DisplayObject {
public:
  // Loads file (the "@2x" variant at pixel scale 2 or more); w/h 0 means the file's own size.
  explicit ImageObject(const std::string& file, double w = 0, double h = 0, bool fullResolution = false);
  const TexturePtr& texture() const { return texture_; }
  bool loaded() const { return texture_ != nullptr; }
  bool hitLocal(double lx, double ly) const override;
protected:
  TexturePtr texture_;
  void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const override;
};

// Frames on one picture.
struct SheetFrame {
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;                  // on the sheet, sheet points
  double sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;  // untrimmed box (== frame when not trimmed)
};

// A frame table file: {"sheetContentWidth","sheetContentHeight","frames":[{name,x,y,width,height,
// sourceX,sourceY,sourceWidth,sourceHeight}]}. False (and a log line) when it cannot be read.
struct FrameTable {
  std::vector<SheetFrame> frames;
  double contentWidth = 0, contentHeight = 0;
};
bool loadFrameTable(const std::string& tableFile, FrameTable& out);
// The same from the table's text; false, leaving out alone, when it is no frame table.
bool parseFrameTable(const std::string& text, FrameTable& out);

class ImageSheet {
public:
  // file: the picture; table: JSON frame table {"sheetContentWidth","sheetContentHeight","frames":[...]}.
  static std::shared_ptr<ImageSheet> load(const std::string& file, const std::string& tableFile);
  static std::shared_ptr<ImageSheet> fromFrames(const std::string& file, std::vector<SheetFrame> frames,
                                                double contentWidth, double contentHeight);
  const std::vector<SheetFrame>& frames() const { return frames_; }
  size_t frameCount() const { return frames_.size(); }
  const SheetFrame& frame(int oneBased) const { return frames_.at(size_t(oneBased - 1)); }
  std::optional<int> frameIndex(const std::string& name) const;  // 1-based
  double contentWidth() const { return contentW_; }
  double contentHeight() const { return contentH_; }
  const TexturePtr& texture() const { return texture_; }
private:
  std::vector<SheetFrame> frames_;
  std::map<std::string, int> index_;
  double contentW_ = 0, contentH_ = 0;
  TexturePtr texture_;
};
using SheetPtr = std::shared_ptr<ImageSheet>;

struct SpriteSequence {
  std::string name;
  std::vector<int> frames;  // 1-based frame numbers; empty with start/count below
  int start = 1, count = 1;
  double time = 0;          // ms for the whole sequence; 0 = one frame per display frame
  int loopCount = 0;        // 0 = for ever
  std::vector<int> frameList() const;
};

class Sprite : public DisplayObject {
public:
  Sprite(SheetPtr sheet, std::vector<SpriteSequence> sequences);
  void setSequence(const std::string& name);
  void setFrame(int frameInSequence);  // 1-based within the sequence
  void play();
  void pause();
  bool isPlaying() const { return playing_; }
  const std::string& sequence() const { return seqName_; }
  int frame() const { return frameInSeq_; }          // 1-based within the sequence
  int sheetFrame() const;                            // 1-based on the sheet
  int numFrames() const;
  const SheetPtr& sheet() const { return sheet_; }
  void update(double nowMs);  // advances a playing sprite (called by the frame loop)
  bool hitLocal(double lx, double ly) const override;
protected:
  SheetPtr sheet_;
  std::vector<SpriteSequence> sequences_;
  const SpriteSequence* seq_ = nullptr;
  std::string seqName_;
  int frameInSeq_ = 1;
  bool playing_ = false;
  double startTime_ = 0;
  int loopsDone_ = 0;
  void applyFrameSize();
  void fireSpriteEvent(const std::string& phase);
  void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const override;
};

class TextObject : public DisplayObject {
public:
  enum class Align { Left, Center, Right };
  TextObject(std::string text, std::string font, double fontSize, double boxWidth = 0, Align align = Align::Left);
  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  const std::string& font() const { return font_; }
  double fontSize() const { return size_; }
  void setFontSize(double s);
  Align align() const { return align_; }
  bool embossed = false;
  Color highlight{1, 1, 1, 0.6f}, shadow{0, 0, 0, 0.6f};
  // Lines after wrapping into the box width.
  const std::vector<std::string>& lines() const { return lines_; }
  // Width of the widest line as drawn; may exceed a box width when one word is longer than the box.
  double inkWidth() const;
protected:
  std::string text_, font_;
  double size_;
  double boxWidth_;
  Align align_;
  std::vector<std::string> lines_;
  std::vector<double> lineWidths_;
  mutable TexturePtr cache_;  // rendered text
  mutable std::string cacheKey_;
  void layout();
  void drawSelf(DrawContext& ctx, const Affine& m, float alpha) const override;
};

// Convenience constructors in the style the game uses: each makes the object, adds it to the parent
// (when given) and returns it.
namespace display {
std::shared_ptr<Group> newGroup(Group* parent = nullptr);
std::shared_ptr<RectShape> newRect(Group* parent, double x, double y, double w, double h);
std::shared_ptr<RectShape> newRoundedRect(Group* parent, double x, double y, double w, double h, double r);
std::shared_ptr<CircleShape> newCircle(Group* parent, double x, double y, double r);
std::shared_ptr<LineShape> newLine(Group* parent, double x1, double y1, double x2, double y2);
std::shared_ptr<ImageObject> newImage(Group* parent, const std::string& file, double x = 0, double y = 0);
std::shared_ptr<ImageObject> newImageRect(Group* parent, const std::string& file, double w, double h);
std::shared_ptr<Sprite> newSprite(Group* parent, SheetPtr sheet, std::vector<SpriteSequence> seqs);
std::shared_ptr<TextObject> newText(Group* parent, const std::string& text, double x, double y,
                                    const std::string& font, double size, double width = 0,
                                    TextObject::Align align = TextObject::Align::Left);
std::shared_ptr<TextObject> newEmbossedText(Group* parent, const std::string& text, double x, double y,
                                            const std::string& font, double size, double width = 0,
                                            TextObject::Align align = TextObject::Align::Left);
// Screen metrics.
double contentWidth();   // 568
double contentHeight();  // 320
double pixelScale();     // device pixels per content point
double screenOriginX();  // content x of the window's left edge (negative in letterbox)
double screenOriginY();
double actualContentWidth();
double actualContentHeight();
// Stage and its layers.
Group& stage();
Group& belowSceneLayer();
Group& sceneLayer();
Group& aboveSceneLayer();
Group& overlayTopLayer();   // loading screen and similar, above the scenes
Group& nativeLayer();       // alerts and other native stand-ins: always on top
void setFocus(const ObjectPtr& obj, int touchId = 0);  // nullptr releases
ObjectPtr focus(int touchId = 0);
void setDefaultBackground(Color c);
Color defaultBackground();
// Objects under a content point, front to back (for the harness and the touch dispatcher).
std::vector<ObjectPtr> objectsAt(double x, double y);
// Texture loading honours the "@2x" rule; shared cache.
TexturePtr loadTexture(const std::string& file, bool fullResolution = false);
TexturePtr loadMaskTexture(const std::string& file);  // luminance becomes alpha
TexturePtr loadTextureAs(const std::string& file, bool fullResolution, bool asMask);
void resetStage();                 // a fresh stage (tests); drops the texture cache
void updateSprites(double nowMs);  // frame loop
std::string resolveResource(const std::string& file);  // full path in the resource directory
}  // namespace display

}  // namespace platform
