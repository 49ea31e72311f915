// The social login: the profile's name becomes the user name and is claimed; failures and cancels.
#include <regex>

#include "online/fbHelper.h"
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;

namespace {

// Plays the social login through from both ends, with a scripted plugin in the place of a real
// one. A call of fbLogin reaches the plugin's login, which keeps the listener it is handed. The
// test then sends a session event, which makes the game ask for the profile, and a request event
// that carries the reply. Counters and listener are static, so the tests still reach them after
// the plugin object has been given away to setSocialPlugin. A send needs a login before it, since
// that is what stores the listener.
struct FakePlugin : tw::SocialPlugin {
  static inline int logins = 0, requests = 0;
  static inline tw::SocialListener listener;
  void login(const std::string&, tw::SocialListener l, const std::vector<std::string>& perms) override {
    ++logins;
    listener = std::move(l);
    EXPECT_EQ(perms, (std::vector<std::string>{"publish_actions", "user_friends"}));
  }
  void request(const std::string& path, const std::string& method) override {
    ++requests;
    EXPECT_EQ(path, "me");
    EXPECT_EQ(method, "GET");
  }
  static void send(std::string type, std::string phase, bool isError, std::string response = "") {
    tw::SocialEvent e;
    e.type = std::move(type);
    e.phase = std::move(phase);
    e.isError = isError;
    e.response = std::move(response);
    listener(e);
  }
};

struct FbTest : ::testing::Test {
  std::unique_ptr<SocialRig> r;
  void SetUp() override {
    r = std::make_unique<SocialRig>();
    // The ID is global and one test clears it, so it is set again for each test.
    tw::facebookAPPID = "12345";
    FakePlugin::logins = FakePlugin::requests = 0;
    tw::setSocialPlugin(std::make_unique<FakePlugin>());
  }
  // The plugin is taken out while the rig still stands, so the fake does not stay behind for later
  // tests.
  void TearDown() override {
    tw::setSocialPlugin(nullptr);
    r.reset();
  }
};

}  // namespace

TEST_F(FbTest, ANestedProfileNameIsSavedAndClaimedWithGenderAndLink) {
  tw::fbLogin();
  ASSERT_EQ(FakePlugin::logins, 1);
  FakePlugin::send("session", "login", false);
  ASSERT_EQ(FakePlugin::requests, 1);
  // Name and gender lie inside "profile" while the link lies beside it, so both levels have to be
  // read.
  FakePlugin::send("request", "", false, R"({"id":"9","profile":{"name":"Ann Lee","gender":"female"},"link":"http://fb.example/ann"})");
  EXPECT_EQ(tw::savedData::existData["userName"], "Ann Lee");
  EXPECT_EQ(r->savedFile()["userName"], "Ann Lee");
  EXPECT_EQ(r->targets("/api/account.php"), (std::vector<std::string>{"/api/account.php?device_id=a1b2c3&uid=Ann+Lee&type=facebook"}));
  EXPECT_EQ(r->targets("/api/sex.php").size(), 1u);
  EXPECT_EQ(r->targets("/api/chat.php").size(), 1u);

  // A second login asks the plugin again and reads the profile again.
  tw::fbLogin();
  FakePlugin::send("session", "login", false);
  EXPECT_EQ(FakePlugin::logins, 2);
  EXPECT_EQ(FakePlugin::requests, 2);
}

TEST_F(FbTest, AFailedOrNamelessProfileGivesTheFallbackName) {
  // The tail a1b is the start of the rig's device id a1b2c3; FB_4821a1b would match.
  const std::regex fallback("FB_[0-9]{4,7}a1b");
  // The first reply fails by its flag, the second is valid JSON without a name.
  for (auto [isError, reply] : {std::pair{true, std::string("oops")}, std::pair{false, std::string("{\"gender\":\"x\"}")}}) {
    tw::fbLogin();
    FakePlugin::send("session", "login", false);
    FakePlugin::send("request", "", isError, reply);
    const std::string name = tw::savedData::existData["userName"].get<std::string>();
    EXPECT_TRUE(std::regex_match(name, fallback)) << name;
    EXPECT_EQ(r->targets("/api/account.php").back().find("type=facebook") != std::string::npos, true);
  }
  // The second reply did carry a gender, yet without a name it is not sent on.
  EXPECT_TRUE(r->targets("/api/sex.php").empty());
}

TEST_F(FbTest, CancelledLoginsAndAMissingAppId) {
  std::vector<nlohmann::json> events;
  auto id = runtime::addEventListener("clientEvent", [&](Event& e) {
    events.push_back(e.params);
    return false;
  });
  tw::savedData::existData["userName"] = "Zoe";
  tw::fbLogin();
  FakePlugin::send("session", "loginCancelled", false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (nlohmann::json{{"type", "clientFBLoginCancelled"}}));
  EXPECT_EQ(FakePlugin::requests, 0);
  EXPECT_EQ(tw::savedData::existData["userName"], "Zoe");

  tw::facebookAPPID.clear();
  tw::fbLogin();
  // Still the one login of the cancelled attempt: an empty ID stops the second before it reaches
  // the plugin.
  EXPECT_EQ(FakePlugin::logins, 1);
  EXPECT_EQ(r->logCount("Error: You must set facebook app ID"), 1);
  runtime::removeEventListener(id);
}

TEST(FbStandIn, ReportsItselfUnavailableByDefault) {
  SocialRig r;
  tw::setSocialPlugin(nullptr);
  tw::facebookAPPID = "12345";
  tw::savedData::existData["userName"] = "Zoe";
  tw::fbLogin();
  EXPECT_EQ(r.logCount("social login is not available"), 1);
  EXPECT_EQ(tw::savedData::existData["userName"], "Zoe");
  EXPECT_TRUE(r.gets.empty());
}
