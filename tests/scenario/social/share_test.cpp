// The share panel: the message filler, the four service buttons with mail available, and the back button.
#include "online/shareLib.h"
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;
namespace share = tw::shareLib;

TEST(ShareLib, ReplacesWholeKeysOnly) {
  const share::Replacements reps{{"totalPoints", "0pts"}};
  struct Case {
    std::string in, out;
  } cases[] = {
      {"I just made totalPoints in the Rivuze Vovu Vazo!", "I just made 0pts in the Rivuze Vovu Vazo!"},
      {"totalPointsX and xtotalPoints", "totalPointsX and xtotalPoints"},
      {"totalPoints1 totalPoints totalPoints", "0pts1 0pts 0pts"},
      {"(totalPoints)", "(0pts)"},
  };
  for (const auto& c : cases) EXPECT_EQ(share::replaceKeys(c.in, reps), c.out) << c.in;
  EXPECT_EQ(share::menuReplacements(), reps);  // no score set
}

TEST(ShareLib, ThePanelSharesByMailOnlyAndClosesByItsBackButton) {
  SocialRig r(BackendKind::Offscreen);
  auto& sys = systemServices();
  share::load();
  ASSERT_TRUE(share::mailAvailable());
  ASSERT_FALSE(share::smsAvailable());

  auto* screen = composer::currentScene();
  auto panel = share::init(tw::socialShareMessage.empty() ? "I just made totalPoints in the Rivuze Vovu Vazo!"
                                                         : tw::socialShareMessage,
                           share::menuReplacements());
  screen->view->insert(panel);
  r.h.advance(300);
  r.h.screenshot("/tmp/tw-social-share.png");

  auto sms = r.h.find("id=shareSms");
  ASSERT_TRUE(sms);
  EXPECT_FLOAT_EQ(sms->tint.r, 0.7f);
  EXPECT_FLOAT_EQ(r.h.find("id=shareEmail")->tint.r, 1.0f);

  // Pressed, a service button shrinks and greys; released, it is itself again and acts.
  ASSERT_TRUE(r.h.press("id=shareEmail"));
  EXPECT_DOUBLE_EQ(r.h.find("id=shareEmail")->xScale, 0.9);
  EXPECT_FLOAT_EQ(r.h.find("id=shareEmail")->tint.r, 0.7f);
  ASSERT_TRUE(r.h.release("id=shareEmail"));
  EXPECT_DOUBLE_EQ(r.h.find("id=shareEmail")->xScale, 1);
  ASSERT_EQ(sys.shownPopups().size(), 1u);
  EXPECT_EQ(sys.shownPopups()[0].kind, "mail");
  EXPECT_EQ(sys.shownPopups()[0].content.body, "I just made 0pts in the Rivuze Vovu Vazo!");

  ASSERT_TRUE(r.h.tap("id=shareSms"));
  EXPECT_EQ(sys.shownPopups().size(), 1u);
  EXPECT_FLOAT_EQ(sms->tint.r, 0.7f);
  EXPECT_DOUBLE_EQ(sms->xScale, 1);

  // The social buttons go to the settings' share function, which reports the popup unavailable.
  ASSERT_TRUE(r.h.tap("id=shareFacebook"));
  ASSERT_EQ(r.alerts().size(), 1u);
  native::answerAlert(1);
  ASSERT_TRUE(r.h.tap("id=shareTwitter"));
  ASSERT_EQ(r.alerts().size(), 1u);
  native::answerAlert(1);
  r.h.frames(2);

  r.h.tapAt(20, 20);
  EXPECT_EQ(tw::test::Screen::touches, 0);

  const auto playsBefore = audio().playLog().size();
  ASSERT_TRUE(r.h.tap("id=shareBack"));
  EXPECT_EQ(audio().playLog().size(), playsBefore + 1);
  r.h.tap("id=shareBack");  // its handlers are gone: the touch reaches the menu while the panel fades
  EXPECT_EQ(audio().playLog().size(), playsBefore + 1);
  r.h.advance(300);
  EXPECT_TRUE(panel->isRemoved());
  EXPECT_FALSE(r.h.shown("id=shareShade"));
  tw::test::Screen::touches = 0;
  r.h.tapAt(20, 20);
  EXPECT_EQ(tw::test::Screen::touches, 1);
}
