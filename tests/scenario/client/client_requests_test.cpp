// Game-server requests and socket lines of the client, with a captured transport and a loopback peer.
#include <algorithm>
#include <functional>

#include "core/constants.h"
#include "core/settings.h"
#include "scenario/client/client_fixture.h"
#include "unit/network/loopback.h"

using nlohmann::json;
namespace client = tw::client;
namespace net = platform::network;

namespace {

// Swaps the client's HTTP getter for one that records each request and answers nothing. A request
// stays pending in gets until a test calls its reply, so the test decides when the answer arrives
// and what it holds. The getter keeps a pointer to the fixture, so it must not be called once the
// fixture is gone.
struct RequestsTest : ClientFixture {
  struct Pending {
    std::string target;  // path and query, without the server's base
    // The client's own completion callback. Calling it plays the server's answer, and the client's
    // handler runs inside that call.
    net::ResponseFn reply;
  };
  std::vector<Pending> gets;

  // The base set-up goes first, so nothing it installs can replace the capturing getter.
  void SetUp() override {
    ClientFixture::SetUp();
    client::setHttpGet([this](const std::string& url, net::ResponseFn fn) {
      std::string base = tw::gameServer();
      gets.push_back({url.rfind(base, 0) == 0 ? url.substr(base.size()) : url, std::move(fn)});
      // Taken after the push, so the first id is 1 and never 0. Clearing gets starts the ids again
      // at 1.
      return net::RequestId(gets.size());
    });
  }
};

// Builds an answer that did arrive. completed is true whatever the status, so a 500 or 502 made
// here differs from failed(), where no answer came at all.
net::Response reply(const std::string& body, long status = 200) {
  net::Response r;
  r.completed = true;
  r.status = status;
  r.body = body;
  return r;
}

// Well-formed JSON nested n levels deep: a hostile server's or peer's reply.
std::string nested(std::size_t n) { return std::string(n, '[') + std::string(n, ']'); }
// A profile whose uid is 200,000 nested arrays. The text is valid JSON, so a client that drops it
// does so for its depth and not for a syntax error.
const std::string kDeepRecord = R"({"uid":)" + nested(200000) + "}";

// Models a request that got no answer: just the error text is set, while completed, status and
// body keep their defaults.
net::Response failed() {
  net::Response r;
  r.error = "Connection refused";
  return r;
}

}  // namespace

// Compares whole targets, so the order of the keys counts as well as their values. The rows fix
// the encoding: a space becomes "+", "-" becomes %2D, "." becomes %2E, "_" becomes %5F and a bare
// "\n" becomes %0D%0A. For the nickname, type=facebook is added for the boolean true, but not for
// false, the string "true" or the number 1.
TEST_F(RequestsTest, EveryRequestHasItsPathKeysAndEncodedValues) {
  struct Case {
    std::function<void()> call;
    std::string target;
  } cases[] = {
      {[] { client::clientRegisterDeviceId(); }, "/api/reg.php?device_id=dev%2D1&plat=android&ver=1%2E2"},
      {[] { client::clientUpdateSex("male"); }, "/api/sex.php?device_id=dev%2D1&sex=male"},
      {[] { client::clientUpdateFbPage("http://fb.example/ann"); },
       "/api/chat.php?device_id=dev%2D1&chat_type=facebook&chat_account=http%3A%2F%2Ffb%2Eexample%2Fann"},
      {[] { client::clientGetOnlinePlayerNum(); }, "/api/online_num.php?device_id=dev%2D1"},
      {[] { client::clientGetPlayerInfo("other"); }, "/api/get_info.php?device_id=other"},
      {[] { client::clientSubmitScore("d", "Ann Lee", "77", 1); },
       "/api/score.php?device_id=d&uid=Ann+Lee&battle_id=77&score=1"},
      {[] { client::clientUpdateNickName("d", "Ann Lee", true); }, "/api/account.php?device_id=d&uid=Ann+Lee&type=facebook"},
      {[] { client::clientUpdateNickName("d", "A&B", json("true")); }, "/api/account.php?device_id=d&uid=A%26B"},
      {[] { client::clientUpdateNickName("d", "Cantrel_4821", json(1)); }, "/api/account.php?device_id=d&uid=Cantrel%5F4821"},
      {[] { client::clientUpdateNickName("d", "a\nb", false); }, "/api/account.php?device_id=d&uid=a%0D%0Ab"},
      {[] { client::clientMatchAgainRequest("d", "Ann", "Bob Ray", "77", 1, 8, 0); },
       "/api/continue.php?device_id=d&uid=Ann&to_uid=Bob+Ray&battle_id=77&jx=1&type=8&xk=0"},
      {[] { client::clientGetMyRank("d", "Cantrel_4821"); }, "/api/pm.php?device_id=d&uid=Cantrel%5F4821"},
      {[] { client::clientGetLeader("d"); }, "/api/top.php?device_id=d&type=total"},
  };
  for (const auto& c : cases) {
    // gets outlives a case, so it is emptied here. The size check below then counts the requests
    // of this one call, and gets[0] belongs to it.
    gets.clear();
    c.call();
    ASSERT_EQ(gets.size(), 1u) << c.target;
    EXPECT_EQ(gets[0].target, c.target);
  }
}

// No call in this test may send a request. gets is not cleared in between, so the single check at
// the end covers all four calls.
TEST_F(RequestsTest, MissingArgumentsSendNothing) {
  client::clientSubmitScore("d", "Ann", std::nullopt, 1);
  EXPECT_TRUE(logged("Some arguments are nill!"));
  client::clientGetMyRank("d", std::nullopt);
  // An empty name counts as missing, just like nullopt.
  client::clientGetMyRank("d", "");
  logs.clear();
  // The rematch call logs its arguments one by one before giving up. The name appears as
  // "Ann+Lee", so it is already encoded at that point, and each missing value is logged as "null"
  // with its parameter's name. Comparing the whole log also proves that no further line was
  // written.
  client::clientMatchAgainRequest("d", "Ann Lee", std::nullopt, "77", 2, 9, std::nullopt);
  EXPECT_EQ(logs, (std::vector<std::string>{"===============", "d", "Ann+Lee", "null toUid", "77", "2", "9",
                                            "null firstShot"}));
  EXPECT_TRUE(gets.empty());
}

// Each row makes one request, hands it a prepared reply, then checks the events, a log line and
// the client state. The rows pin down some easily broken rules: "ok" is case-sensitive,
// registration accepts it even with status 500, yet a name claim answered with 502 counts as
// failed. A count or rank that is no number is reported as 0, while an unusable profile or leader
// list raises no event.
TEST_F(RequestsTest, RepliesAreJudgedByTheirText) {
  struct Case {
    std::string what;
    std::function<void()> call;
    net::Response response;
    // Compared as a whole list, so an empty one means that the reply must raise no event.
    std::vector<json> events;
    std::string logLine;
    // Left at nullopt, the case demands that the reply leaves the client state unset.
    std::optional<std::string> state = std::nullopt;
  } cases[] = {
      {"registered", [] { client::clientRegisterDeviceId(); }, reply("ok"), {}, "in registerDeviceId, RESPONSE: ok",
       tw::constants::CLIENT_DEVICE_REGISTERED},
      {"upper-case OK does not register", [] { client::clientRegisterDeviceId(); }, reply("OK"), {},
       "in registerDeviceId, RESPONSE: OK"},
      {"the status is not looked at", [] { client::clientRegisterDeviceId(); }, reply("ok", 500), {},
       "in registerDeviceId, RESPONSE: ok", tw::constants::CLIENT_DEVICE_REGISTERED},
      {"registration failure", [] { client::clientRegisterDeviceId(); }, failed(), {}, "Network error!"},
      {"sex updated", [] { client::clientUpdateSex("f"); }, reply("ok"), {}, "update sex successfully"},
      {"page updated", [] { client::clientUpdateFbPage("x"); }, reply("ok"), {}, "update facebook page successfully"},
      {"online count", [] { client::clientGetOnlinePlayerNum(); }, reply("12"),
       {{{"type", "clientGetOnlineNum"}, {"num", 12}}}, "in clientGetOnlinePlayerNum, RESPONSE: 12"},
      {"online count that is no number", [] { client::clientGetOnlinePlayerNum(); }, reply("<html>"),
       {{{"type", "clientGetOnlineNum"}, {"num", 0}}}, "in clientGetOnlinePlayerNum, RESPONSE: <html>"},
      {"online count failure", [] { client::clientGetOnlinePlayerNum(); }, failed(),
       {{{"type", "clientGetPlayerNumError"}}}, "Network Error"},
      {"profile", [] { client::clientGetPlayerInfo("d"); }, reply(R"({"uid":"Ann","sex":"f","fb":""})"),
       {{{"type", "clientMyInfoReceived"}, {"info", {{"uid", "Ann"}, {"sex", "f"}, {"fb", ""}}}}},
       R"(in clientGetPlayerInfo, RESPONSE: {"uid":"Ann","sex":"f","fb":""})"},
      {"profile that does not decode", [] { client::clientGetPlayerInfo("d"); }, reply("{broken"), {},
       "in clientGetPlayerInfo, RESPONSE: {broken"},
      {"profile failure", [] { client::clientGetPlayerInfo("d"); }, failed(), {}, "Network Error"},
      {"profile nested 200,000 deep", [] { client::clientGetPlayerInfo("d"); }, reply(kDeepRecord), {},
       "clientGetPlayerInfo: the reply is no profile, dropped"},
      {"score", [] { client::clientSubmitScore("d", "u", "1", 0); }, reply("ok"), {}, "in clientSubmitScore, RESPONSE: ok"},
      {"name accepted", [] { client::clientUpdateNickName("d", "Ann", false); }, reply("ok"),
       {{{"type", "clientIsNameValid"}, {"info", "ok"}}}, "in clientUpdateNickName, RESPONSE: ok"},
      {"name taken", [] { client::clientUpdateNickName("d", "Ann", false); }, reply("exists"),
       {{{"type", "clientIsNameValid"}, {"info", "exists"}}}, "in clientUpdateNickName, RESPONSE: exists"},
      {"name failure", [] { client::clientUpdateNickName("d", "Ann", false); }, failed(),
       {{{"type", "clientNameClaimFailed"}}}, "Network Error in clientUpdateNickName"},
      {"name claim answered with an error status", [] { client::clientUpdateNickName("d", "Ann", false); },
       reply("<html>Bad Gateway</html>", 502), {{{"type", "clientNameClaimFailed"}}},
       "Network Error in clientUpdateNickName"},
      {"rematch", [] { client::clientMatchAgainRequest("d", "a", "b", "7", 1, 8, 1); },
       reply(R"({"res":1,"battle_id":"8","battle_uid":"b","xk":0})"),
       {{{"type", "clientRematchRequest"},
         {"data", {{"res", 1}, {"battle_id", "8"}, {"battle_uid", "b"}, {"xk", 0}}}}},
       R"(in clientMatchAgainRequest, RESPONSE: {"res":1,"battle_id":"8","battle_uid":"b","xk":0})"},
      {"rematch failure", [] { client::clientMatchAgainRequest("d", "a", "b", "7", 1, 8, 1); }, failed(),
       {{{"type", "clientNetworkError"}}}, "Network Error in clientMatchAgainRequest"},
      {"rank", [] { client::clientGetMyRank("d", "Ann"); }, reply("5"), {{{"type", "clientGetMyRank"}, {"rank", 5}}},
       "in clientGetMyRank, RESPONSE: 5"},
      {"rank that is no number", [] { client::clientGetMyRank("d", "Ann"); }, reply("none"),
       {{{"type", "clientGetMyRank"}, {"rank", 0}}}, "in clientGetMyRank, RESPONSE: none"},
      {"leaders", [] { client::clientGetLeader("d"); }, reply(R"([{"uid":"a","score":3}])"),
       {{{"type", "clientGetLeaderData"}, {"data", json::array({{{"uid", "a"}, {"score", 3}}})}}},
       R"(in clientGetLeader, RESPONSE: [{"uid":"a","score":3}])"},
      {"leaders that are no list", [] { client::clientGetLeader("d"); }, reply(R"({"a":1})"), {},
       R"(in clientGetLeader, RESPONSE: {"a":1})"},
      {"leaders failure", [] { client::clientGetLeader("d"); }, failed(), {}, "Network error!"},
      {"leaders nested 200,000 deep", [] { client::clientGetLeader("d"); }, reply(nested(200000)), {},
       "clientGetLeader: the reply is no list, dropped"},
  };
  for (const auto& c : cases) {
    gets.clear();
    events.clear();
    logs.clear();
    // Without this reset, the state set by a successful registration would leak into the rows
    // after it, which expect none.
    tw::clientState.reset();
    c.call();
    // Has to stop the test on failure, because the next line indexes gets[0].
    ASSERT_EQ(gets.size(), 1u) << c.what;
    // The client handles the reply before this call returns, so the checks below need no waiting.
    gets[0].reply(c.response);
    EXPECT_EQ(events, c.events) << c.what;
    EXPECT_TRUE(logged(c.logLine)) << c.what << ": " << c.logLine;
    EXPECT_EQ(tw::clientState, c.state) << c.what;
  }
  // Only "ok" adds the success line.
  logs.clear();
  // gets still holds the request of the table's last row, so this one is the second entry. That is
  // why the reply goes to back() and not to gets[0].
  client::clientUpdateSex("f");
  gets.back().reply(reply("no"));
  EXPECT_FALSE(logged("update sex successfully"));
}

// Shows how a line is split. Fields are separated at "&" and cut at their first "=", so
// "topic=a=b" gives the value "a=b", and a piece without "=" such as "junk" is dropped. The value
// of message runs to the end of the line, which lets JSON containing "&" and "=" through unharmed.
// An empty message is kept as an empty value, while "cmd=keep" alone and the empty line give an
// empty record.
TEST(SocketLines, PublishedMessageIsTheRestOfTheLine) {
  using Rec = std::map<std::string, std::string>;
  struct Case {
    std::string line;
    Rec rec;
  } cases[] = {
      {"cmd=subscribe&res=1", {{"cmd", "subscribe"}, {"res", "1"}}},
      {"cmd=keep", {}},
      {"", {}},
      {"cmd=publish&topic=cantrel_Bob&message={\"data\":\"a&b=c&message=d\"}",
       {{"cmd", "publish"}, {"topic", "cantrel_Bob"}, {"message", "{\"data\":\"a&b=c&message=d\"}"}}},
      {"cmd=publish&topic=t&message=", {{"cmd", "publish"}, {"topic", "t"}, {"message", ""}}},
      {"cmd=publish&message={}", {{"cmd", "publish"}, {"message", "{}"}}},
      {"cmd=publish&topic=a=b&junk", {{"cmd", "publish"}, {"topic", "a=b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(client::parseSocketLine(c.line), c.rec) << c.line;
}

// Runs the client's socket code over a real connection to a peer on this machine. The player is
// called Ann, and the topics in the tests below are built from that name. The peer gets no
// answering function, so it stays silent until a test sends something.
struct SocketTest : ClientFixture {
  std::unique_ptr<loopback::SocketPeer> peer;
  void SetUp() override {
    ClientFixture::SetUp();
    peer = std::make_unique<loopback::SocketPeer>();
    tw::savedData::existData["userName"] = "Ann";
  }
  // The base is torn down while the peer still exists, so a connection that is still open has its
  // other end until the client's side is done.
  void TearDown() override {
    ClientFixture::TearDown();
    peer.reset();
  }
  // Waits with an empty step, so no client frames run meanwhile: the line has to go out without
  // the help of the frame loop.
  bool peerGets(const std::string& line) {
    return loopback::pumpUntil([&] { return peer->received(line); }, [] {});
  }
  // How often the peer has received the line, over all its connections.
  long countReceived(const std::string& line) const {
    // Held in a local so that begin and end come from the same container, even if lines() returns
    // a fresh copy on each call.
    const auto lines = peer->lines();
    return std::count(lines.begin(), lines.end(), line);
  }
};

// Follows the connection through its life: sending before it is open, opening it twice, the exact
// bytes of each command, and closing it twice.
TEST_F(SocketTest, CommandLines) {
  client::clientSendCommand("keep");
  EXPECT_TRUE(logged("ERROR: the socket has been closed!!"));
  ASSERT_TRUE(client::clientCreateSocket("127.0.0.1", peer->port()));
  // Opening an open connection still reports success, so callers need not check first. The log
  // line shows that the existing socket is kept.
  EXPECT_TRUE(client::clientCreateSocket("127.0.0.1", peer->port()));
  EXPECT_TRUE(logged("Socket has created, no need to create again"));

  // An unknown command must leave no trace in the bytes compared below.
  client::clientSendCommand("bogus", "t");
  // Published without contents, the message goes out as an empty record, "{}".
  client::publish("cantrel_Ann");
  client::subscribe("stat_Ann");
  client::unsubscribe("x");
  client::query("cantrel_Bob");
  client::clientSendCommand("publish", "t", json{{"state", 10}, {"data", "a&b=c"}});
  // The keep command takes no topic; the one given here must not show up in the line.
  client::clientSendCommand("keep", "ignored");
  // A topic with a line break would reach the server as two commands, so nothing of it may be
  // sent.
  client::subscribe("evil\r\ncmd=keep");
  // The stream keeps its order, so once the keep line has arrived, the lines sent before it are
  // there too.
  ASSERT_TRUE(peerGets("cmd=keep"));
  // Checks raw bytes, which proves the "\r\n" endings and the order as well as the text. In the
  // JSON, "data" comes before "state" although the call names state first, because nlohmann's json
  // sorts its keys.
  EXPECT_EQ(peer->rawReceived(),
            "cmd=publish&topic=cantrel_Ann&message={}\r\n"
            "cmd=subscribe&topic=stat_Ann\r\n"
            "cmd=unsubscribe&topic=x\r\n"
            "cmd=query_topic_num&topic=cantrel_Bob\r\n"
            "cmd=publish&topic=t&message={\"data\":\"a&b=c\",\"state\":10}\r\n"
            "cmd=keep\r\n");

  logs.clear();
  client::clientCloseSocket();
  EXPECT_TRUE(logged("socket has been closed"));
  EXPECT_FALSE(client::isSocketOpen());
  client::clientCloseSocket();
  // The log was cleared before the first close, so a count of 1 means that the second close wrote
  // nothing.
  EXPECT_EQ(countLogged("socket has been closed"), 1);
}

// The rows share one client and build on each other, so their order matters. Before the accepted
// invitation there is no opponent, and a message on the bare topic "cantrel_" raises nothing. The
// invitation then makes Bob the opponent, which the later rows on cantrel_Bob need.
TEST_F(SocketTest, LinesFromTheServer) {
  // The lines are handed to the client directly, but accepting an invitation sends subscriptions,
  // and the checks at the end look for them at the peer.
  ASSERT_TRUE(client::clientCreateSocket("127.0.0.1", peer->port()));
  struct Case {
    std::string what, line;
    std::vector<json> events;
    // Left empty, the row makes no claim about the log.
    std::string logLine = "";
  } cases[] = {
      {"refused subscription", "cmd=subscribe&res=0&topic=x", {}, "subscribe failed"},
      {"confirmed subscription", "cmd=subscribe&res=1&topic=x", {}},
      {"opponent message before any match", "cmd=publish&topic=cantrel_&message={}", {}},
      {"invitation without uid", "cmd=publish&topic=android_cantrel_battle_Ann&message={\"battle_id\":\"1\"}", {},
       "invitation without a valid uid or battle_id, dropped"},
      {"invitation whose uid would break a line",
       "cmd=publish&topic=android_cantrel_battle_Ann&message={\"uid\":\"E\\r\\nve\",\"battle_id\":\"1\"}", {}},
      {"invitation anywhere in the topic", "cmd=publish&topic=xandroid_cantrel_battle_Anny&message={\"uid\":\"Bob\",\"battle_id\":42}",
       {{{"type", "availablePlayerFound"}, {"matchPlayerName", "Bob"}}}, "Found player"},
      {"opponent message with & and =",
       "cmd=publish&topic=cantrel_Bob&message={\"state\":10,\"data\":\"hi & bye = x\"}",
       {{{"type", "clientPublishContents"}, {"contents", {{"state", 10}, {"data", "hi & bye = x"}}}}}},
      {"opponent message without message", "cmd=publish&topic=cantrel_Bob",
       {{{"type", "clientPublishContents"}, {"contents", json::object()}}}},
      {"opponent message that does not decode", "cmd=publish&topic=cantrel_Bob&message={\"state\":", {},
       "match message that does not decode, dropped"},
      {"opponent message that is no record", "cmd=publish&topic=cantrel_Bob&message=[1,2]", {}},
      {"opponent message nested 200,000 deep", "cmd=publish&topic=cantrel_Bob&message=" + kDeepRecord, {},
       "match message that does not decode, dropped"},
      {"own topic is never delivered", "cmd=publish&topic=cantrel_Ann&message={\"state\":3}", {}},
      {"other topic", "cmd=publish&topic=news&message={}", {}},
      {"opponent gone", "cmd=publish&topic=stat_Ann&message=",
       {{{"type", "clientPublishContents"}, {"contents", {{"state", tw::constants::STATE_PLAYER_QUIT}}}}},
       "Player quit"},
      {"topic count", "cmd=query_topic_num&topic=cantrel_Bob&num=2", {}},
      {"no command", "garbage", {}},
  };
  for (const auto& c : cases) {
    // Clears just the events and the log. The opponent and the battle id must survive from row to
    // row.
    events.clear();
    logs.clear();
    client::onSocketLine(c.line);
    EXPECT_EQ(events, c.events) << c.what;
    if (!c.logLine.empty()) {
      EXPECT_TRUE(logged(c.logLine)) << c.what;
    }
  }
  // The invitation carried the number 42, and the client keeps the battle id as text.
  EXPECT_EQ(tw::battleId, "42");
  EXPECT_EQ(client::currentOpponent(), "Bob");
  EXPECT_TRUE(peerGets("cmd=subscribe&topic=stat_Ann"));
  // This check does not wait. It counts on the line for cantrel_Bob having arrived by the time the
  // one for stat_Ann has.
  EXPECT_TRUE(peer->received("cmd=subscribe&topic=cantrel_Bob"));
}

TEST_F(SocketTest, PollReadsOneLinePerFrame) {
  tw::savedData::existData["userName"] = "Ann";
  ASSERT_TRUE(client::clientCreateSocket("127.0.0.1", peer->port()));
  // Makes Bob the opponent, without which his messages would not be delivered. The event this
  // raises is cleared next, so that just the burst is counted.
  client::onSocketLine("cmd=publish&topic=android_cantrel_battle_Ann&message={\"uid\":\"Bob\",\"battle_id\":\"9\"}");
  events.clear();
  std::string burst;
  // All five lines go out in a single send, so they can be waiting together while the client still
  // takes one per frame.
  for (int i = 0; i < 5; ++i) burst += "cmd=publish&topic=cantrel_Bob&message={\"state\":" + std::to_string(i) + "}\r\n";
  peer->send(burst);
  ASSERT_TRUE(loopback::pumpUntil([&] { return !events.empty(); }, [&] { h->frames(1); }));
  // The wait above ends with the first event. From there each frame must add exactly one: size 1
  // before the first pass, 2 before the second, and 5 once the fourth pass has run its frame.
  for (int frame = 1; frame < 5; ++frame) {
    EXPECT_EQ(events.size(), std::size_t(frame));
    h->frames(1);
  }
  ASSERT_EQ(events.size(), 5u);
  // The states 0 to 4 must come out in the order in which they were sent.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(events[i]["contents"]["state"], i);
}

// Bytes from the socket reach the log escaped: no control byte, no broken UTF-8, the peer's text readable.
TEST_F(SocketTest, PeerBytesAreEscapedInTheLog) {
  ASSERT_TRUE(client::clientCreateSocket("127.0.0.1", peer->port()));
  client::onSocketLine("cmd=publish&topic=android_cantrel_battle_Ann&message={\"uid\":\"Bob\",\"battle_id\":\"9\"}");
  logs.clear();
  static const char raw[] = "cmd=publish&topic=cantrel_Bob&message=\xff\xfe\x00\x1b[2J\x07\xc3\xa9t\xc3\xa9\r\n";
  // The text contains a zero byte, at which a plain C string would end, so the length is given.
  // The 1 taken off is the literal's own terminator. Sending through the peer also covers the
  // reading of the socket, which a direct call of onSocketLine would skip.
  peer->send(std::string(raw, sizeof raw - 1));
  ASSERT_TRUE(loopback::pumpUntil([&] { return logged("match message that does not decode, dropped"); },
                                  [&] { h->frames(1); }));
  bool seen = false;
  for (const auto& l : logs) {
    std::string text = l;  // the escapes' own backslashes aside, nothing is left to escape
    std::erase(text, '\\');
    // Escaping a line that is already escaped must change nothing. This is checked for each line
    // logged since the clear, not just the one with the peer's text.
    EXPECT_EQ(platform::escapeForLog(text), text) << l;
    // Bytes that are not valid UTF-8 and control bytes appear as \x and two upper-case hex digits,
    // while the valid pair C3 A9 passes through unchanged.
    seen = seen || l.find("\\xFF\\xFE\\x00\\x1B[2J\\x07\xc3\xa9t\xc3\xa9") != std::string::npos;
  }
  EXPECT_TRUE(seen);
}

// The game server pairs a waiting player only when its invitation can reach it, so the search asks it only
// once the socket server has the invitation subscription, or after five seconds without an answer.
TEST_F(SocketTest, TheSearchAsksForAnOpponentOnceTheInvitationsAreHeard) {
  setenv("TARNWICK_SOCKETHOST", "127.0.0.1", 1);
  setenv("TARNWICK_SOCKETPORT", peer->port().c_str(), 1);
  tw::settings::reload();
  std::vector<std::string> asked;
  client::setHttpGet([&](const std::string& url, net::ResponseFn fn) {
    asked.push_back(url.substr(url.find("/api/"), url.find('?') - url.find("/api/")));
    // Answers within the call, so no HTTP delay blurs the timing under test. The token request
    // gets a 32-character token, and any other request gets "res":0, meaning that no player is
    // waiting.
    fn(reply(asked.back() == "/api/token.php" ? std::string(32, 'a') : R"({"res":0})"));
    return net::RequestId(asked.size());
  });
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "unanswered");
    // Drops the connection of the round before, so that this round has to sign in and subscribe
    // anew.
    client::clientDisconnect();
    asked.clear();
    // The search listens for invitations only once the connection speaks for the name.
    const std::string signIn = "cmd=auth&topic=Ann&message={\"token\":\"" + std::string(32, 'a') + "\"}";
    const std::string listen = "cmd=subscribe&topic=android_cantrel_battle_Ann";
    // The peer's record spans all connections, so in the second round it already holds both lines.
    // Just a rise above these counts proves that a line was sent in this round.
    const auto signIns = countReceived(signIn), listens = countReceived(listen);
    client::clientFindPlayer(8);
    ASSERT_TRUE(loopback::pumpUntil([&] { return countReceived(signIn) > signIns; }, [] {}));
    EXPECT_EQ(countReceived(listen), listens) << "listening before signing in";
    // The peer answers nothing by itself, so the search stays at the sign-in until this line is
    // sent.
    peer->sendLine("cmd=auth&res=1&topic=Ann");
    ASSERT_TRUE(loopback::pumpUntil([&] { return countReceived(listen) > listens; }, [&] { h->frames(1); }));
    // A second without an answer is well inside the five that the search waits, so the token must
    // still be the sole request.
    h->advance(1000);
    EXPECT_EQ(asked, std::vector<std::string>{"/api/token.php"}) << "asked before the invitations are heard";
    if (answered) {
      // Another topic's answer is not the one awaited.
      peer->sendLine("cmd=subscribe&res=1&topic=cantrel_Bob");
      h->advance(200);
      EXPECT_EQ(asked.size(), 1u);
      peer->sendLine("cmd=subscribe&res=1&topic=android_cantrel_battle_Ann");
      ASSERT_TRUE(loopback::pumpUntil([&] { return asked.size() == 2; }, [&] { h->frames(1); }));
    } else {
      // Together with the 1000 ms above this makes 5100 ms, just past the five-second limit.
      h->advance(4100);
      EXPECT_TRUE(logged("the invitation subscription is unanswered, searching all the same"));
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "/api/nbattle.php");
    // The events are not cleared between the rounds, so the second one finds its own event and
    // that of the first.
    EXPECT_EQ(eventsOf(tw::constants::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT).size(), answered ? 1u : 2u);
  }
  // Takes the peer's address out of the environment and the settings again, so that later tests do
  // not try to reach it.
  unsetenv("TARNWICK_SOCKETHOST");
  unsetenv("TARNWICK_SOCKETPORT");
  tw::settings::reload();
}
