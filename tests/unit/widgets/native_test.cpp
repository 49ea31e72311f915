// Alerts and text fields, driven through the harness like a player would.
#include <gtest/gtest.h>

#include "platform/native.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/widgets.h"
#include "support/harness.h"

using namespace platform;
using tw::test::Harness;

namespace {

// The alert on screen comes first and the waiting ones follow in the order they were raised, so
// this also shows the state of the queue.
std::vector<std::string> titles() {
  std::vector<std::string> out;
  for (auto& a : native::openAlerts()) out.push_back(a.title);
  return out;
}

TEST(Alert, ThreeButtonsAnsweredWithTheSecond) {
  struct Case {
    const char* how;
    // Returns whether the answer was accepted, so a button that cannot be found or a script line
    // that fails stops the test at once.
    std::function<bool(Harness&)> answer;
  };
  const Case cases[] = {
      {"tap", [](Harness& h) { return h.tap("alertButton2"); }},
      {"tap on the label", [](Harness& h) { return h.tap("text=Edit Messages"); }},
      {"script", [](Harness&) { return script::runLine("alert 2").ok; }},
  };
  for (auto& c : cases) {
    Harness h;
    // A vector rather than a single number, so that a callback run twice for one answer fails the
    // comparison.
    std::vector<int> got;
    native::showAlert("EDIT INFO", "Do you want to edit your NICK NAME or MESSAGES?",
                      {"Edit Name", "Edit Messages", "Cancel"}, [&](int k) { got.push_back(k); });
    h.frames(1);
    ASSERT_TRUE(h.shown("text=EDIT INFO")) << c.how;
    ASSERT_TRUE(c.answer(h)) << c.how;
    h.frames(1);
    EXPECT_EQ(got, std::vector<int>{2}) << c.how;
    EXPECT_FALSE(h.shown("text=EDIT INFO")) << c.how;
    EXPECT_TRUE(native::openAlerts().empty()) << c.how;
  }
}

TEST(Alert, AnswerOnlyOnReleaseInsideTheButton) {
  Harness h;
  // Buttons count from 1, so 0 can stand for "no answer yet".
  int got = 0;
  native::showAlert("Network Error", "", {"OK", "Retry"}, [&](int k) { got = k; });
  h.frames(1);
  auto cell = h.find("alertButton1");
  ASSERT_TRUE(cell);
  Point c = finder::centre(*cell);
  h.touch("began", c.x, c.y);
  EXPECT_EQ(got, 0) << "a press alone answers nothing";
  // Moving 80 up leaves the button before the finger lifts. The alert must stay open and still
  // accept the complete press that follows.
  h.touch("moved", c.x, c.y - 80);
  h.touch("ended", c.x, c.y - 80);
  EXPECT_EQ(got, 0) << "released outside the button";
  EXPECT_TRUE(native::isAlertShown());
  h.touch("began", c.x, c.y);
  h.touch("ended", c.x, c.y);
  EXPECT_EQ(got, 1);
}

TEST(Alert, QueuedAlertsShowOneAtATimeInOrder) {
  Harness h;
  std::vector<std::string> answered;
  native::showAlert("First", "one", {"OK"}, [&](int) { answered.push_back("First"); });
  native::showAlert("Second", "two", {"OK"}, [&](int) {
    answered.push_back("Second");
    // Raised from inside an answer, so showAlert has to work while the queue is being handled. The
    // new alert goes to the end and comes up once "Second" is gone.
    native::showAlert("Third", "raised by an answer", {"OK"}, [&](int) { answered.push_back("Third"); });
  });
  h.frames(1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_TRUE(h.shown("text=First"));
  EXPECT_FALSE(h.shown("text=Second")) << "the second waits behind the first";
  // The first tap answers "First" and brings up "Second", the next answers "Second" and brings up
  // "Third". alertButton1 belongs to whichever alert is on screen.
  for (const char* next : {"Second", "Third"}) {
    ASSERT_TRUE(h.tap("alertButton1"));
    EXPECT_TRUE(h.shown(std::string("text=") + next));
  }
  ASSERT_TRUE(native::answerAlert(1));
  EXPECT_EQ(answered, (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_FALSE(native::answerAlert(1)) << "nothing left to answer";
  EXPECT_FALSE(script::runLine("alert 1").ok);
}

TEST(Alert, IsModalAndCanBeCancelled) {
  Harness h;
  int behind = 0, answered = 0;
  widgets::ButtonOptions bo;
  bo.id = "behind";
  bo.x = 284;
  bo.y = 160;
  // Covers x 84 to 484 and y 10 to 310, so both taps below would hit this button if the alert let
  // them through.
  bo.width = 400;
  bo.height = 300;
  bo.onRelease = [&](widgets::ButtonEvent&) { ++behind; };
  widgets::newButton(bo, &display::sceneLayer());
  auto first = native::showAlert("Blocking", "", {"OK"}, [&](int) { ++answered; });
  native::showAlert("Next", "", {"Yes", "No"});
  h.frames(1);
  h.tapAt(100, 30);  // on the dimmed screen, away from the dialog
  h.tapAt(284, 300);
  EXPECT_EQ(behind, 0) << "touches under an alert are swallowed";
  // The number is checked against the alert in front, which has one button. A refused answer
  // leaves the alert open.
  EXPECT_FALSE(native::answerAlert(3)) << "no third button";
  // Cancelling by handle does not run the callback at all, unlike the back key, which runs it with
  // 0. The next alert in the queue then comes up.
  native::cancelAlert(first);
  h.frames(1);
  EXPECT_EQ(answered, 0) << "a cancelled alert reports nothing";
  EXPECT_EQ(titles(), std::vector<std::string>{"Next"});
  EXPECT_TRUE(h.shown("text=Next"));
  // The handle is stale by now and must not touch "Next", which is still there to be answered on
  // the following line.
  native::cancelAlert(first);  // twice is harmless
  ASSERT_TRUE(native::answerAlert(2));
  h.tap("behind");
  EXPECT_EQ(behind, 1);
}

TEST(Alert, NewRunStartsWithoutTheOldQueue) {
  // Declared outside the inner block, because the left-over callback refers to it and could still
  // be run under the second harness.
  int calls = 0;
  {
    // This run ends with its alert unanswered. The queue must not carry over to the next harness,
    // nor may the old callback run.
    Harness h;
    native::showAlert("Left over", "", {"OK"}, [&](int) { ++calls; });
    h.frames(1);
  }
  Harness h;
  EXPECT_TRUE(native::openAlerts().empty());
  native::showAlert("Fresh", "", {});
  h.frames(1);
  EXPECT_EQ(native::openAlerts().at(0).buttons, std::vector<std::string>{"OK"}) << "no labels gives OK";
  EXPECT_TRUE(h.tap("text=OK"));
  EXPECT_EQ(calls, 0);
}

TEST(Alert, TheTapThatClosesItEndsThere) {
  // What lies behind the alert's button: something that takes taps, and a ready-made button.
  struct Case {
    const char* what;
    // Adds something that fills the whole 568 by 320 screen to the group and counts its hits, so
    // that the alert's button is sure to lie over it.
    std::function<void(Group&, int&)> build;
  };
  const Case cases[] = {
      {"tap listener", [](Group& g, int& hits) {
         auto r = display::newRect(&g, 284, 160, 568, 320);
         // The comma operator counts the hit and then returns true, which marks the event as
         // handled.
         r->addEventListener("tap", [&hits](Event&) { return ++hits, true; });
       }},
      {"button", [](Group& g, int& hits) {
         widgets::ButtonOptions bo;
         bo.x = 284;
         bo.y = 160;
         bo.width = 568;
         bo.height = 320;
         bo.onRelease = [&hits](widgets::ButtonEvent&) { ++hits; };
         widgets::newButton(bo, &g);
       }},
  };
  for (auto& c : cases) {
    Harness h;
    int behind = 0, answered = 0;
    c.build(display::sceneLayer(), behind);
    native::showAlert("CANNOT EQUIP", "locked", {"OK"}, [&](int) { ++answered; });
    h.frames(1);
    ASSERT_TRUE(h.tap("alertButton1")) << c.what;
    h.frames(1);
    EXPECT_EQ(answered, 1) << c.what;
    EXPECT_EQ(behind, 0) << c.what << ": the closing tap reached what was behind the alert";
    // A second tap proves that the thing behind does take touches, so the 0 above is owed to the
    // alert and not to a dead target.
    ASSERT_TRUE(h.tapAt(284, 300)) << c.what;
    EXPECT_EQ(behind, 1) << c.what << ": with the alert gone a tap arrives";
  }
}

TEST(Alert, TakesTheBackKeyAndClosesAsCancelled) {
  Harness h;
  std::vector<std::string> keys;
  runtime::addEventListener("key", [&](Event& e) {
    keys.push_back(e.keyName + ":" + e.phase);
    // Not consuming the key leaves its normal handling alone. The listener is here to record what
    // gets through to the scene.
    return false;
  });
  int answered = 0, cancelled = 0;
  // The callback gets 0 when the alert is cancelled by the back key and the button's number
  // otherwise, so each call raises one of the two counters.
  native::showAlert("EDIT INFO", "", {"Edit Name", "Cancel"}, [&](int k) { ++(k == 0 ? cancelled : answered); });
  native::showAlert("Queued", "", {"OK"});
  h.frames(1);
  // Sends both down and up. The pair closes the front alert and no more: the release must not go
  // on to the scene or close "Queued" too.
  h.key("back");
  EXPECT_TRUE(keys.empty()) << "the scene below heard the back key";
  EXPECT_EQ(answered, 0) << "a cancelled alert runs no button's action";
  EXPECT_EQ(cancelled, 1) << "its owner hears that it was cancelled";
  EXPECT_EQ(titles(), std::vector<std::string>{"Queued"});
  EXPECT_TRUE(h.shown("text=Queued"));
  h.key("back");
  EXPECT_TRUE(native::openAlerts().empty());
  h.key("back");
  EXPECT_EQ(keys, (std::vector<std::string>{"back:down", "back:up"})) << "with no alert the key goes on";
  // A press that began with no alert open belongs to the scene, even if an alert opens before the release.
  keys.clear();
  // Down and up are sent apart here, so that an alert can open between them. The release follows
  // its press to the scene, and the new alert stays open.
  h.app().key("back", "down");
  native::showAlert("Late", "", {"OK"});
  h.app().key("back", "up");
  EXPECT_EQ(keys, (std::vector<std::string>{"back:down", "back:up"}));
  EXPECT_TRUE(native::isAlertShown());
}

// ---------------------------------------------------------------- text fields

struct FieldLog {
  // The two vectors grow together, one entry per event, so texts[i] is what the field held at
  // phases[i].
  std::vector<std::string> phases;
  std::vector<std::string> texts;
  // The listener captures this, so the log has to outlive the field's use and must not be moved
  // after attaching.
  void attach(const native::TextFieldPtr& f) {
    f->addEventListener("userInput", [this](Event& e) {
      phases.push_back(e.phase);
      texts.push_back(e.params.value("text", ""));
      return true;
    });
  }
};

TEST(TextField, EditedAndSubmitted) {
  Harness h;
  auto f = native::newTextField(&display::sceneLayer(), 284, 100, 180, 24);
  f->id = "nameField";
  f->setPlaceholder("Your name");
  FieldLog log;
  log.attach(f);
  native::typeText("lost");
  EXPECT_TRUE(log.phases.empty()) << "typing without focus goes nowhere";

  ASSERT_TRUE(h.tap("nameField"));
  EXPECT_EQ(native::keyboardFocus(), f);
  // One call gives one "editing" event, however many characters it carries.
  native::typeText("Jo");
  native::typeText("s\xC3\xA9");  // "sé"
  native::pressKey("deleteBack");  // removes the whole "é"
  native::typeText("\x01\n");     // control characters are dropped
  native::pressKey("enter");
  native::setKeyboardFocus(nullptr);
  native::typeText("late");

  // The three "editing" events are "Jo", "sé" and the delete; the dropped control characters raise
  // none. Enter submits but keeps the focus, so "ended" comes when the focus is cleared.
  EXPECT_EQ(log.phases, (std::vector<std::string>{"began", "editing", "editing", "editing", "submitted", "ended"}));
  EXPECT_EQ(log.texts, (std::vector<std::string>{"", "Jo", "Jos\xC3\xA9", "Jos", "Jos", "Jos"}));
  EXPECT_EQ(f->text(), "Jos");
  EXPECT_EQ(native::keyboardFocus(), nullptr);
}

TEST(TextField, FocusMovesBetweenFields) {
  Harness h;
  auto a = native::newTextField(&display::sceneLayer(), 284, 60, 180, 24);
  auto b = native::newTextField(&display::sceneLayer(), 284, 120, 180, 24);
  FieldLog la, lb;
  la.attach(a);
  lb.attach(b);
  native::setKeyboardFocus(a);
  native::typeText("x");
  // Giving the focus to b ends the editing of a without an explicit clear in between.
  native::setKeyboardFocus(b);
  native::typeText("y");
  EXPECT_EQ(la.phases, (std::vector<std::string>{"began", "editing", "ended"}));
  EXPECT_EQ(lb.phases, (std::vector<std::string>{"began", "editing"}));
  EXPECT_EQ(a->text(), "x");
  EXPECT_EQ(b->text(), "y");
  // The test still holds b, so it is leaving the scene, not being destroyed, that has to take the
  // keyboard away.
  b->removeSelf();
  native::typeText("z");
  EXPECT_EQ(native::keyboardFocus(), nullptr) << "a removed field loses the keyboard";
}

TEST(TextField, NoInputWhileCovered) {
  struct Case {
    const char* what;
    std::function<void()> cover, uncover;
  };
  // Lives outside the cases because one lambda sets it and another removes it; both capture it by
  // reference.
  std::shared_ptr<RectShape> blocker;
  const Case cases[] = {
      {"an alert", [] { native::showAlert("Name Length", "", {"I see"}); }, [] { native::answerAlert(1); }},
      {"a touch-taking layer",
       [&] {
         blocker = display::newRect(&display::sceneLayer(), 284, 160, 568, 320);
         blocker->fill = Paint::solid({0, 0, 0, 0.7f});
         blocker->addEventListener("touch", [](Event&) { return true; });
       },
       [&] { blocker->removeSelf(); }},
      {"a hidden parent", [] {}, [] {}},
  };
  for (auto& c : cases) {
    Harness h;
    auto holder = display::newGroup(&display::sceneLayer());
    auto f = native::newTextField(holder.get(), 284, 160, 180, 24);
    native::setKeyboardFocus(f);
    native::typeText("a");
    // The field has the focus before it is covered, so holding the focus is not enough to receive
    // input.
    c.cover();
    bool hide = std::string(c.what) == "a hidden parent";
    if (hide) holder->alpha = 0;
    h.frames(1);
    native::typeText("b");
    native::pressKey("deleteBack");
    EXPECT_EQ(f->text(), "a") << c.what;
    c.uncover();
    if (hide) holder->alpha = 1;
    h.frames(1);
    // Typed without focusing again: being covered suspends the input but does not take the focus
    // away, so "c" follows "a".
    native::typeText("c");
    EXPECT_EQ(f->text(), "ac") << c.what;
  }
}

TEST(TextField, ModalOverlayFieldTakesInputButTheSceneBelowDoesNot) {
  Harness h;
  struct Base : Scene {};
  struct Over : Scene {
    void create(SceneEvent&) override { field = native::newTextField(view.get(), 284, 200, 180, 24); }
    native::TextFieldPtr field;
  };
  // A plain pointer to the scene that the composer owns. It is set by the factory when the overlay
  // is made, so it is checked before use.
  Over* over = nullptr;
  composer::registerScene("fieldBase", [] { return std::make_unique<Base>(); });
  composer::registerScene("fieldOver", [&] {
    auto o = std::make_unique<Over>();
    over = o.get();
    return o;
  });
  composer::gotoScene("fieldBase");
  h.frames(2);
  // Placed in the view of the scene that is current now, before the overlay opens, so it ends up
  // beneath the modal one.
  auto below = native::newTextField(&composer::currentScene()->viewGroup(), 284, 100, 180, 24);
  SceneOptions modal;
  modal.isModal = true;
  composer::showOverlay("fieldOver", modal);
  h.frames(2);
  ASSERT_TRUE(over && over->field);
  // Even when given the focus by hand, a field below a modal overlay must not receive the text.
  native::setKeyboardFocus(below);
  native::typeText("no");
  native::setKeyboardFocus(over->field);
  native::typeText("yes");
  EXPECT_EQ(below->text(), "");
  EXPECT_EQ(over->field->text(), "yes");
}

}  // namespace
