/*
 * Lets the player change the stored message phrases. A strip holds the list in the centre and an
 * editor one screen width to its left; choosing a row fills the field and slides the strip right,
 * and the ok icon saves and slides it back. The member editing holds the 1-based number of the
 * phrase being changed and is empty otherwise, so it decides both whether a row may open and
 * whether a text may be saved. Rows fetch their phrase when drawn, so a save only has to reload
 * the table.
 */
#include "online/msgEditOverlay.h"

#include <algorithm>
#include <functional>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "online/nameInputOverlay.h"
#include "platform/log.h"

namespace tw {

using namespace platform;
using savedData::existData;

namespace {

// The stored phrase k (1-based), or an empty text.
std::string phrase(int k) {
  const auto phrases = savedData::defaultMsgs();
  return k >= 1 && std::size_t(k) <= phrases.size() ? phrases[std::size_t(k - 1)] : "";
}

int phraseCount() { return int(savedData::defaultMsgs().size()); }

void setTint(DisplayObject& o, bool pressed) {
  o.tint = pressed ? Color{0.5f, 0.5f, 0.5f, 1} : Color{1, 1, 1, 1};
}

// Greys on a touch that begins on it; the end of a touch on it lifts the grey and acts.
void tapToAct(const std::shared_ptr<Sprite>& s, std::function<void()> act) {
  // The listener belongs to the sprite, so it keeps a raw pointer; a shared one would make the
  // sprite own itself and never be freed.
  DisplayObject* raw = s.get();
  s->addEventListener("touch", [raw, act = std::move(act)](Event& e) {
    if (e.phase == "began") {
      setTint(*raw, true);
    } else if (e.phase == "ended") {
      setTint(*raw, false);
      act();
    } else if (e.phase == "cancelled") {
      setTint(*raw, false);
    }
    return true;
  });
}

}  // namespace

void msgEditOverlay::create(SceneEvent&) {
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;

  auto shade = display::newRect(&g, W / 2, H / 2, W, H);
  shade->id = "msgShade";
  shade->setFillColor(0, 0, 0, 0.6f);
  shade->addEventListener("touch", [](Event&) { return true; });
  shade->addEventListener("tap", [](Event&) { return true; });

  strip = display::newGroup(&g);
  strip->id = "msgStrip";

  // The list panel, at the centre.
  listPanel = display::newGroup(strip.get());
  listPanel->id = "msgListPanel";
  auto bg = newSheetSprite(listPanel.get(), gameSheet, gameSequenceData, "pauseBg");
  bg->x = W / 2;
  bg->y = H / 2;
  bg->alpha = 0.9;

  widgets::TableViewOptions o;
  o.id = "msgTable";
  o.left = W / 2 - 120;
  o.top = 110;
  o.width = 240;
  o.height = 120;
  o.hideBackground = true;
  o.onRowRender = [](widgets::RowRenderEvent& r) {
    auto t = display::newText(r.row, phrase(r.index), 10, r.height / 2, "native.systemFont", 11);
    t->anchorX = 0;
    t->x = 10;
    t->id = "msgRowText";
    t->setFillColor(0.94f, 0.8f, 0.5f, 1);
  };
  o.onRowTouch = [this](widgets::RowTouchEvent& t) {
    // Either phase may open the row. If both arrive for one touch, editRow ignores the second
    // because editing is already set.
    if (t.phase == "tap" || t.phase == "release") editRow(t.index);
  };
  list = widgets::newTableView(o, listPanel.get());
  // The rows are counted once, here. That suffices because editing replaces a phrase and neither
  // adds nor removes one.
  for (int i = 0; i < phraseCount(); ++i) {
    widgets::RowOptions row;
    row.rowHeight = 24;
    row.rowColorDefault = {0, 0, 0, 0};
    row.rowColorOver = {0.118f, 0.565f, 1, 1};
    row.lineColor = {0.7f, 0.7f, 0.7f, 1};
    list->insertRow(row);
  }

  // The editor panel, one screen width to the left.
  editorPanel = display::newGroup(strip.get());
  editorPanel->id = "msgEditorPanel";
  // On a screen 480 wide this is -240. When the strip has moved 480 to the right, the editor
  // stands at 240, the centre.
  editorPanel->x = W / 2 - W;
  editorPanel->y = H / 2 - 10;
  display::newImageRect(editorPanel.get(), "IMG/shareIMG/sharepop.png", 220, 140);
  field = native::newTextField(editorPanel.get(), 0, 0, 180, 24);
  field->id = "msgField";
  field->addEventListener("userInput", [this](Event& e) {
    if (e.phase == "ended" || e.phase == "submitted") saveText();
    return false;
  });
  okIcon = newSheetSprite(editorPanel.get(), gameSheet, gameSequenceData, "ok");
  okIcon->id = "msgOk";
  okIcon->xScale = okIcon->yScale = 0.5;
  // The background is 220 by 140 around the panel's origin, so 110 and 70 are its right and lower
  // edges. The scale is set first because the content size depends on it.
  okIcon->x = 110 - okIcon->contentWidth() / 2;
  okIcon->y = 70 - okIcon->contentHeight() / 2;
  tapToAct(okIcon, [this] {
    if (native::keyboardFocus() == field) native::setKeyboardFocus(nullptr);  // ends editing, which saves
    // Saving has to come before slideEditor(false), which clears editing and would make saveText
    // return at once.
    saveText();
    slideEditor(false);
  });

  title = display::newText(&g, "EDIT MESSAGES", W / 2, 0, customFont, 36);
  title->id = "msgTitle";
  title->setFill(constants::PAINT);
  // Just above the panel, but never past the screen's top edge; where the screen leaves too little room the
  // panel is drawn shorter from its top, so that the title stays clear of its frame.
  title->y = std::max(bg->contentBounds().yMin - title->contentHeight() / 2, title->contentHeight() / 2);
  const double titleBottom = title->y + title->contentHeight() / 2 + 2, panelBottom = bg->contentBounds().yMax;
  if (bg->contentBounds().yMin < titleBottom) {
    // With a panel from 20 to 300 and titleBottom at 48, the height shrinks from 280 to 252, a
    // factor of 0.9, and the centre moves to 174. The lower edge, read before the scaling, stays
    // at 300.
    bg->yScale *= (panelBottom - titleBottom) / bg->contentHeight();
    bg->y = (titleBottom + panelBottom) / 2;
  }

  closeIcon = newSheetSprite(&g, gameSheet, gameSequenceData, "close");
  closeIcon->id = "close";
  closeIcon->xScale = closeIcon->yScale = 0.4;
  closeIcon->x = closeIcon->contentWidth() / 2;
  closeIcon->y = closeIcon->contentHeight() / 2;
  tapToAct(closeIcon, [this] { close(); });
}

void msgEditOverlay::hide(SceneEvent& e) {
  // The editor is put back only when the overlay is out of sight, so the strip does not slide
  // during the fade.
  if (e.phase != SceneEvent::Phase::Did) return;
  startText.clear();
  editing.reset();
  slideEditor(false);
}

void msgEditOverlay::destroy(SceneEvent&) {
  // A tween still running would go on moving the strip after its objects are removed.
  transition::cancel(slide);
  if (native::keyboardFocus() == field) native::setKeyboardFocus(nullptr);
  common::removeAll(*view);
}

void msgEditOverlay::close() {
  if (closing) return;
  // Besides stopping a second close, the flag keeps editRow from opening a phrase during the fade.
  closing = true;
  runtime::dispatchEvent("hideMsgEditOverlay");
  composer::hideOverlay("fade", 300);
}

void msgEditOverlay::editRow(int k) {
  // A row chosen while another is being edited is ignored; otherwise the typed text would be saved
  // under the wrong number.
  if (closing || editing || k < 1 || k > phraseCount()) return;
  log(phrase(k));
  startText = phrase(k);
  field->setText(startText);
  editing = k;
  slideEditor(true);
}

void msgEditOverlay::saveText() {
  if (!editing) return;
  const std::string t = field->text();
  if (t.size() > constants::MAX_MESSAGE_LENGTH) {
    native::showAlert("EDIT INFO",
                      "The number of input character should be less than " +
                          std::to_string(constants::MAX_MESSAGE_LENGTH),
                      {"OK"});
    return;
  }
  // An emptied field leaves the stored phrase as it was, and an unchanged text spares a write.
  if (t.empty() || t == startText) return;
  if (!isPlainText(t)) {
    log("phrase not stored: it holds control characters or is no UTF-8");
    return;
  }
  // This is a reference into the saved data, so the assignment below changes it directly. Phrase 3
  // needs at least three entries and is written at index 2.
  auto& msgs = existData["defaultMsgs"];
  if (!msgs.is_array() || std::size_t(*editing) > msgs.size()) return;
  msgs[std::size_t(*editing - 1)] = t;
  savedData::save();
  // The reload must follow the assignment, because the rows read the stored phrases again.
  list->reloadData();
}

void msgEditOverlay::slideEditor(bool in) {
  // Clearing this as the slide back begins lets another row be chosen before the animation ends.
  if (!in) editing.reset();
  transition::cancel(slide);
  TweenParams p;
  p.time = 300;
  // The target is absolute, so a slide interrupted halfway still ends exactly on the editor or the
  // list.
  p.x = in ? display::contentWidth() : 0;
  p.transition = easing::outExpo;
  slide = transition::to(strip, p);
}

}  // namespace tw
