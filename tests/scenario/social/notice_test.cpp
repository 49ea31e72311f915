// Push invitations: the mode an invitation names, the alert while running, and links.
#include "core/composerCanvas.h"
#include "online/notice.h"
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;

namespace {
// Hands push notifications to the notice code and checks what each kind sets off. An invitation
// picks the online mode, at once when it started the game and after a question when the game is
// running; a browser message opens its link, and a registration stores the token. The mode, the
// friendInvided flag and the count of cleared notifications are shared beyond a single test, so
// the tests set them first or compare with a value taken before.
nlohmann::json invitation(const std::string& content, const std::string& state = "active") {
  return {{"type", "remote"}, {"applicationState", state}, {"custom", {{"type", "message"}, {"content", content}}}};
}
}  // namespace

TEST(Notice, TheModeOfAnInvitationThatStartedTheGame) {
  struct Case {
    std::string content;
    // Mode 9 needs "type=9" with more behind it: "type=9&from=Ann" gives 9, but "type=9" alone
    // gives 15, as do another type and an empty content.
    int mode;
  } cases[] = {{"type=9", 15}, {"type=9&from=Ann", 9}, {"type=8&from=Ann", 15}, {"", 15}};
  for (const auto& c : cases) {
    SocialRig r;
    // Cleared for each case, so that the flag found set below comes from this call.
    tw::friendInvided = false;
    tw::notice::onNotification(invitation(c.content, "inactive"));
    EXPECT_EQ(tw::defaultOLMode, c.mode) << c.content;
    EXPECT_TRUE(tw::friendInvided);
    EXPECT_EQ(r.logCount(c.mode == 9 ? "=== Now enter 9 ball mode ===" : "=== Now enter 8 ball mode ==="), 1);
    EXPECT_TRUE(r.alerts().empty());
  }
  tw::friendInvided = false;
}

TEST(Notice, WhileRunningAnInvitationAsksAndYesGoesOnline) {
  SocialRig r;
  composer::registerScene("composerCanvas", [] { return std::make_unique<tw::composerCanvas>(); });
  composer::registerScene("gameScene4", [] { return std::make_unique<tw::test::Screen>(); });
  // An empty name makes going online generate one, which must also be in the saved file.
  tw::savedData::existData["userName"] = "";
  tw::defaultOLMode = 15;
  // The count outlives a test, so later checks are relative to this value.
  const int cleared = tw::notice::clearedNotifications;
  // The event is heard between load and unload; the call further down goes to the handler
  // directly.
  tw::notice::load();
  runtime::dispatchEvent("notification", invitation("type=9&from=Ann"));
  tw::notice::unload();
  EXPECT_EQ(tw::notice::clearedNotifications, cleared + 1);
  ASSERT_EQ(r.alerts().size(), 1u);
  EXPECT_EQ(r.alerts()[0].title, "Someone Invite You");
  EXPECT_EQ(r.alerts()[0].buttons, (std::vector<std::string>{"YES", "NO"}));
  native::answerAlert(1);
  r.h.advance(1500);
  EXPECT_EQ(tw::defaultOLMode, 9);
  const std::string name = tw::savedData::existData["userName"].get<std::string>();
  EXPECT_EQ(name.rfind("Cantrel_", 0), 0u);
  EXPECT_EQ(r.savedFile()["userName"], name);
  EXPECT_EQ(composer::getSceneName(), "gameScene4");

  // During the online match: no alert, the notifications are still cleared.
  tw::notice::onNotification(invitation("type=9&x=1"));
  EXPECT_TRUE(r.alerts().empty());
  EXPECT_EQ(tw::notice::clearedNotifications, cleared + 2);
}

TEST(Notice, LinksOpenAndTheTokenIsNotLogged) {
  SocialRig r;
  tw::notice::onNotification({{"type", "remote"}, {"custom", {{"type", "browser"}, {"content", "https://example.org/news"}}}});
  ASSERT_EQ(systemServices().openedURLs().size(), 1u);
  EXPECT_EQ(systemServices().openedURLs()[0].url, "https://example.org/news");

  tw::notice::onNotification({{"type", "remoteRegistration"}, {"token", "abcdefSECRET123"}});
  EXPECT_EQ(tw::notice::pushToken, "abcdefSECRET123");
  // The log shows the first four characters and masks the rest, and the loop below searches every
  // line for the remainder.
  EXPECT_EQ(r.logCount("Reg ID: abcd****"), 1);
  for (auto& l : r.logs) EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
  network::cancelAll();
}
