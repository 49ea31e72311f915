/*
 * Builds touch controls from display groups: a push button, a progress bar, a turning ring of
 * bars, and two views that scroll their content by drags. A touch control takes display focus on
 * "began" and gives it up when the touch ends. A button inside a scrolling view finds that view
 * through its ancestors and hands the touch over once the finger wanders. The table keeps groups
 * only for rows near its box, working out which from content_->y, its scroll offset. Controls that
 * take focus must be owned by a shared_ptr, because they call shared_from_this.
 */
#include "platform/widgets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/app.h"
#include "platform/image_io.h"
#include "platform/log.h"
#include "platform/storage.h"

namespace platform::widgets {

namespace {
constexpr double kDragSlop = 10;   // points a finger may wander before a touch becomes a drag
constexpr double kTapSlop = 20;    // a touch that ends within this distance of its start is a tap
constexpr double kSwipe = 30;      // horizontal travel of a swipe
constexpr double kPressDelay = 110;  // ms a finger rests before a row counts as pressed

// A small white picture: as a mask, scaled to a box, it shows exactly that box.
std::string clipMaskFile() {
  // The picture is written once and reused while the file exists. An empty result means there is
  // no usable mask, and clipToRect then returns false.
  auto p = storage().path("clip-mask.png", Dir::Temporary);
  if (p.empty()) return {};
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) {
    // Written under another name and renamed when complete, so a write that stops halfway never
    // leaves a broken picture under the name the exists check looks for.
    auto part = p;
    part += ".part";
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    if (!writeRGBAPNG(part.string(), 4, 4, white)) return {};
    std::filesystem::rename(part, p, ec);
    if (ec) return {};
  }
  return p.string();
}

// Blocks the tap that the end of a drag would otherwise produce, for the rest of this frame.
void shieldTaps(Group& g, double w, double h) {
  // The shape is not drawn but still takes hits. It goes in after the group's other children, so
  // it lies over them and its listener swallows the tap.
  auto r = std::make_shared<RectShape>(w, h);
  r->anchorX = r->anchorY = 0;
  r->isVisible = false;
  r->isHitTestable = true;
  r->addEventListener("tap", [](Event&) { return true; });
  g.insert(r);
  // A weak pointer, so the timer does not keep the shape alive if the group is destroyed before it
  // fires.
  std::weak_ptr<RectShape> weak = r;
  timer::performWithDelay(1, [weak] {
    if (auto s = weak.lock()) s->removeSelf();
  });
}

// Wraps one sheet frame in a single-frame sequence. Each axis is scaled only when its target is
// above zero: a 64-wide frame with w = 32 gets xScale 0.5, while w = 0 keeps the frame's own
// width.
ObjectPtr frameSprite(const SheetPtr& sheet, int frame, double w, double h) {
  SpriteSequence seq;
  seq.name = "frame";
  seq.frames = {frame};
  auto s = std::make_shared<Sprite>(sheet, std::vector<SpriteSequence>{seq});
  if (w > 0 && s->width() > 0) s->xScale = w / s->width();
  if (h > 0 && s->height() > 0) s->yScale = h / s->height();
  return s;
}
}  // namespace

bool releasedInside(const Event& e, const DisplayObject& control) {
  return e.phase == "ended" && control.contentBounds().contains(e.x, e.y);
}

bool clipToRect(DisplayObject& o, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return false;
  std::string file = clipMaskFile();
  if (file.empty()) return false;
  o.setMask(file);
  if (!o.hasMask() || o.mask()->width <= 0 || o.mask()->height <= 0) return false;
  // The mask is placed by its centre and stretched from its own size: for x = 0 and w = 200, a
  // mask 4 wide gets maskX 100 and maskScaleX 50.
  o.maskX = x + w / 2;
  o.maskY = y + h / 2;
  o.maskScaleX = w / o.mask()->width;
  o.maskScaleY = h / o.mask()->height;
  return true;
}

// Starts at the parent, so a scrolling view is never reported as its own ancestor. The cast is
// needed because Scroller is a base separate from Group.
Scroller* scrollerAbove(const DisplayObject& o) {
  for (Group* p = o.parent(); p; p = p->parent())
    if (auto* s = dynamic_cast<Scroller*>(p)) return s;
  return nullptr;
}

// ---------------------------------------------------------------- button

Button::Button(ButtonOptions o) : opts_(std::move(o)) {
  id = opts_.id;
  double w = opts_.width, h = opts_.height;
  // A frame number outside the sheet does not fail: the look falls through to the picture file,
  // then to the plain rectangle.
  if (opts_.sheet && opts_.defaultFrame > 0 && size_t(opts_.defaultFrame) <= opts_.sheet->frameCount()) {
    normal_ = frameSprite(opts_.sheet, opts_.defaultFrame, w, h);
    int over = opts_.overFrame > 0 && size_t(opts_.overFrame) <= opts_.sheet->frameCount() ? opts_.overFrame
                                                                                           : opts_.defaultFrame;
    // With no size given, the pressed picture is stretched to the normal one's size, so the button
    // does not grow or shrink when pressed.
    over_ = frameSprite(opts_.sheet, over, w > 0 ? w : normal_->width(), h > 0 ? h : normal_->height());
  } else if (!opts_.defaultFile.empty()) {
    normal_ = std::make_shared<ImageObject>(opts_.defaultFile, w, h);
    over_ = std::make_shared<ImageObject>(opts_.overFile.empty() ? opts_.defaultFile : opts_.overFile,
                                          w > 0 ? w : normal_->width(), h > 0 ? h : normal_->height());
  } else {
    if (w <= 0) w = 120;
    if (h <= 0) h = 40;
    auto make = [&](Color fillC, Color strokeC) {
      auto r = std::make_shared<RectShape>(w, h, opts_.cornerRadius);
      r->fill = Paint::solid(fillC);
      r->strokeColor = strokeC;
      r->strokeWidth = opts_.strokeWidth;
      return r;
    };
    normal_ = make(opts_.fillDefault, opts_.strokeDefault);
    over_ = make(opts_.fillOver, opts_.strokeOver);
  }
  insert(normal_);
  insert(over_);
  over_->isVisible = false;
  if (!opts_.label.empty()) {
    label_ = std::make_shared<TextObject>(opts_.label, opts_.font, opts_.fontSize);
    label_->x = opts_.labelXOffset;
    label_->y = opts_.labelYOffset;
    label_->embossed = opts_.emboss;
    label_->fill = Paint::solid(opts_.labelDefault);
    insert(label_);
  }
  // x and y are the centre, so left and top are shifted by half the size of the normal look: left
  // 10 with a width of 120 gives x = 70.
  double bw = normal_->contentWidth(), bh = normal_->contentHeight();
  x = opts_.left ? *opts_.left + bw / 2 : opts_.x;
  y = opts_.top ? *opts_.top + bh / 2 : opts_.y;
  // Captures plain this, since shared_from_this cannot be used while the constructor is still
  // running.
  addEventListener("touch", [this](Event& e) { return onTouch(e); });
}

void Button::setLabel(const std::string& text) {
  if (!label_) {
    label_ = std::make_shared<TextObject>(text, opts_.font, opts_.fontSize);
    label_->x = opts_.labelXOffset;
    label_->y = opts_.labelYOffset;
    label_->embossed = opts_.emboss;
    insert(label_);
    // Gives a label created late the colour of the current look, which may be the pressed one.
    setLook(pressedLook_);
  }
  label_->setText(text);
}

std::string Button::getLabel() const { return label_ ? label_->text() : std::string(); }

// Disabling in mid-touch has to drop the focus here, because onTouch ignores all phases once the
// button is disabled and would not reach its own release code. The focus is cleared only if this
// button holds it. The interrupted touch produces no onRelease.
void Button::setEnabled(bool on) {
  opts_.isEnabled = on;
  if (!on && tracking_) {
    tracking_ = false;
    if (display::focus().get() == this) display::setFocus(nullptr);
  }
  if (!on) setLook(false);
}

// Both looks stay in the group and only their visibility is swapped. pressedLook_ remembers the
// state for isPressed and for a label added later.
void Button::setLook(bool pressed) {
  pressedLook_ = pressed;
  normal_->isVisible = !pressed;
  over_->isVisible = pressed;
  if (label_) label_->fill = Paint::solid(pressed ? opts_.labelOver : opts_.labelDefault);
}

// Measures normal_ even while over_ is showing, so neither a label that sticks out nor a larger
// pressed picture changes the area that counts as inside.
bool Button::insideBounds(double px, double py) const {
  Bounds b = normal_->contentBounds();
  return b.contains(px, py);
}

// One touch runs from "began", which sets tracking_, to the phase that clears it; phases that
// arrive without tracking_ are left to others. On press and on release the specific handler runs
// before onEvent.
bool Button::onTouch(Event& e) {
  if (!opts_.isEnabled) return false;
  ButtonEvent be{e.phase, this, &e, insideBounds(e.x, e.y)};
  auto call = [&](const ButtonHandler& h) {
    if (h) h(be);
  };
  if (e.phase == "began") {
    tracking_ = true;
    display::setFocus(shared_from_this(), e.id);
    setLook(true);
    call(opts_.onPress);
    call(opts_.onEvent);
    return true;
  }
  if (!tracking_) return false;
  if (e.phase == "moved") {
    Scroller* s = scrollerAbove(*this);
    // The straight-line distance from the start decides: 6 across and 9 down is about 10.8, so the
    // touch is handed over, while 6 and 8 is exactly 10 and is not.
    if (s && std::hypot(e.x - e.xStart, e.y - e.yStart) > kDragSlop) {
      // Inside a scrolling view a moving finger scrolls it instead.
      tracking_ = false;
      setLook(false);
      // Handlers are told "cancelled" although the finger is still down, because the scroller
      // receives the rest of the touch and no "ended" will reach this button.
      be.phase = "cancelled";
      call(opts_.onEvent);
      s->takeFocus(e);
      return true;
    }
    // Sliding off shows the normal look and sliding back shows the pressed one again; the touch
    // stays tracked throughout.
    setLook(be.inside);
    call(opts_.onEvent);
    return true;
  }
  if (e.phase == "ended" || e.phase == "cancelled") {
    // State, focus and look are reset before the handlers run, so a handler that asks isPressed
    // finds the button at rest. Lifting outside skips onRelease, but onEvent still gets "ended"
    // with inside false.
    tracking_ = false;
    display::setFocus(nullptr, e.id);
    setLook(false);
    if (e.phase == "ended" && be.inside) call(opts_.onRelease);
    call(opts_.onEvent);
    return true;
  }
  return true;
}

// Buttons are created through make_shared because onTouch calls shared_from_this when a press
// begins.
ButtonPtr newButton(ButtonOptions o, Group* parent) {
  auto b = std::make_shared<Button>(std::move(o));
  if (parent) parent->insert(b);
  return b;
}

// ---------------------------------------------------------------- progress view

ProgressView::ProgressView(double w, double h) : w_(std::max(1.0, w)), h_(std::max(1.0, h)) {
  track_ = std::make_shared<RectShape>(w_, h_, h_ / 2);
  track_->anchorX = track_->anchorY = 0;
  track_->fill = Paint::solid({0.85f, 0.86f, 0.88f, 1});
  insert(track_);
  fill_ = std::make_shared<RectShape>(h_, h_, h_ / 2);
  fill_->anchorX = fill_->anchorY = 0;
  fill_->fill = Paint::solid({0.0f, 0.478f, 1.0f, 1});
  fill_->isVisible = false;
  insert(fill_);
}

// Never narrower than its height, so the rounded ends stay round.
double ProgressView::fillWidth(double p) const { return h_ + (w_ - h_) * p; }

// progress_ takes the new value at once, even while the bar is still gliding towards it. NaN and
// infinity count as 0.
void ProgressView::setProgress(double p) {
  if (!std::isfinite(p)) p = 0;
  p = std::clamp(p, 0.0, 1.0);
  progress_ = p;
  // A glide still running would go on pulling the width towards the old value.
  transition::cancel(anim_);
  anim_.reset();
  // At zero the fill has to be hidden, since its smallest width would still show as a dot.
  fill_->isVisible = p > 0;
  if (p <= 0) return;
  if (isAnimated && fill_->width() != fillWidth(p)) {
    TweenParams t;
    t.time = 250;
    t.width = fillWidth(p);
    t.transition = easing::outQuad;
    anim_ = transition::to(fill_, t);
  } else {
    fill_->setWidth(fillWidth(p));
  }
}

void ProgressView::setColors(Color track, Color fill) {
  track_->fill = Paint::solid(track);
  fill_->fill = Paint::solid(fill);
}

ProgressViewPtr newProgressView(double left, double top, double width, double height, Group* parent) {
  auto v = std::make_shared<ProgressView>(width, height);
  v->x = left;
  v->y = top;
  if (parent) parent->insert(v);
  return v;
}

// ---------------------------------------------------------------- spinner

Spinner::Spinner(const SpinnerOptions& o) : opts_(o) {
  x = o.x;
  y = o.y;
  ring_ = std::make_shared<Group>();
  insert(ring_);
  double size = std::min(o.width, o.height);
  // The radius puts the outer ends of the bars on the edge of the box: for size 36, barH is 10.08
  // and radius 12.96, and 12.96 + 5.04 = 18.
  double barW = std::max(1.5, size * 0.09), barH = size * 0.28, radius = size * 0.5 - barH / 2;
  for (int i = 0; i < 12; ++i) {
    // Bar i trails the leading bar (i = 0) by i steps, so it is fainter.
    auto bar = std::make_shared<RectShape>(barW, barH, barW / 2);
    // Negative angles run anticlockwise from the top, so bar 3 is at -90 degrees, on the left. The
    // ring turns clockwise, which makes the fainter bars follow bar 0.
    double a = -i * 30.0;
    double rad = a * M_PI / 180.0;
    bar->x = radius * std::sin(rad);
    bar->y = -radius * std::cos(rad);
    bar->rotation = a;
    Color c = o.color;
    // Opacity falls from the full colour at bar 0 to 0.23 of it at bar 11.
    c.a *= float(1.0 - i * 0.07);
    bar->fill = Paint::solid(c);
    ring_->insert(bar);
  }
  // A hit box of the full size, so finders see its bounds.
  auto box = std::make_shared<RectShape>(o.width, o.height);
  box->fill = Paint::none();
  insert(0, box);
}

// The frame listener holds a plain this, so it must not outlive the spinner.
Spinner::~Spinner() {
  if (frameListener_) runtime::removeEventListener(frameListener_);
}

void Spinner::start() {
  // A second start would overwrite the id of the running listener, which could then no longer be
  // removed.
  if (frameListener_) return;
  startTime_ = app().now();
  // The floor of 1 ms keeps the division below valid when turnTime is zero or negative.
  double stepMs = std::max(1.0, opts_.turnTime / 12);
  frameListener_ = runtime::addEventListener("enterFrame", [this, stepMs](Event& e) {
    // Turns in jumps of one bar: with turnTime 1000 a step lasts about 83.3 ms, so 200 ms after
    // the start the step is 2 and the ring stands at 60 degrees.
    long step = long((e.time - startTime_) / stepMs) % 12;
    ring_->rotation = double(step) * 30.0;
    return false;
  });
}

void Spinner::stop() {
  if (frameListener_) runtime::removeEventListener(frameListener_);
  // Zero means stopped, for isSpinning and for the next start. The ring keeps the angle it had.
  frameListener_ = 0;
}

SpinnerPtr newSpinner(const SpinnerOptions& o, Group* parent) {
  auto s = std::make_shared<Spinner>(o);
  if (parent) parent->insert(s);
  return s;
}

// ---------------------------------------------------------------- table view

TableView::TableView(TableViewOptions o) : opts_(std::move(o)) {
  id = opts_.id;
  x = opts_.left;
  y = opts_.top;
  background_ = std::make_shared<RectShape>(opts_.width, opts_.height);
  background_->anchorX = background_->anchorY = 0;
  background_->fill = opts_.hideBackground ? Paint::none() : Paint::solid(opts_.backgroundColor);
  insert(background_);
  content_ = std::make_shared<Group>();
  insert(content_);
  clipToRect(*this, 0, 0, opts_.width, opts_.height);
  addEventListener("touch", [this](Event& e) { return onTouch(e); });
  // An animated scroll moves content_->y directly, without setOffset. This check notices the
  // change and draws the rows that came near.
  frameListener_ = runtime::addEventListener("enterFrame", [this](Event&) {
    if (content_->y != lastY_) updateRows();
    return false;
  });
}

// The listener and both timers capture this, so they have to be cancelled before the table goes
// away.
TableView::~TableView() {
  runtime::removeEventListener(frameListener_);
  timer::cancel(t_.pressTimer);
  timer::cancel(t_.flashTimer);
  transition::cancel(scrollAnim_);
}

// Row positions are running sums, so the end of the last row is the total height. layoutRows must
// restore them after a removal.
double TableView::contentHeight() const {
  return rows_.empty() ? 0 : rows_.back().y + rows_.back().opts.rowHeight;
}

void TableView::insertRow(const RowOptions& r) {
  Row row;
  row.opts = r;
  // Written as a negated comparison so that NaN is caught along with zero and negative heights.
  if (!(row.opts.rowHeight > 0) || !std::isfinite(row.opts.rowHeight)) row.opts.rowHeight = 40;
  // Must be read before the row is added: after two rows of 40 the new one starts at 80.
  row.y = contentHeight();
  rows_.push_back(std::move(row));
  updateRows();
}

void TableView::deleteRow(int index) {
  if (index < 1 || index > int(rows_.size())) return;
  // The group has to leave the display while the row is still at this index.
  unrenderRow(index - 1);
  rows_.erase(rows_.begin() + (index - 1));
  // Keeps the touch on the same row: deleting row 2 while row 5 is touched makes it row 4. A
  // waiting press timer still holds 5, sees the mismatch and does nothing.
  if (t_.row == index) t_.row = 0;
  else if (t_.row > index) --t_.row;
  layoutRows();
}

void TableView::deleteAllRows() {
  for (size_t i = 0; i < rows_.size(); ++i) unrenderRow(int(i));
  rows_.clear();
  t_.row = 0;
  transition::cancel(scrollAnim_);
  setOffset(0);
}

void TableView::reloadData() {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].group) {
      unrenderRow(int(i));
      renderRow(int(i));
    }
}

GroupPtr TableView::getRowAtIndex(int index) const {
  if (index < 1 || index > int(rows_.size())) return nullptr;
  return rows_[size_t(index - 1)].group;
}

// Moves and renumbers drawn groups without running onRowRender again. The offset is clamped last,
// because it depends on the new total height and the table may have become too short for the old
// position.
void TableView::layoutRows() {
  double yy = 0;
  for (auto& r : rows_) {
    r.y = yy;
    if (r.group) {
      r.group->y = yy;
      r.group->index = int(&r - rows_.data()) + 1;
    }
    yy += r.opts.rowHeight;
  }
  setOffset(clampOffset(content_->y));
}

double TableView::clampOffset(double yy) const {
  // A 400-high view over 1000 of rows allows -600 to 0. Content shorter than the view gives 0 for
  // both ends, and the lower limit can never exceed the upper, as std::clamp requires.
  double minY = std::min(0.0, opts_.height - contentHeight());
  if (!std::isfinite(yy)) yy = 0;
  return std::clamp(yy, minY, 0.0);
}

void TableView::setOffset(double yy) {
  content_->y = yy;
  updateRows();
}

double TableView::getContentPosition() const { return content_->y; }

void TableView::scrollToY(double yy, double timeMs) {
  transition::cancel(scrollAnim_);
  scrollAnim_.reset();
  // The target is clamped before the glide starts, so the animation cannot run past either end.
  yy = clampOffset(yy);
  if (timeMs <= 0) {
    setOffset(yy);
    return;
  }
  TweenParams p;
  p.time = timeMs;
  p.y = yy;
  p.transition = easing::outQuad;
  scrollAnim_ = transition::to(content_, p);
}

void TableView::scrollToIndex(int index, double timeMs) {
  if (index < 1 || index > int(rows_.size())) return;
  // Content moves up to reveal lower rows, hence the minus sign: a row at 200 needs offset -200.
  // Rows near the end may stop below the top edge because of the clamp.
  scrollToY(-rows_[size_t(index - 1)].y, timeMs);
}

// Binary search over the rows' tops, which must be in ascending order. With tops 0, 40 and 80, cy
// = 50 finds 80, steps back to 40 and returns 2. Points above the first row or below the last
// return 0, meaning no row.
int TableView::rowAt(double, double cy) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), cy, [](double v, const Row& r) { return v < r.y; });
  if (it == rows_.begin()) return 0;
  --it;
  if (cy >= it->y + it->opts.rowHeight) return 0;
  return int(it - rows_.begin()) + 1;
}

void TableView::updateRows() {
  // Recorded first, so the frame listener does not repeat this pass for the same offset.
  lastY_ = content_->y;
  double top = -content_->y, margin = opts_.height / 2;
  for (size_t i = 0; i < rows_.size(); ++i) {
    auto& r = rows_[i];
    // Half a view is kept ready on either side: at offset -600 with height 400, rows touching the
    // span 400 to 1200 are drawn.
    bool near = r.y + r.opts.rowHeight > top - margin && r.y < top + opts_.height + margin;
    if (near && !r.group) renderRow(int(i));
    else if (!near && r.group) unrenderRow(int(i));
  }
}

void TableView::renderRow(int i) {
  auto& r = rows_[size_t(i)];
  auto g = std::make_shared<Group>();
  g->y = r.y;
  g->index = i + 1;
  auto bg = std::make_shared<RectShape>(opts_.width, r.opts.rowHeight);
  bg->anchorX = bg->anchorY = 0;
  bg->fill = Paint::solid(r.opts.rowColorDefault);
  g->insert(bg);
  if (!opts_.noLines) {
    auto line = std::make_shared<RectShape>(opts_.width, 1);
    line->anchorX = line->anchorY = 0;
    line->y = r.opts.rowHeight - 1;
    line->fill = Paint::solid(r.opts.lineColor);
    g->insert(line);
  }
  r.group = g;
  r.bg = bg;
  content_->insert(g);
  // A row redrawn while held, for instance by reloadData, gets its pressed colour back.
  if (t_.pressed && t_.row == i + 1) highlight(i + 1, true);
  if (opts_.onRowRender) {
    // The callback runs last, when the group is already in place and getRowAtIndex returns it.
    // params points into the row itself, not at a copy.
    RowRenderEvent ev{this, g.get(), i + 1, opts_.width, r.opts.rowHeight, &r.opts.params};
    opts_.onRowRender(ev);
  }
}

void TableView::unrenderRow(int i) {
  auto& r = rows_[size_t(i)];
  if (r.group) r.group->removeSelf();
  r.group.reset();
  r.bg.reset();
}

void TableView::highlight(int i, bool on) {
  if (i < 1 || i > int(rows_.size())) return;
  auto& r = rows_[size_t(i - 1)];
  if (r.bg) r.bg->fill = Paint::solid(on ? r.opts.rowColorOver : r.opts.rowColorDefault);
}

void TableView::send(const std::string& phase, int i, Event* e) {
  if (!opts_.onRowTouch || i < 1 || i > int(rows_.size())) return;
  auto& r = rows_[size_t(i - 1)];
  nlohmann::json params = r.opts.params;  // the callback may delete the row
  RowTouchEvent ev{phase, this, r.group.get(), i, &params, e};
  // Holds the group during the callback, so that ev.row stays valid even if the row is deleted
  // there.
  auto keep = r.group;
  opts_.onRowTouch(ev);
}

// Clears the flags and the waiting press but leaves t_.row and the flash timer alone. onTouch
// therefore copies the flags it needs before calling this.
void TableView::endTouch() {
  timer::cancel(t_.pressTimer);
  t_.pressTimer.reset();
  t_.active = t_.scrolling = t_.pressed = t_.sideways = false;
}

// Starts in the middle of a touch that a child received first. Row 0 means no row events will come
// from it. A locked table marks the touch sideways instead, so it holds the finger without
// scrolling.
void TableView::takeFocus(Event& e) {
  endTouch();
  display::setFocus(shared_from_this(), e.id);
  t_.active = true;
  t_.scrolling = !opts_.isLocked;
  t_.sideways = opts_.isLocked;
  t_.row = 0;
  t_.startOffset = content_->y;  // follows the whole path of the finger from here
}

bool TableView::onTouch(Event& e) {
  if (e.phase == "began") {
    endTouch();
    // Putting a finger down stops a running glide where it is.
    transition::cancel(scrollAnim_);
    scrollAnim_.reset();
    t_.active = true;
    Point l = contentToLocal(e.x, e.y);
    // Taking away the offset turns a position in the view into one among the rows: 50 down in the
    // view at offset -600 is 650.
    t_.row = rowAt(l.x, l.y - content_->y);
    t_.startOffset = content_->y;
    display::setFocus(shared_from_this(), e.id);
    if (t_.row) {
      int r = t_.row;
      t_.pressTimer = timer::performWithDelay(kPressDelay, [this, r] {
        // Checked again when the timer fires, because the touch may have ended, become a drag or
        // lost its row in the meantime.
        if (!t_.active || t_.scrolling || t_.sideways || t_.row != r) return;
        t_.pressed = true;
        highlight(r, true);
        send("press", r, nullptr);
      });
    }
    return true;
  }
  if (!t_.active) return false;
  double dx = e.x - e.xStart, dy = e.y - e.yStart;
  if (e.phase == "moved") {
    if (!t_.scrolling && !t_.sideways) {
      // The direction is settled once per touch and ties go to vertical: 12 by 12 scrolls, 12
      // across and 8 down is sideways. A locked table never chooses vertical.
      bool vertical = std::abs(dy) > kDragSlop && std::abs(dy) >= std::abs(dx) && !opts_.isLocked;
      bool horizontal = !vertical && std::abs(dx) > kDragSlop && std::abs(dx) > std::abs(dy);
      if (vertical || horizontal) {
        t_.scrolling = vertical;
        t_.sideways = horizontal;
        timer::cancel(t_.pressTimer);
        if (t_.pressed) {
          t_.pressed = false;
          highlight(t_.row, false);
          send("cancelled", t_.row, &e);
        }
      }
    }
    // Worked out from the starting offset and the whole travel, not step by step, so clamping at
    // an end adds up no error.
    if (t_.scrolling) setOffset(clampOffset(t_.startOffset + dy));
    return true;
  }
  if (e.phase != "ended" && e.phase != "cancelled") return true;
  display::setFocus(nullptr, e.id);
  int r = t_.row;
  bool scrolled = t_.scrolling, pressed = t_.pressed, sideways = t_.sideways;
  endTouch();
  if (pressed) highlight(r, false);
  if (e.phase == "cancelled") {
    if (pressed) send("cancelled", r, &e);
    return true;
  }
  if (scrolled || sideways) shieldTaps(*this, opts_.width, opts_.height);
  // A scroll, or a touch that began on no row, produces no row event.
  if (scrolled || !r) return true;
  if (sideways) {
    if (std::abs(dx) >= kSwipe) send(dx < 0 ? "swipeLeft" : "swipeRight", r, &e);
    return true;
  }
  // Catches movement that set neither direction, such as 30 points straight down in a locked
  // table.
  if (std::hypot(dx, dy) > kTapSlop) return true;
  if (pressed) {
    send("release", r, &e);
  } else {
    // The finger left before the press delay, so the row never lit up; it flashes for 100 ms
    // instead.
    highlight(r, true);
    timer::cancel(t_.flashTimer);
    t_.flashTimer = timer::performWithDelay(100, [this, r] { highlight(r, false); });
    send("tap", r, &e);
  }
  return true;
}

TableViewPtr newTableView(TableViewOptions o, Group* parent) {
  auto t = std::make_shared<TableView>(std::move(o));
  if (parent) parent->insert(t);
  return t;
}

// ---------------------------------------------------------------- scroll view

ScrollView::ScrollView(ScrollViewOptions o) : opts_(std::move(o)) {
  id = opts_.id;
  x = opts_.left;
  y = opts_.top;
  background_ = std::make_shared<RectShape>(opts_.width, opts_.height);
  background_->anchorX = background_->anchorY = 0;
  background_->fill = opts_.hideBackground ? Paint::none() : Paint::solid(opts_.backgroundColor);
  insert(background_);
  content_ = std::make_shared<Group>();
  insert(content_);
  clipToRect(*this, 0, 0, opts_.width, opts_.height);
  addEventListener("touch", [this](Event& e) { return onTouch(e); });
}

Point ScrollView::clamp(double px, double py) const {
  Bounds cb = content_->localChildBounds();
  // A size of 0 means measure the children, but never less than the view. A 300-wide view over
  // content reaching 800 lets x run from -500 to 0.
  double sw = opts_.scrollWidth > 0 ? opts_.scrollWidth : std::max(opts_.width, cb.xMax);
  double sh = opts_.scrollHeight > 0 ? opts_.scrollHeight : std::max(opts_.height, cb.yMax);
  if (!std::isfinite(px)) px = 0;
  if (!std::isfinite(py)) py = 0;
  return {std::clamp(px, std::min(0.0, opts_.width - sw), 0.0), std::clamp(py, std::min(0.0, opts_.height - sh), 0.0)};
}

void ScrollView::scrollTo(double px, double py, double timeMs) {
  transition::cancel(anim_);
  anim_.reset();
  Point p = clamp(px, py);
  if (timeMs <= 0) {
    content_->x = p.x;
    content_->y = p.y;
    return;
  }
  TweenParams t;
  t.time = timeMs;
  t.x = p.x;
  t.y = p.y;
  t.transition = easing::outQuad;
  anim_ = transition::to(content_, t);
}

void ScrollView::takeFocus(Event& e) {
  display::setFocus(shared_from_this(), e.id);
  active_ = true;
  dragging_ = !opts_.isLocked;
  start_ = {content_->x, content_->y};
  // The event that caused the handover is processed straight away, so the content moves without
  // waiting for the next one.
  onTouch(e);
}

bool ScrollView::onTouch(Event& e) {
  // Passes the phase on as it came, so the listener also hears "cancelled".
  auto report = [&] {
    if (opts_.listener) {
      ScrollViewEvent ev{e.phase, &e};
      opts_.listener(ev);
    }
  };
  if (e.phase == "began") {
    transition::cancel(anim_);
    anim_.reset();
    active_ = true;
    dragging_ = false;
    start_ = {content_->x, content_->y};
    display::setFocus(shared_from_this(), e.id);
    report();
    return true;
  }
  if (!active_) return false;
  double dx = e.x - e.xStart, dy = e.y - e.yStart;
  if (e.phase == "moved") {
    // Unlike the table, distance in any direction starts the drag; a disabled axis then simply
    // adds no travel.
    if (!dragging_ && !opts_.isLocked && std::hypot(dx, dy) > kDragSlop) dragging_ = true;
    if (dragging_) {
      Point p = clamp(start_.x + (opts_.horizontalScrollDisabled ? 0 : dx),
                      start_.y + (opts_.verticalScrollDisabled ? 0 : dy));
      content_->x = p.x;
      content_->y = p.y;
    }
    report();
    return true;
  }
  if (e.phase == "ended" || e.phase == "cancelled") {
    display::setFocus(nullptr, e.id);
    if (dragging_) shieldTaps(*this, opts_.width, opts_.height);
    // Cleared before the last report, so a listener asking isDragging at the end gets false.
    active_ = dragging_ = false;
    report();
  }
  return true;
}

ScrollViewPtr newScrollView(ScrollViewOptions o, Group* parent) {
  auto v = std::make_shared<ScrollView>(std::move(o));
  if (parent) parent->insert(v);
  return v;
}

}  // namespace platform::widgets
