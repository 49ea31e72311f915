#pragma once
// Boots the online match scene headless against a scripted opponent. The socket server is a loopback
// peer that records what the scene publishes; the opponent's messages are fed to the client as the
// server's lines; the game server is a fake transport that records every request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commonEffects.h"
#include "core/composerCanvas.h"
#include "core/constants.h"
#include "core/savedData.h"
#include "core/settings.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "online/gameScene4.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/network.h"
#include "platform/scene.h"
#include "support/harness.h"
#include "support/stand_in.h"
#include "unit/network/loopback.h"

namespace tw::test {

// The scene with a snapshot of its own table, and the game time, at each rest, before any table state
// is applied.
struct WatchedScene4 : tw::gameScene4 {
  std::vector<std::vector<platform::Point>> restSnapshots;
  std::vector<double> restTimes;
  void onShotEnd() override {
    std::vector<platform::Point> snap;
    for (auto& b : balls) snap.push_back({b->x, b->y});
    snap.push_back({cueBall->x, cueBall->y});
    restSnapshots.push_back(snap);
    restTimes.push_back(platform::app().now());
    tw::gameScene4::onShotEnd();
  }
};

// Aims along dir by a drag on the table and strikes with power p, as a player does.
inline void aimAndStrike(Harness& h, tw::gameScene4& scene, platform::Point dir, double p) {
  const double len = std::hypot(dir.x, dir.y);
  const platform::Point c{scene.cueBall->x, scene.cueBall->y};
  h.touch("began", constants::_W / 2, constants::_H / 2 + 40);
  h.touch("moved", c.x - 60 * dir.x / len, c.y - 60 * dir.y / len);
  h.touch("ended", c.x - 60 * dir.x / len, c.y - 60 * dir.y / len);
  auto& s = *scene.powerSlider;
  const double top = scene.sliderTop(), height = scene.sliderHeight();
  h.touch("began", s.x, s.y);
  h.touch("moved", s.x, top + height * std::min(p, 0.999));
  h.touch("ended", s.x, top + height * p);
}

// The game as the match scene finds it: sheets, sounds and effects loaded, the saved record naming the
// player, no battle or opponent yet, the mode chosen; and the scenes the match leaves to.
template <class MatchScene>
void prepareOnlineGame(const std::string& userName, const std::string& deviceId, int olMode) {
  tw::test::loadGame();
  tw::savedData::existData["userName"] = userName;
  tw::savedData::save();
  tw::myDeviceID = deviceId;
  tw::battleId.reset();
  tw::matchPlayerName.reset();
  tw::defaultOLMode = olMode;
  tw::client::reset();
  using platform::composer::registerScene;
  registerScene("gameScene4", [] { return std::make_unique<MatchScene>(); });
  registerScene("composerCanvas", [] { return std::make_unique<tw::composerCanvas>(); });
  useStandIns({"menuScene"});
}

class OnlineRig {
public:
  static constexpr const char* kMe = "me";
  static constexpr const char* kRival = "rival";

  explicit OnlineRig(int olMode = 15, platform::BackendKind backend = platform::BackendKind::Null)
      : h(backend, 7) {
    prepareOnlineGame<WatchedScene4>(kMe, "dev-me", olMode);
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", peer.port().c_str(), 1);
    tw::settings::reload();
    tw::client::setHttpGet([this](const std::string& url, platform::network::ResponseFn done) {
      requests.push_back(url);
      platform::network::Response r;
      r.completed = !httpDown;
      r.status = httpDown ? 0 : 200;
      if (!httpDown) r.body = replyFor(url);
      done(r);
      return platform::network::RequestId(requests.size());
    });
    platform::setLogSink([this](const std::string& l) { logs.push_back(l); });
    StandIn::forget();
    platform::composer::gotoScene("gameScene4");
    h.frames(2);
    scene = dynamic_cast<WatchedScene4*>(platform::composer::getScene("gameScene4"));
    // The scene's own search finds nobody waiting; a test starts once it has asked.
    EXPECT_TRUE(searchAsked()) << "the scene's search never asked the game server";
  }

  ~OnlineRig() {
    if (::testing::Test::HasFailure())
      for (const auto& l : logs) std::fprintf(stderr, "log: %s\n", l.c_str());
    tw::client::reset();
    tw::client::setHttpGet({});
    platform::setLogSink({});
    unsetenv("TARNWICK_SOCKETHOST");
    unsetenv("TARNWICK_SOCKETPORT");
    tw::settings::reload();
  }

  // Answers the keep-alive, takes the sign-in and confirms subscriptions as the socket server does.
  loopback::SocketPeer peer{[](const std::string& line, loopback::SocketPeer& p) {
    if (line == "cmd=keep") p.sendLine("cmd=keep&res=1");
    if (line.rfind("cmd=auth&topic=", 0) == 0) p.sendLine(std::string("cmd=auth&res=1&topic=") + kMe);
    static const std::string kSubscribe = "cmd=subscribe&topic=";
    if (line.rfind(kSubscribe, 0) == 0) p.sendLine("cmd=subscribe&res=1&topic=" + line.substr(kSubscribe.size()));
  }};
  Harness h;
  WatchedScene4* scene = nullptr;
  std::vector<std::string> requests, logs;
  std::vector<std::string> rematchReplies;  // bodies of /api/continue.php, in order ("" when none left)

  std::string replyFor(const std::string& url) {
    if (url.find("/api/nbattle.php") != std::string::npos) return guestReply ? guestReply : R"({"res":0})";
    if (url.find("/api/token.php") != std::string::npos) return std::string(64, 'c');
    if (url.find("/api/continue.php") != std::string::npos) {
      if (rematchReplies.empty()) return R"({"res":0})";
      std::string r = rematchReplies.front();
      rematchReplies.erase(rematchReplies.begin());
      return r;
    }
    return "ok";
  }
  const char* guestReply = nullptr;
  bool httpDown = false;  // every request fails on the network

  bool logged(const std::string& line) const {
    for (const auto& l : logs)
      if (l == line) return true;
    return false;
  }
  int requestsTo(const std::string& path) const {
    int n = 0;
    for (const auto& r : requests) n += r.find(path) != std::string::npos;
    return n;
  }

  // The opponent invites this device: the local player takes the first stroke.
  void foundAsHost() {
    tw::client::onSocketLine(std::string("cmd=publish&topic=android_cantrel_battle_") + kMe +
                             R"(&message={"uid":"rival","battle_id":"b1"})");
  }
  // The search's request to the game server, once the loopback peer (on its own thread) has taken the
  // sign-in and confirmed the invitation subscription.
  bool searchAsked(int n = 1) {
    return loopback::pumpUntil([&] { return requestsTo("/api/nbattle.php") >= n; }, [&] { h.frames(1); });
  }
  // This device joins the waiting opponent: the opponent takes the first stroke.
  // The search asks the game server only once the socket server has confirmed the invitation
  // subscription, which comes back on the loopback peer's own thread: wait for the request in real time.
  void foundAsGuest() {
    guestReply = R"({"res":1,"battle_uid":"rival","battle_id":"b2"})";
    const int before = requestsTo("/api/nbattle.php");
    tw::client::clientFindPlayer(8);
    EXPECT_TRUE(searchAsked(before + 1)) << "the search never asked the game server";
    h.advance(250);
  }
  // The opponent's gentle stroke from the cue ball's spot.
  void opponentStrikes() {
    send({{"state", constants::STATE_PLAYER_SHOT},
          {"data", {{"r", 180}, {"xForce", 5}, {"yForce", 0}, {"ctX", 387}, {"ctY", 160}}}});
  }
  // Plays the intro through; the turn clock starts at its end.
  void throughIntro() { h.advance(3900); }

  // A line of the socket server carrying the opponent's message.
  void send(const nlohmann::json& m) { sendRaw(m.dump()); }
  void sendRaw(const std::string& text) {
    tw::client::onSocketLine(std::string("cmd=publish&topic=cantrel_") + kRival + "&message=" + text);
  }

  // Everything the scene published on its own topic so far, in order.
  std::vector<nlohmann::json> published() const {
    const std::string prefix = std::string("cmd=publish&topic=cantrel_") + kMe + "&message=";
    std::vector<nlohmann::json> out;
    for (const auto& l : peer.lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(nlohmann::json::parse(l.substr(prefix.size()), nullptr, false));
    return out;
  }
  std::vector<nlohmann::json> publishedOf(int state) const {
    std::vector<nlohmann::json> out;
    for (const auto& m : published())
      if (m.is_object() && m.value("state", -1) == state) out.push_back(m);
    return out;
  }
  // Waits in real time (a frame at a time, never more than maxFrames) for the peer to receive it.
  bool waitPublished(int state, size_t count = 1, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (publishedOf(state).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (publishedOf(state).size() >= count) return true;
      h.frames(1);
    }
    return publishedOf(state).size() >= count;
  }
  // Steps until the condition holds; false after maxMs of game time.
  template <class F>
  bool until(F done, double maxMs) {
    const double end = h.now() + maxMs;
    while (h.now() < end) {
      if (done()) return true;
      h.frames(1);
    }
    return done();
  }

  // Aims along dir by a drag on the table and strikes with power p.
  void aimAndStrike(platform::Point dir, double p) { test::aimAndStrike(h, *scene, dir, p); }

  std::vector<platform::Point> table() const {
    std::vector<platform::Point> out;
    for (auto& b : scene->balls) out.push_back({b->x, b->y});
    out.push_back({scene->cueBall->x, scene->cueBall->y});
    return out;
  }
};

// The voice server's address for one test.
struct VoiceServerSetting {
  explicit VoiceServerSetting(const std::string& url) {
    setenv("TARNWICK_VOICESERVER", url.c_str(), 1);
    tw::settings::reload();
  }
  ~VoiceServerSetting() {
    unsetenv("TARNWICK_VOICESERVER");
    tw::settings::reload();
  }
};

}  // namespace tw::test
