#pragma once
// Ready-made controls: buttons, progress view, spinner, table view and scroll view.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace platform::widgets {

// Clips an object's drawing and its touches to the box (x, y, w, h) of its own coordinates (a mask).
bool clipToRect(DisplayObject& o, double x, double y, double w, double h);

// True for a touch that ends (not cancelled) with the finger within the control's bounds: the release a
// button acts on.
bool releasedInside(const Event& e, const DisplayObject& control);

// Something that scrolls its content by drags. A child that holds a touch hands it over with takeFocus
// once the finger moves (buttons inside do so by themselves).
class Scroller {
public:
  virtual ~Scroller() = default;
  virtual void takeFocus(Event& e) = 0;
};
// The nearest scrolling ancestor of o, or nullptr.
Scroller* scrollerAbove(const DisplayObject& o);

// ---------------------------------------------------------------- button

class Button;

struct ButtonEvent {
  std::string phase;       // "began", "moved", "ended", "cancelled"
  Button* target = nullptr;
  Event* touch = nullptr;  // the touch event behind it
  bool inside = false;     // the finger is within the button's bounds
};
using ButtonHandler = std::function<void(ButtonEvent&)>;

struct ButtonOptions {
  std::string id;  // the button group's id
  // Centre, unless left / top are given.
  double x = 0, y = 0;
  std::optional<double> left, top;
  double width = 0, height = 0;  // 0: the frame's or picture's own size

  // Look, first that applies: frames of a sheet (1-based; overFrame 0 = defaultFrame), picture files,
  // else a rectangle (cornerRadius > 0: rounded).
  SheetPtr sheet;
  int defaultFrame = 0, overFrame = 0;
  std::string defaultFile, overFile;
  double cornerRadius = 0;
  Color fillDefault{1, 1, 1, 1}, fillOver{0.8f, 0.8f, 0.8f, 1};
  Color strokeDefault{0, 0, 0, 0}, strokeOver{0, 0, 0, 0};
  double strokeWidth = 0;

  std::string label, font;  // "" = the default bold font
  double fontSize = 14;
  Color labelDefault{0, 0, 0, 1}, labelOver{0, 0, 0, 0.5f};
  double labelXOffset = 0, labelYOffset = 0;
  bool emboss = false;

  // onPress: the touch began on it. onRelease: the touch ended inside it. onEvent: every phase.
  ButtonHandler onPress, onRelease, onEvent;
  bool isEnabled = true;
};

class Button : public Group {
public:
  explicit Button(ButtonOptions o);
  void setLabel(const std::string& text);
  std::string getLabel() const;
  void setEnabled(bool on);
  bool isEnabled() const { return opts_.isEnabled; }
  bool isPressed() const { return pressedLook_; }  // showing the pressed frame
  std::shared_ptr<TextObject> labelObject() const { return label_; }

private:
  ButtonOptions opts_;
  ObjectPtr normal_, over_;
  std::shared_ptr<TextObject> label_;
  bool tracking_ = false, pressedLook_ = false;
  void setLook(bool pressed);
  bool onTouch(Event& e);
  bool insideBounds(double x, double y) const;
};
using ButtonPtr = std::shared_ptr<Button>;

ButtonPtr newButton(ButtonOptions o, Group* parent = nullptr);

// ---------------------------------------------------------------- progress view

// A rounded track with a fill; placed by its top-left corner.
class ProgressView : public Group {
public:
  ProgressView(double w, double h);
  void setProgress(double p);  // clamped to 0..1
  double getProgress() const { return progress_; }
  bool isAnimated = false;     // setProgress glides the fill over 250 ms
  void setColors(Color track, Color fill);

private:
  double w_, h_, progress_ = 0;
  std::shared_ptr<RectShape> track_, fill_;
  TransitionHandle anim_;
  double fillWidth(double p) const;
};
using ProgressViewPtr = std::shared_ptr<ProgressView>;

ProgressViewPtr newProgressView(double left, double top, double width, double height = 8, Group* parent = nullptr);

// ---------------------------------------------------------------- spinner

struct SpinnerOptions {
  double x = 0, y = 0;           // centre
  double width = 36, height = 36;
  double turnTime = 1000;        // ms for one turn
  Color color{1, 1, 1, 1};
};

// A ring of fading bars that turns while started.
class Spinner : public Group {
public:
  explicit Spinner(const SpinnerOptions& o);
  ~Spinner() override;
  void start();
  void stop();
  bool isSpinning() const { return frameListener_ != 0; }

private:
  SpinnerOptions opts_;
  std::shared_ptr<Group> ring_;
  ListenerId frameListener_ = 0;
  double startTime_ = 0;
};
using SpinnerPtr = std::shared_ptr<Spinner>;

SpinnerPtr newSpinner(const SpinnerOptions& o, Group* parent = nullptr);

// ---------------------------------------------------------------- table view

class TableView;

struct RowOptions {
  double rowHeight = 40;
  Color rowColorDefault{1, 1, 1, 1};
  Color rowColorOver{0.118f, 0.565f, 1, 1};
  Color lineColor{0.86f, 0.86f, 0.86f, 1};
  nlohmann::json params;  // handed to the render and touch callbacks
};

struct RowRenderEvent {
  TableView* view = nullptr;
  Group* row = nullptr;  // the row's group; draw into (0, 0)-(width, height); row->index is the index
  int index = 0;         // 1-based
  double width = 0, height = 0;
  const nlohmann::json* params = nullptr;
};

struct RowTouchEvent {
  // "press" (held), "release" (lifted after a press), "tap" (a quick touch), "swipeLeft", "swipeRight",
  // "cancelled" (a press turned into a scroll).
  std::string phase;
  TableView* view = nullptr;
  Group* row = nullptr;  // nullptr when the row is not drawn
  int index = 0;         // 1-based
  const nlohmann::json* params = nullptr;
  Event* touch = nullptr;
};

struct TableViewOptions {
  std::string id;
  double left = 0, top = 0, width = 0, height = 0;
  bool hideBackground = false;
  Color backgroundColor{1, 1, 1, 1};
  bool noLines = false;
  bool isLocked = false;  // no scrolling
  std::function<void(RowRenderEvent&)> onRowRender;
  std::function<void(RowTouchEvent&)> onRowTouch;
};

// Rows are drawn only while they are near the visible box, and drawn again when they come back.
class TableView : public Group, public Scroller {
public:
  explicit TableView(TableViewOptions o);
  ~TableView() override;
  void insertRow(const RowOptions& r = {});
  void deleteRow(int index);
  void deleteAllRows();
  void reloadData();  // draws the drawn rows afresh
  int getNumRows() const { return int(rows_.size()); }
  GroupPtr getRowAtIndex(int index) const;  // nullptr when not drawn
  void scrollToIndex(int index, double timeMs = 0);
  void scrollToY(double y, double timeMs = 0);  // content position, 0 at the top, negative further down
  double getContentPosition() const;
  double contentHeight() const;
  void setIsLocked(bool on) { opts_.isLocked = on; }
  void takeFocus(Event& e) override;
  double viewWidth() const { return opts_.width; }
  double viewHeight() const { return opts_.height; }

private:
  struct Row {
    RowOptions opts;
    double y = 0;
    GroupPtr group;
    std::shared_ptr<RectShape> bg;
  };
  TableViewOptions opts_;
  std::vector<Row> rows_;
  GroupPtr content_;
  std::shared_ptr<RectShape> background_;
  ListenerId frameListener_ = 0;
  double lastY_ = 0;
  TransitionHandle scrollAnim_;
  // The touch in progress.
  struct Touch {
    bool active = false, scrolling = false, pressed = false, sideways = false;
    int row = 0;
    double startOffset = 0;
    TimerHandle pressTimer, flashTimer;
  } t_;

  bool onTouch(Event& e);
  int rowAt(double contentX, double contentY) const;
  double clampOffset(double y) const;
  void setOffset(double y);
  void layoutRows();
  void updateRows();
  void renderRow(int i);
  void unrenderRow(int i);
  void highlight(int i, bool on);
  void send(const std::string& phase, int i, Event* e);
  void endTouch();
};
using TableViewPtr = std::shared_ptr<TableView>;

TableViewPtr newTableView(TableViewOptions o, Group* parent = nullptr);

// ---------------------------------------------------------------- scroll view

struct ScrollViewEvent {
  std::string phase;  // "began", "moved", "ended"
  Event* touch = nullptr;
};

struct ScrollViewOptions {
  std::string id;
  double left = 0, top = 0, width = 0, height = 0;
  double scrollWidth = 0, scrollHeight = 0;  // content size; 0 = the content's own extent
  bool horizontalScrollDisabled = false, verticalScrollDisabled = false;
  bool hideBackground = false;
  Color backgroundColor{1, 1, 1, 1};
  bool isLocked = false;
  std::function<void(ScrollViewEvent&)> listener;
};

// Put the scrolled objects into content(). A drag never reaches its children as a tap.
class ScrollView : public Group, public Scroller {
public:
  explicit ScrollView(ScrollViewOptions o);
  Group& content() { return *content_; }
  GroupPtr contentPtr() const { return content_; }
  // Content position: (0, 0) at the start, negative further on; clamped to the content size.
  void scrollTo(double x, double y, double timeMs = 0);
  Point getContentPosition() const { return {content_->x, content_->y}; }
  void setScrollWidth(double w) { opts_.scrollWidth = w; }
  void setScrollHeight(double h) { opts_.scrollHeight = h; }
  void setIsLocked(bool on) { opts_.isLocked = on; }
  bool isDragging() const { return dragging_; }
  void takeFocus(Event& e) override;

private:
  ScrollViewOptions opts_;
  GroupPtr content_;
  std::shared_ptr<RectShape> background_;
  bool active_ = false, dragging_ = false;
  Point start_;
  TransitionHandle anim_;
  bool onTouch(Event& e);
  Point clamp(double x, double y) const;
};
using ScrollViewPtr = std::shared_ptr<ScrollView>;

ScrollViewPtr newScrollView(ScrollViewOptions o, Group* parent = nullptr);

}  // namespace platform::widgets
