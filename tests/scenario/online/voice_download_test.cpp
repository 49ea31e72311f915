// A received voice file counts only when it reads as a recording: an error page answered with 200, or a
// file whose headers claim more than it holds or than a recording lasts, is dropped and the play button
// stays hidden.
#include <gtest/gtest.h>

#include "online/onlineRules.h"
#include "platform/audio.h"
#include "platform/storage.h"
#include "scenario/online/online_rig.h"

using namespace platform;
using Reply = loopback::HttpResponder::Reply;

TEST(OnlineVoice, AReceivedVoiceFileCountsOnlyWhenItIsASound) {
  const std::string wav = makeWav16(std::vector<std::int16_t>(1600, 0), 8000, 1);
  // A full-length recording, one longer than the recorder runs, one whose data chunk claims 2 GB.
  const std::string longest = makeWav16(std::vector<std::int16_t>(10 * 8000, 0), 8000, 1);
  const std::string tooLong = makeWav16(std::vector<std::int16_t>(60 * 8000, 0), 8000, 1);
  std::string claims = wav;
  claims.replace(40, 4, "\xf0\xff\xff\x7f");
  loopback::HttpResponder server([&](const loopback::HttpResponder::Request& q) {
    if (q.target == "/v/good.3gp") return Reply{200, wav};
    if (q.target == "/v/longest.3gp") return Reply{200, longest};
    if (q.target == "/v/long.3gp") return Reply{200, tooLong};
    if (q.target == "/v/claims.3gp") return Reply{200, claims};
    if (q.target == "/v/empty.3gp") return Reply{200, ""};
    return Reply{200, "<html><body>502 Bad Gateway</body></html>"};
  });
  tw::test::VoiceServerSetting voice(server.base());
  tw::test::OnlineRig r;
  r.foundAsHost();
  r.throughIntro();
  const struct {
    const char* target;
    bool counts;
  } cases[] = {{"/v/page.3gp", false},   {"/v/empty.3gp", false}, {"/v/long.3gp", false},
               {"/v/claims.3gp", false}, {"/v/good.3gp", true},   {"/v/longest.3gp", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    r.send(tw::onlineRules::voiceMessage(server.base() + c.target));
    r.h.frames(1);
    ASSERT_TRUE(loopback::pumpUntil([] { return network::activeCount() == 0; }, [&r] { r.h.frames(1); }));
    EXPECT_EQ(storage().fileExists(tw::myDownloadFileName, Dir::Temporary), c.counts);
    EXPECT_DOUBLE_EQ(r.scene->playRcvSoundBtn->alpha, c.counts ? 1 : 0);
  }
}
