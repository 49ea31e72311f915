#pragma once
// Native stand-ins drawn in the game's own window: alerts and text input fields.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform::native {

// ---------------------------------------------------------------- alerts

class AlertImpl;
using AlertHandle = std::shared_ptr<AlertImpl>;

// Raises a modal alert with one to three buttons (an empty list gives "OK"; extra labels are dropped).
// Alerts queue: only the front one shows, the next appears when it is answered or cancelled.
// onComplete receives the chosen button, 1-based, after the alert has gone.
AlertHandle showAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                      std::function<void(int)> onComplete = {});
// Removes a shown or queued alert without calling its onComplete. Empty or finished handles are ignored.
void cancelAlert(const AlertHandle& h);

struct AlertInfo {
  std::string title, message;
  std::vector<std::string> buttons;
};
// The queue, front (shown) first.
std::vector<AlertInfo> openAlerts();
bool isAlertShown();
// Answers the front alert as if button k (1-based) had been tapped; false when there is none or k is out of range.
// The script runner's "alert K" uses this.
bool answerAlert(int k);
// Closes the shown alert as cancelled: its onComplete gets 0, the index of no button, so no button's action
// runs, while an alert whose one way on does not depend on the button still takes it. False when none is
// shown. The back key uses this.
bool cancelShownAlert();

// ---------------------------------------------------------------- text fields

// A one-line UTF-8 input field; (x, y) given to newTextField is its centre.
// Listen to "userInput" on it: phase "began" (keyboard focus gained), "editing" (each change; params.text is
// the new text, params.oldText the previous one), "submitted" (enter), "ended" (focus lost). A tap focuses it.
// Input reaches it only while it is shown and nothing that takes touches covers it.
class TextField : public Group {
public:
  TextField(double w, double h);

  const std::string& text() const { return text_; }
  void setText(const std::string& t);  // no "editing" event
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p);
  double fontSize() const { return fontSize_; }
  void setFontSize(double s);
  void setFont(const std::string& f);
  void setTextColor(Color c);
  void setHasBackground(bool on);
  bool isEditable = true;

  double fieldWidth() const { return w_; }
  double fieldHeight() const { return h_; }
  bool isFocused() const;
  // True when typing would reach it now (shown, editable, uncovered).
  bool acceptsInput() const;

  // Used by the keyboard: changes the text and reports "editing".
  void edit(const std::string& newText);
  void showCaret(bool on);

private:
  double w_, h_;
  std::string text_, placeholder_, font_ = "native.systemFont";
  double fontSize_;
  Color textColor_{0, 0, 0, 1};
  std::shared_ptr<RectShape> bg_, caret_;
  std::shared_ptr<Group> clip_;
  std::shared_ptr<TextObject> label_, hint_;
  void rebuildText();
};
using TextFieldPtr = std::shared_ptr<TextField>;

TextFieldPtr newTextField(Group* parent, double x, double y, double w, double h);
// Gives a field the keyboard ("began"); the field that had it gets "ended". nullptr ends editing.
void setKeyboardFocus(const TextFieldPtr& field);
TextFieldPtr keyboardFocus();

// Keyboard input for tests and scripts; the same path as the window's text input and keys.
void typeText(const std::string& utf8);
void pressKey(const std::string& keyName);  // "deleteBack", "enter"

// Installs the script runner's alert answerer (done on first use as well).
void install();

}  // namespace platform::native
