// The nick-name overlay: local checks, the claim with its spinner, the verdicts and the sign-in event.
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;

namespace {

// Takes a nick name through its claim: the text is checked locally, sent to account.php, and then
// a reply, a failure or a time-out decides whether the panel closes or is given back. SignIns
// collects the sign-in events for as long as it lives. The helper type goes through the keyboard,
// while claim sets the text directly and returns with the request still open, so that the test can
// choose the answer. A name is saved and announced after the reply "ok"; the other endings tested
// here leave the saved name alone.
struct SignIns {
  std::vector<nlohmann::json> events;
  ListenerId id;
  SignIns() {
    // The listener holds this object's address, so the object has to stay where it is until its
    // destructor removes the listener.
    id = runtime::addEventListener("signInEvent", [this](Event& e) {
      events.push_back(e.params);
      return false;
    });
  }
  ~SignIns() { runtime::removeEventListener(id); }
};

// The ASSERT macros need a function returning void, and a failure in here ends the helper, not the
// test that called it.
void type(SocialRig& r, const std::string& text) {
  auto* o = r.overlayAs<tw::nameInputOverlay>();
  ASSERT_TRUE(o);
  ASSERT_TRUE(r.h.tap("id=nameField"));
  ASSERT_EQ(native::keyboardFocus(), o->field);
  while (!o->field->text().empty()) native::pressKey("deleteBack");
  native::typeText(text);
}

// Opens the overlay from "Edit Name" and claims a name; the claim is then pending.
tw::nameInputOverlay* claim(SocialRig& r, const std::string& name) {
  r.open("nameInputOverlay");
  auto* o = r.overlayAs<tw::nameInputOverlay>();
  // Null tells the caller that the overlay did not open, or, at the end, that OK left no claim
  // pending.
  if (!o) return nullptr;
  o->field->setText(name);
  r.h.tap("id=ok");
  return o->claimPending() ? o : nullptr;
}

}  // namespace

TEST(NameInput, RegisterClaimsSavesAndAnnouncesWithSelBall) {
  SocialRig r(BackendKind::Offscreen);
  SignIns signIns;
  tw::savedData::existData["userName"] = "Old";
  // The parameter is not used up by the overlay: it comes back in the sign-in event, which is
  // checked below.
  r.open("nameInputOverlay", {{"selBall", true}});
  auto* o = r.overlayAs<tw::nameInputOverlay>();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->field->text(), "");  // Register starts empty
  type(r, "Ann Lee");
  EXPECT_EQ(r.logCount(""), 1);  // the field's text when editing began
  r.h.screenshot("/tmp/tw-social-nickname.png");

  ASSERT_TRUE(r.h.tap("id=ok"));
  EXPECT_EQ(r.logCount("Submitted text: Ann Lee"), 1);
  // OK takes the focus from the field before the answer is there, so no more typing reaches a name
  // already sent.
  EXPECT_EQ(native::keyboardFocus(), nullptr);
  ASSERT_EQ(r.targets("/api/account.php").size(), 1u);
  EXPECT_EQ(r.targets("/api/account.php")[0], "/api/account.php?device_id=a1b2c3&uid=Ann+Lee");
  EXPECT_TRUE(o->spinner->isSpinning());
  EXPECT_FLOAT_EQ(float(o->spinner->alpha), 0.9f);
  EXPECT_FALSE(o->field->acceptsInput());  // the shade covers the panel
  r.h.frames(5);
  r.h.screenshot("/tmp/tw-social-nickname-claim.png");

  r.reply(r.index("/api/account.php"), "ok");
  EXPECT_EQ(r.logCount("=========Name valid check========="), 1);
  EXPECT_EQ(tw::savedData::existData["userName"], "Ann Lee");
  EXPECT_EQ(r.savedFile()["userName"], "Ann Lee");
  // The event goes out with the reply itself, before the panel has faded.
  ASSERT_EQ(signIns.events.size(), 1u);
  EXPECT_EQ(signIns.events[0], (nlohmann::json{{"selBall", true}}));
  r.h.advance(500);
  EXPECT_EQ(r.overlay(), "");
}

TEST(NameInput, ATakenNameKeepsTheTextAndEditNameAnnouncesWithoutSelBall) {
  SocialRig r;
  SignIns signIns;
  tw::savedData::existData["userName"] = "Cantrel_4821";
  // A Register opening first, closed by its close sprite: saves nothing, announces nothing.
  r.open("nameInputOverlay", {{"selBall", true}});
  ASSERT_TRUE(r.h.tap("id=cancel"));
  r.h.advance(500);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_TRUE(signIns.events.empty());
  EXPECT_TRUE(r.targets("/api/account.php").empty());

  r.open("nameInputOverlay");
  auto* o = r.overlayAs<tw::nameInputOverlay>();
  EXPECT_EQ(o->field->text(), "Cantrel_4821");  // the generated name goes back unchanged
  ASSERT_TRUE(r.h.tap("id=ok"));
  // The name is encoded for the query: the underscore becomes %5F, as the blank in "Ann Lee"
  // becomes a plus sign.
  EXPECT_EQ(r.targets("/api/account.php").back(), "/api/account.php?device_id=a1b2c3&uid=Cantrel%5F4821");
  r.reply(r.index("/api/account.php"), "exist");
  ASSERT_EQ(r.alerts().size(), 1u);
  EXPECT_EQ(r.alerts()[0].title, "Name Already Exist");
  EXPECT_EQ(r.alerts()[0].message, "The name has been taken, please use another one.");
  // A taken name stops the spinner and hides it but keeps the text, so the player can change it
  // and try again.
  EXPECT_FALSE(o->spinner->isSpinning());
  EXPECT_EQ(o->spinner->alpha, 0);
  EXPECT_EQ(o->field->text(), "Cantrel_4821");
  native::answerAlert(1);
  r.h.frames(2);
  EXPECT_EQ(r.overlay(), "nameInputOverlay");

  type(r, "Zoe");
  ASSERT_TRUE(r.h.tap("id=ok"));
  // The index is asked for again because a second claim is now open; the first has had its answer.
  r.reply(r.index("/api/account.php"), "ok");
  EXPECT_EQ(tw::savedData::existData["userName"], "Zoe");
  ASSERT_EQ(signIns.events.size(), 1u);
  // The key is absent altogether, not present with false, when the overlay was opened without it.
  EXPECT_FALSE(signIns.events[0].contains("selBall"));
}

// The limit counts bytes, not letters: 15 bytes are sent and 16 refused. Each accented letter
// takes two bytes in UTF-8, so seven of them pass with 14 while eight fail with 16.
TEST(NameInput, LocalChecksRejectBeforeSending) {
  struct Case {
    std::string text;
    std::string alertTitle;  // "" = sent
  } cases[] = {
      {"", "Input Your Name"},
      {"abcdefghijklmno", ""},                                    // 15 bytes
      {"abcdefghijklmnop", "Name Length"},                        // 16 bytes
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", ""},  // 7 letters, 14 bytes
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9", "Name Length"},  // 8 letters, 16 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SocialRig r;
    r.open("nameInputOverlay", {{"selBall", true}});
    auto* o = r.overlayAs<tw::nameInputOverlay>();
    o->field->setText(c.text);
    ASSERT_TRUE(r.h.tap("id=ok"));
    if (c.alertTitle.empty()) {
      EXPECT_TRUE(r.alerts().empty());
      EXPECT_EQ(r.targets("/api/account.php").size(), 1u);
    } else {
      ASSERT_EQ(r.alerts().size(), 1u);
      EXPECT_EQ(r.alerts()[0].title, c.alertTitle);
      EXPECT_EQ(r.alerts()[0].buttons, (std::vector<std::string>{c.alertTitle == "Name Length" ? "I see" : "OK"}));
      EXPECT_TRUE(r.targets("/api/account.php").empty());
      EXPECT_EQ(r.overlay(), "nameInputOverlay");
    }
  }
}

// Control characters and bytes that are not valid UTF-8 make the whole text count as empty, even
// with good letters beside them, as in "ab" followed by 0xFF. A blank between words is allowed.
TEST(NameInput, TextsThatAreNoPlainTextCountAsEmpty) {
  // The field cleans what is typed; the check does not rely on it.
  for (const char* t : {"a\tb", "ab\xFF", "\xC0\xAF", "\xED\xA0\x80", "a\x7F"})
    EXPECT_EQ(tw::checkNickName(t), tw::NameCheck::Empty) << t;
  EXPECT_EQ(tw::checkNickName("Ann Lee"), tw::NameCheck::Ok);
}

TEST(NameInput, WithoutRegistrationItClosesAndRegistersAgain) {
  SocialRig r;
  SignIns signIns;
  // Without this state the name cannot be claimed, so OK sends a new registration in place of the
  // claim, and the panel closes with an alert.
  tw::clientState.reset();
  r.open("nameInputOverlay");
  r.overlayAs<tw::nameInputOverlay>()->field->setText("Ann");
  ASSERT_TRUE(r.h.tap("id=ok"));
  EXPECT_TRUE(r.targets("/api/account.php").empty());
  EXPECT_EQ(r.targets("/api/reg.php").size(), 1u);
  ASSERT_EQ(r.alerts().size(), 1u);
  EXPECT_EQ(r.alerts()[0].title, "Network Disconnected");
  EXPECT_EQ(r.alerts()[0].message, "Please connect to network and then try again");
  r.h.advance(500);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_TRUE(signIns.events.empty());
}

TEST(NameInput, AnUnansweredClaimGivesThePanelBack) {
  SocialRig r;
  auto* o = claim(r, "Ann");
  ASSERT_TRUE(o);
  // The extra 100 ms carry the clock past the limit, with no answer given.
  r.h.advance(tw::nameInputOverlay::kClaimTimeoutMs + 100);
  EXPECT_FALSE(o->claimPending());
  EXPECT_FALSE(o->spinner->isSpinning());
  ASSERT_EQ(r.alerts().size(), 1u);
  native::answerAlert(1);
  r.h.frames(2);
  EXPECT_TRUE(o->field->acceptsInput());
  EXPECT_EQ(r.overlay(), "nameInputOverlay");
  // The key may be missing here, so it is read with a default, which does not add it.
  EXPECT_EQ(tw::savedData::existData.value("userName", std::string()), "");
}

TEST(NameInput, AClaimTheClientReportsFailedGivesThePanelBackAtOnce) {
  // A claim can fail in two ways: no exchange took place, so only the error is set, or the server
  // did answer, but with an error status. In the second case the body must not be taken for a
  // verdict on the name.
  network::Response noReply;
  noReply.error = "Couldn't connect to server";
  network::Response serverError;
  serverError.completed = true;
  serverError.status = 502;
  serverError.body = "<html>Bad Gateway</html>";
  const struct {
    const char* what;
    network::Response response;
  } cases[] = {{"failed exchange", noReply}, {"error status", serverError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SocialRig r;
    auto* o = claim(r, "Ann");
    ASSERT_TRUE(o);
    // Unlike reply, which is given just a body, answer takes the whole response and so can carry
    // an error or a status.
    r.answer(std::size_t(r.index("/api/account.php")), c.response);
    EXPECT_FALSE(o->claimPending());
    EXPECT_FALSE(o->spinner->isSpinning());
    ASSERT_EQ(r.alerts().size(), 1u);
    EXPECT_EQ(r.alerts()[0].title, "Network Disconnected");
    native::answerAlert(1);
    r.h.frames(2);
    EXPECT_TRUE(o->field->acceptsInput());
    EXPECT_EQ(o->field->text(), "Ann");
    // The panel is usable again: a second claim goes out, and the late time-out of the first does nothing.
    ASSERT_TRUE(r.h.tap("id=ok"));
    EXPECT_EQ(r.targets("/api/account.php").size(), 2u);
    r.reply(std::size_t(r.index("/api/account.php")), "ok");
    EXPECT_EQ(tw::savedData::existData.value("userName", std::string()), "Ann");
    // The clock passes the time-outs of both claims. Both are settled by now, so neither may alert
    // or take the panel away.
    r.h.advance(tw::nameInputOverlay::kClaimTimeoutMs + 100);
    EXPECT_EQ(r.alerts().size(), 0u);
  }
}
