// The chat-phrase editor: rows from the saved phrases, the sliding editor, storing and the close event.
#include "core/catalogue.h"
#include "platform/finder.h"
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;

namespace {

// Works the phrase editor by taps: a row is tapped, the field changed, OK pressed, and then the
// drawn row, the phrases in memory and the saved file are compared. Rows count from 1, while the
// stored array and the catalogue count from 0, so row 2 belongs to element 1. The editor slides in
// and out, so time has to be advanced before its end position can be checked. The pointer from
// openEditor belongs to one opening and is fetched anew after each close.
tw::msgEditOverlay* openEditor(SocialRig& r) {
  r.open("msgEditOverlay");
  return r.overlayAs<tw::msgEditOverlay>();
}

// Taps the middle of the row and lets the slide finish. False means either that the row is not
// there or that the editor did not open.
bool tapRow(SocialRig& r, tw::msgEditOverlay& o, int k) {
  auto row = o.list->getRowAtIndex(k);
  if (!row) return false;
  auto c = finder::centre(*row);
  r.h.tapAt(c.x, c.y);
  r.h.advance(400);
  return o.editorOpen();
}

// Takes the first text among the row's children. The "?" keeps a missing row apart from a row
// whose phrase is empty.
std::string rowText(tw::msgEditOverlay& o, int k) {
  auto row = o.list->getRowAtIndex(k);
  if (!row) return "?";
  for (auto& c : row->children())
    if (auto t = std::dynamic_pointer_cast<TextObject>(c)) return t->text();
  return "?";
}

std::string stored(int k) { return tw::savedData::existData["defaultMsgs"][std::size_t(k - 1)].get<std::string>(); }

}  // namespace

TEST(MsgEdit, ATappedPhraseIsEditedStoredAndRedrawn) {
  SocialRig r(BackendKind::Offscreen);
  auto* o = openEditor(r);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->list->getNumRows(), 11);
  EXPECT_DOUBLE_EQ(o->list->contentHeight(), 11 * 24);
  EXPECT_EQ(rowText(*o, 1), tw::catalogue::defaultMsgs[0]);
  r.h.screenshot("/tmp/tw-social-phrases.png");

  ASSERT_TRUE(tapRow(r, *o, 2));
  // The strip rests at 0 with the list in view and at 568 with the editor; OK brings it back to 0.
  EXPECT_DOUBLE_EQ(o->strip->x, 568);  // the editor came in from the left
  EXPECT_EQ(o->field->text(), tw::catalogue::defaultMsgs[1]);

  ASSERT_TRUE(r.h.tap("id=msgField"));
  while (!o->field->text().empty()) native::pressKey("deleteBack");
  native::typeText("Well played & thanks!");
  r.h.screenshot("/tmp/tw-social-phrase-editor.png");
  ASSERT_TRUE(r.h.tap("id=msgOk"));
  r.h.advance(400);
  EXPECT_FALSE(o->editorOpen());
  EXPECT_DOUBLE_EQ(o->strip->x, 0);
  EXPECT_EQ(stored(2), "Well played & thanks!");
  EXPECT_EQ(r.savedFile()["defaultMsgs"][1], "Well played & thanks!");
  EXPECT_EQ(rowText(*o, 2), "Well played & thanks!");
  EXPECT_TRUE(r.alerts().empty());

  // Reopened (as after a restart, from the saved file), the row and the editor show the changed phrase.
  composer::hideOverlay("fade", 300);
  r.h.advance(500);
  // Reading the file again replaces the phrases in memory, so the checks below prove what was
  // written to it.
  tw::savedData::loadOrCreate();
  o = openEditor(r);
  EXPECT_EQ(rowText(*o, 2), "Well played & thanks!");
  ASSERT_TRUE(tapRow(r, *o, 2));
  EXPECT_EQ(o->field->text(), "Well played & thanks!");
}

TEST(MsgEdit, LengthEmptyAndUnchangedTexts) {
  // These stand on either side of the limit: 36 bytes are stored, 37 are refused.
  const std::string b36(36, 'x'), b37(37, 'x');
  struct Case {
    std::string name, text;
    bool typed;  // typed into the focused field (its editing ends on OK) or set directly
    bool stored;
    // A typed text is checked when its editing ends and again on OK, so 37 typed bytes alert
    // twice. A text set directly has no editing to end and alerts once.
    int alerts;
  } cases[] = {
      {"36 bytes", b36, false, true, 0},
      {"37 bytes on OK", b37, false, false, 1},
      {"37 bytes typed: editing end and OK", b37, true, false, 2},
      {"empty", "", false, false, 0},
      {"unchanged", tw::catalogue::defaultMsgs[3], false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocialRig r;
    auto* o = openEditor(r);
    ASSERT_TRUE(tapRow(r, *o, 4));
    // The whole file is kept as text, so a refused, empty or unchanged phrase can be shown to
    // leave it exactly as it was.
    const std::string before = r.h.readDoc(tw::savedData::FILE_NAME);
    if (c.typed) {
      ASSERT_TRUE(r.h.tap("id=msgField"));
      while (!o->field->text().empty()) native::pressKey("deleteBack");
      native::typeText(c.text);
    } else {
      o->field->setText(c.text);
    }
    ASSERT_TRUE(r.h.tap("id=msgOk"));
    r.h.advance(400);
    EXPECT_FALSE(o->editorOpen());  // the editor slides out whatever the saving did
    EXPECT_EQ(stored(4), c.stored ? c.text : tw::catalogue::defaultMsgs[3]);
    if (!c.stored) {
      EXPECT_EQ(r.h.readDoc(tw::savedData::FILE_NAME), before);
    }
    auto alerts = r.alerts();
    ASSERT_EQ(int(alerts.size()), c.alerts);
    for (auto& a : alerts) {
      EXPECT_EQ(a.title, "EDIT INFO");
      EXPECT_EQ(a.message, "The number of input character should be less than 36");
    }
  }
}

TEST(MsgEdit, TheCloseSpriteSendsItsEventOnce) {
  SocialRig r;
  int closes = 0;
  auto id = runtime::addEventListener("hideMsgEditOverlay", [&](Event&) {
    ++closes;
    return false;
  });
  openEditor(r);
  r.h.tapAt(300, 300);
  // The tap at 300, 300 stays with the overlay and does not reach the screen below.
  EXPECT_EQ(tw::test::Screen::touches, 0);
  ASSERT_TRUE(r.h.tap("id=close"));
  r.h.tap("id=close");  // while fading out
  r.h.advance(500);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(r.overlay(), "");

  // Closed by its opener (the menu's back key): no event.
  openEditor(r);
  composer::hideOverlay("fade", 300);
  r.h.advance(500);
  // The count stays at 1 from the first close: the event belongs to the close sprite, not to
  // hiding as such.
  EXPECT_EQ(closes, 1);
  runtime::removeEventListener(id);
}
