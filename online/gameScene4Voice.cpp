// Voice messages (record, upload, receive, play) and the player cards of the online match.
#include <algorithm>

#include "core/constants.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "online/gameScene4.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/recorder.h"
#include "platform/scene.h"
#include "platform/storage.h"

namespace tw {

using namespace platform;
using constants::_H;
using json = nlohmann::json;

namespace {

constexpr int MUSIC = 1;
constexpr double kCancelSlide = 12;  // a release this far right of the record button sends nothing
// A received recording longer than the recorder ever runs is refused.
constexpr std::int64_t kMaxVoiceMs = (constants::MAX_RECORD_TIME + 5) * 1000;

// An empty name answers false without asking the storage, so callers may pass a name that no
// recording or download has filled yet.
bool tempFileExists(const std::string& name) {
  return !name.empty() && storage().fileExists(name, Dir::Temporary);
}

// Only the record overlay is hidden. If another overlay is showing by the time a recording stops,
// it stays open.
void closeRecordOverlay() {
  if (composer::getSceneName("overlay") == "recordOverlay") composer::hideOverlay("fade", 300);
}

}  // namespace

void gameScene4::buildVoiceControls() {
  Group& hud = *hudGroup;
  auto onButton = [this](Event& e) { return onVoiceButton(e); };
  hudObjects::Options o;
  o.func = onButton;
  recBtn = hudObjects::create("recBtn", hud, o).object;
  playRcvSoundBtn = hudObjects::create("rcvSoundBtn", hud, o).object;
  // Above the zoom button at the bottom-left corner, the play button above the record button.
  const double zoomTop = _H - 8 - 2 * 24;
  // The half sizes turn edges into centres. On a screen 320 high zoomTop is 264, so the record
  // button's lower edge lies at 256 and its left edge at 8.
  recBtn->x = 8 + recBtn->contentWidth() / 2;
  recBtn->y = zoomTop - 8 - recBtn->contentHeight() / 2;
  playRcvSoundBtn->x = recBtn->x;
  playRcvSoundBtn->y = recBtn->y - recBtn->contentHeight() / 2 - 8 - playRcvSoundBtn->contentHeight() / 2;
  // Alpha is also the state of this button: 0 means that no voice message waits, and onVoiceButton
  // tests it before taking a touch.
  playRcvSoundBtn->alpha = 0;

  // The name texts open the players' cards.
  if (hudItems.playerText1)
    hudItems.playerText1->addEventListener("touch", [this](Event& e) {
      if (e.phase == "began") openPlayerCard(true);
      return true;
    });
  if (hudItems.playerText2)
    hudItems.playerText2->addEventListener("touch", [this](Event& e) {
      if (e.phase == "began") openPlayerCard(false);
      return true;
    });
}

void gameScene4::resetVoice() {
  if (playRcvSoundBtn) playRcvSoundBtn->alpha = 0;
}

// Recording lasts as long as the finger is down: the touch's start begins it, the end stops it and
// decides by position whether to send. The play button acts on the end of the touch only.
bool gameScene4::onVoiceButton(Event& e) {
  auto target = e.target;
  if (!target) return true;
  const std::string& id = target->id;
  // The play button takes no touches until a voice file has arrived.
  if (id == "playRcvSound" && target->alpha <= 0 && e.phase == "began") return false;
  auto& a = audio();
  if (e.phase == "began") {
    // With the focus set, the moves and the end of this touch still come here after the finger has
    // left the button; sliding away to cancel depends on that.
    display::setFocus(target, e.id);
    target->tint = Color::grey(0.5f);
    if (id == "recording") {
      if (recInstance) recInstance->startRecording();
      composer::showOverlay("recordOverlay", {"fade", 300, nullptr, false});
      startRecordCountdown();
      if (a.isChannelPlaying(MUSIC)) {
        a.pause(MUSIC);
        // The flag records that the voice code itself paused the music, so that music which was
        // not playing beforehand is not started by the release.
        musicHeldByVoice_ = true;
      }
    }
  } else if (e.phase == "moved") {
    // Leaving the button only lifts the grey. The recording goes on, and the place of the release
    // decides what becomes of it.
    if (!target->contentBounds().contains(e.x, e.y)) target->tint = Color::grey(1);
  } else if (e.phase == "ended" || e.phase == "cancelled") {
    display::setFocus(nullptr, e.id);
    target->tint = Color::grey(1);
    if (id == "recording") {
      if (musicHeldByVoice_) {
        a.resume(MUSIC);
        musicHeldByVoice_ = false;
      }
      cancelRecordCountdown();
      stopRecordingAndClose();
      // With the button's right edge at 50, a release at 62 still sends and one at 63 does not.
      if (e.x > target->contentBounds().xMax + kCancelSlide) {
        log("sound file cancelled");
      } else {
        log("send sound file");
        sendRecording();
      }
    } else if (id == "playRcvSound") {
      playReceivedVoice();
    }
    a.play(clickSFX);
  }
  return true;
}

// Ticks once a second and reports the seconds left to the listeners. With a limit of 10 the first
// tick reports 9 and the tenth reports 0, which stops the recording and sends it without waiting
// for the release.
void gameScene4::startRecordCountdown() {
  cancelRecordCountdown();
  // The timer can outlive the scene. The weak pointer expires with alive_, and the callback tests
  // it before it touches any member.
  std::weak_ptr<int> alive = alive_;
  recTimeout = timer::performWithDelay(
      1000,
      [this, alive](const TimerEvent& t) {
        if (alive.expired()) return;
        const int left = constants::MAX_RECORD_TIME - t.count;
        runtime::dispatchEvent(constants::EVENT_RECORD_TIMEOUT, {{"time", left}});
        if (left > 0) return;
        cancelRecordCountdown();
        stopRecordingAndClose();
        if (tempFileExists(tempSoundFileName)) later(500, [this] { sendRecording(); });
      },
      constants::MAX_RECORD_TIME);
}

void gameScene4::cancelRecordCountdown() {
  timer::cancel(recTimeout);
  recTimeout.reset();
}

// Both the release and the countdown's end come here. The isRecording test leaves a recorder that
// has already stopped alone, so a second call does no harm.
void gameScene4::stopRecordingAndClose() {
  closeRecordOverlay();
  if (recInstance && recInstance->isRecording()) recInstance->stopRecording();
}

void gameScene4::sendRecording() {
  if (tempFileExists(tempSoundFileName)) client::uploadSoundFile(tempSoundFileName, Dir::Temporary);
}

void gameScene4::receiveVoice(const std::string& url) {
  if (!onlineRules::onServer(url, client::voiceServer())) {
    log("voice link not on the voice server, ignored: " + url);
    return;
  }
  log("Now download sound file " + url);
  // A link ending in "a1.wav" gives ".wav", while one ending in "/a.b" gives a text with a slash,
  // which the test below empties.
  std::string ext = url.size() >= 4 ? url.substr(url.size() - 4) : "";
  // The name stays inside the temporary directory whatever the url ends with.
  if (ext.find_first_of("/\\") != std::string::npos || ext.find("..") != std::string::npos) ext.clear();
  // Hashing the whole link gives the same link the same file name each time, and puts only hex
  // digits before the ending.
  myDownloadFileName = network::md5Hex(url) + ext;
  std::weak_ptr<int> alive = alive_;
  // The name is captured by value because another message may change myDownloadFileName before
  // this download ends.
  client::downloadFile(url, Dir::Temporary, myDownloadFileName, [this, alive, name = myDownloadFileName] {
    if (alive.expired()) return;
    // Only a recording counts: PCM whose headers check out and no longer than a recording can be. An error
    // page, an empty reply or anything else is dropped before it is decoded.
    auto bytes = storage().readFile(name, Dir::Temporary);
    auto header = bytes ? readSoundHeader(*bytes) : std::nullopt;
    // The missing header must be tested first, since the later terms read through it. A file that
    // could not be read also ends here, as it yields no header.
    if (!header || header->kind == SoundHeader::Kind::Mp3 || header->durationMs > kMaxVoiceMs) {
      log("Received voice file is not a recording, removed: " + name);
      storage().removeFile(name, Dir::Temporary);
      return;
    }
    onVoiceDownloaded();
  });
}

void gameScene4::onVoiceDownloaded() {
  if (!playRcvSoundBtn) return;
  playRcvSoundBtn->alpha = 1;
  myEffect::bubble(playRcvSoundBtn);
}

// The button is hidden at the end whether or not a file was played, so each arrival can be played
// once.
void gameScene4::playReceivedVoice() {
  if (tempFileExists(myDownloadFileName)) {
    auto& a = audio();
    const Sound voice = a.loadSound(storage().path(myDownloadFileName, Dir::Temporary).string());
    PlayOptions o;
    if (a.isChannelPlaying(MUSIC)) {
      a.pause(MUSIC);
      musicHeldByVoice_ = true;
      std::weak_ptr<int> alive = alive_;
      o.onComplete = [this, alive](const AudioCompletion&) {
        // A cleared flag means the music was already resumed elsewhere, for example by the release
        // of the record button.
        if (alive.expired() || !musicHeldByVoice_) return;
        musicHeldByVoice_ = false;
        audio().resume(MUSIC);
      };
    }
    // When the voice does not start, the completion callback cannot be relied on to bring the
    // music back, so it is resumed here.
    if (!a.play(voice, o) && musicHeldByVoice_) {
      musicHeldByVoice_ = false;
      a.resume(MUSIC);
    }
  }
  if (playRcvSoundBtn) playRcvSoundBtn->alpha = 0;
}

void gameScene4::openPlayerCard(bool mine) {
  // The state returns to "normal" only when the card reports that it was hidden, so a second touch
  // cannot open another card over it.
  if (overlayState != "normal") return;
  json record = json::object();
  if (mine) {
    // Both branches yield a json value, so this is a copy or an empty object whose life the
    // reference extends to the end of the block.
    const json& info = myInfo.is_object() ? myInfo : json::object();
    if (const std::string name = savedData::userName(); !name.empty()) record["name"] = name;
    if (info.contains("sex") && info["sex"].is_string()) record["sex"] = info["sex"];
    if (info.contains("fb") && info["fb"].is_string()) record["fb"] = info["fb"];
    record["winsLoses"] = winsLoses();
  } else if (matchPlayerInfo.is_object()) {
    record = matchPlayerInfo;
  }
  overlayState = "playerInfoScene";
  // Dropping an earlier listener first keeps at most one registered.
  closePlayerCardListener();
  retFromPlayerInfo = runtime::addEventListener("hidePlayerInfoOverlay", [this](Event&) {
    overlayState = "normal";
    closePlayerCardListener();
    return false;
  });
  composer::showOverlay("userInfoOverlay", {"fade", 300, makeParams(record), true});
}

void gameScene4::closePlayerCardListener() {
  if (retFromPlayerInfo) runtime::removeEventListener(retFromPlayerInfo);
  retFromPlayerInfo = 0;
}

}  // namespace tw
