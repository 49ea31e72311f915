// Voice messages and player cards in the online match: holding the record button, the countdown and
// the upload, the slide-right cancel, a received voice file and its play button, and the two cards.
#include <gtest/gtest.h>

#include "online/recordOverlay.h"
#include "online/userInfoOverlay.h"
#include "platform/storage.h"
#include "scenario/online/online_rig.h"

using namespace platform;
using tw::test::OnlineRig;
namespace C = tw::constants;

namespace {

// A match in play with the two overlays registered and a recording file in the temporary directory.
struct VoiceRig : OnlineRig {
  // The overlays and the recording file are in place before the match starts. The file name is a
  // global that outlives a rig, so a name set earlier is kept.
  VoiceRig() {
    composer::registerScene("recordOverlay", [] { return std::make_unique<tw::recordOverlay>(); });
    composer::registerScene("userInfoOverlay", [] { return std::make_unique<tw::userInfoOverlay>(); });
    if (tw::tempSoundFileName.empty()) tw::tempSoundFileName = "sound-test.3gp";
    storage().writeFile(tw::tempSoundFileName, Dir::Temporary, "RIFF voice");
    foundAsHost();
    throughIntro();
    timeouts = runtime::addEventListener(C::EVENT_RECORD_TIMEOUT, [this](Event& e) {
      // An event without a time is stored as -1, which none of the expected lists holds, so it
      // shows up as a mismatch.
      countdown.push_back(e.params.value("time", -1));
      return false;
    });
  }
  ~VoiceRig() {
    // The listener holds a pointer to this rig, so it has to go before countdown does; a later
    // tick would write into a destroyed vector.
    runtime::removeEventListener(timeouts);
    storage().removeFile(tw::tempSoundFileName, Dir::Temporary);
  }
  Point center(const ObjectPtr& o) const {
    const auto b = o->contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
  std::string overlay() const { return composer::getSceneName("overlay"); }
  std::string remainingText() const {
    // With no overlay, another overlay or no text object yet, the result is an empty string, so a
    // wrong state fails the comparison instead of dereferencing null.
    auto* o = dynamic_cast<tw::recordOverlay*>(composer::currentOverlay());
    return o && o->timeText ? o->timeText->text() : "";
  }
  // Counts from the start of the rig. A release logs this line even when there is no file to
  // upload, so the tests check uploadReqID beside it.
  int sendLogs() const {
    int n = 0;
    for (const auto& l : logs) n += l == "send sound file";
    return n;
  }
  ListenerId timeouts = 0;
  std::vector<int> countdown;
};

}  // namespace

// The release point decides: 10 past the button's right edge still sends, 20 past it cancels. A
// new rig for each case starts with an empty countdown and no send logged.
TEST(OnlineVoice, ShortHoldSendsUnlessReleasedToTheRight) {
  const struct {
    double releaseDx;  // from the button's right edge
    bool sends;
  } cases[] = {{-10, true}, {10, true}, {20, false}};
  for (const auto& c : cases) {
    VoiceRig r;
    auto* s = r.scene;
    ASSERT_TRUE(s->recBtn);
    const auto p = r.center(s->recBtn);
    // The id is a global that carries over between cases, so a change in it marks an upload, not a
    // particular value.
    const auto before = tw::client::uploadReqID;
    r.h.touch("began", p.x, p.y);
    r.h.frames(2);
    EXPECT_EQ(r.overlay(), "recordOverlay");
    EXPECT_TRUE(s->recBtn->tint == Color::grey(0.5f));
    r.h.advance(3000);
    // The count starts at 10 and drops once a second, so three seconds of holding give three
    // events.
    EXPECT_EQ(r.countdown, (std::vector<int>{9, 8, 7}));
    EXPECT_EQ(r.remainingText(), "Remaining Time: 7");
    const double x = s->recBtn->contentBounds().xMax + c.releaseDx;
    r.h.touch("moved", x, p.y);
    r.h.touch("ended", x, p.y);
    r.h.advance(400);
    EXPECT_EQ(r.overlay(), "") << c.releaseDx;
    EXPECT_TRUE(s->recBtn->tint == Color::grey(1));
    EXPECT_EQ(r.sendLogs(), c.sends ? 1 : 0) << c.releaseDx;
    EXPECT_EQ(tw::client::uploadReqID != before, c.sends) << c.releaseDx;
    // The countdown stopped with the release.
    r.h.advance(2000);
    EXPECT_EQ(r.countdown.size(), 3u);
  }
}

TEST(OnlineVoice, HoldPastTheLimitUploadsAtTheLimitAndAgainAtTheRelease) {
  VoiceRig r;
  auto* s = r.scene;
  const auto p = r.center(s->recBtn);
  r.h.touch("began", p.x, p.y);
  r.h.frames(2);
  EXPECT_EQ(r.remainingText(), "Remaining Time: 10");
  const auto before = tw::client::uploadReqID;
  // This ends close to ten seconds of holding with the overlay still up; the next 100 ms carry the
  // hold over the limit, so the last tick, 0, is in the list.
  r.h.advance(10000 - 40);
  EXPECT_EQ(r.overlay(), "recordOverlay");
  r.h.advance(100);
  EXPECT_EQ(r.countdown, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  r.h.advance(300);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_EQ(tw::client::uploadReqID, before);  // 500 ms after the limit
  // The check above came about 360 ms past the limit, the next comes about 660 ms past it: they
  // stand on either side of the 500 ms delay.
  r.h.advance(300);
  const auto atLimit = tw::client::uploadReqID;
  EXPECT_NE(atLimit, before);
  r.h.advance(1500);
  r.h.touch("ended", p.x, p.y);
  r.h.frames(1);
  EXPECT_NE(tw::client::uploadReqID, atLimit);
  // The id changed twice but the line was logged once, so counting log lines alone would miss one
  // of the two uploads.
  EXPECT_EQ(r.sendLogs(), 1);
  EXPECT_EQ(r.countdown.size(), 10u);
}

TEST(OnlineVoice, NoRecordingFileUploadsNothing) {
  VoiceRig r;
  // The rig has just written a recording, so it must be removed after construction, before the
  // hold begins.
  storage().removeFile(tw::tempSoundFileName, Dir::Temporary);
  const auto p = r.center(r.scene->recBtn);
  const auto before = tw::client::uploadReqID;
  r.h.touch("began", p.x, p.y);
  r.h.advance(1000);
  r.h.touch("ended", p.x, p.y);
  r.h.frames(1);
  EXPECT_EQ(r.sendLogs(), 1);
  EXPECT_EQ(tw::client::uploadReqID, before);
}

TEST(OnlineVoice, UploadedLinkIsPublished) {
  VoiceRig r;
  runtime::dispatchEvent("clientEvent", {{"type", C::CLIENT_UPLOAD_COMPLETE}, {"url", "http://v/a.3gp"}});
  ASSERT_TRUE(r.waitPublished(C::STATE_DOWNLOAD_SOUND));
  // The whole message is searched as text, whatever field holds the link; this works because the
  // JSON dump leaves slashes unescaped.
  EXPECT_EQ(r.publishedOf(C::STATE_DOWNLOAD_SOUND).back().dump().find("http://v/a.3gp") != std::string::npos, true);
}

TEST(OnlineVoice, ReceivedVoiceShowsThePlayButtonUntilOnePlay) {
  // Declared before the rig, so the setting is in force while the match is set up and is destroyed
  // after it.
  tw::test::VoiceServerSetting voice("http://voice.example");
  VoiceRig r;
  auto* s = r.scene;
  // A link to any other server is never fetched.
  tw::myDownloadFileName.clear();
  // The links differ from the set server in host, in port and in scheme, so all three have to
  // match, not the host name alone.
  for (const char* elsewhere : {"http://other.example/chat/abc.3gp", "http://voice.example:9000/chat/abc.3gp",
                                "https://voice.example/chat/abc.3gp"}) {
    r.send(tw::onlineRules::voiceMessage(elsewhere));
    EXPECT_TRUE(r.logged(std::string("voice link not on the voice server, ignored: ") + elsewhere));
    EXPECT_FALSE(r.logged(std::string("Now download sound file ") + elsewhere));
  }
  EXPECT_EQ(tw::myDownloadFileName, "");

  const std::string url = "http://voice.example/chat/abc.3gp";
  r.send(tw::onlineRules::voiceMessage(url));
  r.h.frames(1);
  EXPECT_TRUE(r.logged("Now download sound file " + url));
  // The local name is a hash of the whole link, so two links that both end in abc.3gp get separate
  // files.
  EXPECT_EQ(tw::myDownloadFileName, network::md5Hex(url) + ".3gp");
  EXPECT_DOUBLE_EQ(s->playRcvSoundBtn->alpha, 0);
  // Untouchable while transparent: a tap does nothing.
  const auto p = r.center(s->playRcvSoundBtn);
  audio().clearPlayLog();
  r.h.touch("began", p.x, p.y);
  r.h.touch("ended", p.x, p.y);
  EXPECT_TRUE(audio().playLog().empty());

  // The test writes the file and calls the handler itself, so no voice server has to answer.
  storage().writeFile(tw::myDownloadFileName, Dir::Temporary, "RIFF voice");
  s->onVoiceDownloaded();
  EXPECT_DOUBLE_EQ(s->playRcvSoundBtn->alpha, 1);
  r.h.advance(1200);  // the bubble
  r.h.touch("began", p.x, p.y);
  r.h.touch("ended", p.x, p.y);
  EXPECT_DOUBLE_EQ(s->playRcvSoundBtn->alpha, 0);
  EXPECT_FALSE(audio().playLog().empty());
  storage().removeFile(tw::myDownloadFileName, Dir::Temporary);
}

TEST(OnlineCards, CardsOpenFromTheNamesAndATapOnThePanelClosesThem) {
  VoiceRig r;
  auto* s = r.scene;
  // The opponent's data is global and may still hold another test's values; an empty object brings
  // out the card's defaults.
  tw::matchPlayerInfo = nlohmann::json::object();
  tw::savedData::existData["totalWin"] = 3;
  tw::savedData::existData["totalLose"] = 2;
  int closes = 0;
  auto l = runtime::addEventListener("hidePlayerInfoOverlay", [&](Event&) {
    ++closes;
    return false;
  });
  // Gives null when the tap opened nothing or some other overlay, so callers assert before they
  // read the card.
  auto openCard = [&](const ObjectPtr& name) {
    const auto p = r.center(name);
    r.h.touch("began", p.x, p.y);
    r.h.touch("ended", p.x, p.y);
    r.h.advance(400);
    return dynamic_cast<tw::userInfoOverlay*>(composer::currentOverlay());
  };

  // The opponent's card before any intro: the defaults.
  auto* card = openCard(s->hudItems.playerText2);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(s->overlayState, "playerInfoScene");
  EXPECT_EQ(card->nameText->text(), "Unknown");
  EXPECT_EQ(card->sexText->text(), "Unknown");
  EXPECT_EQ(card->winsText->text(), "WINs/LOSEs: Unknown");
  EXPECT_EQ(card->fbText->text(), "Click here to visit His/Her facebook page");
  r.h.touch("began", C::_W / 2, C::_H / 2);
  r.h.touch("ended", C::_W / 2, C::_H / 2);
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_EQ(s->overlayState, "normal");
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(s->retFromPlayerInfo, 0u);

  // The own card: saved name and totals; the back key closes it without the event.
  card = openCard(s->hudItems.playerText1);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->nameText->text(), OnlineRig::kMe);
  EXPECT_EQ(card->winsText->text(), "WINs/LOSEs: 3/2");
  runtime::dispatchEvent("backToPrevScene");
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "");
  EXPECT_EQ(s->overlayState, "normal");
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(s->retFromPlayerInfo, 0u);

  // After an intro the opponent's card shows it.
  tw::onlineRules::PlayerIntro intro;
  intro.realName = "Rival Real";
  intro.winsLoses = "7/1";
  intro.gender = "female";
  // Sending the intro as a message, rather than filling matchPlayerInfo here, takes the decoding
  // into the test as well.
  r.send(tw::onlineRules::introMessage(intro));
  r.h.frames(1);
  card = openCard(s->hudItems.playerText2);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->nameText->text(), "Rival Real");
  EXPECT_EQ(card->sexText->text(), "female");
  EXPECT_EQ(card->winsText->text(), "WINs/LOSEs: 7/1");
  runtime::removeEventListener(l);
}
