/*
 * Drives the shared device and system services against a temporary documents directory and checks
 * what they remember, write and log. The fixture swaps that directory in and resets both services,
 * so settings, recorded calls and the device id do not leak between tests. Opened addresses,
 * popups and analytics events are read back from records the services keep. The recorder is tried
 * without a capture device.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/recorder.h"
#include "platform/storage.h"
#include "platform/system.h"
#include "support/temp_dir.h"

using platform::Dir;
using platform::device;
using platform::storage;
using platform::systemServices;
using tw::test::TempDir;

namespace {

class ServicesSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The old directory is read before it is replaced, as TearDown needs it. The swap comes before
    // the resets, so that an id asked for later belongs to the temporary directory.
    previous_ = storage().dir(Dir::Documents);
    storage().setDocumentsDir(docs_.path());
    device().reset();
    systemServices().reset();
    oldSink_ = platform::setLogSink([this](const std::string& l) { logged_.push_back(l); });
  }
  void TearDown() override {
    storage().setDocumentsDir(previous_);
    device().reset();
    systemServices().reset();
    platform::setLogSink(oldSink_);
  }
  // Matches part of a line, so tests need not know the full wording of a message.
  bool loggedContains(const std::string& s) const {
    for (const auto& l : logged_)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }

  TempDir docs_;
  std::filesystem::path previous_;
  platform::LogSink oldSink_;
  std::vector<std::string> logged_;
};

TEST_F(ServicesSystemTest, DeviceDefaultsAndSettings) {
  EXPECT_EQ(device().platformName(), "Android");
  EXPECT_EQ(device().model(), "Desktop");
  EXPECT_EQ(device().environment(), "device");
  EXPECT_EQ(device().packageIdentifier(), "com.tarnwick.pool");
  device().setModel("iPad");
  device().setEnvironment("simulator");
  EXPECT_EQ(device().model(), "iPad");
  EXPECT_EQ(device().environment(), "simulator");
}

TEST_F(ServicesSystemTest, DeviceIdIsKeptPerDocumentsDirectory) {
  std::string first = device().deviceId();
  EXPECT_TRUE(platform::isValidDeviceId(first)) << first;

  device().reset();  // a second run with the same documents directory
  EXPECT_EQ(device().deviceId(), first);

  // There is no reset here: changing the directory alone must lead to a new id, so an id held in
  // memory may not outlive its directory.
  TempDir other;
  storage().setDocumentsDir(other.path());
  std::string second = device().deviceId();
  EXPECT_TRUE(platform::isValidDeviceId(second));
  EXPECT_NE(second, first);

  // Going back finds the id stored there earlier rather than making a third one.
  storage().setDocumentsDir(docs_.path());
  EXPECT_EQ(device().deviceId(), first);
}

TEST_F(ServicesSystemTest, DeviceIdFileThatIsNotAnIdIsReplaced) {
  std::ofstream(docs_.path() / "deviceId.txt") << "../../etc/passwd";
  std::string id = device().deviceId();
  EXPECT_TRUE(platform::isValidDeviceId(id));
  // The reset drops what is in memory; getting the same id again shows that the bad file was
  // overwritten with it.
  device().reset();
  EXPECT_EQ(device().deviceId(), id);
}

TEST_F(ServicesSystemTest, OpenURLAcceptsOnlyWebAddresses) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // The scheme is matched in any letter case, a host must follow the two slashes, and blanks or
  // line breaks are refused anywhere in the address.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.org/app?id=1", true},
      {"http://example.org", true},
      {"HTTPS://example.org/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"ftp://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--help", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(systemServices().openURL(c.url), c.ok) << c.url;

  const auto& opened = systemServices().openedURLs();
  // Only the three accepted addresses are recorded. launched is false because neither display
  // variable is set, so no browser can be started.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].url, "https://example.org/app?id=1");
  EXPECT_FALSE(opened[0].launched);
  EXPECT_TRUE(loggedContains("Refused"));
}

TEST_F(ServicesSystemTest, ExitAnalyticsAndRecordedCalls) {
  EXPECT_FALSE(systemServices().exitRequested());
  systemServices().requestExit();
  EXPECT_TRUE(systemServices().exitRequested());

  const std::string key = "KEY7Q2M9ZX4W1P8R3T6Y";
  systemServices().startAnalytics(key);
  systemServices().logEvent("menuScene");
  EXPECT_TRUE(systemServices().analyticsStarted());
  EXPECT_EQ(systemServices().analyticsEvents(), std::vector<std::string>{"menuScene"});
  // The analytics key must not reach the log, not even as part of a line.
  EXPECT_FALSE(loggedContains(key));

  systemServices().setStatusBarHidden(true);
  systemServices().setIdleTimer(false);
  EXPECT_TRUE(systemServices().statusBarHidden());
  EXPECT_FALSE(systemServices().idleTimer());
  // The calls are counted as well as the last value kept.
  EXPECT_EQ(systemServices().idleTimerCalls(), 1);

  EXPECT_TRUE(systemServices().isNetworkReachable());
  systemServices().setNetworkReachable(false);
  EXPECT_FALSE(systemServices().isNetworkReachable());
}

TEST_F(ServicesSystemTest, SharePopups) {
  // Mail is available from the start. The sms kind is known but off until setShareAvailable()
  // turns it on.
  EXPECT_TRUE(systemServices().canShowPopup("mail"));
  EXPECT_FALSE(systemServices().canShowPopup("sms"));
  EXPECT_FALSE(systemServices().canShowPopup("social"));
  EXPECT_FALSE(systemServices().canShowPopup("fax"));

  platform::SharePopup mail;
  mail.subject = "Tarnwick";
  mail.body = "I just made 0pts in the game!";
  ASSERT_TRUE(systemServices().showPopup("mail", mail));
  const auto& shown = systemServices().shownPopups();
  ASSERT_EQ(shown.size(), 1u);
  // Showing a mail popup writes it to a file in the outbox folder of the documents directory, so
  // its text can be read back here.
  std::ifstream in(shown[0].file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Subject: Tarnwick"), std::string::npos);
  EXPECT_NE(text.find(mail.body), std::string::npos);
  EXPECT_EQ(std::filesystem::path(shown[0].file).parent_path(), docs_.path() / "outbox");

  EXPECT_FALSE(systemServices().showPopup("sms", mail));
  systemServices().setShareAvailable("sms", true);
  EXPECT_TRUE(systemServices().showPopup("sms", mail));
  // One mail and one sms: the sms refused before it was made available left no record.
  EXPECT_EQ(systemServices().shownPopups().size(), 2u);
}

TEST_F(ServicesSystemTest, RecorderWithoutCaptureDeviceGoesOn) {
  // The dummy audio driver has no capture.
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  auto file = storage().path("sound42.3gp", Dir::Temporary);
  platform::Recorder rec(file);
  EXPECT_EQ(rec.sampleRate(), 44100);
  // The rate is set before recording starts; without this call it would be 44100.
  rec.setSampleRate(8000);
  EXPECT_EQ(rec.sampleRate(), 8000);
  rec.startRecording();
  EXPECT_FALSE(rec.isRecording());
  // Starting again and stopping when nothing runs must both be harmless: no file appears and the
  // missing device is logged only once.
  rec.startRecording();
  rec.stopRecording();
  EXPECT_FALSE(std::filesystem::exists(file));
  int lines = 0;
  // The comparison adds 1 for each equal line, so this counts exact matches.
  for (const auto& l : logged_) lines += l == "No audio capture device";
  EXPECT_EQ(lines, 1);
}

}  // namespace
