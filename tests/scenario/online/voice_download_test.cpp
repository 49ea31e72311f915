// A received voice file counts only when it reads as a sound: an error page answered with 200 is dropped
// and the play button stays hidden.
#include <gtest/gtest.h>

#include "online/onlineRules.h"
#include "platform/audio.h"
#include "platform/storage.h"
#include "scenario/online/online_rig.h"

using namespace platform;
using Reply = loopback::HttpResponder::Reply;

// One responder serves three answers in turn, and the test checks after each whether the download
// file exists in the temporary directory and whether the play button is opaque.
TEST(OnlineVoice, AReceivedVoiceFileCountsOnlyWhenItIsASound) {
  const std::string wav = makeWav16(std::vector<std::int16_t>(1600, 0), 8000, 1);
  // Every path gets status 200, so the status cannot tell the answers apart; /v/page.3gp matches
  // neither condition and falls through to the HTML text.
  loopback::HttpResponder server([&wav](const loopback::HttpResponder::Request& q) {
    if (q.target == "/v/good.3gp") return Reply{200, wav};
    if (q.target == "/v/empty.3gp") return Reply{200, ""};
    return Reply{200, "<html><body>502 Bad Gateway</body></html>"};
  });
  tw::test::VoiceServerSetting voice(server.base());
  tw::test::OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  const struct {
    const char* target;
    // The accepted sound comes last, so a file it leaves behind cannot be mistaken for one kept
    // from a rejected answer.
    bool counts;
  } cases[] = {{"/v/page.3gp", false}, {"/v/empty.3gp", false}, {"/v/good.3gp", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    r.send(tw::onlineRules::voiceMessage(server.base() + c.target));
    r.h.frames(1);
    // Frames keep running until no request is active, so the checks below see the finished
    // download and not one under way.
    ASSERT_TRUE(loopback::pumpUntil([] { return network::activeCount() == 0; }, [&r] { r.h.frames(1); }));
    EXPECT_EQ(storage().fileExists(tw::myDownloadFileName, Dir::Temporary), c.counts);
    EXPECT_DOUBLE_EQ(r.scene->playRcvSoundBtn->alpha, c.counts ? 1 : 0);
  }
}
