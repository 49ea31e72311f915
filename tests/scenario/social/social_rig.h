/*
 * Gives overlay scenarios one fixture that keeps what the game requests and logs, and lets the
 * test decide when and how a request ends. The constructor loads the game, puts the client in the
 * registered state and swaps the GET transport for one that appends to gets. A stored request
 * stays open until the test passes its position to reply or answer, and index finds that position
 * by path. Transport, client state and log sink are program-wide, so the destructor resets them
 * and two rigs must not overlap in time.
 */
#pragma once
// Boots sheets, sounds and saved data headless with the social overlays over a plain screen, a captured
// game-server transport and captured log lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "online/leaderboard.h"
#include "online/msgEditOverlay.h"
#include "online/nameInputOverlay.h"
#include "online/recordOverlay.h"
#include "online/userInfoOverlay.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/network.h"
#include "platform/scene.h"
#include "platform/system.h"
#include "support/harness.h"

namespace tw::test {

// The screen under the overlays; counts the touches that reach it.
struct Screen : platform::Scene {
  // Static because the composer builds the scene through a factory; the rig's constructor sets it
  // back to zero.
  static inline int touches = 0;
  void create(platform::SceneEvent&) override {
    const double W = platform::display::contentWidth(), H = platform::display::contentHeight();
    auto bg = platform::display::newRect(view.get(), W / 2, H / 2, W, H);
    bg->setFillColor(0.1f, 0.3f, 0.15f, 1);
    bg->id = "screenBg";
    bg->addEventListener("touch", [](platform::Event& e) {
      if (e.phase == "began") ++touches;
      return true;
    });
  }
};

class SocialRig {
public:
  struct Get {
    std::string target;  // path and query
    platform::network::ResponseFn reply;
  };

  explicit SocialRig(platform::BackendKind backend = platform::BackendKind::Null) : h(backend) {
    loadGame({.gameFont = true});
    tw::myDeviceID = "a1b2c3";
    tw::clientState = tw::constants::CLIENT_DEVICE_REGISTERED;
    tw::client::reset();
    Screen::touches = 0;
    tw::client::setHttpGet([this](const std::string& url, platform::network::ResponseFn fn) {
      const std::string base = tw::gameServer();
      // A URL that begins with the server base keeps just its remainder, so tests can match on the
      // path; other URLs are stored whole.
      gets.push_back({url.rfind(base, 0) == 0 ? url.substr(base.size()) : url, std::move(fn)});
      return platform::network::RequestId(gets.size());
    });
    using platform::composer::registerScene;
    registerScene("leaderboard", [] { return std::make_unique<tw::leaderboard>(); });
    registerScene("nameInputOverlay", [] { return std::make_unique<tw::nameInputOverlay>(); });
    registerScene("msgEditOverlay", [] { return std::make_unique<tw::msgEditOverlay>(); });
    registerScene("recordOverlay", [] { return std::make_unique<tw::recordOverlay>(); });
    registerScene("userInfoOverlay", [] { return std::make_unique<tw::userInfoOverlay>(); });
    registerScene("menuScene", [] { return std::make_unique<Screen>(); });
    platform::composer::gotoScene("menuScene");
    h.frames(2);
    // Installed last, so lines logged while booting are not in logs.
    previousSink = platform::setLogSink([this](const std::string& l) { logs.push_back(l); });
  }
  // The sink and the transport both captured this, so they are detached before the members they
  // write to are destroyed.
  ~SocialRig() {
    platform::setLogSink(previousSink);
    tw::client::setHttpGet({});
    tw::client::reset();
    tw::clientState.reset();
  }

  void open(const std::string& name, nlohmann::json params = nullptr, bool modal = true, double ms = 300) {
    platform::SceneOptions o{"fade", ms, params.is_null() ? nullptr : platform::makeParams(params), modal};
    platform::composer::showOverlay(name, o);
    // Outlasts the fade by 200 ms: the default 300 ms fade gets 500 ms.
    h.advance(ms + 200);
  }
  std::string overlay() const { return platform::composer::getSceneName("overlay"); }
  template <class T>
  T* overlayAs() const {
    return dynamic_cast<T*>(platform::composer::currentOverlay());
  }
  // Answers request i (0-based) with a text.
  void reply(std::size_t i, const std::string& body) {
    platform::network::Response r;
    r.completed = true;
    r.status = 200;
    r.body = body;
    answer(i, r);
  }
  // Ends request i with any outcome (a failed exchange, an error status).
  void answer(std::size_t i, const platform::network::Response& r) {
    // Copied out first: the callback may send another GET, and the push_back could move the stored
    // function while it runs.
    auto fn = gets.at(i).reply;
    fn(r);
  }
  std::vector<std::string> targets(const std::string& path) const {
    std::vector<std::string> out;
    // Matches by prefix, so a path also finds targets that carry a query after it.
    for (auto& g : gets)
      if (g.target.rfind(path, 0) == 0) out.push_back(g.target);
    return out;
  }
  // Searches from the newest request back and returns -1 when none matches.
  int index(const std::string& path) const {
    for (std::size_t i = gets.size(); i-- > 0;)
      if (gets[i].target.rfind(path, 0) == 0) return int(i);
    return -1;
  }
  int logCount(const std::string& line) const {
    int n = 0;
    for (auto& l : logs) n += l == line;
    return n;
  }
  nlohmann::json savedFile() const { return nlohmann::json::parse(h.readDoc(tw::savedData::FILE_NAME)); }
  std::vector<platform::native::AlertInfo> alerts() const { return platform::native::openAlerts(); }

  // Declared first, so it is destroyed after the lists and the saved sink.
  Harness h;
  std::vector<Get> gets;
  std::vector<std::string> logs;
  platform::LogSink previousSink;
};

}  // namespace tw::test
