/*
 * Provides modal alerts and text fields drawn with display objects, all held in one State. Alerts
 * wait in a queue and only the front one has a view; a tap, a script answer or a cancel removes it
 * and brings up the next. Text reaches the focused field through runtime listeners, which change
 * it by edit() and so raise its "userInput" events. The public functions that use this state call
 * sync() first, because a rebuilt stage makes the old alerts, focus and listeners worthless.
 */
#include "platform/native.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/app.h"
#include "platform/finder.h"
#include "platform/log.h"
#include "platform/script.h"
#include "platform/widgets.h"

namespace platform::native {

// view stays empty while the alert waits in the queue. done is set once, however the alert ends,
// and turns later answers or cancels through old handles into no-ops.
class AlertImpl {
public:
  AlertInfo info;
  std::function<void(int)> onComplete;
  GroupPtr view;
  bool done = false;
};

namespace {

const Color kBlue{0.0f, 0.478f, 1.0f, 1};
const char* kRegularFont = "native.systemFont";

struct State {
  std::weak_ptr<DisplayObject> stage;  // the stage these alerts and fields belong to
  std::deque<AlertHandle> queue;
  // Weak, so focus alone does not keep a field alive.
  std::weak_ptr<TextField> focus;
  ListenerId textListener = 0, keyListener = 0, frameListener = 0;
  // Loop time in ms at which the caret's blink cycle last restarted.
  double lastEdit = 0;
};
State& S() {
  static State s;
  return s;
}

void onTextInput(const std::string& text);
void onKey(const std::string& keyName);
void onFrame(double now);

// Starts afresh when the stage was rebuilt (a new run of the app): what belonged to the old stage is dropped.
void sync() {
  auto cur = display::stage().shared_from_this();
  auto& s = S();
  // On the first call, or once the old stage is destroyed, lock() gives null, which differs from
  // the current stage, so setup runs.
  if (s.stage.lock() == cur) return;
  for (auto& a : s.queue) {
    // These alerts end without their callbacks being called.
    a->done = true;
    a->view.reset();  // its layer is gone: never touch its parent
  }
  s.queue.clear();
  s.focus.reset();
  s.stage = cur;
  // Removing an id that is 0 or already gone does nothing, so this also works on the first run.
  runtime::removeEventListener(s.textListener);
  runtime::removeEventListener(s.keyListener);
  runtime::removeEventListener(s.frameListener);
  // The typed text travels in the event's type field. Returning false leaves the event unclaimed.
  s.textListener = runtime::addEventListener("textInput", [](Event& e) {
    onTextInput(e.type);
    return false;
  });
  s.keyListener = runtime::addEventListener("key", [](Event& e) {
    if (e.phase == "down") onKey(e.keyName);
    return false;
  });
  s.frameListener = runtime::addEventListener("enterFrame", [](Event& e) {
    onFrame(e.time);
    return false;
  });
  install();
}

// ---------------------------------------------------------------- alerts

void showFront();

// Takes the handle by value: the caller's reference may be the queue's own entry, which is erased here.
void complete(AlertHandle a, int k) {
  if (!a || a->done) return;
  // Set before the callback runs, so a callback that ends the same alert again has no effect.
  a->done = true;
  auto& q = S().queue;
  q.erase(std::remove(q.begin(), q.end(), a), q.end());
  if (a->view) a->view->removeSelf();
  a->view.reset();
  // Moved out so that the finished alert no longer holds what the callback captured.
  auto cb = std::move(a->onComplete);
  a->onComplete = nullptr;
  // Runs after the alert has left the queue. An alert opened by the callback goes behind those
  // already waiting, and showFront then finds the front one already on screen.
  if (cb) cb(k);
  showFront();
}

std::shared_ptr<RectShape> box(Group& g, double x, double y, double w, double h, Color c, double r = 0) {
  auto rect = std::make_shared<RectShape>(w, h, r);
  // Anchored at the top left, so x and y are the rectangle's corner.
  rect->anchorX = rect->anchorY = 0;
  rect->x = x;
  rect->y = y;
  rect->fill = Paint::solid(c);
  g.insert(rect);
  return rect;
}

// The pressed look of a button cell, following the panel's rounded bottom corners.
GroupPtr cellHighlight(double w, double h, double radius, bool roundLeft, bool roundRight) {
  auto g = std::make_shared<Group>();
  const Color grey{0.86f, 0.86f, 0.88f, 1};
  if (!roundLeft && !roundRight) {
    box(*g, 0, 0, w, h, grey);
  } else {
    // Rounds all four corners first, then squares off what should be straight: the top half
    // always, and the left or right half when that side does not touch the panel's edge. A lone
    // button keeps both bottom corners round.
    box(*g, 0, 0, w, h, grey, radius);
    box(*g, 0, 0, w, h / 2, grey);
    if (!roundLeft) box(*g, 0, 0, w / 2, h, grey);
    if (!roundRight) box(*g, w / 2, 0, w / 2, h, grey);
  }
  g->isVisible = false;
  return g;
}

GroupPtr buildAlertView(const AlertHandle& a) {
  const double cx = display::contentWidth() / 2, cy = display::contentHeight() / 2;
  const double pad = 16, buttonH = 40, radius = 12, hair = 0.75;
  auto view = std::make_shared<Group>();
  view->name = "alert";

  // Modal: dims everything and swallows every touch.
  auto blocker = box(*view, -1000, -1000, display::contentWidth() + 2000, display::contentHeight() + 2000,
                     {0, 0, 0, 0.4f});
  blocker->addEventListener("touch", [](Event&) { return true; });
  blocker->addEventListener("tap", [](Event&) { return true; });

  const auto& buttons = a->info.buttons;
  std::vector<std::shared_ptr<TextObject>> labels;
  double widest = 0;
  for (auto& b : buttons) {
    auto t = std::make_shared<TextObject>(b, kRegularFont, 15);
    t->fill = Paint::solid(kBlue);
    widest = std::max(widest, t->width());
    labels.push_back(t);
  }
  double n = double(buttons.size());
  // Cells are equal, so the widest label sets them all. With a widest label of 60, three buttons
  // need 88 * 3 = 264, while two need 176 and are raised to 260. n is at least 1 because showAlert
  // fills an empty list.
  double w = std::clamp((widest + 28) * n, 260.0, 500.0);

  // The texts are built before the panel, because its height depends on their heights at this
  // width.
  auto title = std::make_shared<TextObject>(a->info.title, "", 15, w - 2 * pad, TextObject::Align::Center);
  title->name = "alertTitle";
  title->fill = Paint::solid({0.07f, 0.07f, 0.08f, 1});
  std::shared_ptr<TextObject> message;
  if (!a->info.message.empty()) {
    message = std::make_shared<TextObject>(a->info.message, kRegularFont, 12.5, w - 2 * pad, TextObject::Align::Center);
    message->name = "alertMessage";
    message->fill = Paint::solid({0.2f, 0.2f, 0.22f, 1});
  }
  // The gap of 6 counts only when both texts are present. A title of 18 and a message of 30 give
  // 54, and a panel of 16 + 54 + 16 + 40 = 126.
  double textH = (a->info.title.empty() ? 0 : title->height()) + (message ? message->height() : 0) +
                 (!a->info.title.empty() && message ? 6 : 0);
  double h = pad + textH + pad + buttonH;

  auto panel = std::make_shared<Group>();
  panel->x = cx - w / 2;
  // An alert taller than the screen keeps its top in view and runs off the bottom.
  panel->y = std::max(4.0, cy - h / 2);
  view->insert(panel);
  box(*panel, -1, 1, w + 2, h + 2, {0, 0, 0, 0.18f}, radius + 1);  // soft shadow
  box(*panel, 0, 0, w, h, {0.98f, 0.98f, 0.98f, 1}, radius);
  double ty = pad;
  if (!a->info.title.empty()) {
    title->x = w / 2;
    title->y = ty + title->height() / 2;
    panel->insert(title);
    ty += title->height() + 6;
  }
  if (message) {
    message->x = w / 2;
    message->y = ty + message->height() / 2;
    panel->insert(message);
  }
  double rowY = h - buttonH;
  box(*panel, 0, rowY, w, hair, {0.78f, 0.78f, 0.8f, 1});
  double cellW = w / n;
  // The alert owns the view, which owns the cells and their listeners; a strong handle in a
  // listener would close that circle and nothing would be freed.
  std::weak_ptr<AlertImpl> weak = a;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto cell = std::make_shared<Group>();
    cell->name = "alertButton" + std::to_string(i + 1);
    cell->x = cellW * double(i);
    cell->y = rowY + hair;
    auto hl = cellHighlight(cellW, buttonH - hair, radius, i == 0, i + 1 == buttons.size());
    cell->insert(hl);
    auto hit = box(*cell, 0, 0, cellW, buttonH - hair, {1, 1, 1, 0});
    auto& label = labels[i];
    label->x = cellW / 2;
    label->y = (buttonH - hair) / 2;
    cell->insert(label);
    // A raw pointer for the same reason: the cell would otherwise own itself through its listener.
    // The listener belongs to the cell, so the pointer is valid when it runs.
    Group* raw = cell.get();
    int k = int(i) + 1;
    cell->addEventListener("touch", [weak, raw, hl, k](Event& e) {
      auto inside = [&] { return raw->contentBounds().contains(e.x, e.y); };
      if (e.phase == "began") {
        // Keeps the touch with this cell after the finger slides off, so the highlight can follow
        // it and a release outside can be told from a press.
        display::setFocus(raw->shared_from_this(), e.id);
        hl->isVisible = true;
      } else if (e.phase == "moved") {
        hl->isVisible = inside();
      } else if (e.phase == "ended" || e.phase == "cancelled") {
        display::setFocus(nullptr, e.id);
        hl->isVisible = false;
        // Only a release inside answers; a cancelled touch does not. If the alert is already gone,
        // lock() gives null and complete() ignores it.
        if (e.phase == "ended" && inside()) complete(weak.lock(), k);
      }
      return true;
    });
    panel->insert(cell);
    // Added after its cell, so the divider stays visible over the highlight.
    if (i > 0) box(*panel, cellW * double(i), rowY, hair, buttonH, {0.78f, 0.78f, 0.8f, 1});
  }
  return view;
}

void showFront() {
  auto& q = S().queue;
  // Does nothing while the front alert is on screen, so it can be called after any change to the
  // queue.
  if (q.empty() || q.front()->view) return;
  auto a = q.front();
  a->view = buildAlertView(a);
  display::nativeLayer().insert(a->view);
}

// ---------------------------------------------------------------- keyboard

// Valid UTF-8 without control characters.
std::string cleanText(const std::string& in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    // The lead byte gives the length: 0xE2 >> 4 is 0xE, so three bytes. Zero marks a byte that
    // cannot start a character. A bad sequence is skipped by one byte only, so a good character
    // right after it is still found.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > in.size()) {
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) ok = false;
    if (len == 2 && c < 0xC2) ok = false;  // overlong
    if (!ok) {
      ++i;
      continue;
    }
    // Drops tabs, newlines and delete, so a field stays on one line.
    if (len == 1 && (c < 0x20 || c == 0x7F)) {
      ++i;
      continue;
    }
    out.append(in, i, len);
    i += len;
  }
  return out;
}

// Removes one code point: for "é" stored as C3 A9, first the continuation byte A9, then the lead
// byte C3. A letter followed by a separate combining mark takes two calls.
std::string dropLastCharacter(std::string s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
  return s;
}

TextFieldPtr focused() {
  auto f = S().focus.lock();
  // A field taken off the display loses focus here without an "ended" event.
  if (f && f->isRemoved()) {
    S().focus.reset();
    return nullptr;
  }
  return f;
}

void fire(const TextFieldPtr& f, const std::string& phase) {
  Event e;
  e.name = "userInput";
  e.phase = phase;
  e.target = f;
  e.params = {{"text", f->text()}};
  f->dispatchEvent(e, false);
}

void onTextInput(const std::string& text) {
  auto f = focused();
  if (!f || !f->acceptsInput()) return;
  std::string add = cleanText(text);
  // Text that cleans down to nothing raises no event.
  if (add.empty()) return;
  // There is no cursor position: typing adds at the end, and deleting takes from the end.
  f->edit(f->text() + add);
}

void onKey(const std::string& keyName) {
  auto f = focused();
  if (!f || !f->acceptsInput()) return;
  if (keyName == "deleteBack") {
    if (!f->text().empty()) f->edit(dropLastCharacter(f->text()));
  } else if (keyName == "enter" || keyName == "Return" || keyName == "Keypad Enter") {
    // The field keeps its focus and text after "submitted".
    fire(f, "submitted");
  }
}

void onFrame(double now) {
  auto f = focused();
  if (!f) return;
  // On for 530 ms, then off for 530 ms, counted from the last edit: 0 to 529 shows the caret, 530
  // to 1059 hides it. It therefore stays lit during steady typing.
  bool blinkOn = long((now - S().lastEdit) / 530) % 2 == 0;
  f->showCaret(blinkOn && f->acceptsInput());
}

void textInputActive(bool on) {
  // Without SDL's video system, as in a run without a window, there is no text input to switch.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

// Its initializer runs install() during static initialization, so scripts can answer alerts before
// sync() has ever run.
const bool kInstalledAtLoad = (install(), true);

}  // namespace

void install() {
  // sync() calls this again for each new stage; the flag keeps it to a single registration.
  static bool done = false;
  if (done) return;
  done = true;
  (void)kInstalledAtLoad;
  script::setAlertAnswerer([](int k) { return answerAlert(k); });
}

AlertHandle showAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                      std::function<void(int)> onComplete) {
  // Must come before the push, or the new alert could be dropped together with the old stage's
  // queue.
  sync();
  if (buttons.empty()) buttons.push_back("OK");
  if (buttons.size() > 3) {
    log("Alert \"" + title + "\": only three buttons are shown");
    buttons.resize(3);
  }
  auto a = std::make_shared<AlertImpl>();
  a->info = {title, message, std::move(buttons)};
  a->onComplete = std::move(onComplete);
  S().queue.push_back(a);
  // Builds the view at once if no alert was open; otherwise this one waits its turn.
  showFront();
  return a;
}

void cancelAlert(const AlertHandle& handle) {
  sync();
  AlertHandle h = handle;  // the caller's reference may be the queue's own entry
  // Withdraws an alert, shown or still waiting, without calling its callback. cancelShownAlert
  // differs: it reports 0.
  if (!h || h->done) return;
  h->done = true;
  auto& q = S().queue;
  q.erase(std::remove(q.begin(), q.end(), h), q.end());
  if (h->view) h->view->removeSelf();
  h->view.reset();
  h->onComplete = nullptr;
  showFront();
}

std::vector<AlertInfo> openAlerts() {
  sync();
  std::vector<AlertInfo> out;
  // Copies, with the alert on screen first and the waiting ones in order.
  for (auto& a : S().queue) out.push_back(a->info);
  return out;
}

bool isAlertShown() {
  sync();
  return !S().queue.empty();
}

bool answerAlert(int k) {
  sync();
  auto& q = S().queue;
  // k counts from 1, so a two-button alert takes 1 or 2 and refuses the rest. A valid answer takes
  // the same path as a tap.
  if (q.empty() || k < 1 || k > int(q.front()->info.buttons.size())) return false;
  complete(q.front(), k);
  return true;
}

bool cancelShownAlert() {
  sync();
  auto& q = S().queue;
  if (q.empty()) return false;
  // 0 matches no button and tells the callback that none was chosen.
  complete(q.front(), 0);
  return true;
}

// ---------------------------------------------------------------- text field

TextField::TextField(double w, double h)
    : w_(std::max(8.0, w)), h_(std::max(8.0, h)), fontSize_(std::clamp(h * 0.55, 8.0, 36.0)) {
  // w_ and h_ are at least 8 here, which keeps the inset sizes below positive. The font follows
  // the requested height: 40 gives 22, and the result is held between 8 and 36.
  bg_ = std::make_shared<RectShape>(w_, h_, std::min(6.0, h_ / 4));
  bg_->fill = Paint::solid({1, 1, 1, 1});
  bg_->strokeColor = {0.72f, 0.72f, 0.75f, 1};
  bg_->strokeWidth = 1;
  insert(bg_);
  clip_ = std::make_shared<Group>();
  insert(clip_);
  widgets::clipToRect(*clip_, -w_ / 2 + 2, -h_ / 2 + 1, w_ - 4, h_ - 2);
  caret_ = std::make_shared<RectShape>(1.5, 1);
  caret_->anchorX = 0;
  caret_->fill = Paint::solid(kBlue);
  caret_->isVisible = false;
  // Needs clip_ and caret_, so it comes after both are made.
  rebuildText();
  // Capturing this is enough because the field owns the listener. shared_from_this() works only
  // once a shared_ptr holds the field, so it is called on touch and not in the constructor.
  addEventListener("touch", [this](Event& e) {
    if (e.phase == "began") {
      display::setFocus(shared_from_this(), e.id);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      display::setFocus(nullptr, e.id);
      // Focus comes on release inside the field, not on press. A field that is not editable still
      // consumes the touch.
      if (e.phase == "ended" && isEditable && bg_->contentBounds().contains(e.x, e.y))
        setKeyboardFocus(std::static_pointer_cast<TextField>(shared_from_this()));
    }
    return true;
  });
}

void TextField::rebuildText() {
  // Takes the caret out too; the member keeps it alive, and it goes back in last so that it is
  // drawn over the text.
  clip_->removeAllChildren();
  const double pad = std::min(8.0, h_ / 3);
  label_ = std::make_shared<TextObject>(text_, font_, fontSize_);
  label_->anchorX = 0;
  label_->fill = Paint::solid(textColor_);
  hint_ = std::make_shared<TextObject>(placeholder_, font_, fontSize_);
  hint_->anchorX = 0;
  hint_->x = -w_ / 2 + pad;
  hint_->fill = Paint::solid({0.68f, 0.68f, 0.7f, 1});
  hint_->isVisible = text_.empty() && !placeholder_.empty();
  // Long texts keep their end in view.
  double room = w_ - 2 * pad - 2;
  double lw = text_.empty() ? 0 : label_->width();
  // Text that fits starts at the left padding; longer text is placed by its right end. In a field
  // 100 by 30, pad is 8 and room 82, so a text 100 wide gets x = 50 - 8 - 2 - 100 = -60 and ends
  // at 40, with its start cut off by the clip.
  label_->x = lw > room ? w_ / 2 - pad - 2 - lw : -w_ / 2 + pad;
  clip_->insert(hint_);
  clip_->insert(label_);
  caret_->setHeight(std::min(h_ - 4, fontSize_ * 1.25));
  caret_->x = label_->x + lw + 0.5;
  clip_->insert(caret_);
}

void TextField::setText(const std::string& t) {
  // Setting text from code raises no "userInput" event; edit() does.
  text_ = cleanText(t);
  rebuildText();
}

void TextField::setPlaceholder(const std::string& p) {
  placeholder_ = p;
  rebuildText();
}

void TextField::setFontSize(double s) {
  // Written as a negation so that NaN is refused too. A bad size leaves the old one in place.
  if (!(s > 0) || !std::isfinite(s)) return;
  fontSize_ = s;
  rebuildText();
}

void TextField::setFont(const std::string& f) {
  font_ = f;
  rebuildText();
}

void TextField::setTextColor(Color c) {
  textColor_ = c;
  // Colour does not affect the layout, so no rebuild is needed.
  label_->fill = Paint::solid(c);
}

void TextField::setHasBackground(bool on) { bg_->fill = on ? Paint::solid({1, 1, 1, 1}) : Paint::none(); bg_->strokeWidth = on ? 1 : 0; }

bool TextField::isFocused() const { return S().focus.lock().get() == this; }

bool TextField::acceptsInput() const {
  if (!isEditable || isRemoved() || !finder::isShown(*this)) return false;
  Bounds b = bg_->contentBounds();
  // Tests the field's centre. Reaching the field or something inside it first means it can be
  // typed into; meeting another object that listens for touch or tap first means it is covered, as
  // by an alert's blocker. Objects without such listeners, such as plain labels, do not count.
  // Focus is kept, so typing resumes once the cover goes.
  for (auto& o : display::objectsAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2)) {
    for (const DisplayObject* p = o.get(); p; p = p->parent())
      if (p == this) return true;
    if (o->hasEventListener("touch") || o->hasEventListener("tap")) return false;  // covered
  }
  return false;
}

// The path for changes made by the user. newText is stored as given, so callers clean it first,
// and an unchanged text raises no event.
void TextField::edit(const std::string& newText) {
  if (newText == text_) return;
  std::string old = text_;
  text_ = newText;
  rebuildText();
  S().lastEdit = app().now();
  showCaret(true);
  Event e;
  e.name = "userInput";
  e.phase = "editing";
  e.target = shared_from_this();
  e.params = {{"text", text_}, {"oldText", old}};
  // Sent last, so a listener sees the new text and may replace it with setText() without starting
  // another event.
  dispatchEvent(e, false);
}

void TextField::showCaret(bool on) { caret_->isVisible = on; }

TextFieldPtr newTextField(Group* parent, double x, double y, double w, double h) {
  sync();
  auto f = std::make_shared<TextField>(w, h);
  f->x = x;
  f->y = y;
  // With a null parent the caller must insert the field, and until then it accepts no input.
  if (parent) parent->insert(f);
  return f;
}

void setKeyboardFocus(const TextFieldPtr& field) {
  sync();
  auto cur = focused();
  if (cur == field) return;
  // Cleared before "ended" is sent, so a listener asking for the focus finds none.
  S().focus.reset();
  if (cur) {
    cur->showCaret(false);
    fire(cur, "ended");
  }
  // Checked after the "ended" listeners have run, since one of them may have removed the new
  // field. A removed field is treated like null and switches text input off.
  if (field && !field->isRemoved()) {
    S().focus = field;
    S().lastEdit = app().now();
    field->showCaret(true);
    textInputActive(true);
    fire(field, "began");
  } else {
    textInputActive(false);
  }
}

TextFieldPtr keyboardFocus() {
  sync();
  return focused();
}

void typeText(const std::string& utf8) {
  sync();
  Event e;
  e.name = "textInput";
  e.type = utf8;
  e.time = app().now();
  // Goes through the same "textInput" listener that sync() registers, so the text is cleaned and
  // is ignored when the focused field does not accept input.
  runtime::dispatchEvent(e);
}

void pressKey(const std::string& keyName) {
  sync();
  // Only the down phase edits a field here; the up phase completes the press for other listeners.
  app().key(keyName, "down");
  app().key(keyName, "up");
}

}  // namespace platform::native
