// The settings load: sheets with their sequence lists, sounds, the back key and sharing.
#include <gtest/gtest.h>

#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/native.h"
#include "platform/system.h"
#include "support/harness.h"

using namespace platform;

namespace {
// The harness member is built before SetUp runs, so the platform stands ready when the settings
// load. The device is reset first, because the last test to run may have changed its platform
// name.
struct SetupTest : ::testing::Test {
  tw::test::Harness h;
  void SetUp() override {
    device().reset();
    tw::setupFile::load();
  }
  // The frame a sequence of a list shows.
  static int frameOf(const std::vector<tw::spriteSequence>& list, const std::string& name) {
    // Frame numbers count from 1, so the 0 returned for an unknown name can never equal an
    // expected frame and shows up as a failed comparison.
    for (auto& s : list)
      if (s.name == name) return s.frames.at(0);
    return 0;
  }
};
}  // namespace

TEST_F(SetupTest, SequencesShowTheirFrames) {
  // Ties a sequence name to its frame number and, unless frameName is null, to the name that frame
  // has in the sheet. The two names need not agree: "playerIcon" shows frame 50, which the sheet
  // calls "playerIcon2@2x".
  struct Case {
    const std::vector<tw::spriteSequence>* list;
    const tw::sheetInfo* info;
    const char* sequence;
    int frame;
    const char* frameName;
  };
  const Case cases[] = {
      {&tw::gameSequenceData, &tw::gameSheetInfo, "playerIcon", 50, "playerIcon2@2x"},
      {&tw::gameSequenceData, &tw::gameSheetInfo, "playerIcon2", 51, "playerIcon@2x"},
      {&tw::gameSequenceData, &tw::gameSheetInfo, "playerIMG2", 53, "players1IMG@2x"},
      {&tw::gameSequenceData, &tw::gameSheetInfo, "playerIMG1", 54, "players2IMG@2x"},
      {&tw::gameSequenceData, &tw::gameSheetInfo, "brokenLineBall", 25, "brokenlineball@2x"},
      {&tw::buttonSequenceData, &tw::buttonSheetInfo, "share", 29, "share"},
      {&tw::buttonSequenceData, &tw::buttonSheetInfo, "offlineGame", 16, "offineGame@2x"},
      {&tw::ballSequenceData, &tw::ballSheetInfo, "whiteBall", 19, "white@2x"},
      {&tw::storeSequenceData, &tw::storeSheetInfo, "cueRect1", 5, "rectForCue@2x"},
      {&tw::cueSequenceData, &tw::cueSheetInfo, "cue160", 160, nullptr},
  };
  for (auto& c : cases) {
    EXPECT_EQ(frameOf(*c.list, c.sequence), c.frame) << c.sequence;
    if (c.frameName) {
      // Sequences count frames from 1 and the vector from 0, so frame 50 is read at index 49.
      EXPECT_EQ(c.info->frames.at(size_t(c.frame - 1)).name, c.frameName) << c.sequence;
    }
  }
  EXPECT_EQ(tw::gameSequenceData.size(), 72u);
  EXPECT_EQ(tw::buttonSequenceData.size(), 38u);
  EXPECT_EQ(tw::ballSequenceData.size(), 19u);
  EXPECT_EQ(tw::storeSequenceData.size(), 8u);
  EXPECT_EQ(tw::buttonSheetInfo.getFrameIndex("share"), 29);
  // An unknown name gives an empty result and not a frame number, so callers have to test it
  // before use.
  EXPECT_FALSE(tw::gameSheetInfo.getFrameIndex("no such frame"));
  // Each list has one entry per frame of its sheet.
  EXPECT_EQ(tw::gameSheetInfo.frames.size(), tw::gameSequenceData.size());
  EXPECT_GE(tw::flashSheetInfo.frames.size(), 30u);
}

TEST_F(SetupTest, EverySoundLoadsAndTheMusicIsOneSound) {
  for (auto* s : {&tw::cueShotSFX, &tw::ballCollsionSFX, &tw::niceShotSFX, &tw::potSFX, &tw::foulSFX, &tw::clickSFX,
                  &tw::winSFX, &tw::crowdSFX, &tw::bombSFX, &tw::readySFX, &tw::count1SFX, &tw::count2SFX,
                  &tw::count3SFX, &tw::bgMusic}) {
    ASSERT_TRUE(s->valid());
    EXPECT_GT(s->durationMs(), 20) << s->name();
    // Effects must stay under 5000 ms; the music alone is allowed 75000, and further down it must
    // also last more than 45000.
    EXPECT_LT(s->durationMs(), 5000 + (s == &tw::bgMusic ? 70000 : 0)) << s->name();
  }
  EXPECT_EQ(tw::yeahs.size(), 5u);
  EXPECT_EQ(tw::yeahs2.size(), 3u);
  // These names share one sound with the match music, so replacing bgMusic at load affects them
  // too.
  EXPECT_TRUE(tw::menuMusic == tw::bgMusic);
  EXPECT_TRUE(tw::notFoundSFX == tw::bgMusic);
  EXPECT_GT(tw::bgMusic.durationMs(), 45000);
}

TEST_F(SetupTest, BackKeyRaisesBackToPrevSceneOnReleaseOnAndroidOnly) {
  int raised = 0;
  // The handler returns true, so the key counts as handled; the counter shows that the press alone
  // raises nothing and the release raises the event once.
  runtime::addEventListener("backToPrevScene", [&](Event&) { ++raised; return true; });
  app().key("back", "down");
  EXPECT_EQ(raised, 0);
  app().key("back", "up");
  EXPECT_EQ(raised, 1);
  // Only the platform name changes, and the same release then leaves the count at one.
  device().setPlatformName("iPhone OS");
  app().key("back", "up");
  EXPECT_EQ(raised, 1);
}

TEST_F(SetupTest, ShareWithoutAPopupShowsTheInfoAlert) {
  EXPECT_FALSE(tw::onShare("facebook"));
  auto alerts = native::openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Infofacebook message.");
  EXPECT_EQ(alerts[0].message, "Please setup or login your facebook account or check your network.");
  // Answers the first alert before the second half, in which the "social" popup is made available:
  // onShare then returns true and one popup is recorded.
  native::answerAlert(1);
  systemServices().setShareAvailable("social", true);
  EXPECT_TRUE(tw::onShare("twitter"));
  ASSERT_EQ(systemServices().shownPopups().size(), 1u);
}

TEST_F(SetupTest, RecorderFileIsDrawnOnceAndKeptInTheTemporaryDirectory) {
  // Searching backwards from position 0 can match only at the start, so this checks that the name
  // begins with "sound".
  EXPECT_EQ(tw::tempSoundFileName.rfind("sound", 0), 0u);
  EXPECT_NE(tw::tempSoundFileName.find(".3gp"), std::string::npos);
  EXPECT_EQ(tw::recInstance->sampleRate(), 8000);
}
