// Every HTTP endpoint's reply to a good and to a bad request.
#include <nlohmann/json.hpp>

#include "fixture.h"

namespace tw::server::testing {
namespace {

// Sends requests to a running server over HTTP and compares status and body with fixed replies.
// The base fixture starts a server with an empty data folder for each test; this one then
// registers devA as "Ann Lee" and devB as "Bob", which the tests take as given. Targets are
// written already percent-encoded, since the client sends them unchanged. Requests within a test
// share the server's stored state, so later expectations build on earlier requests, while nothing
// carries over between tests.
class Endpoints : public ServerTest {
 protected:
  void SetUp() override {
    // Must come first: player() sends requests, which need the server and the client made there.
    ServerTest::SetUp();
    player("devA", "Ann+Lee");
    player("devB", "Bob");
  }
};

// One request and its exact reply. A refusal is not always an error status: a taken or malformed
// name is answered with 200 and "exist" or "invalid".
struct Case {
  const char* target;
  int status;
  const char* body;
};

TEST_F(Endpoints, RepliesToGoodAndBadRequests) {
  // The order of the rows matters. The first registers devC, which makes the online count 3
  // together with devA and devB, and the get_info row for devA expects the sex and the chat link
  // stored by rows above it. A new row that registers a device or changes devA can alter the
  // replies further down.
  const Case cases[] = {
      {"/api/reg.php?device_id=devC&plat=android&ver=1.2", 200, "ok"},
      {"/api/reg.php?plat=android&ver=1.2", 400, "error"},
      {"/api/reg.php?device_id=..%2Fetc&plat=android", 400, "error"},
      {"/api/account.php?device_id=devA&uid=Ann+Lee", 200, "ok"},  // own name again
      {"/api/account.php?device_id=devC&uid=Ann%20Lee", 200, "exist"},
      {"/api/account.php?device_id=devC&uid=A%26B", 200, "invalid"},
      {"/api/account.php?device_id=devC&uid=Cee&type=other", 400, "error"},
      {"/api/sex.php?device_id=devA&sex=female", 200, "ok"},
      {"/api/sex.php?device_id=devA", 400, "error"},
      {"/api/chat.php?device_id=devA&chat_type=facebook&chat_account=https%3A%2F%2Fsocial.example%2Fann", 200, "ok"},
      {"/api/chat.php?device_id=devA&chat_type=mail&chat_account=x", 400, "error"},
      {"/api/online_num.php?device_id=devA", 200, "3"},
      {"/api/online_num.php", 400, "error"},
      {"/api/get_info.php?device_id=devA", 200,
       R"({"uid":"Ann Lee","sex":"female","fb":"https://social.example/ann","win":0,"lose":0})"},
      {"/api/get_info.php?device_id=devNew", 200, R"({"win":0,"lose":0})"},
      {"/api/get_info.php?device_id=", 400, "error"},
      {"/api/score.php?device_id=devA&uid=Ann%20Lee&battle_id=999&score=1", 400, "error"},
      {"/api/score.php?device_id=devA&uid=Ann%20Lee&battle_id=1", 400, "error"},
      {"/api/pm.php?device_id=devA&uid=Ann%20Lee", 200, "1"},
      {"/api/pm.php?device_id=devA&uid=Nobody", 200, "0"},
      {"/api/pm.php?device_id=devA", 400, "error"},
      {"/api/top.php?device_id=devA&type=total", 200, "[]"},
      {"/api/top.php?device_id=devA&type=week", 400, "error"},
      {"/api/nbattle.php?device_id=devA&uid=Ann%20Lee&plat=android&type=7", 400, "error"},
      {"/api/nbattle.php?device_id=devC&uid=Bob&plat=android&type=8", 400, "error"},  // someone else's name
      {"/api/continue.php?device_id=devA&uid=Ann&to_uid=Bob&battle_id=5&jx=1&type=8&xk=1", 400, "error"},
      {"/api/push.php?send_id=123&reg_id=tok-1&device_id=devA&app_name=Cantrel_KD", 200, "ok"},
      {"/api/push.php?send_id=123&device_id=devA&app_name=Cantrel_KD", 400, "error"},
      {"/new/kv.php?type=lennory&k=Cantrel_iOS_KD2", 200, "1"},
      {"/new/kv.php?type=lennory&k=Cantrel_KD_percentage", 200, "50"},
      {"/new/kv.php?type=lennory&k=Skorvane2_iOS_Ads_percent", 200, "30"},
      {"/new/kv.php?type=lennory&k=NoSuchKey", 200, ""},
      {"/new/kv.php?type=lennory&k=a%20b", 400, "error"},
      {"/api/a.php?cid=999999", 200, "[]"},
      {"/api/a.php", 400, "error"},
      {"/api/nothing.php?device_id=devA", 404, "not found"},
      {"/chat/files/..%2Ftarnwick.sqlite", 404, "not found"},
      {"/chat/files/00000000000000000000000000000000.wav", 404, "not found"},
      {"/promo/icon9.png", 404, "not found"},
  };
  // A failed row does not stop the others. When no reply comes at all, get() gives status 0 and an
  // empty body, so even the row that expects an empty body fails, on its status.
  for (const Case& c : cases) {
    Answer a = get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
}

TEST_F(Endpoints, FeedListsAppsWhosePicturesAreServed) {
  for (const char* method : {"GET", "POST"}) {
    Answer a = std::string(method) == "GET" ? get("/api/a.php?cid=003013") : post("/api/a.php?cid=003013", "");
    ASSERT_EQ(a.status, 200) << method;
    // With exceptions off, a broken body parses to a discarded value, which is_array() then
    // reports as a failure instead of a throw.
    auto feed = nlohmann::json::parse(a.body, nullptr, false);
    ASSERT_TRUE(feed.is_array()) << a.body;
    ASSERT_GE(feed.size(), 2u);
    for (const auto& app : feed) {
      for (const char* key : {"name", "img", "url", "desc", "big_img"}) EXPECT_TRUE(app[key].is_string()) << key;
      EXPECT_NE(app["desc"], "showAds");
      std::string img = app["img"];
      std::string base = server_->publicUrl();
      // The picture address must start with the server's public address. Cutting that prefix off
      // leaves a path such as /promo/icon1.png, which the loopback client can fetch.
      ASSERT_EQ(img.rfind(base, 0), 0u) << img;
      auto r = http_->Get(img.substr(base.size()));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
      // The eight bytes of the PNG signature, so that a text reply labelled image/png does not
      // pass.
      EXPECT_EQ(r->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
  }
}

TEST_F(Endpoints, FeedFileOfTheDataFolderReplacesTheBuiltInList) {
  {
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the first request. The server is already running by then and has to pick them up without a
    // restart.
    std::ofstream(dir_ / "feeds" / "003013.json") << R"([{"name":"X","img":"{base}/promo/icon1.png","desc":"showAds"}])";
    std::ofstream(dir_ / "feeds" / "004007.json") << "not json";
  }
  // The text of the file comes back unchanged except for {base}, which is replaced by the public
  // address.
  EXPECT_EQ(get("/api/a.php?cid=003013").body,
            R"([{"name":"X","img":")" + server_->publicUrl() + R"(/promo/icon1.png","desc":"showAds"}])");
  // A feed file that does not parse is passed over, and the reply is still a list with entries.
  auto fallback = nlohmann::json::parse(get("/api/a.php?cid=004007").body, nullptr, false);
  EXPECT_TRUE(fallback.is_array() && !fallback.empty());
}

TEST_F(Endpoints, SqlLookingInputIsStoredAsPlainText) {
  const std::string evil = "Robert'); DROP TABLE devices;--";
  // The same name percent-encoded, with + for a space; the two strings must be changed together.
  const std::string encoded = "Robert%27%29%3B+DROP+TABLE+devices%3B--";
  ASSERT_EQ(get("/api/reg.php?device_id=devEvil&plat=android&ver=1.2").body, "ok");
  EXPECT_EQ(get("/api/account.php?device_id=devEvil&uid=" + encoded).body, "ok");
  // Decodes to ' OR '1'='1, which would widen a condition if it were pasted into a statement.
  EXPECT_EQ(get("/api/sex.php?device_id=devEvil&sex=%27+OR+%271%27%3D%271").body, "ok");
  auto info = nlohmann::json::parse(get("/api/get_info.php?device_id=devEvil").body);
  EXPECT_EQ(info["uid"], evil);
  EXPECT_EQ(info["sex"], "' OR '1'='1");
  // The table is still there and the other players are untouched.
  EXPECT_EQ(get("/api/pm.php?device_id=devA&uid=" + encoded).body, "1");
  EXPECT_EQ(nlohmann::json::parse(get("/api/get_info.php?device_id=devB").body)["uid"], "Bob");
  // devX was never registered, yet it gets "exist": the odd name is compared as a whole and is
  // held by devEvil.
  EXPECT_EQ(get("/api/account.php?device_id=devX&uid=" + encoded).body, "exist");
}

TEST_F(Endpoints, NameChangeFreesTheOldName) {
  // devA gives up "Ann Lee" by taking "Annie"; devC can then claim the old name, for which the
  // table test above gets "exist".
  EXPECT_EQ(get("/api/account.php?device_id=devA&uid=Annie&type=facebook").body, "ok");
  EXPECT_EQ(get("/api/account.php?device_id=devC&uid=Ann+Lee").body, "ok");
  // The new owner of the old name must not change what devA holds.
  EXPECT_EQ(nlohmann::json::parse(get("/api/get_info.php?device_id=devA").body)["uid"], "Annie");
}

}  // namespace
}  // namespace tw::server::testing
