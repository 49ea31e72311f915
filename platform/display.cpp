/*
 * Keeps a tree of drawable objects, paints it and finds which objects lie under a point. Drawing
 * runs from a group to its children, multiplying transforms and alpha on the way down; hit testing
 * runs the same transforms backwards, front to back. Groups own their children through shared
 * pointers while each child holds a raw pointer to its parent, so insertion, removal and
 * destruction keep the two in step. The stage, its layers, touch focus, the texture cache and the
 * list of playing sprites are shared by the whole process. Sprites advance only when updateSprites
 * is called with the current time.
 */
#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/draw.h"
#include "platform/image_io.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/storage.h"

namespace platform {

namespace physicsHooks {
// Both hooks stay null until something installs them, so each call site tests the pointer first.
// They keep this code free of a direct dependency on physics.
void (*moveBody)(DisplayObject&) = nullptr;
void (*removeBody)(DisplayObject&) = nullptr;
}  // namespace physicsHooks

// ---------------------------------------------------------------- paint

Color Paint::sample(double u, double v) const {
  // Blends two colours with t held to 0..1, so a point beyond either end of a gradient takes the
  // end colour instead of overshooting.
  auto mix = [](Color a, Color b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return Color{float(a.r + (b.r - a.r) * t), float(a.g + (b.g - a.g) * t), float(a.b + (b.b - a.b) * t),
                 float(a.a + (b.a - a.a) * t)};
  };
  switch (kind) {
    case Kind::Linear: {
      double r = angle * M_PI / 180.0;
      double dx = -std::sin(r), dy = std::cos(r);  // 0 deg: top to bottom
      // Projects the point, measured from the centre, onto the gradient direction and divides by
      // the box's half extent that way, so t spans exactly 0 to 1 between opposite edges or
      // corners. At 0 degrees t equals v; at 90 degrees it is 1 - u, which puts color1 on the
      // right edge.
      double t = ((u - 0.5) * dx + (v - 0.5) * dy) / (std::abs(dx) * 0.5 + std::abs(dy) * 0.5) * 0.5 + 0.5;
      return mix(color1, color2, t);
    }
    case Kind::Radial: {
      // Dividing by the aspect ratio stretches the circle into an ellipse; the small floor
      // prevents a division by zero.
      double du = (u - centerX), dv = (v - centerY) / std::max(1e-6, aspectRatio);
      double d = std::sqrt(du * du + dv * dv);
      // When the outer radius is not larger than the inner one there is no span to blend over, so
      // the result is a hard edge: color1 up to innerRadius, color2 beyond it.
      double t = outerRadius > innerRadius ? (d - innerRadius) / (outerRadius - innerRadius) : (d > innerRadius);
      return mix(color1, color2, t);
    }
    case Kind::None: return {0, 0, 0, 0};
    default: return color1;
  }
}

// ---------------------------------------------------------------- display object

DisplayObject::~DisplayObject() = default;

// A child may outlive its group if someone else holds a reference. Clearing the raw back pointer
// keeps it from pointing at a destroyed parent.
Group::~Group() {
  for (auto& c : children_) c->parent_ = nullptr;
}

void DisplayObject::translate(double dx, double dy) { setPosition(x + dx, y + dy); }

// The coordinates are stored before the hook runs, so the hook sees the new position on the
// object. Writing x or y directly skips the hook and leaves an attached body where it was.
void DisplayObject::setPosition(double nx, double ny) {
  x = nx;
  y = ny;
  if (body && physicsHooks::moveBody) physicsHooks::moveBody(*this);
}

// The parent is stored as a raw pointer; this turns it into an owning one, which requires the
// parent group itself to be held by a shared_ptr.
GroupPtr DisplayObject::parentPtr() const {
  if (!parent_) return nullptr;
  return std::static_pointer_cast<Group>(parent_->shared_from_this());
}

namespace {
// Calls the physics hook for the object and then for everything below it, since a body may sit at
// any depth of the removed subtree.
void markRemoved(DisplayObject& o) {
  if (o.body && physicsHooks::removeBody) physicsHooks::removeBody(o);
  if (auto* g = dynamic_cast<Group*>(&o))
    for (auto& c : g->children()) markRemoved(*c);
}
}  // namespace

// Takes the object out of the tree in three steps: physics hooks for the subtree, removed flags
// for the subtree, then the unlink from the parent. Descendants stay attached to their own groups,
// so a removed group can be inserted again as a whole. A second call does nothing.
void DisplayObject::removeSelf() {
  if (removed_) return;
  markRemoved(*this);
  // An explicit stack walks the subtree, so flagging does not recurse.
  std::vector<DisplayObject*> stack{this};
  while (!stack.empty()) {
    auto* o = stack.back();
    stack.pop_back();
    o->removed_ = true;
    if (auto* g = dynamic_cast<Group*>(o))
      for (auto& c : g->children_) stack.push_back(c.get());
  }
  if (parent_) {
    auto keep = shared_from_this();  // the parent may hold the last reference
    Group* p = parent_;
    parent_ = nullptr;
    std::erase_if(p->children_, [this](const ObjectPtr& c) { return c.get() == this; });
  }
}

// Later entries in the child list draw over earlier ones, so moving to the end brings the object
// to the front. The local shared pointer keeps it alive between the erase and the push.
void DisplayObject::toFront() {
  if (!parent_) return;
  auto self = shared_from_this();
  auto& v = parent_->children_;
  std::erase_if(v, [this](const ObjectPtr& c) { return c.get() == this; });
  v.push_back(self);
}

// The mirror of toFront: the first entry is drawn first, underneath its siblings.
void DisplayObject::toBack() {
  if (!parent_) return;
  auto self = shared_from_this();
  auto& v = parent_->children_;
  std::erase_if(v, [this](const ObjectPtr& c) { return c.get() == this; });
  v.insert(v.begin(), self);
}

// Read from right to left: the anchor offset is applied first, then scale, rotation and position.
// Scaling and turning therefore happen around the anchor, not around the box corner.
Affine DisplayObject::localTransform() const {
  Point off = anchorOffset();
  return Affine::translate(x, y) * Affine::rotateDeg(rotation) * Affine::scale(xScale, yScale) *
         Affine::translate(off.x, off.y);
}

namespace {
// Maps the object's own origin space to content space, leaving out its anchor offset, so local (0,
// 0) lands on the object's position. Each ancestor is multiplied on the left: an object at x 10 in
// a group at x 100 with scale 2 ends up at 100 + 2 * 10 = 120.
Affine originTransform(const DisplayObject& o) {
  Affine m = Affine::translate(o.x, o.y) * Affine::rotateDeg(o.rotation) * Affine::scale(o.xScale, o.yScale);
  for (const Group* p = o.parent(); p; p = p->parent()) m = (Affine::translate(p->x, p->y) *
      Affine::rotateDeg(p->rotation) * Affine::scale(p->xScale, p->yScale)) * m;
  return m;
}
// All four corners are needed because rotation can make any of them the extreme one: a 10 by 2 box
// turned by 90 degrees becomes 2 by 10. The result is an upright box around the turned shape, so
// it can be larger than the shape.
Bounds transformBounds(const Affine& m, const Bounds& b) {
  Point c[4] = {m.apply(b.xMin, b.yMin), m.apply(b.xMax, b.yMin), m.apply(b.xMax, b.yMax), m.apply(b.xMin, b.yMax)};
  Bounds r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (auto& p : c) {
    r.xMin = std::min(r.xMin, p.x); r.yMin = std::min(r.yMin, p.y);
    r.xMax = std::max(r.xMax, p.x); r.yMax = std::max(r.yMax, p.y);
  }
  return r;
}
}  // namespace

// Adds the anchor offset to the origin transform, so this one maps box coordinates, the space of
// localBounds and hitLocal. localToContent and contentToLocal work from the anchor point instead;
// the two spaces must not be mixed.
Affine DisplayObject::contentTransform() const {
  Point off = anchorOffset();
  return originTransform(*this) * Affine::translate(off.x, off.y);
}

Point DisplayObject::localToContent(double lx, double ly) const { return originTransform(*this).apply(lx, ly); }
Point DisplayObject::contentToLocal(double cx, double cy) const {
  return originTransform(*this).inverse().apply(cx, cy);
}

Bounds DisplayObject::contentBounds() const { return transformBounds(contentTransform(), localBounds()); }

// A mask that cannot be loaded is logged and leaves the object without one, so it draws in full.
// Offset and scale return to their defaults on every call, so set them after this and not before.
void DisplayObject::setMask(const std::string& file) {
  mask_ = display::loadMaskTexture(file);
  if (!mask_) log("Mask not found: " + file);
  maskX = maskY = 0;
  maskScaleX = maskScaleY = 1;
}

// isHitTestable lets a hidden or fully transparent object still take touches.
bool DisplayObject::visibleForHit() const { return (isVisible && alpha > 0) || isHitTestable; }

bool DisplayObject::hitLocal(double lx, double ly) const {
  Bounds b = localBounds();
  return b.contains(lx, ly);
}

// The parent's transform and alpha arrive already accumulated. The object adds its own and passes
// the products to drawSelf, which must not apply x, y, rotation, scale or alpha again.
void DisplayObject::draw(DrawContext& ctx, const Affine& parentToContent, float parentAlpha) const {
  if (!isVisible || alpha <= 0) return;
  Affine m = parentToContent * localTransform();
  float a = float(parentAlpha * alpha);
  if (mask_) {
    drawMasked(ctx, parentToContent, a, [&] { drawSelf(ctx, m, a); });
  } else {
    drawSelf(ctx, m, a);
  }
}

// Draws body into an off-screen layer and puts that layer back through the mask texture. Without
// pixels to draw on, or without a mask texture id, body runs unmasked.
void DisplayObject::drawMasked(DrawContext& ctx, const Affine& parentToContent, float alpha,
                               const std::function<void()>& body) const {
  if (!ctx.hasPixels() || mask_->id == 0) {
    body();
    return;
  }
  // The mask hangs on the object's origin without the anchor offset, so it is placed relative to
  // the anchor point. The last translation, by half the mask's size, centres it there before maskX
  // and maskY shift it.
  Affine origin = parentToContent * Affine::translate(x, y) * Affine::rotateDeg(rotation) *
                  Affine::scale(xScale, yScale);
  Affine mm = ctx.toPixels() * origin * Affine::translate(maskX, maskY) * Affine::rotateDeg(maskRotation) *
              Affine::scale(maskScaleX, maskScaleY) * Affine::translate(-mask_->width / 2, -mask_->height / 2);
  std::vector<Vertex> quad;
  ctx.quadVertices(mm, 0, 0, mask_->width, mask_->height, 0, 0, 1, 1, {1, 1, 1, 1}, quad);
  Bounds pb = transformBounds(mm, {0, 0, mask_->width, mask_->height});
  Renderer* r = ctx.renderer();
  // The layer covers only the mask's pixel box, rounded outwards and cut to the output. If nothing
  // remains, body is not run at all, since no part of it could show.
  int x0 = std::max(0, int(std::floor(pb.xMin))), y0 = std::max(0, int(std::floor(pb.yMin)));
  int x1 = std::min(r->outputWidth(), int(std::ceil(pb.xMax))), y1 = std::min(r->outputHeight(), int(std::ceil(pb.yMax)));
  if (x1 <= x0 || y1 <= y0) return;
  r->pushLayer({x0, y0, x1 - x0, y1 - y0});
  body();
  // The layer goes back at full strength because body has already drawn with the combined alpha;
  // using it here too would fade the object twice. This must pair with the pushLayer above.
  r->popLayer(mask_->id, quad, 1.0f);
}

// ---------------------------------------------------------------- group

void Group::insert(ObjectPtr child) { insert(children_.size(), std::move(child)); }

// Moves the child here from whatever group held it. A null child or the group itself is ignored.
// The by-value pointer keeps the child alive while it is taken out of its old parent.
void Group::insert(size_t index, ObjectPtr child) {
  if (!child || child.get() == this) return;
  if (child->parent_) {
    auto& v = child->parent_->children_;
    std::erase_if(v, [&](const ObjectPtr& c) { return c == child; });
  }
  child->parent_ = this;
  // An object put back on the stage is live again, with everything under it.
  std::vector<DisplayObject*> stack{child.get()};
  while (!stack.empty()) {
    auto* o = stack.back();
    stack.pop_back();
    o->removed_ = false;
    if (auto* g = dynamic_cast<Group*>(o))
      for (auto& c : g->children_) stack.push_back(c.get());
  }
  // Clamped only now because the child may have just left this same list. With A, B, C, inserting
  // A at index 2 first leaves B, C and then gives B, C, A.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + long(index), std::move(child));
}

// Acts only on a direct child; an object from another group or a deeper level is left alone.
void Group::remove(const ObjectPtr& child) {
  if (child && child->parent_ == this) child->removeSelf();
}

void Group::remove(size_t index) {
  if (index < children_.size()) children_[index]->removeSelf();
}

void Group::removeAllChildren() {
  while (!children_.empty()) children_.back()->removeSelf();
}

// The index is zero-based, as for insert and remove, unlike sprite frame numbers, which start at
// 1. The result is -1 when the object is not a direct child.
int Group::indexOf(const DisplayObject* obj) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == obj) return int(i);
  return -1;
}

// The union of the children's boxes in this group's space. The first child seeds the result;
// starting from a default box could pull the group's origin in, so that a lone child spanning 50
// to 60 would report 0 to 60. Hidden children count as well.
Bounds Group::localChildBounds() const {
  bool any = false;
  Bounds r;
  for (auto& c : children_) {
    Bounds b = transformBounds(c->localTransform(), c->localBounds());
    if (!any) { r = b; any = true; }
    else {
      r.xMin = std::min(r.xMin, b.xMin); r.yMin = std::min(r.yMin, b.yMin);
      r.xMax = std::max(r.xMax, b.xMax); r.yMax = std::max(r.yMax, b.yMax);
    }
  }
  return r;
}

// Alpha is multiplied into each child separately, so a half transparent child in a half
// transparent group draws at 0.25, and overlapping siblings show through each other.
void Group::draw(DrawContext& ctx, const Affine& parentToContent, float parentAlpha) const {
  if (!isVisible || alpha <= 0) return;
  Affine m = parentToContent * localTransform();
  float a = float(parentAlpha * alpha);
  auto drawChildren = [&] {
    // Children may be removed by nothing during drawing, but copy defensively: cheap for shared_ptrs.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->draw(ctx, m, a);
  };
  if (mask_) drawMasked(ctx, parentToContent, a, drawChildren);
  else drawChildren();
}

// Goes from the front child to the back and stops at the first hit, taking the point into each
// child's space with the inverse transform. The group has no area of its own, so gaps between
// children miss. Touch lookup does not come through here for groups; collect walks them itself.
bool Group::hitLocal(double lx, double ly) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    auto& c = *it;
    if (!c->visibleForHit()) continue;
    Point p = c->localTransform().inverse().apply(lx, ly);
    if (c->hitLocal(p.x, p.y)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- shapes

namespace {
// Builds the outline clockwise from the top right corner, seven points to each corner arc. The
// radius is limited to half the shorter side, so a 100 by 20 box with radius 30 uses 10. A radius
// of zero gives the four plain corners.
std::vector<Point> roundedRectPoints(double w, double h, double r) {
  std::vector<Point> pts;
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  if (r <= 0) return {{0, 0}, {w, 0}, {w, h}, {0, h}};
  int seg = 6;
  auto arc = [&](double cx, double cy, double a0) {
    for (int i = 0; i <= seg; ++i) {
      double a = (a0 + 90.0 * i / seg) * M_PI / 180;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
  };
  arc(w - r, r, -90);
  arc(w - r, h - r, 0);
  arc(r, h - r, 90);
  arc(r, r, 180);
  return pts;
}
}  // namespace

// The fill goes first so that the stroke, centred on the outline or not, lies over it. Square
// corners take the simpler rectangle path.
void RectShape::drawSelf(DrawContext& ctx, const Affine& m, float a) const {
  if (cornerRadius <= 0) {
    if (fill.kind != Paint::Kind::None) ctx.fillRect(m, width_, height_, fill, tint, a, grayscale);
    if (strokeWidth > 0)
      ctx.strokePolyline(m, {{0, 0}, {width_, 0}, {width_, height_}, {0, height_}}, true, strokeWidth,
                         strokeColor * tint, a, grayscale);
    return;
  }
  auto pts = roundedRectPoints(width_, height_, cornerRadius);
  if (fill.kind != Paint::Kind::None)
    ctx.fillPolygon(m, pts, fill, tint, a, {0, 0, width_, height_}, grayscale);
  if (strokeWidth > 0) ctx.strokePolyline(m, pts, true, strokeWidth, strokeColor * tint, a, grayscale);
}

// Local coordinates start at the corner of the surrounding box, so the centre is at (radius,
// radius). With radius 10 the point (1, 1) is inside the box but misses: 81 + 81 is more than 100.
bool CircleShape::hitLocal(double lx, double ly) const {
  double dx = lx - radius_, dy = ly - radius_;
  return dx * dx + dy * dy <= radius_ * radius_;
}

void CircleShape::drawSelf(DrawContext& ctx, const Affine& m, float a) const {
  // The number of sides grows with the size in pixels, between 16 and 64: radius 30 at 2 pixels
  // per point gives 48, radius 10 at 1 pixel per point is raised to 16.
  int seg = std::clamp(int(radius_ * ctx.pixelsPerPoint() * 0.8), 16, 64);
  std::vector<Point> pts;
  pts.reserve(size_t(seg));
  for (int i = 0; i < seg; ++i) {
    double t = 2 * M_PI * i / seg;
    pts.push_back({radius_ + radius_ * std::cos(t), radius_ + radius_ * std::sin(t)});
  }
  if (fill.kind != Paint::Kind::None) ctx.fillPolygon(m, pts, fill, tint, a, {0, 0, width_, height_}, grayscale);
  if (strokeWidth > 0) ctx.strokePolyline(m, pts, true, strokeWidth, strokeColor * tint, a, grayscale);
}

// The first point becomes the object's position and all points are stored relative to it: a line
// from (10, 20) to (30, 50) has x 10, y 20 and points (0, 0) and (20, 30). Anchors are zero so
// that no box offset shifts it.
LineShape::LineShape(double x1, double y1, double x2, double y2) {
  x = x1;
  y = y1;
  points_ = {{0, 0}, {x2 - x1, y2 - y1}};
  strokeWidth = 1;
  strokeColor = {1, 1, 1, 1};
  anchorX = anchorY = 0;
}

// Takes coordinates in the parent's space, like the constructor, and subtracts the line's present
// position. After the line has moved, the same arguments give a different local point.
void LineShape::append(double px, double py) { points_.push_back({px - x, py - y}); }

// Reading the first point is valid because the constructor puts in two and append only adds. The
// stroke's thickness is not included.
Bounds LineShape::localBounds() const {
  Bounds b{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  for (auto& p : points_) {
    b.xMin = std::min(b.xMin, p.x); b.yMin = std::min(b.yMin, p.y);
    b.xMax = std::max(b.xMax, p.x); b.yMax = std::max(b.yMax, p.y);
  }
  return b;
}

void LineShape::drawSelf(DrawContext& ctx, const Affine& m, float a) const {
  ctx.strokePolyline(m, points_, false, strokeWidth, strokeColor * tint, a, grayscale);
}

// ---------------------------------------------------------------- images

ImageObject::ImageObject(const std::string& file, double w, double h, bool fullResolution) {
  texture_ = display::loadTexture(file, fullResolution);
  if (!texture_) log("WARNING: Failed to find image '" + file + "'");
  // An explicit size wins, then the texture's logical size. With neither, the object still exists
  // but has zero size and draws nothing.
  width_ = w > 0 ? w : (texture_ ? texture_->width : 0);
  height_ = h > 0 ? h : (texture_ ? texture_->height : 0);
}

bool ImageObject::hitLocal(double lx, double ly) const { return lx >= 0 && ly >= 0 && lx <= width_ && ly <= height_; }

void ImageObject::drawSelf(DrawContext& ctx, const Affine& m, float a) const {
  if (!texture_ || !ctx.hasPixels()) return;
  // Only a solid fill colours the picture; for other fill kinds the picture keeps its own colours,
  // multiplied by tint.
  Color c = (fill.kind == Paint::Kind::Solid ? fill.color1 : Color{1, 1, 1, 1}) * tint;
  c.a *= a;
  ctx.texturedQuad(m, texture_->id, 0, 0, width_, height_, 0, 0, 1, 1, c, grayscale);
}

// ---------------------------------------------------------------- sheets and sprites

bool loadFrameTable(const std::string& tableFile, FrameTable& out) {
  // Opening is not checked separately: a file that cannot be read leaves the text empty, which
  // goes to the parser like any other content.
  std::ifstream in(display::resolveResource(tableFile), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (parseFrameTable(text.str(), out)) return true;
  log("Frame table unreadable: " + tableFile);
  return false;
}

// Returns false before touching out when the top level is not an object with a "frames" array.
// Problems inside a single frame do not fail the table.
bool parseFrameTable(const std::string& text, FrameTable& out) {
  auto parsed = readJson(text);
  if (!parsed || !parsed->is_object() || !parsed->contains("frames") || !(*parsed)["frames"].is_array()) return false;
  auto& j = *parsed;
  // A missing, non-numeric or non-finite value falls back to the default, so no infinity or NaN
  // reaches the frame geometry.
  auto num = [](const nlohmann::json& o, const char* k, double dflt) {
    auto it = o.find(k);
    return it != o.end() && it->is_number() && std::isfinite(it->get<double>()) ? it->get<double>() : dflt;
  };
  out = FrameTable{};
  for (auto& f : j["frames"]) {
    // Skipped entries take no number, so the frames after them move up: with a valid entry, a bare
    // number and another valid entry, the last becomes frame 2.
    if (!f.is_object()) continue;
    SheetFrame fr;
    auto n = f.find("name");
    fr.name = n != f.end() && n->is_string() ? n->get<std::string>() : "";
    fr.x = num(f, "x", 0);
    fr.y = num(f, "y", 0);
    fr.width = num(f, "width", 0);
    fr.height = num(f, "height", 0);
    fr.sourceX = num(f, "sourceX", 0);
    fr.sourceY = num(f, "sourceY", 0);
    // Defaults to the packed size, which describes a frame whose borders were not trimmed. Width
    // and height must therefore be read first.
    fr.sourceWidth = num(f, "sourceWidth", fr.width);
    fr.sourceHeight = num(f, "sourceHeight", fr.height);
    out.frames.push_back(fr);
  }
  out.contentWidth = num(j, "sheetContentWidth", 0);
  out.contentHeight = num(j, "sheetContentHeight", 0);
  return true;
}

std::shared_ptr<ImageSheet> ImageSheet::load(const std::string& file, const std::string& tableFile) {
  FrameTable t;
  if (!loadFrameTable(tableFile, t)) return nullptr;
  return fromFrames(file, std::move(t.frames), t.contentWidth, t.contentHeight);
}

// Always returns a sheet, even when the picture is missing; the frame table then still works and
// sprites keep their sizes but draw nothing. load, by contrast, returns null for a bad table.
std::shared_ptr<ImageSheet> ImageSheet::fromFrames(const std::string& file, std::vector<SheetFrame> frames,
                                                   double cw, double ch) {
  auto s = std::make_shared<ImageSheet>();
  s->frames_ = std::move(frames);
  // Frame numbers start at 1. emplace keeps the first entry for a repeated name, so names a, b, a
  // map a to frame 1.
  for (size_t i = 0; i < s->frames_.size(); ++i) s->index_.emplace(s->frames_[i].name, int(i + 1));
  s->texture_ = display::loadTexture(file);
  if (!s->texture_) log("WARNING: Failed to find image sheet '" + file + "'");
  // The content size is the unit in which frame coordinates are given, and drawing divides by it.
  // The texture's own size stands in when the table gives none.
  s->contentW_ = cw > 0 ? cw : (s->texture_ ? s->texture_->width : 0);
  s->contentH_ = ch > 0 ? ch : (s->texture_ ? s->texture_->height : 0);
  return s;
}

std::optional<int> ImageSheet::frameIndex(const std::string& name) const {
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

// An explicit list wins over start and count. The result always has at least one entry (start 3
// with count 0 gives just 3), so the timing code can divide by its length.
std::vector<int> SpriteSequence::frameList() const {
  if (!frames.empty()) return frames;
  std::vector<int> out;
  for (int i = 0; i < std::max(1, count); ++i) out.push_back(start + i);
  return out;
}

namespace {
// Holds weak references, so playing does not keep a sprite alive. play adds entries and
// updateSprites drops the stale ones.
std::vector<std::weak_ptr<Sprite>>& playingSprites() {
  static std::vector<std::weak_ptr<Sprite>> list;
  return list;
}
}  // namespace

// Without sequences, one covering the whole sheet is made. It must be added before seq_ is set,
// because seq_ points into sequences_ and a growing vector would leave it dangling.
Sprite::Sprite(SheetPtr sheet, std::vector<SpriteSequence> sequences)
    : sheet_(std::move(sheet)), sequences_(std::move(sequences)) {
  if (sequences_.empty() && sheet_) {
    SpriteSequence all;
    all.name = "default";
    all.start = 1;
    all.count = int(sheet_->frameCount());
    sequences_.push_back(all);
  }
  if (!sequences_.empty()) {
    seq_ = &sequences_.front();
    seqName_ = seq_->name;
  }
  applyFrameSize();
}

// Rewinds to the first frame and stops, so the caller must call play again. An unknown name is
// logged and the current sequence goes on unchanged.
void Sprite::setSequence(const std::string& n) {
  for (auto& s : sequences_)
    if (s.name == n) {
      seq_ = &s;
      seqName_ = n;
      frameInSeq_ = 1;
      playing_ = false;
      loopsDone_ = 0;
      applyFrameSize();
      return;
    }
  log("WARNING: sprite sequence not found: " + n);
}

int Sprite::numFrames() const { return seq_ ? int(seq_->frameList().size()) : 0; }

// Turns the position in the sequence into a sheet frame number, both counted from 1: with frames
// 4, 7, 9, position 2 gives 7.
int Sprite::sheetFrame() const {
  if (!seq_) return 1;
  auto fl = seq_->frameList();
  return fl.at(size_t(std::clamp(frameInSeq_, 1, int(fl.size())) - 1));
}

void Sprite::setFrame(int f) {
  // The inner max keeps the upper bound from falling below 1 when there is no sequence, since
  // clamp needs an ordered range. This does not shift the start time, so on a playing sprite the
  // next update goes back to the frame given by the clock.
  frameInSeq_ = std::clamp(f, 1, std::max(1, numFrames()));
  applyFrameSize();
}

// Uses the untrimmed source size, so the box does not jump between frames that were trimmed
// differently. A sequence naming a frame the sheet lacks leaves the size as it was.
void Sprite::applyFrameSize() {
  if (!sheet_ || sheet_->frameCount() == 0) return;
  int sf = sheetFrame();
  if (sf < 1 || size_t(sf) > sheet_->frameCount()) return;
  auto& fr = sheet_->frame(sf);
  width_ = fr.sourceWidth;
  height_ = fr.sourceHeight;
}

void Sprite::play() {
  if (!seq_) return;
  if (!playing_) {
    playing_ = true;
    double frameMs = seq_->time > 0 ? seq_->time / numFrames() : App::kFrameMs;
    // The start time is set back by the frames already passed, so playback resumes where it
    // stopped: at frame 3 with 100 ms a frame it becomes now - 200, and update computes frame 3
    // again. time is the length of the whole sequence, not of one frame.
    startTime_ = app().now() - (frameInSeq_ - 1) * frameMs;
    playingSprites().push_back(std::static_pointer_cast<Sprite>(shared_from_this()));
    fireSpriteEvent("began");
  }
}

// Only clears the flag; the list entry goes at the end of the next updateSprites.
void Sprite::pause() { playing_ = false; }

void Sprite::fireSpriteEvent(const std::string& phase) {
  Event e;
  e.name = "sprite";
  e.phase = phase;
  // shared_from_this needs a shared owner, so events cannot be fired from the constructor.
  e.target = shared_from_this();
  e.time = app().now();
  dispatchEvent(e, false);
}

// Computes the frame from the time since the start rather than counting calls, so a slow tick
// skips frames but keeps the tempo. With 4 frames in 400 ms, 650 ms gives step 6, loop 1 and frame
// 3.
void Sprite::update(double nowMs) {
  if (!playing_ || !seq_ || removed_) return;
  int n = numFrames();
  double frameMs = seq_->time > 0 ? seq_->time / n : App::kFrameMs;
  double elapsed = nowMs - startTime_;
  // The small addition keeps a time exactly on a frame boundary from being rounded down into the
  // previous frame.
  long step = long(std::floor(elapsed / frameMs + 1e-9));
  long loop = step / n;
  int f = int(step % n) + 1;
  // A finished sprite rests on the last frame. playing_ is cleared before the event, so a listener
  // may call play again at once.
  if (seq_->loopCount > 0 && loop >= seq_->loopCount) {
    frameInSeq_ = n;
    applyFrameSize();
    playing_ = false;
    fireSpriteEvent("ended");
    return;
  }
  // Fires once even when a long tick passes several loops, and before the frame changes, so a
  // listener still sees the old frame.
  if (loop > loopsDone_) {
    loopsDone_ = int(loop);
    fireSpriteEvent("loop");
  }
  if (f != frameInSeq_) {
    frameInSeq_ = f;
    applyFrameSize();
    fireSpriteEvent("next");
  }
}

bool Sprite::hitLocal(double lx, double ly) const { return lx >= 0 && ly >= 0 && lx <= width_ && ly <= height_; }

void Sprite::drawSelf(DrawContext& ctx, const Affine& m, float a) const {
  if (!sheet_ || !sheet_->texture() || !ctx.hasPixels() || sheet_->frameCount() == 0) return;
  auto& fr = sheet_->frame(sheetFrame());
  double cw = sheet_->contentWidth(), ch = sheet_->contentHeight();
  // The box may be stretched (width/height set): scale the frame into it.
  double sx = fr.sourceWidth > 0 ? width_ / fr.sourceWidth : 1, sy = fr.sourceHeight > 0 ? height_ / fr.sourceHeight : 1;
  Color c = (fill.kind == Paint::Kind::Solid ? fill.color1 : Color{1, 1, 1, 1}) * tint;
  c.a *= a;
  // Texture coordinates are fractions of the sheet's content size, so they hold for a double
  // resolution picture too: x 128 and width 64 on a 512 wide sheet give 0.25 to 0.375.
  ctx.texturedQuad(m, sheet_->texture()->id, fr.sourceX * sx, fr.sourceY * sy, fr.width * sx, fr.height * sy,
                   fr.x / cw, fr.y / ch, (fr.x + fr.width) / cw, (fr.y + fr.height) / ch, c, grayscale);
}

// ---------------------------------------------------------------- text

namespace {
// Looks for a bundled font with the full name, then with the part before the first space, then for
// a system font. Results are cached, misses included, so a font added during the run is not
// noticed for a name already asked for.
std::string fontFile(const std::string& font) {
  static std::unordered_map<std::string, std::string> cache;
  auto it = cache.find(font);
  if (it != cache.end()) return it->second;
  std::vector<std::string> candidates;
  std::string base = font;
  if (!base.empty()) {
    candidates.push_back("fonts/" + base + ".ttf");
    auto sp = base.find(' ');
    if (sp != std::string::npos) candidates.push_back("fonts/" + base.substr(0, sp) + ".ttf");
  }
  std::string found;
  for (auto& c : candidates) {
    auto p = display::resolveResource(c);
    if (!p.empty() && std::ifstream(p).good()) { found = p; break; }
  }
  if (found.empty()) {
    // In effect only the exact name "native.systemFont" goes to the regular face first; every
    // other unmatched name tries the bold one, with the regular as the last resort.
    bool bold = font.find("Bold") != std::string::npos || font.empty() || font != "native.systemFont";
    for (auto* p : {bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
      if (std::ifstream(p).good()) { found = p; break; }
  }
  cache[font] = found;
  return found;
}

// Always returns at least one line, so an empty text still has the height of one, and a trailing
// newline adds an empty line.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : s) {
    if (ch == '\n') { out.push_back(cur); cur.clear(); }
    else cur += ch;
  }
  out.push_back(cur);
  return out;
}
}  // namespace

TextObject::TextObject(std::string text, std::string font, double fontSize, double boxWidth, Align align)
    : text_(std::move(text)), font_(std::move(font)), size_(fontSize), boxWidth_(boxWidth), align_(align) {
  layout();
}

void TextObject::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  layout();
}

void TextObject::setFontSize(double s) {
  size_ = s;
  layout();
}

// Recomputes lines, their widths and the box size. It must run after any change to the text or the
// font size, because drawing and bounds read only these results.
void TextObject::layout() {
  std::string ff = fontFile(font_);
  lines_.clear();
  lineWidths_.clear();
  for (auto& para : splitLines(text_)) {
    if (boxWidth_ <= 0) {
      lines_.push_back(para);
      continue;
    }
    // Greedy word wrap into the box.
    std::string line;
    size_t i = 0;
    // The condition includes i equal to the length, so an empty paragraph passes through once and
    // a trailing space yields a last empty word. Setting i past the space, or past the end,
    // finishes the loop.
    while (i <= para.size()) {
      size_t j = para.find(' ', i);
      if (j == std::string::npos) j = para.size();
      std::string word = para.substr(i, j - i);
      std::string trial = line.empty() ? word : line + " " + word;
      // A line breaks only if it already holds something, so a single word wider than the box gets
      // a line to itself and sticks out instead of being split.
      if (!line.empty() && TextMetrics::lineWidth(ff, size_, trial) > boxWidth_) {
        lines_.push_back(line);
        line = word;
      } else {
        line = trial;
      }
      i = j + 1;
    }
    lines_.push_back(line);
  }
  double w = 0;
  for (auto& l : lines_) {
    double lw = TextMetrics::lineWidth(ff, size_, l);
    lineWidths_.push_back(lw);
    w = std::max(w, lw);
  }
  // A wrapped text reports the full box width even when its lines are shorter; inkWidth gives the
  // widest real line.
  width_ = boxWidth_ > 0 ? boxWidth_ : w;
  height_ = TextMetrics::lineHeight(ff, size_) * double(lines_.size());
  // The cache key holds only the pixel size, so without this a changed text would go on showing
  // the old texture.
  cache_.reset();
}

double TextObject::inkWidth() const {
  double w = 0;
  for (double lw : lineWidths_) w = std::max(w, lw);
  return w;
}

void TextObject::drawSelf(DrawContext& ctx, const Affine& m, float a) const {
  if (!ctx.hasPixels() || text_.empty()) return;
  double pps = ctx.pixelsPerPoint();
  // Text is rendered at its real pixel size to stay sharp: size 12 at 2 pixels per point is
  // rendered at 24. When the output scale changes, the key changes and the texture is made anew.
  int px = std::max(1, int(std::lround(size_ * pps)));
  std::string key = std::to_string(px);
  if (!cache_ || cacheKey_ != key) {
    Renderer* r = ctx.renderer();
    if (cache_ && cache_->id) r->freeTexture(cache_->id);
    auto t = std::make_shared<Texture>();
    int w = 0, h = 0;
    t->id = r->textTexture(fontFile(font_), px, lines_, align_ == Align::Left ? -1 : align_ == Align::Center ? 0 : 1,
                           w, h);
    t->pixelWidth = w;
    t->pixelHeight = h;
    // Back from pixels to content units, so that the quad lines up with the layout.
    t->width = w / pps;
    t->height = h / pps;
    cache_ = t;
    cacheKey_ = key;
  }
  if (!cache_->id) return;
  // The texture is as wide as the widest line; place it within the box by the alignment.
  double tw = cache_->width, th = cache_->height;
  // With a box of 200 and a widest line of 120, the offset is 0, 40 or 80 for left, centre and
  // right.
  double ox = align_ == Align::Left ? 0 : align_ == Align::Center ? (width_ - tw) / 2 : width_ - tw;
  double oy = (height_ - th) / 2;
  Color c = (fill.kind == Paint::Kind::Solid ? fill.color1 : Color{1, 1, 1, 1}) * tint;
  c.a *= a;
  // The two shifted copies go first so that the text covers their middle and only their rims show.
  // Their alpha follows the text's, so the effect fades with it.
  if (embossed) {
    Color hl = highlight, sh = shadow;
    hl.a *= c.a;
    sh.a *= c.a;
    ctx.texturedQuad(m, cache_->id, ox + 1, oy + 1, tw, th, 0, 0, 1, 1, hl, grayscale);
    ctx.texturedQuad(m, cache_->id, ox - 1, oy - 1, tw, th, 0, 0, 1, 1, sh, grayscale);
  }
  // Gradients take the tint and alpha separately, since c holds only a single colour.
  if (fill.kind == Paint::Kind::Linear || fill.kind == Paint::Kind::Radial)
    ctx.texturedQuadPaint(m, cache_->id, ox, oy, tw, th, fill, tint, a, {ox, oy, ox + tw, oy + th}, grayscale);
  else
    ctx.texturedQuad(m, cache_->id, ox, oy, tw, th, 0, 0, 1, 1, c, grayscale);
}

// ---------------------------------------------------------------- display namespace

namespace display {

namespace {
// The root group, its layers from back to front, and the touch focus. rebuild replaces all groups
// and clears the focus but leaves the background colour alone.
struct StageState {
  std::shared_ptr<Group> stage, below, scenes, above, top, native;
  std::map<int, std::weak_ptr<DisplayObject>> focus;
  Color background{0, 0, 0, 1};
  StageState() { rebuild(); }
  void rebuild() {
    stage = std::make_shared<Group>();
    below = stage->make<Group>();
    scenes = stage->make<Group>();
    above = stage->make<Group>();
    top = stage->make<Group>();
    native = stage->make<Group>();
    focus.clear();
  }
};
StageState& st() {
  static StageState s;
  return s;
}
std::unordered_map<std::string, TexturePtr>& textureCache() {
  static std::unordered_map<std::string, TexturePtr> c;
  return c;
}

// A file in the documents or temporary directory came from outside (a download, an earlier run).
bool fromOutside(const std::string& path) {
  auto in = [&path](Dir d) {
    auto dir = storage().dir(d);
    if (dir.empty()) return false;
    auto rel = std::filesystem::path(path).lexically_normal().lexically_relative(dir.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
  };
  return in(Dir::Documents) || in(Dir::Temporary);
}
}  // namespace

// Discards the tree, the focus and the cached textures. References obtained earlier from stage()
// or the layer functions must not be used afterwards.
void resetStage() {
  st().rebuild();
  textureCache().clear();
}

std::string resolveResource(const std::string& file) {
  if (!file.empty() && file[0] == '/') return file;
  auto p = storage().path(file, Dir::Resource);
  return p.string();
}

TexturePtr loadTexture(const std::string& file, bool fullResolution) { return loadTextureAs(file, fullResolution, false); }
TexturePtr loadMaskTexture(const std::string& file) { return loadTextureAs(file, false, true); }

// Returns a shared texture, or null when the file is missing, refused or undecodable.
TexturePtr loadTextureAs(const std::string& file, bool fullResolution, bool asMask) {
  double ps = pixelScale();
  // The same file can give different textures by scale, full resolution and mask use, so all three
  // are part of the key.
  std::string key = file + (fullResolution ? "#full" : "") + (ps >= 2 ? "@2" : "@1") + (asMask ? "#mask" : "");
  auto& cache = textureCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto exists = [](const std::string& p) { return !p.empty() && std::ifstream(p).good(); };
  std::string base = resolveResource(file);
  std::string chosen;
  double divisor = 1;
  if (ps >= 2 || fullResolution) {
    auto dot = file.rfind('.');
    std::string hi = dot == std::string::npos ? file + "@2x" : file.substr(0, dot) + "@2x" + file.substr(dot);
    std::string hip = resolveResource(hi);
    if (exists(hip) && !fullResolution) {
      chosen = hip;
      // Keeps the logical size the same for both variants: 200 by 100 pixels become 100 by 50
      // units.
      divisor = 2;
    }
  }
  if (chosen.empty()) {
    if (!exists(base)) {
      // The miss is remembered as null, so a missing file is not looked up on disk at every
      // request.
      cache[key] = nullptr;
      return nullptr;
    }
    chosen = base;
  }
  // Its header is read before anything decodes it; a refused file is not cached, so a good one put in its
  // place later loads.
  if (fromOutside(chosen)) {
    if (auto fault = pictureFault(chosen, false); !fault.empty()) {
      log("Picture refused (" + fault + "): " + chosen);
      return nullptr;
    }
  }
  int w = 0, h = 0;
  auto t = std::make_shared<Texture>();
  t->path = chosen;
  t->id = app().renderer().loadTexture(chosen, w, h, asMask);  // the null backend reports the size only
  t->pixelWidth = w;
  t->pixelHeight = h;
  t->width = w / divisor;
  t->height = h / divisor;
  // A width of zero marks a failed load, which is cached like a missing file.
  if (w == 0) {
    cache[key] = nullptr;
    return nullptr;
  }
  cache[key] = t;
  return t;
}

// As with the other factories below, a null parent leaves the object unattached, and then the
// returned pointer is its only owner.
std::shared_ptr<Group> newGroup(Group* parent) {
  auto g = std::make_shared<Group>();
  if (parent) parent->insert(g);
  return g;
}

std::shared_ptr<RectShape> newRect(Group* parent, double x, double y, double w, double h) {
  auto r = std::make_shared<RectShape>(w, h);
  r->x = x;
  r->y = y;
  if (parent) parent->insert(r);
  return r;
}

std::shared_ptr<RectShape> newRoundedRect(Group* parent, double x, double y, double w, double h, double rad) {
  auto r = std::make_shared<RectShape>(w, h, rad);
  r->x = x;
  r->y = y;
  if (parent) parent->insert(r);
  return r;
}

std::shared_ptr<CircleShape> newCircle(Group* parent, double x, double y, double rad) {
  auto c = std::make_shared<CircleShape>(rad);
  c->x = x;
  c->y = y;
  if (parent) parent->insert(c);
  return c;
}

std::shared_ptr<LineShape> newLine(Group* parent, double x1, double y1, double x2, double y2) {
  auto l = std::make_shared<LineShape>(x1, y1, x2, y2);
  if (parent) parent->insert(l);
  return l;
}

std::shared_ptr<ImageObject> newImage(Group* parent, const std::string& file, double x, double y) {
  auto i = std::make_shared<ImageObject>(file);
  i->x = x;
  i->y = y;
  if (parent) parent->insert(i);
  return i;
}

std::shared_ptr<ImageObject> newImageRect(Group* parent, const std::string& file, double w, double h) {
  auto i = std::make_shared<ImageObject>(file, w, h);
  if (parent) parent->insert(i);
  return i;
}

std::shared_ptr<Sprite> newSprite(Group* parent, SheetPtr sheet, std::vector<SpriteSequence> seqs) {
  auto s = std::make_shared<Sprite>(std::move(sheet), std::move(seqs));
  if (parent) parent->insert(s);
  return s;
}

std::shared_ptr<TextObject> newText(Group* parent, const std::string& text, double x, double y,
                                    const std::string& font, double size, double width, TextObject::Align align) {
  auto t = std::make_shared<TextObject>(text, font, size, width, align);
  t->x = x;
  t->y = y;
  if (parent) parent->insert(t);
  return t;
}

std::shared_ptr<TextObject> newEmbossedText(Group* parent, const std::string& text, double x, double y,
                                            const std::string& font, double size, double width,
                                            TextObject::Align align) {
  // The flag can be set after layout because embossing affects only drawing, not the measured
  // size.
  auto t = newText(parent, text, x, y, font, size, width, align);
  t->embossed = true;
  return t;
}

double contentWidth() { return 568; }
double contentHeight() { return 320; }
double pixelScale() { return app().pixelScale(); }
// The content position of the screen's left edge, zero or negative when the content is inset: an
// offset of 40 pixels at scale 2 gives -20. The actual width then counts that margin on both
// sides, 568 + 40 = 608.
double screenOriginX() { return -app().offsetX() / app().contentScale(); }
double screenOriginY() { return -app().offsetY() / app().contentScale(); }
double actualContentWidth() { return contentWidth() - 2 * screenOriginX(); }
double actualContentHeight() { return contentHeight() - 2 * screenOriginY(); }

Group& stage() { return *st().stage; }
Group& belowSceneLayer() { return *st().below; }
Group& sceneLayer() { return *st().scenes; }
Group& aboveSceneLayer() { return *st().above; }
Group& overlayTopLayer() { return *st().top; }
Group& nativeLayer() { return *st().native; }

// Focus is kept per touch, so several fingers can hold different objects. A null object clears the
// entry, and the weak reference does not keep the target alive.
void setFocus(const ObjectPtr& obj, int touchId) {
  if (obj) st().focus[touchId] = obj;
  else st().focus.erase(touchId);
}

ObjectPtr focus(int touchId) {
  auto it = st().focus.find(touchId);
  if (it == st().focus.end()) return nullptr;
  auto o = it->second.lock();
  // A removed object may still be held elsewhere, so expiry alone is not enough to end its focus.
  if (!o || o->isRemoved()) {
    st().focus.erase(it);
    return nullptr;
  }
  return o;
}

void setDefaultBackground(Color c) { st().background = c; }
Color defaultBackground() { return st().background; }

namespace {
// Tests only the mask's rectangle, not its pixels, so a transparent spot inside it still counts.
// The transform here omits the half size shift used in drawing, so the mask is centred on zero: a
// width of 100 covers -50 to 50.
bool insideMask(const DisplayObject& o, double cx, double cy) {
  if (!o.mask()) return true;
  Affine origin = Affine::translate(o.x, o.y) * Affine::rotateDeg(o.rotation) * Affine::scale(o.xScale, o.yScale);
  for (const Group* p = o.parent(); p; p = p->parent())
    origin = (Affine::translate(p->x, p->y) * Affine::rotateDeg(p->rotation) * Affine::scale(p->xScale, p->yScale)) * origin;
  Affine mm = origin * Affine::translate(o.maskX, o.maskY) * Affine::rotateDeg(o.maskRotation) *
              Affine::scale(o.maskScaleX, o.maskScaleY);
  Point l = mm.inverse().apply(cx, cy);
  return std::abs(l.x) <= o.mask()->width / 2 && std::abs(l.y) <= o.mask()->height / 2;
}

// Adds the hit objects front to back, each group after its hit descendants. If A and B in group G
// are both hit and B is in front, the order is B, A, G. A hidden group or a point outside a
// group's mask rules out everything below it.
void collect(const ObjectPtr& obj, const Affine& parentToContent, double cx, double cy, std::vector<ObjectPtr>& out) {
  if (!obj->visibleForHit()) return;
  Affine m = parentToContent * obj->localTransform();
  if (!insideMask(*obj, cx, cy)) return;
  if (auto g = std::dynamic_pointer_cast<Group>(obj)) {
    size_t before = out.size();
    auto kids = g->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collect(*it, m, cx, cy, out);
    if (out.size() > before) out.push_back(obj);
    return;
  }
  Point l = m.inverse().apply(cx, cy);
  if (obj->hitLocal(l.x, l.y)) out.push_back(obj);
}
}  // namespace

std::vector<ObjectPtr> objectsAt(double x, double y) {
  std::vector<ObjectPtr> out;
  collect(st().stage, {}, x, y, out);
  // The stage is added last by collect, so checking the end of the list is enough.
  if (!out.empty() && out.back() == st().stage) out.pop_back();
  // Layer groups are not touch targets of their own.
  std::erase_if(out, [](const ObjectPtr& o) {
    auto& s = st();
    return o == s.below || o == s.scenes || o == s.above || o == s.top || o == s.native;
  });
  return out;
}

void updateSprites(double nowMs) {
  auto& list = playingSprites();
  // Listeners run during update and may call play, which appends to the list; going through a copy
  // keeps the iteration valid.
  auto copy = list;
  for (auto& w : copy)
    if (auto s = w.lock()) s->update(nowMs);
  // Pruning waits until all updates are done, so sprites that ended, were paused or were removed
  // during this tick are dropped together.
  std::erase_if(list, [](const std::weak_ptr<Sprite>& w) {
    auto s = w.lock();
    return !s || !s->isPlaying() || s->isRemoved();
  });
}

}  // namespace display
}  // namespace platform
