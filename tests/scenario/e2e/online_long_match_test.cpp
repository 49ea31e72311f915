// Two devices play online through the real servers: two processes, each the whole game with its match
// scene, forked before any thread starts and kept on one pace of game time (as two phones are). Each
// strikes when it is on turn.
// At 8-ball and at 9-ball, for two hundred strokes: both sides round the table at every stroke and check
// every table state they receive: none is dropped, no ball that nothing touched moves, and no two balls
// are pressed deeper than the physics' contact slop.
// And with the servers stopped while a stroke's balls roll: both sides show the network alert, claim no
// result, go back to the menu, and are paired again once the servers are back.
// And with one side's connection frozen mid-match by a relay, without closing: both sides are told
// within seconds and claim nothing, the cut-off side signs in again and both are paired at once, while a
// third connection without the token cannot take the name.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/physics.h"
#include "scenario/online/online_rig.h"
#include "server/server.h"
#include "unit/server/fixture.h"

using namespace platform;
using json = nlohmann::json;
namespace C = tw::constants;
using Player = tw::onlineRules::Player;

namespace {

constexpr int kStrokes = 200;           // strokes each side must see
constexpr double kSlackMs = 100;        // how far one device's clock may run ahead of the other's
constexpr double kRealSeconds = 400;    // a side that has not finished by then gives up
constexpr int kStrokesBeforeLoss = 3;   // strokes played before the servers stop
constexpr double kLostRealSeconds = 60; // the lost-servers run gives up by then
const char* const kNames[2] = {"alice", "bob"};
const char* const kDevices[2] = {"aliceDevice0123456789abcdef0", "bobDevice0123456789abcdef012"};

// Something one side did that the other must see: how often so far, and the game time of the last.
struct Mark {
  std::atomic<int> count;
  std::atomic<double> at;
  void set(int n, double t) {
    at = t;
    count = n;
  }
};

// What the two processes share: their game clocks, whose search waits, and what each has done that
// the other must see in time, as two devices on a network see each other within a frame or two.
struct Shared {
  std::atomic<double> clock[2];
  std::atomic<int> finished[2], done[2];
  std::atomic<int> waits;  // how often side 0 has found nobody and waits for an opponent
  Mark started[2];         // matches whose play has started
  Mark struck[2];          // strokes seen when this side struck
  Mark sent[2];            // table states sent
  Mark resolved[2];        // strokes resolved
  std::atomic<int> slowFrames[2];  // frames a side took slowly, waiting for what the other sent
  // The servers' stop and restart: a side asks for the stop just after it struck and waits until they
  // are stopped; both sides go back to the menu, and the test starts the servers again.
  std::atomic<int> stopAsked, serversDown, stopped, atMenu[2], back;
  std::atomic<int> strokesSeen[2];
  // The frozen link: a side asks for the freeze just after it struck; the test freezes side 0's
  // connection, and once both are paired again tries to take side 0's name.
  std::atomic<int> freezeAsked, frozen, pairedAgain[2], forged;
};

// The scene with the table as it was just before and just after the shooter's rounding, and at each rest
// before a table state is applied.
struct LongRunScene : tw::gameScene4 {
  struct Table {
    std::vector<Point> balls;
    std::vector<bool> inPlay;
    std::optional<Point> cue;  // none while off the table
  };
  Table snapshot() const {
    Table t;
    for (auto& b : balls) {
      t.balls.push_back({b->x, b->y});
      t.inPlay.push_back(b->body && b->body->isActive());
    }
    if (cueBall && cueBall->body && cueBall->body->isActive() && !cueBall->isFindingPlace)
      t.cue = Point{cueBall->x, cueBall->y};
    return t;
  }
  std::optional<Table> strokePre, strokePost;
  std::vector<Table> rests;
  void onUserStroke() override {
    strokePre = snapshot();
    tw::gameScene4::onUserStroke();
    strokePost = snapshot();
  }
  void onShotEnd() override {
    rests.push_back(snapshot());
    tw::gameScene4::onShotEnd();
  }
};

struct Stroke {
  int match = 0;
  LongRunScene::Table pre, post;
};

// The deepest overlap of two balls on the table (points); 0 when none touch.
double deepestOverlap(const LongRunScene::Table& t, double D, std::string* where = nullptr) {
  std::vector<std::pair<int, Point>> on;
  for (size_t i = 0; i < t.balls.size(); ++i)
    if (t.inPlay[i]) on.push_back({int(i) + 1, t.balls[i]});
  if (t.cue) on.push_back({0, *t.cue});
  double worst = 0;
  for (size_t i = 0; i < on.size(); ++i)
    for (size_t j = i + 1; j < on.size(); ++j) {
      const double o = D - std::hypot(on[i].second.x - on[j].second.x, on[i].second.y - on[j].second.y);
      if (o > worst) {
        worst = o;
        if (where) *where = "balls " + std::to_string(on[i].first) + " and " + std::to_string(on[j].first);
      }
    }
  return worst;
}

// One device: the game, its match scene, and a player who strikes when on turn.
class Side {
public:
  Side(int k, Shared& shared, int olMode, int httpPort, int socketPort) : k_(k), sh_(shared) {
    const std::string base = "http://127.0.0.1:" + std::to_string(httpPort);
    setenv("TARNWICK_GAMESERVER", base.c_str(), 1);
    setenv("TARNWICK_VOICESERVER", base.c_str(), 1);
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", std::to_string(socketPort).c_str(), 1);
    tw::settings::reload();
    h_ = std::make_unique<tw::test::Harness>(BackendKind::Null, 7);
    tw::test::prepareOnlineGame<LongRunScene>(kNames[k], kDevices[k], olMode);
    setLogSink([this](const std::string& l) { onLog(l); });
    stateListener_ = runtime::addEventListener(C::EVENT_UPDATE, [this](Event&) {
      ++statesReceived_;
      return false;
    });
  }
  ~Side() {
    runtime::removeEventListener(stateListener_);
    tw::client::reset();
    setLogSink({});
  }

  json play() {
    const auto start = std::chrono::steady_clock::now();
    auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(kRealSeconds); };
    search();
    double overSince = -1, idleSince = -1;
    while (!late() && error_.empty()) {
      frame();
      auto* s = scene();
      if (!s) continue;
      if (s->ackWaitTimer && !ackWaitFrom_) ackWaitFrom_ = h_->now();
      if (!s->ackWaitTimer && ackWaitFrom_) {
        maxAckWait_ = std::max(maxAckWait_, h_->now() - *ackWaitFrom_);
        ackWaitFrom_.reset();
      }
      if (native::isAlertShown()) {
        const auto a = native::openAlerts().front();
        alerts_.push_back(a.title + ": " + a.message);
        native::answerAlert(1);
      }
      // Done: enough strokes seen and nothing pending on this side.
      const bool idle = !s->ackWaitTimer && !s->stateWaitTimer && !s->pendingTableState && s->hudItems.clock &&
                        s->hudItems.clock->timer;
      if (int(strokes_.size()) >= kStrokes && (idle || s->matchOver)) {
        if (idleSince < 0) idleSince = h_->now();
        if (h_->now() - idleSince > 1500) break;
        continue;
      }
      idleSince = -1;
      if (composer::getSceneName() != "gameScene4" && composer::getSceneName() != "composerCanvas") {
        error_ = "the match scene was left for " + composer::getSceneName();
        break;
      }
      if (s->matchOver && started_ == match_) {  // this match's end, not the last one's before the next starts
        // A player leaves two seconds after its own table saw the end, whether or not the other's has:
        // the other plays the deciding stroke out before it takes the quit.
        if (overSince < 0) overSince = h_->now();
        if (h_->now() - overSince > 2000) {
          nextMatch(*s);
          overSince = -1;
        }
        continue;
      }
      overSince = -1;
      watchSearch(*s);
      takeTurn(*s);
    }
    if (late()) error_ = "not finished in time after " + std::to_string(strokes_.size()) + " strokes";
    return leaveTogether(report(), late);
  }

  // A few strokes, then the servers stop while the balls of a stroke roll. Both sides show the network
  // alert and keep it for a minute, claiming nothing; answered, it goes back to the menu. Once the
  // servers are back both search again and are paired.
  json playThroughLostServers() {
    const auto start = std::chrono::steady_clock::now();
    auto late = [&] { return realMs(start) > kLostRealSeconds * 1000; };
    const auto totalsBefore = totals();
    countScoreRequests();
    json r;
    search();
    const double stoppedAt = playUntilCut(sh_.stopAsked, sh_.serversDown, sh_.stopped, r, late);
    // ---- The network alert within moments, and for a minute nothing else.
    awaitNetworkAlert(stoppedAt, 5000, r, late);
    while (error_.empty() && h_->now() - stoppedAt < 60000 && !late()) frame();
    leaveAlert(totalsBefore, r);
    // ---- At the menu until the servers are back; then a new search, paired again, through the intro.
    sh_.atMenu[k_] = 1;
    while (error_.empty() && !sh_.back.load() && !late()) frame();
    if (error_.empty()) search();
    pairAgain(r, late);
    return finish(r, late);
  }

  // A few strokes, then side 0's connection freezes without closing. Both sides are told within seconds
  // (side 0 by its keep-alive, side 1 by the server) and claim nothing; at the menu they search again at
  // once and are paired; the match goes on while the test tries to take side 0's name.
  json playThroughFrozenLink() {
    const auto start = std::chrono::steady_clock::now();
    auto late = [&] { return realMs(start) > kLostRealSeconds * 1000; };
    const auto totalsBefore = totals();
    countScoreRequests();
    json r;
    search();
    const double frozenAt = playUntilCut(sh_.freezeAsked, sh_.frozen, sh_.frozen, r, late);
    // ---- Told within seconds. Frames follow real time meanwhile, as on two phones: the turn clock must
    // not outrun the network.
    paced_ = {h_->now(), std::chrono::steady_clock::now()};
    awaitNetworkAlert(frozenAt, 30000, r, late);
    paced_.reset();
    const double alertAt = h_->now();
    while (error_.empty() && h_->now() - alertAt < 10000 && !late()) frame();
    leaveAlert(totalsBefore, r);
    // ---- A new search at once; side 1 searches once side 0 waits.
    const auto searchFrom = std::chrono::steady_clock::now();
    if (error_.empty()) search();
    pairAgain(r, late);
    r["pairedAfterRealMs"] = realMs(searchFrom);
    sh_.pairedAgain[k_] = 1;
    // The new match goes on in real time while the test tries the name: unpaced, its turn clock could run
    // out before the test's own requests are answered.
    paced_ = {h_->now(), std::chrono::steady_clock::now()};
    while (error_.empty() && !sh_.forged.load() && !late()) frame();
    for (int i = 0; i < 120 && error_.empty(); ++i) frame();
    paced_.reset();
    r["openAfterForgery"] = tw::client::isSocketOpen();
    r["alertAfterForgery"] = native::isAlertShown();
    if (native::isAlertShown()) r["alertAfterForgeryTitle"] = native::openAlerts().front().title;
    return finish(r, late);
  }

private:
  static double realMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  }
  static std::pair<int, int> totals() {
    const auto& d = tw::savedData::existData;
    return std::pair(d.value("totalWin", 0), d.value("totalLose", 0));
  }
  void countScoreRequests() {
    tw::client::setHttpGet([this](const std::string& url, network::ResponseFn done) {
      scoreRequests_ += url.find("/api/score.php") != std::string::npos;
      return network::get(url, std::move(done));
    });
  }

  // A few strokes; the side that strikes once they are played asks for the cut as soon as the other table
  // has the stroke too, and waits until it is made. Gives the game time by which the cut was coming.
  template <class Late>
  double playUntilCut(std::atomic<int>& asked, std::atomic<int>& cutting, std::atomic<int>& cut, json& r,
                      const Late& late) {
    double cutAt = 0;
    while (!cutting.load() && !late() && error_.empty()) {
      cutAt = h_->now();
      frame();
      auto* s = scene();
      if (!s || cutting.load()) continue;  // what this frame brought may be the loss
      if (native::isAlertShown()) error_ = "an alert before the cut: " + native::openAlerts().front().title;
      if (s->matchOver) error_ = "the match ended before the cut";
      watchSearch(*s);
      if (asked.load() || !takeTurn(*s) || int(strokes_.size()) < kStrokesBeforeLoss) continue;
      const double struckAt = h_->now();
      while (sh_.strokesSeen[1 - k_].load() < int(strokes_.size()) && h_->now() - struckAt < 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the servers pass it on in real time
        frame();
      }
      asked = 1;
      r["cutAfterOwnStroke"] = true;
      r["rollingAtCut"] = rolling(*s);
      while (!cut.load() && !late()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      cutAt = h_->now();
    }
    r["strokes"] = strokes_.size();
    return cutAt;
  }

  // Frames until the network alert shows, within budgetMs of game time from the cut.
  template <class Late>
  void awaitNetworkAlert(double cutAt, double budgetMs, json& r, const Late& late) {
    const auto cutReal = std::chrono::steady_clock::now();
    while (error_.empty() && !native::isAlertShown() && h_->now() - cutAt < budgetMs && !late()) frame();
    if (error_.empty() && !native::isAlertShown()) error_ = "no alert after the cut";
    r["alertAfterMs"] = h_->now() - cutAt;
    r["alertAfterRealMs"] = realMs(cutReal);
  }

  // What shows and what was claimed behind the alert; then the alert is answered.
  void leaveAlert(std::pair<int, int> totalsBefore, json& r) {
    json alerts = json::array();
    for (const auto& a : native::openAlerts()) alerts.push_back({a.title, a.message, a.buttons});
    r["alerts"] = alerts;
    if (auto* s = scene()) r["playing"] = s->isPlaying;
    r["totalsKept"] = totals() == totalsBefore;
    r["scoreRequests"] = scoreRequests_;
    r["lostLogged"] = lostLogged_;
    r["lostWhy"] = lostWhy_;
    native::answerAlert(1);
    for (int i = 0; i < 60; ++i) frame();
    r["sceneAfterAlert"] = composer::getSceneName();
    resetMarks();
  }

  // The new search is paired, through the intro.
  template <class Late>
  void pairAgain(json& r, const Late& late) {
    r["pairedAgain"] = false;
    while (error_.empty() && !late()) {
      frame();
      auto* s = scene();
      if (!s) continue;
      watchSearch(*s);
      if (started_ == match_ && s->overlayState == "normal") {
        r["pairedAgain"] = true;
        r["opponent"] = tw::matchPlayerName.value_or("");
        break;
      }
    }
  }

  template <class Late>
  json finish(json r, const Late& late) {
    if (late() && error_.empty()) error_ = "not finished in time";
    r["error"] = error_;
    if (!error_.empty()) r["log"] = logTail_;
    tw::client::setHttpGet({});
    return leaveTogether(r, late);
  }

  int k_;
  Shared& sh_;
  std::unique_ptr<tw::test::Harness> h_;
  std::vector<Stroke> strokes_;
  int match_ = 0, myStrokes_ = 0, lastCue_ = 0, started_ = 0, statesReceived_ = 0, resolved_ = 0;
  bool finding_ = false;
  ListenerId stateListener_ = 0;
  std::optional<LongRunScene::Table> beforeFrame_;
  std::optional<double> ackWaitFrom_;
  double maxAckWait_ = 0;
  int lostLogged_ = 0, scoreRequests_ = 0;
  std::string lostWhy_;  // the reason of the last lost connection logged
  // From this game time and real time on, frames go no faster than real time.
  std::optional<std::pair<double, std::chrono::steady_clock::time_point>> paced_;
  std::deque<std::string> logTail_;  // the last lines logged, at their game times
  int dropped_ = 0, otherRound_ = 0, applied_ = 0, sent_ = 0, ackTimeouts_ = 0, placements_ = 0;
  std::vector<std::string> droppedLines_, alerts_;
  std::string error_;
  bool searching_ = false;  // a search is under way, since searchingSince_
  std::chrono::steady_clock::time_point searchingSince_;
  double readySince_ = -1;  // the game time since which this side could strike

  LongRunScene* scene() const { return dynamic_cast<LongRunScene*>(composer::getScene("gameScene4")); }

  void onLog(const std::string& l) {
    logTail_.push_back(std::to_string(int(h_->now())) + " " + l);
    if (logTail_.size() > 60) logTail_.pop_front();
    if (l.rfind("socket connection lost: ", 0) == 0) {
      ++lostLogged_;
      lostWhy_ = l.substr(std::string("socket connection lost: ").size());
    }
    if (l.rfind("match message dropped", 0) == 0) {
      ++dropped_;
      if (droppedLines_.size() < 5) droppedLines_.push_back(l);
    }
    if (l == "*** The update data is not for this round ***") ++otherRound_;
    if (l == "all balls position has updated") ++applied_;
    if (l == "synchronous complete") sh_.sent[k_].set(++sent_, h_->now());
    if (l.find("for not receiving STATE_ALL_BALL_SLEEP") != std::string::npos) ++ackTimeouts_;
    if (k_ == 0 && l == "no player is available") ++sh_.waits;
  }

  // One frame, once the other device has caught up. While something the other sent more than a moment
  // ago has not come yet, frames go at a millisecond each: the message comes within a frame or two of
  // game time, and this side polls for it all the while.
  void frame() {
    const int o = 1 - k_;
    auto behind = [&](const Mark& m, int mine) {
      return m.count.load() > mine && sh_.clock[k_].load() >= m.at.load() + kSlackMs;
    };
    while (sh_.clock[k_].load() > sh_.clock[o].load() + kSlackMs && !sh_.done[o].load())
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    if (paced_)
      while (h_->now() - paced_->first > realMs(paced_->second)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // While the servers are down or the link is frozen nothing comes.
    const bool awaited = behind(sh_.started[o], started_) || behind(sh_.struck[o], int(strokes_.size())) ||
                         behind(sh_.sent[o], statesReceived_) || behind(sh_.resolved[o], resolved_);
    if (!sh_.done[o].load() && !sh_.serversDown.load() && !sh_.frozen.load() && awaited) {
      ++sh_.slowFrames[k_];
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (auto* s = scene(); s && composer::getSceneName() == "gameScene4") beforeFrame_ = s->snapshot();
    h_->frames(1);
    sh_.clock[k_] = h_->now();
    observe();
  }

  // What this side has seen of the other's doings.
  void observe() {
    auto* s = scene();
    if (!s || composer::getSceneName() != "gameScene4") return;
    // A match starts when its finding screen goes.
    if (s->overlayState == "loadOverlay") finding_ = true;
    else if (finding_ && started_ < match_) {
      finding_ = false;
      sh_.started[k_].set(started_ = match_, h_->now());
    }
    noteStroke(*s);
    // Every stroke stops the turn clock; the turn resolution starts it again.
    if (s->hudItems.clock && s->hudItems.clock->timer && resolved_ < int(strokes_.size()))
      sh_.resolved[k_].set(resolved_ = int(strokes_.size()), h_->now());
  }

  // The search answers within moments (real time: the servers do not follow the game's clock).
  void watchSearch(const LongRunScene& s) {
    if (s.overlayState != "loadOverlay") {
      searching_ = false;
    } else if (!searching_) {
      searching_ = true;
      searchingSince_ = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - searchingSince_ > std::chrono::seconds(30)) {
      error_ = "no opponent found";
    }
  }

  // On turn, the player places the ball in hand, or strikes a little after it can; true once it struck.
  bool takeTurn(LongRunScene& s) {
    if (s.rules.turnOwner != Player::local || s.overlayState != "normal" || !s.isPlaying) {
      readySince_ = -1;
      return false;
    }
    if (s.cueBall->isFindingPlace) {
      placeCueBall(s);
      return false;
    }
    const bool ready = s.canAim && s.hudItems.clock && s.hudItems.clock->timer && !s.ackWaitTimer;
    if (!ready) {
      readySince_ = -1;
      return false;
    }
    if (readySince_ < 0) readySince_ = h_->now();
    if (h_->now() - readySince_ < 400) return false;
    strike(s);
    readySince_ = -1;
    return true;
  }

  // Both leave together: a device that goes first would end the other's match as quit. Neither closes
  // its connection before the other has played its last frame.
  template <class Late>
  json leaveTogether(json r, const Late& late) {
    sh_.finished[k_] = 1;
    while (!sh_.finished[1 - k_].load() && !late()) frame();
    sh_.done[k_] = 1;
    while (!sh_.done[1 - k_].load() && !late()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r;
  }

  // Whether a ball on the table moves.
  static bool rolling(const LongRunScene& s) {
    auto moves = [](const auto& b) {
      if (!b || !b->body || !b->body->isActive()) return false;
      const Point v = b->body->getLinearVelocity();
      return v.x != 0 || v.y != 0;
    };
    return moves(s.cueBall) || std::any_of(s.balls.begin(), s.balls.end(), moves);
  }

  // What this side did in a match that is gone: nothing of it is awaited any more.
  void resetMarks() {
    for (Mark* m : {&sh_.struck[k_], &sh_.sent[k_], &sh_.resolved[k_]}) m->set(0, 0);
    strokes_.clear();
    statesReceived_ = sent_ = resolved_ = 0;
  }

  // Side 0 searches first and waits; side 1 searches once side 0 waits for this match, and finds it.
  void holdForOpponentsSearch() {
    if (k_ == 1)
      while (sh_.waits.load() < match_ + 1 && !sh_.done[0].load()) frame();
  }
  void search() {
    holdForOpponentsSearch();
    composer::gotoScene("gameScene4");
    ++match_;
    lastCue_ = 0;
  }

  // The match is over: "NO" to a rematch, then "replay" on the game-over panel searches anew.
  void nextMatch(LongRunScene& s) {
    if (s.overlayState == "matchAgainScene" && !h_->tap("NO")) error_ = "no NO on the match-again dialog";
    h_->frames(30);
    holdForOpponentsSearch();
    if (!h_->tap("replay")) error_ = "no replay button on the game-over panel";
    ++match_;
    lastCue_ = 0;
  }

  // A stroke has begun on this table (either side's): the table just before and after the rounding.
  void noteStroke(LongRunScene& s) {
    if (tw::currCue < lastCue_) lastCue_ = 0;  // a new match
    if (tw::currCue == lastCue_) return;
    lastCue_ = tw::currCue;
    Stroke st;
    st.match = match_;
    const bool mine = s.strokePre.has_value();
    if (mine) {
      st.pre = *s.strokePre;
      st.post = *s.strokePost;
      s.strokePre.reset();
      s.strokePost.reset();
    } else if (beforeFrame_) {  // the opponent's stroke arrived in this frame
      st.pre = *beforeFrame_;
      st.post = s.snapshot();
    }
    strokes_.push_back(st);
    sh_.strokesSeen[k_] = int(strokes_.size());
    if (mine) sh_.struck[k_].set(int(strokes_.size()), h_->now());
  }

  // Aims at one of the balls nearest the cue ball, never the 8, with a small cut and a moderate power.
  void strike(LongRunScene& s) {
    const Point c{s.cueBall->x, s.cueBall->y};
    std::vector<std::pair<double, Point>> targets;
    for (auto& b : s.balls)
      if (b->body && b->body->isActive() && b->index != 8) targets.push_back({std::hypot(b->x - c.x, b->y - c.y), {b->x, b->y}});
    std::sort(targets.begin(), targets.end(), [](auto& a, auto& b) { return a.first < b.first; });
    const int j = myStrokes_++;
    double angle = 0;
    if (!targets.empty()) {
      const Point t = targets[size_t(j % std::min<int>(3, int(targets.size())))].second;
      angle = std::atan2(t.y - c.y, t.x - c.x) + ((j % 5) - 2) * 0.02;
    } else {
      angle = j * 0.7;
    }
    const double power = 0.25 + 0.05 * (j * 7 % 8);
    tw::test::aimAndStrike(*h_, s, {std::cos(angle), std::sin(angle)}, power);
    sh_.clock[k_] = h_->now();
    observe();
  }

  // Ball in hand: the cue ball stays where it is put back unless a ball is there; then a free spot.
  void placeCueBall(LongRunScene& s) {
    if (!s.cueBall->canPlace) {
      const double D = 2 * 17 * s.tableScale;
      for (int a = 0; a < 64; ++a) {
        const Point p{s.cueBall->x + (a % 8 - 4) * 2 * D, s.cueBall->y + (a / 8 - 4) * 1.5 * D};
        bool free = std::abs(p.x - C::_W / 2) < tw::game::tableWidth / 2 - D && std::abs(p.y - C::_H / 2) < tw::game::tableHeight / 2 - D;
        for (auto& b : s.balls)
          if (b->body && b->body->isActive() && std::hypot(b->x - p.x, b->y - p.y) < 2 * D) free = false;
        if (!free) continue;
        h_->touch("began", s.freeBall->x, s.freeBall->y);
        h_->touch("moved", p.x, p.y);
        h_->touch("ended", p.x, p.y);
        break;
      }
    }
    h_->frames(1);
    h_->tap("confirm");
    placements_ += !s.cueBall->isFindingPlace;
    sh_.clock[k_] = h_->now();
    observe();
  }

  json report() const {
    const double D = 2 * 17 * (scene() ? scene()->tableScale : 1), slop = physics::contactSlop();
    json r;
    r["error"] = error_;
    r["alerts"] = alerts_;
    r["strokes"] = strokes_.size();
    r["matches"] = match_;
    r["ballsInHand"] = placements_;
    r["dropped"] = dropped_;
    r["droppedLines"] = droppedLines_;
    r["otherRound"] = otherRound_;
    r["applied"] = applied_;
    r["sent"] = sent_;
    r["ackTimeouts"] = ackTimeouts_;
    r["maxAckWaitMs"] = maxAckWait_;
    r["slop"] = slop;
    r["slowFrames"] = sh_.slowFrames[k_].load();
    r["gameSeconds"] = h_->now() / 1000;
    // Resting tables and the tables strokes start from: no pair pressed deeper than the slop.
    auto overlaps = [&](const std::vector<LongRunScene::Table>& tables, const std::string& key) {
      double worst = 0;
      int over = 0;
      std::string where;
      for (const auto& t : tables) {
        std::string w;
        const double o = deepestOverlap(t, D, &w);
        over += o > slop + 1e-3;
        if (o > worst) worst = o, where = w;
      }
      r[key + "Overlap"] = worst;
      r[key + "OverlapAt"] = where;
      r[key + "sOverSlop"] = over;
    };
    if (auto* s = scene()) overlaps(s->rests, "rest");
    std::vector<LongRunScene::Table> starts;
    for (const auto& st : strokes_) starts.push_back(st.post);
    overlaps(starts, "start");
    // A ball that stayed put through a stroke's roll (and the table state after it) starts the next
    // stroke where it started this one.
    int checked = 0, moved = 0;
    std::vector<std::string> moves;
    for (size_t k = 1; k < strokes_.size(); ++k) {
      const auto &a = strokes_[k - 1], &b = strokes_[k];
      if (a.match != b.match || a.post.balls.size() != b.pre.balls.size()) continue;
      for (size_t i = 0; i < a.post.balls.size(); ++i) {
        if (!a.post.inPlay[i] || !b.pre.inPlay[i]) continue;
        auto dist = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); };
        if (dist(b.pre.balls[i], a.post.balls[i]) > 1e-3) continue;  // something touched it
        ++checked;
        const double d = dist(b.post.balls[i], a.post.balls[i]);
        if (d > 1e-3) {
          ++moved;
          if (moves.size() < 8) {
            std::ostringstream o;
            o << "stroke " << k + 1 << " ball " << i + 1 << ": (" << a.post.balls[i].x << ", " << a.post.balls[i].y
              << ") -> (" << b.post.balls[i].x << ", " << b.post.balls[i].y << ")";
            moves.push_back(o.str());
          }
        }
      }
    }
    r["untouchedChecked"] = checked;
    r["untouchedMoved"] = moved;
    r["moves"] = moves;
    return r;
  }
};

// A TCP relay on a loopback port to the socket server. freeze() stops it passing bytes on every
// connection it holds, either way, without closing any (a player's network that drops); connections
// made afterwards pass as before.
class FreezableRelay {
public:
  explicit FreezableRelay(int targetPort) : target_(targetPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~FreezableRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& p : pairs_) ::close(p.a), ::close(p.b);
    ::close(listen_);
  }
  int port() const { return port_; }
  void freeze() { freeze_ = true; }
  int connections() const { return accepted_; }

private:
  struct Pair {
    int a, b;  // the client's side, the server's
    bool frozen = false;
  };
  void run() {
    while (!stop_) {
      if (freeze_.exchange(false))
        for (auto& p : pairs_) p.frozen = true;
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      std::vector<std::pair<std::size_t, int>> from;  // pair, side (0: the client's)
      for (std::size_t i = 0; i < pairs_.size(); ++i)
        if (!pairs_[i].frozen)
          for (int side : {0, 1}) {
            fds.push_back({side ? pairs_[i].b : pairs_[i].a, POLLIN, 0});
            from.push_back({i, side});
          }
      if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
      if (fds[0].revents & POLLIN) accept();
      std::vector<std::size_t> ended;
      for (std::size_t k = 1; k < fds.size(); ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto [i, side] = from[k - 1];
        Pair& p = pairs_[i];
        char buf[16384];
        const ssize_t n = ::recv(side ? p.b : p.a, buf, sizeof buf, 0);
        if (n <= 0 || !sendAll(side ? p.a : p.b, buf, std::size_t(n))) ended.push_back(i);
      }
      std::sort(ended.begin(), ended.end());
      ended.erase(std::unique(ended.begin(), ended.end()), ended.end());
      for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
        ::close(pairs_[*it].a);
        ::close(pairs_[*it].b);
        pairs_.erase(pairs_.begin() + std::ptrdiff_t(*it));
      }
    }
  }
  void accept() {
    const int a = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (a < 0) return;
    const int b = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in t{};
    t.sin_family = AF_INET;
    t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    t.sin_port = htons(std::uint16_t(target_));
    if (::connect(b, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
      ::close(a);
      ::close(b);
      return;
    }
    pairs_.push_back({a, b});
    ++accepted_;
  }
  static bool sendAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= std::size_t(k);
    }
    return true;
  }
  int target_, listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, freeze_{false};
  std::atomic<int> accepted_{0};
  std::vector<Pair> pairs_;  // the relay thread's own
  std::thread thread_;
};

// Two devices' processes, each playing one run, and the real servers, started once both exist. With
// `relayed`, side 0 reaches the socket server through a relay of the test's.
struct TwoDevices : tw::server::testing::ServerTest {
  bool relayed = false;
  std::unique_ptr<FreezableRelay> relay;
  Shared* shared = nullptr;
  pid_t pids[2] = {-1, -1};
  int portPipes[2][2] = {{-1, -1}, {-1, -1}};
  std::string reports[2];
  int olMode = 15;
  json (Side::*run)() = nullptr;

  void SetUp() override {}
  void start(int mode, json (Side::*routine)()) {
    olMode = mode;
    run = routine;
    void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    shared = new (m) Shared{};
    for (int k = 0; k < 2; ++k) {
      reports[k] = (std::filesystem::temp_directory_path() / ("tw_long_match_" + std::to_string(getpid()) + "_" +
                                                               std::to_string(k) + ".json")).string();
      std::filesystem::remove(reports[k]);
      ASSERT_EQ(pipe(portPipes[k]), 0);
      fflush(nullptr);
      pids[k] = fork();
      ASSERT_GE(pids[k], 0);
      if (pids[k] == 0) runChild(k);
      close(portPipes[k][0]);
    }
    ServerTest::SetUp();
    for (int k = 0; k < 2; ++k) player(kDevices[k], kNames[k]);
    if (relayed) relay = std::make_unique<FreezableRelay>(server_->socketPort());
    for (int k = 0; k < 2; ++k) {
      const int socketPort = k == 0 && relay ? relay->port() : server_->socketPort();
      const std::string ports = std::to_string(server_->httpPort()) + " " + std::to_string(socketPort) + "\n";
      auto& p = portPipes[k];
      EXPECT_EQ(write(p[1], ports.data(), ports.size()), ssize_t(ports.size()));
      close(p[1]);
      p[1] = -1;
    }
  }

  // The child: waits for the servers' ports, plays, writes its report and ends without returning.
  [[noreturn]] void runChild(int k) {
    close(portPipes[k][1]);
    if (k == 1) close(portPipes[0][1]);
    char buf[64] = {};
    const ssize_t n = read(portPipes[k][0], buf, sizeof buf - 1);
    json r;
    int http = 0, socket = 0;
    if (n > 0 && std::sscanf(buf, "%d %d", &http, &socket) == 2) {
      Side side(k, *shared, olMode, http, socket);
      r = (side.*run)();
    } else {
      r["error"] = "no server ports";
      shared->done[k] = 1;
    }
    std::ofstream(reports[k]) << r.dump();
    _exit(0);
  }

  void TearDown() override {
    for (auto& pid : pids)
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    if (shared) munmap(shared, sizeof(Shared));
    for (auto& r : reports) std::filesystem::remove(r);
    relay.reset();
    ServerTest::TearDown();
  }

  json waitFor(int k, double seconds) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (waitpid(pids[k], &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return {{"error", "the device's process did not end"}};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pids[k] = -1;
    std::ifstream in(reports[k]);
    std::stringstream ss;
    ss << in.rdbuf();
    json r = json::parse(ss.str(), nullptr, false);
    if (!r.is_object()) return {{"error", "no report (status " + std::to_string(status) + ")"}};
    return r;
  }

  // Both devices' reports, shown, once their processes have ended (within the given seconds).
  std::array<json, 2> bothReports(double seconds) {
    std::array<json, 2> r;
    for (int k = 0; k < 2; ++k) r[k] = waitFor(k, seconds);
    for (int k = 0; k < 2; ++k) std::printf("%s: %s\n", kNames[k], r[k].dump().c_str());
    return r;
  }

  // Waits until what the children share says so, or one has finished its run; false after the given
  // seconds.
  template <class Pred>
  bool until(const Pred& pred, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred() && !shared->finished[0].load() && !shared->finished[1].load()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
};

// The long run; the mode (15 or 9) is the parameter.
struct OnlineLongMatch : TwoDevices, ::testing::WithParamInterface<int> {
  void SetUp() override { start(GetParam(), &Side::play); }
};

struct OnlineLostServers : TwoDevices {
  void SetUp() override { start(15, &Side::playThroughLostServers); }
};

// The server's closing of silent connections is the parameter (its default, and off: then side 1 hears
// of the loss when side 0 signs in again and takes its name over).
struct OnlineFrozenLink : TwoDevices, ::testing::WithParamInterface<int> {
  void SetUp() override {
    relayed = true;
    start(15, &Side::playThroughFrozenLink);
  }
  void configure(tw::server::Options& o) override { o.keepSilenceMs = GetParam(); }
};

const json kNetworkAlert = {"Network Error", "Network errors occur. Please check your network.", {"Back to menu"}};

}  // namespace

TEST_P(OnlineLongMatch, RestingBallsStayPutAndEveryTableStateIsTaken) {
  const auto r = bothReports(kRealSeconds + 60);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(kNames[k]);
    ASSERT_EQ(r[k].value("error", "?"), "");
    EXPECT_GE(r[k]["strokes"].get<int>(), kStrokes);
    EXPECT_EQ(r[k]["dropped"], 0) << r[k]["droppedLines"].dump();
    EXPECT_EQ(r[k]["otherRound"], 0);
    EXPECT_EQ(r[k]["alerts"], json::array()) << "no time-out, no quit, no refused placement";
    EXPECT_EQ(r[k]["ackTimeouts"], 0);
    EXPECT_EQ(r[k]["applied"], r[1 - k]["sent"]) << "every table state the opponent sent is taken";
    EXPECT_LT(r[k]["maxAckWaitMs"].get<double>(), 20000) << "no watcher waits out its 20 s for a table state";
    EXPECT_GT(r[k]["untouchedChecked"].get<int>(), kStrokes);
    EXPECT_EQ(r[k]["untouchedMoved"], 0) << r[k]["moves"].dump();
    EXPECT_EQ(r[k]["restsOverSlop"], 0) << r[k]["restOverlap"] << " at " << r[k]["restOverlapAt"];
    EXPECT_EQ(r[k]["startsOverSlop"], 0) << r[k]["startOverlap"] << " at " << r[k]["startOverlapAt"];
  }
}

INSTANTIATE_TEST_SUITE_P(EightAndNineBall, OnlineLongMatch, ::testing::Values(15, 9));

TEST_F(OnlineLostServers, StoppedMidStrokeTheyEndTheMatchOnBothTablesWithNoResultAndPairAgainOnceBack) {
  const bool asked = until([&] { return shared->stopAsked.load() != 0; }, kLostRealSeconds);
  EXPECT_TRUE(asked) << "no side asked for the stop";
  shared->serversDown = 1;
  server_->stop();
  shared->stopped = 1;
  const bool atMenu = until([&] { return shared->atMenu[0].load() && shared->atMenu[1].load(); }, kLostRealSeconds);
  EXPECT_TRUE(atMenu) << "both sides back at the menu";
  restartOnSamePorts();
  shared->serversDown = 0;
  shared->back = 1;
  const auto r = bothReports(kLostRealSeconds + 10);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(kNames[k]);
    EXPECT_EQ(r[k].value("error", "?"), "");
    EXPECT_EQ(recorded(kDevices[k]), std::pair(0, 0)) << "no result reached the server";
    EXPECT_GE(r[k].value("strokes", 0), kStrokesBeforeLoss);
    EXPECT_EQ(r[k]["strokes"], r[1 - k]["strokes"]) << "both tables had the last stroke";
    EXPECT_LE(r[k].value("alertAfterMs", 1e9), 3000) << "game time from the stop to the alert";
    EXPECT_LE(r[k].value("alertAfterRealMs", 1e9), 3000) << "real time from the stop to the alert";
    EXPECT_EQ(r[k]["alerts"], json::array({kNetworkAlert})) << "a minute on, no verdict";
    EXPECT_EQ(r[k]["playing"], false);
    EXPECT_EQ(r[k]["totalsKept"], true);
    EXPECT_EQ(r[k]["scoreRequests"], 0);
    EXPECT_EQ(r[k]["lostLogged"], 1) << "the client noticed the lost connection";
    EXPECT_EQ(r[k]["sceneAfterAlert"], "menuScene");
    EXPECT_EQ(r[k]["pairedAgain"], true);
    EXPECT_EQ(r[k]["opponent"], kNames[1 - k]);
  }
  EXPECT_NE(r[0].contains("cutAfterOwnStroke"), r[1].contains("cutAfterOwnStroke")) << "one side had just struck";
  for (const auto& side : r)
    if (side.contains("cutAfterOwnStroke")) {
      EXPECT_EQ(side["rollingAtCut"], true) << "the balls roll as the servers stop";
    }
}

TEST_P(OnlineFrozenLink, BothSidesAreToldWithinSecondsClaimNothingAndArePairedAgainAtOnce) {
  const bool asked = until([&] { return shared->freezeAsked.load() != 0; }, kLostRealSeconds);
  ASSERT_TRUE(asked) << "no side asked for the freeze";
  relay->freeze();
  shared->frozen = 1;
  const bool paired = until([&] { return shared->pairedAgain[0].load() && shared->pairedAgain[1].load(); },
                            kLostRealSeconds);
  EXPECT_TRUE(paired) << "both sides paired again";
  // A third connection without alice's token cannot take her name while she plays: not with another
  // player's token, not with one made up.
  const std::string eveDevice = "eveDevice0123456789abcdef0123";
  player(eveDevice, "eve");
  tw::server::testing::LineClient eve(server_->socketPort());
  for (const std::string& t : {token(eveDevice, "eve"), std::string(64, 'a')}) {
    eve.send("cmd=auth&topic=alice&message={\"token\":\"" + t + "\"}");
    EXPECT_EQ(eve.read(), "cmd=auth&res=0");
  }
  shared->forged = 1;
  const auto r = bothReports(kLostRealSeconds + 10);
  const char* const why[2] = {"the keep-alive went unanswered", "the opponent's connection was lost"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(kNames[k]);
    EXPECT_EQ(r[k].value("error", "?"), "");
    EXPECT_EQ(recorded(kDevices[k]), std::pair(0, 0)) << "no result reached the server";
    EXPECT_GE(r[k].value("strokes", 0), kStrokesBeforeLoss);
    EXPECT_EQ(r[k]["alerts"], json::array({kNetworkAlert})) << "no verdict, no clock's end";
    // Without the server's closing of silent connections bob hears of it once alice signs in again, after
    // her own alert and the ten seconds she keeps it.
    const double told = GetParam() == 0 && k == 1 ? r[0].value("alertAfterRealMs", 1e9) + 10000 + 5000 : 10000;
    EXPECT_LE(r[k].value("alertAfterRealMs", 1e9), told) << "real time from the freeze to the alert";
    EXPECT_EQ(r[k]["playing"], false);
    EXPECT_EQ(r[k]["totalsKept"], true);
    EXPECT_EQ(r[k]["scoreRequests"], 0);
    EXPECT_EQ(r[k]["lostLogged"], 1);
    EXPECT_EQ(r[k]["lostWhy"], why[k]);
    EXPECT_EQ(r[k]["sceneAfterAlert"], "menuScene");
    EXPECT_EQ(r[k]["pairedAgain"], true);
    EXPECT_EQ(r[k]["opponent"], kNames[1 - k]);
    EXPECT_LE(r[k].value("pairedAfterRealMs", 1e9), 10000) << "real time from the new search to the pairing";
    EXPECT_EQ(r[k]["openAfterForgery"], true);
    EXPECT_EQ(r[k]["alertAfterForgery"], false);
  }
  EXPECT_EQ(relay->connections(), 2) << "alice came back through the relay on a new connection";
}

INSTANTIATE_TEST_SUITE_P(ServerSilenceOnAndOff, OnlineFrozenLink, ::testing::Values(8000, 0));
