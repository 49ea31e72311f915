// An online match through the real servers: the game's match scene against a scripted opponent that
// speaks the socket's lines itself. First the scene shoots (a stroke that pots a ball, then a foul) while
// the opponent records what it sends; then, in a fresh match, the opponent replays those two strokes
// and the scene watches. The watcher takes both table states, the turn passes within a second of each
// shot's end, and both tables end with the same balls at the same places. Then the servers stop in the
// middle of a stroke, and come back on the same ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "scenario/online/online_rig.h"
#include "server/server.h"
#include "unit/server/fixture.h"

using namespace platform;
using json = nlohmann::json;
using tw::server::testing::LineClient;
using tw::test::WatchedScene4;
namespace C = tw::constants;

namespace {

// One run of the game: the harness, the match scene and its log.
struct GameRun {
  tw::test::Harness h{BackendKind::Null, 7};
  WatchedScene4* scene = nullptr;
  std::vector<std::string> logs;

  GameRun() {
    tw::test::prepareOnlineGame<WatchedScene4>("me", "meDevice0123456789abcdef0123", 15);
    setLogSink([this](const std::string& l) { logs.push_back(l); });
    composer::gotoScene("gameScene4");
    h.frames(2);
    scene = dynamic_cast<WatchedScene4*>(composer::getScene("gameScene4"));
  }
  ~GameRun() {
    tw::client::reset();
    setLogSink({});
  }
  bool logged(const std::string& prefix) const {
    for (const auto& l : logs)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<Point> table() const {
    std::vector<Point> out;
    for (auto& b : scene->balls) out.push_back({b->x, b->y});
    out.push_back({scene->cueBall->x, scene->cueBall->y});
    return out;
  }
  std::vector<bool> onTable() const {
    std::vector<bool> out;
    for (auto& b : scene->balls) out.push_back(b->body && b->body->isActive());
    return out;
  }
};

// The scripted opponent "rival": its own device, name and socket connection.
struct Opponent {
  LineClient line;
  std::vector<json> heard;  // what the scene published, in order
  std::vector<double> heardAt;
  std::vector<std::string> invitations;

  explicit Opponent(int port) : line(port) {}
  void hear() {
    static const std::string mine = "cmd=publish&topic=cantrel_me&message=";
    static const std::string invite = "cmd=publish&topic=android_cantrel_battle_rival&message=";
    // A read waits at most a millisecond for a line (the whole milliseconds left must be above 0).
    while (auto l = line.read(2)) {
      if (l->rfind(mine, 0) == 0) {
        heard.push_back(json::parse(l->substr(mine.size()), nullptr, false));
        heardAt.push_back(app().now());
      } else if (l->rfind(invite, 0) == 0) {
        invitations.push_back(l->substr(invite.size()));
      }
    }
  }
  std::vector<json> heardOf(int state) const {
    std::vector<json> out;
    for (const auto& m : heard)
      if (m.is_object() && m.value("state", -1) == state) out.push_back(m);
    return out;
  }
  std::optional<double> heardTime(int state, size_t nth) const {
    size_t k = 0;
    for (size_t i = 0; i < heard.size(); ++i)
      if (heard[i].is_object() && heard[i].value("state", -1) == state && k++ == nth) return heardAt[i];
    return std::nullopt;
  }
  void say(const json& m) { line.send("cmd=publish&topic=cantrel_rival&message=" + m.dump()); }
};

// The real servers on loopback ports, and the game pointed at them.
struct OnlineMatchThroughServers : tw::server::testing::ServerTest {
  void SetUp() override {
    ServerTest::SetUp();
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->httpPort());
    setenv("TARNWICK_GAMESERVER", base.c_str(), 1);
    setenv("TARNWICK_VOICESERVER", base.c_str(), 1);
    setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
    setenv("TARNWICK_SOCKETPORT", std::to_string(server_->socketPort()).c_str(), 1);
    tw::settings::reload();
    player("meDevice0123456789abcdef0123", "me");
  }
  void TearDown() override {
    ServerTest::TearDown();
    for (auto* v : {"TARNWICK_GAMESERVER", "TARNWICK_VOICESERVER", "TARNWICK_SOCKETHOST", "TARNWICK_SOCKETPORT"})
      unsetenv(v);
    tw::settings::reload();
  }
  // The opponent's device and name, and its socket signed in where the server asks for a token.
  void signIn(Opponent& o) {
    ASSERT_TRUE(o.line.ok());
    player("rivalDevice0123456789abcdef", "rival");
    const std::string token = get("/api/token.php?device_id=rivalDevice0123456789abcdef&uid=rival").body;
    const bool isToken = token.size() >= 16 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (isToken) {
      o.line.send("cmd=auth&topic=rival&message=" + json{{"token", token}}.dump());
      ASSERT_TRUE(o.line.read().has_value());
    }
  }
  json search() {
    return json::parse(get("/api/nbattle.php?device_id=rivalDevice0123456789abcdef&uid=rival&plat=android&type=8").body,
                       nullptr, false);
  }

  // Frames of the game, the opponent listening, until done() or maxMs of game time; the servers answer
  // on their own threads, and the opponent's listening lets them run between frames.
  template <class F>
  bool until(GameRun& g, Opponent& o, F done, double maxMs = 60000) {
    const double end = g.h.now() + maxMs;
    while (g.h.now() < end) {
      o.hear();
      if (done()) return true;
      g.h.frames(1);
    }
    o.hear();
    return done();
  }
  void play(GameRun& g, Opponent& o, double ms) { until(g, o, [] { return false; }, ms); }
};

// The direction from the cue ball whose path stays farthest from every ball on the table.
Point clearestDirection(const GameRun& g) {
  const auto t = g.table();
  const auto on = g.onTable();
  const Point c = t.back();
  Point best{1, 0};
  double bestGap = -1;
  for (int k = 0; k < 72; ++k) {
    const double a = k * 5 * M_PI / 180;
    const Point d{std::cos(a), std::sin(a)};
    double gap = 1e9;
    for (size_t i = 0; i < on.size(); ++i) {
      if (!on[i]) continue;
      const Point v{t[i].x - c.x, t[i].y - c.y};
      const double along = v.x * d.x + v.y * d.y;
      const double across = std::abs(v.x * d.y - v.y * d.x);
      if (along > 0) gap = std::min(gap, across);
      else gap = std::min(gap, std::hypot(v.x, v.y) + 40);  // behind the cue ball
    }
    if (gap > bestGap) bestGap = gap, best = d;
  }
  return best;
}

struct Stroke {
  json shot, state;
  double stateDelayMs = 0;  // game time from the shot to the table state on the shooter
  std::vector<Point> restTable;
  std::vector<bool> restOnTable;
};

// The table state as the watcher's check sees it: no error, and icon rows that are the potted balls.
void expectWellFormed(const json& state, size_t n) {
  const auto p = tw::onlineRules::parseMessage(state, int(n), C::_W, C::_H,
                                               {C::_W / 2, C::_H / 2, tw::game::tableWidth, tw::game::tableHeight, 1, {}});
  ASSERT_EQ(p.error, "");
  std::multiset<int> potted, icons;
  for (size_t i = 0; i < n; ++i)
    if (!p.table->ballActive[i]) potted.insert(int(i) + 1);
  for (int b : p.table->myBallIcons) icons.insert(b);
  for (int b : p.table->playerBallIcons) icons.insert(b);
  EXPECT_EQ(icons, potted) << state.dump();
  EXPECT_EQ(int(p.table->myBallIcons.size()), p.table->myBalls);
  EXPECT_EQ(int(p.table->playerBallIcons.size()), p.table->playerBalls);
}

}  // namespace

TEST_F(OnlineMatchThroughServers, PotThenFoulKeepBothTablesInStep) {
  std::vector<Stroke> strokes;
  std::vector<Point> shooterEnd;

  // ---- The scene breaks; the opponent watches and answers each table state at once.
  {
    GameRun g;
    Opponent rival(server_->socketPort());
    ASSERT_TRUE(until(g, rival, [&] { return g.logged("no player is available"); }, 5000)) << "the scene waits";
    signIn(rival);
    const json joined = search();
    ASSERT_EQ(joined.value("battle_uid", ""), "me") << joined.dump();
    ASSERT_TRUE(rival.line.subscribe("cantrel_me"));
    ASSERT_TRUE(rival.line.subscribe("stat_rival"));
    rival.say({{"state", C::STATE_GET_PLAYER_STICK_INDEX},
               {"data", {{"stickIndex", 2}, {"realName", "rival"}, {"winsLoses", "0/0"}}}});
    ASSERT_TRUE(until(g, rival, [&] { return g.scene->overlayState == "normal"; }, 5000));
    play(g, rival, 3900);  // the intro
    ASSERT_EQ(g.scene->rules.turnOwner, tw::onlineRules::Player::local) << "the waiting player breaks";

    for (int k = 0; k < 2; ++k) {
      const bool foul = k == 1;
      const size_t rests = g.scene->restTimes.size();
      if (foul) tw::test::aimAndStrike(g.h, *g.scene, clearestDirection(g), 0.1);  // touches no ball
      else tw::test::aimAndStrike(g.h, *g.scene, {-1, -0.06}, 1);                  // a break that pots the 5
      ASSERT_TRUE(until(g, rival, [&] { return rival.heardOf(C::STATE_SYNCHRONOUS).size() == size_t(k + 1); }));
      ASSERT_EQ(g.scene->restTimes.size(), rests + 1);
      Stroke s;
      s.shot = rival.heardOf(C::STATE_PLAYER_SHOT).at(size_t(k));
      s.state = rival.heardOf(C::STATE_SYNCHRONOUS).at(size_t(k));
      s.stateDelayMs = *rival.heardTime(C::STATE_SYNCHRONOUS, size_t(k)) - *rival.heardTime(C::STATE_PLAYER_SHOT, size_t(k));
      s.restTable = g.scene->restSnapshots.back();
      s.restOnTable = g.onTable();
      expectWellFormed(s.state, g.scene->balls.size());
      // A stroke that touches no ball is a foul each device finds from its own roll; the state carries only
      // the pocket fouls.
      EXPECT_EQ(s.state["data"]["isPlayerFouled"], false);
      if (!foul) {
        EXPECT_EQ(s.state["data"]["myBallIcons"], json::array({5})) << "the break pots the 5";
      }
      rival.say({{"state", C::STATE_ALL_BALL_SLEEP}});
      ASSERT_TRUE(until(g, rival, [&] { return !g.scene->ackWaitTimer; }, 2000));
      EXPECT_LE(g.h.now() - g.scene->restTimes.back(), 1000) << "the turn passes within a second of the shot's end";
      strokes.push_back(s);
    }
    EXPECT_EQ(g.scene->rules.turnOwner, tw::onlineRules::Player::remote) << "the foul gives the opponent the table";
    EXPECT_FALSE(g.logged("match message dropped"));
    shooterEnd = g.table();
  }

  // ---- The opponent breaks the same rack with the same two strokes; the scene watches.
  {
    Opponent rival(server_->socketPort());
    signIn(rival);
    ASSERT_TRUE(rival.line.subscribe("android_cantrel_battle_rival"));
    ASSERT_EQ(search().value("res", -1), 0) << "the opponent waits";
    GameRun g;
    ASSERT_TRUE(until(g, rival, [&] { return !rival.invitations.empty(); }, 5000));
    ASSERT_TRUE(rival.line.subscribe("cantrel_me"));
    ASSERT_TRUE(rival.line.subscribe("stat_rival"));
    ASSERT_TRUE(until(g, rival, [&] { return g.scene->overlayState == "normal"; }, 5000));
    play(g, rival, 3900);
    ASSERT_EQ(g.scene->rules.turnOwner, tw::onlineRules::Player::remote);

    for (size_t k = 0; k < strokes.size(); ++k) {
      const auto& s = strokes[k];
      const size_t acks = rival.heardOf(C::STATE_ALL_BALL_SLEEP).size();
      const size_t rests = g.scene->restTimes.size();
      rival.say(s.shot);
      g.h.advance(s.stateDelayMs);
      rival.say(s.state);
      ASSERT_TRUE(until(g, rival, [&] { return rival.heardOf(C::STATE_ALL_BALL_SLEEP).size() > acks; }));
      ASSERT_EQ(g.scene->restTimes.size(), rests + 1);
      EXPECT_LE(*rival.heardTime(C::STATE_ALL_BALL_SLEEP, acks) - g.scene->restTimes.back(), 1000)
          << "the turn passes within a second of the shot's end";
      EXPECT_TRUE(g.logged("all balls position has updated"));
      EXPECT_FALSE(g.logged("match message dropped")) << "stroke " << k;
      // Same balls at the same places as the shooter's table when it rested.
      EXPECT_EQ(g.onTable(), s.restOnTable) << "stroke " << k;
      const auto watcher = g.table();
      for (size_t i = 0; i + 1 < watcher.size(); ++i) {
        EXPECT_DOUBLE_EQ(watcher[i].x, s.restTable[i].x) << "stroke " << k << " ball " << i + 1;
        EXPECT_DOUBLE_EQ(watcher[i].y, s.restTable[i].y) << "stroke " << k << " ball " << i + 1;
      }
    }
    EXPECT_EQ(g.scene->rules.turnOwner, tw::onlineRules::Player::local) << "the opponent's foul gives the scene the table";
    EXPECT_TRUE(g.scene->cueBall->isFindingPlace) << "with the ball in hand";
    const auto watcher = g.table();
    for (size_t i = 0; i + 1 < watcher.size(); ++i) EXPECT_DOUBLE_EQ(watcher[i].x, shooterEnd[i].x) << i + 1;
  }
}

TEST_F(OnlineMatchThroughServers, ServersStoppedMidStrokeEndTheMatchWithNoResultAndPairAgainOnceBack) {
  for (const bool sceneShoots : {true, false}) {
    SCOPED_TRACE(sceneShoots ? "the scene shoots" : "the scene watches");
    std::optional<GameRun> g;
    // ---- Paired: the one who waits breaks.
    {
      Opponent rival(server_->socketPort());
      if (sceneShoots) {
        g.emplace();
        ASSERT_TRUE(until(*g, rival, [&] { return g->logged("no player is available"); }, 5000));
        signIn(rival);
        ASSERT_EQ(search().value("battle_uid", ""), "me");
      } else {
        signIn(rival);
        ASSERT_TRUE(rival.line.subscribe("android_cantrel_battle_rival"));
        ASSERT_EQ(search().value("res", -1), 0);
        g.emplace();
        ASSERT_TRUE(until(*g, rival, [&] { return !rival.invitations.empty(); }, 5000));
      }
      ASSERT_TRUE(rival.line.subscribe("cantrel_me"));
      ASSERT_TRUE(rival.line.subscribe("stat_rival"));
      ASSERT_TRUE(until(*g, rival, [&] { return g->scene->overlayState == "normal"; }, 5000));
      play(*g, rival, 3900);
      if (sceneShoots) {
        tw::test::aimAndStrike(g->h, *g->scene, {-1, -0.07}, 1);
        play(*g, rival, 1500);  // the balls still roll
      } else {
        rival.say({{"state", C::STATE_PLAYER_SHOT},
                   {"data", {{"r", 180}, {"xForce", 5}, {"yForce", 0}, {"ctX", 387}, {"ctY", 160}}}});
        ASSERT_TRUE(until(*g, rival, [&] { return g->scene->stateWaitTimer != nullptr; }));  // the table state is due
      }

      // ---- The servers stop.
      server_->stop();
      ASSERT_TRUE(until(*g, rival, [] { return native::isAlertShown(); }, 3000)) << "the loss shows at once";
      EXPECT_TRUE(g->logged("socket connection lost"));
      EXPECT_EQ(rival.line.readSome(1000), std::string()) << "the opponent's connection is gone too";
      // The stroke's waits and the turn clock end with nothing claimed.
      play(*g, rival, 60000);
      std::vector<std::string> titles;
      for (const auto& a : native::openAlerts()) titles.push_back(a.title);
      EXPECT_EQ(titles, std::vector<std::string>{"Network Error"});
      EXPECT_EQ(native::openAlerts().front().message, "Network errors occur. Please check your network.");
      EXPECT_FALSE(g->scene->isPlaying);
      EXPECT_EQ(tw::savedData::existData.value("totalWin", 0), 0);
      EXPECT_EQ(tw::savedData::existData.value("totalLose", 0), 0);
      native::answerAlert(1);
      g->h.advance(700);
      ASSERT_EQ(composer::getSceneName(), "menuScene");
    }
    restartOnSamePorts();
    EXPECT_EQ(recorded("meDevice0123456789abcdef0123"), std::pair(0, 0)) << "no result reached the server";
    EXPECT_EQ(recorded("rivalDevice0123456789abcdef"), std::pair(0, 0));

    // ---- Back on the same ports: the opponent waits, the scene searches on a new connection and joins it.
    Opponent rival(server_->socketPort());
    signIn(rival);
    ASSERT_TRUE(rival.line.subscribe("android_cantrel_battle_rival"));
    ASSERT_EQ(search().value("res", -1), 0) << "the opponent waits";
    g->logs.clear();
    composer::gotoScene("gameScene4");
    ASSERT_TRUE(until(*g, rival, [&] { return !rival.invitations.empty(); }, 5000));
    ASSERT_TRUE(until(*g, rival, [&] { return g->scene->overlayState == "normal"; }, 5000));
    EXPECT_FALSE(g->logged("Socket has created, no need to create again"));
    EXPECT_EQ(tw::matchPlayerName.value_or(""), "rival");
  }
}
