// Matchmaking, rematches, scores and the publish / subscribe socket.
#include <nlohmann/json.hpp>
#include <thread>

#include "fixture.h"

namespace tw::server::testing {
namespace {

using json = nlohmann::json;

// Requests go over HTTP while invitations and events arrive on the line sockets, so most tests
// here drive both: a search is made with find(), and what it caused is read from a LineClient.
class Match : public ServerTest {
 protected:
  // Parsing does not throw: a body that is not JSON is recorded as a failure together with its
  // target and text.
  json getJson(const std::string& target) {
    Answer a = get(target);
    auto j = json::parse(a.body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << target << " -> " << a.body;
    return j;
  }
  // The type is the game mode (8 or 9 here), and only searches of the same type meet. The
  // arguments enter the query as they are, so names must need no percent-encoding.
  json find(const std::string& device, const std::string& uid, int type = 8) {
    return getJson("/api/nbattle.php?device_id=" + device + "&uid=" + uid + "&plat=android&type=" +
                   std::to_string(type));
  }
  // Both the vote and the poll for its outcome: jx 1 says yes and 2 says no, and xk 1 says that
  // the sender shot first in the battle named.
  json again(const std::string& device, const std::string& uid, const std::string& to, const std::string& battle,
             int jx, int xk) {
    return getJson("/api/continue.php?device_id=" + device + "&uid=" + uid + "&to_uid=" + to +
                   "&battle_id=" + battle + "&jx=" + std::to_string(jx) + "&type=8&xk=" + std::to_string(xk));
  }
  // Ann waits, Bob joins: the battle id both were given.
  std::string pairUp(LineClient& ann, LineClient& bob) {
    player("devA", "Ann");
    player("devB", "Bob");
    // EXPECT instead of ASSERT in this helper, because ASSERT can only be used in functions that
    // return void.
    EXPECT_TRUE(signIn(ann, "devA", "Ann"));
    EXPECT_TRUE(signIn(bob, "devB", "Bob"));
    // Both listen before anyone searches: a waiting player whose invitation topic has no
    // subscriber is not joined.
    EXPECT_TRUE(ann.subscribe("android_cantrel_battle_Ann"));
    EXPECT_TRUE(bob.subscribe("android_cantrel_battle_Bob"));
    // Ann has to search first. With nobody waiting she gets res 0 and empty fields, and her search
    // stays in the queue for Bob.
    EXPECT_EQ(find("devA", "Ann"), json::parse(R"({"res":0,"battle_uid":"","battle_id":""})"));
    json joined = find("devB", "Bob");
    EXPECT_EQ(joined["res"], 1);
    EXPECT_EQ(joined["battle_uid"], "Ann");
    // The id travels as a JSON string; get would throw on a number.
    return joined["battle_id"].get<std::string>();
  }
};

TEST_F(Match, TwoWaitingDevicesAreMatchedIntoOneBattle) {
  LineClient ann(server_->socketPort()), bob(server_->socketPort());
  ASSERT_TRUE(ann.ok() && bob.ok());
  std::string battle = pairUp(ann, bob);
  EXPECT_FALSE(battle.empty());
  // The waiting side hears of its opponent on its invitation topic.
  auto line = ann.read();
  ASSERT_TRUE(line);
  // The whole line is compared, so the order of the message's fields counts too.
  EXPECT_EQ(*line, "cmd=publish&topic=android_cantrel_battle_Ann&message={\"uid\":\"Bob\",\"battle_id\":\"" +
                       battle + "\"}");
  EXPECT_FALSE(bob.read(200));  // nothing for the joining side

  // The pair is gone from the queue: a third player waits instead of joining them.
  player("devC", "Cat");
  LineClient cat(server_->socketPort());
  ASSERT_TRUE(signIn(cat, "devC", "Cat"));
  // Cat has to listen, or Dan's res 0 below could come from a missing subscriber instead of from
  // her replaced search.
  ASSERT_TRUE(cat.subscribe("android_cantrel_battle_Cat"));
  EXPECT_EQ(find("devC", "Cat")["res"], 0);
  EXPECT_EQ(find("devC", "Cat", 9)["res"], 0);  // a new search replaces the old one
  player("devD", "Dan");
  LineClient dan(server_->socketPort());
  ASSERT_TRUE(signIn(dan, "devD", "Dan"));
  ASSERT_TRUE(dan.subscribe("android_cantrel_battle_Dan"));
  EXPECT_EQ(find("devD", "Dan")["res"], 0) << "Cat's replaced 8-ball search was joined";
}

TEST_F(Match, WaiterWhoLeftOrPlaysAnotherModeIsNotMatched) {
  player("devA", "Ann");
  player("devB", "Bob");
  {
    // The block ends with Ann still waiting for type 9 and Bob for type 8, so a search is left
    // behind in each mode.
    LineClient ann(server_->socketPort());
    ASSERT_TRUE(signIn(ann, "devA", "Ann"));
    ASSERT_TRUE(ann.subscribe("android_cantrel_battle_Ann"));
    EXPECT_EQ(find("devA", "Ann", 9)["res"], 0);
    LineClient bob(server_->socketPort());
    ASSERT_TRUE(signIn(bob, "devB", "Bob"));
    ASSERT_TRUE(bob.subscribe("android_cantrel_battle_Bob"));
    EXPECT_EQ(find("devB", "Bob", 8)["res"], 0);  // Ann waits for 9-ball
  }
  // Both connections are closed now: once the server has seen that, nobody is left to join.
  LineClient cat(server_->socketPort());
  player("devC", "Cat");
  ASSERT_TRUE(signIn(cat, "devC", "Cat"));
  ASSERT_TRUE(cat.subscribe("android_cantrel_battle_Cat"));
  // The server notices a close in its own time, so it is asked up to 100 times with 10 ms between.
  // Ann's topic is the one to watch: her socket, declared first, is destroyed last.
  for (int i = 0; i < 100; ++i) {
    cat.send("cmd=query_topic_num&topic=android_cantrel_battle_Ann");
    if (cat.read() == "cmd=query_topic_num&res=1&topic=android_cantrel_battle_Ann&num=0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Type 9 could meet Ann's old search and type 8 Bob's; neither may be joined.
  EXPECT_EQ(find("devC", "Cat", 9)["res"], 0);
  EXPECT_EQ(find("devC", "Cat", 8)["res"], 0);
}

TEST_F(Match, ScoresFillTheLeaderboardOncePerBattle) {
  LineClient ann(server_->socketPort()), bob(server_->socketPort());
  std::string battle = pairUp(ann, bob);
  EXPECT_EQ(get("/api/score.php?device_id=devA&uid=Ann&battle_id=" + battle + "&score=1").body, "ok");
  // A repeated report is refused and not added: the list below still shows one win.
  EXPECT_EQ(get("/api/score.php?device_id=devA&uid=Ann&battle_id=" + battle + "&score=1").body, "exist");
  EXPECT_EQ(get("/api/score.php?device_id=devB&uid=Bob&battle_id=" + battle + "&score=0").body, "ok");
  EXPECT_EQ(get("/api/score.php?device_id=devC&uid=Cat&battle_id=" + battle + "&score=1").status, 400);
  // Bob has already reported, yet the answer is 400 and not "exist": a score outside 0 and 1 is
  // refused whatever was recorded before.
  EXPECT_EQ(get("/api/score.php?device_id=devB&uid=Bob&battle_id=" + battle + "&score=2").status, 400);
  // Bob is absent because the list holds only players with a win.
  EXPECT_EQ(getJson("/api/top.php?device_id=devA&type=total"), json::parse(R"([{"uid":"Ann","score":1}])"));
  EXPECT_EQ(get("/api/pm.php?device_id=devB&uid=Ann").body, "1");
  // A player without wins is still placed, behind all who have one: one winner, so Bob is 2.
  EXPECT_EQ(get("/api/pm.php?device_id=devB&uid=Bob").body, "2");
  json info = getJson("/api/get_info.php?device_id=devB");
  EXPECT_EQ(info["win"], 0);
  EXPECT_EQ(info["lose"], 1);
}

TEST_F(Match, RematchNeedsBothYesAndSwapsTheBreak) {
  LineClient ann(server_->socketPort()), bob(server_->socketPort());
  std::string battle = pairUp(ann, bob);
  // Ann waited, so she shot first (xk 1); Bob did not (xk 0).
  EXPECT_EQ(again("devA", "Ann", "Bob", battle, 1, 1)["res"], 0);
  // Repeating the yes changes nothing; the answer stays 0 until the opponent has voted.
  EXPECT_EQ(again("devA", "Ann", "Bob", battle, 1, 1)["res"], 0);  // polling
  // The second yes completes the agreement, so Bob gets the new battle at once, without polling.
  json bobYes = again("devB", "Bob", "Ann", battle, 1, 0);
  EXPECT_EQ(bobYes["res"], 1);
  EXPECT_EQ(bobYes["battle_uid"], "Ann");
  // In the reply the number reads the other way round from the request: 0 goes to the side that
  // breaks. Ann sent 1 and gets 1, Bob sent 0 and gets 0.
  EXPECT_EQ(bobYes["xk"], 0);  // Bob breaks now
  std::string next = bobYes["battle_id"];
  EXPECT_NE(next, battle);
  // Ann still asks about the old battle and must be led to the same new id as Bob, or the two
  // would play in different battles.
  json annPoll = again("devA", "Ann", "Bob", battle, 1, 1);
  EXPECT_EQ(annPoll["res"], 1);
  EXPECT_EQ(annPoll["battle_id"], next);
  EXPECT_EQ(annPoll["battle_uid"], "Bob");
  EXPECT_EQ(annPoll["xk"], 1);

  // In the rematch Ann says no: she gets 3, Bob's yes gets 2.
  EXPECT_EQ(again("devA", "Ann", "Bob", next, 2, 0)["res"], 3);
  // Bob broke in this battle, so he now sends xk 1 and Ann 0.
  EXPECT_EQ(again("devB", "Bob", "Ann", next, 1, 1)["res"], 2);
  // Requests about a battle one is not part of, or with the wrong opponent, are refused.
  EXPECT_EQ(get("/api/continue.php?device_id=devB&uid=Bob&to_uid=Cat&battle_id=" + next + "&jx=1&type=8&xk=1").body,
            "error");
  EXPECT_EQ(get("/api/continue.php?device_id=devC&uid=Cat&to_uid=Ann&battle_id=" + next + "&jx=1&type=8&xk=1").body,
            "error");
}

TEST_F(Match, OpponentHearsWhenAPlayerConnectionCloses) {
  // Held by pointer so that the connection can be closed in the middle of the test.
  auto ann = std::make_unique<LineClient>(server_->socketPort());
  LineClient bob(server_->socketPort());
  pairUp(*ann, bob);
  // Lines come in order on a socket, so the invitation is taken off before the replies to the
  // subscriptions.
  ASSERT_TRUE(ann->read());  // the invitation
  ASSERT_TRUE(ann->subscribe("cantrel_Bob"));
  ASSERT_TRUE(ann->subscribe("stat_Ann"));
  ASSERT_TRUE(bob.subscribe("cantrel_Ann"));
  ASSERT_TRUE(bob.subscribe("stat_Bob"));
  ann.reset();
  // Nobody published this: the server itself sends it on the topic of the player who stays, and
  // the message names the one who left.
  EXPECT_EQ(bob.read(), "cmd=publish&topic=stat_Bob&message={\"uid\":\"Ann\"}");
}

// Gives the socket tests a suite of their own. They need no player or sign-in, as plain topics
// take commands from any connection.
class Socket : public ServerTest {};

TEST_F(Socket, PublishReachesTheOtherSubscriberWithAmpersandsAndEquals) {
  LineClient a(server_->socketPort()), b(server_->socketPort());
  ASSERT_TRUE(a.subscribe("room"));
  ASSERT_TRUE(b.subscribe("room"));
  // The message runs to the end of the line, whatever it holds. Splitting at every ampersand would
  // cut it after "fish ", and the inner "message=2" could replace it.
  const std::string msg = R"({"state":10,"data":{"contents":"fish & chips = 1&message=2"}})";
  b.send("cmd=publish&topic=room&message=" + msg);
  EXPECT_EQ(a.read(), "cmd=publish&topic=room&message=" + msg);
  EXPECT_FALSE(b.read(200));  // not back to the sender
}

TEST_F(Socket, LinesAreFramedAndBounded) {
  LineClient a(server_->socketPort()), b(server_->socketPort());
  ASSERT_TRUE(a.subscribe("t1"));
  // A line in three pieces, then a publish with an empty message ended by a bare line feed.
  b.sendRaw("cmd=pub");
  b.sendRaw("lish&topic=t1&mess");
  // One write holds the end of the first line and all of the second, so lines must be found by
  // their ends and not by how the bytes arrive.
  b.sendRaw("age={\"a\":1}\r\ncmd=publish&topic=t1&message=\n");
  EXPECT_EQ(a.read(), "cmd=publish&topic=t1&message={\"a\":1}");
  // An empty message is delivered, unlike a publish with no message field, which is answered with
  // res=0.
  EXPECT_EQ(a.read(), "cmd=publish&topic=t1&message=");
  // An over-long line is dropped whole; the connection goes on.
  b.send("cmd=publish&topic=t1&message=" + std::string(40000, 'x'));
  EXPECT_EQ(b.read(), "cmd=error&res=0");
  b.send("cmd=publish&topic=t1&message=after");
  // This being the next line that a reads shows that no part of the long one was passed on.
  EXPECT_EQ(a.read(), "cmd=publish&topic=t1&message=after");
  EXPECT_FALSE(a.read(200));
}

TEST_F(Socket, CommandReplies) {
  LineClient a(server_->socketPort()), b(server_->socketPort());
  ASSERT_TRUE(b.subscribe("room"));
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"cmd=keep", "cmd=keep&res=1"},
      {"cmd=query_topic_num&topic=room", "cmd=query_topic_num&res=1&topic=room&num=1"},
      {"cmd=query_topic_num&topic=empty", "cmd=query_topic_num&res=1&topic=empty&num=0"},
      {"cmd=subscribe", "cmd=subscribe&res=0"},
      {"cmd=subscribe&topic=", "cmd=subscribe&res=0"},
      {"cmd=publish&topic=room", "cmd=publish&res=0"},
      {"cmd=jump&topic=room", "cmd=error&res=0"},
      {"no pairs at all", "cmd=error&res=0"},
      {"cmd=unsubscribe&topic=room", "cmd=unsubscribe&res=1&topic=room"},
  };
  // `a` asks but never subscribes, so the count of 1 is b's alone. Its unsubscribe in the last
  // case is still answered with res=1.
  for (const auto& c : cases) {
    a.send(c.line);
    EXPECT_EQ(a.read(), c.reply) << c.line;
  }
  b.send("cmd=unsubscribe&topic=room");
  EXPECT_EQ(b.read(), "cmd=unsubscribe&res=1&topic=room");
  a.send("cmd=query_topic_num&topic=room");
  // With its only subscriber gone, the topic answers 0, just like one that was never used.
  EXPECT_EQ(a.read(), "cmd=query_topic_num&res=1&topic=room&num=0");
}

}  // namespace
}  // namespace tw::server::testing
