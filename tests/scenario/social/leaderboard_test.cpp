// The leaderboard filled from the server's replies: rank line, heads, rows and the player's own rows in red.
#include "scenario/social/social_rig.h"

using namespace platform;
using tw::test::SocialRig;

namespace {

// Opens the leaderboard overlay, answers its two requests by hand and checks what is drawn. The
// reply of pm.php fills the rank line, that of top.php brings the heads and the list, and until
// they come the rank shows its placeholder and there is no list. Each test therefore opens first,
// replies to a request found by its index, and lets frames run before it looks for the drawn
// texts. topList writes such a reply, while rowText and isRed read single rows back.
nlohmann::json topList(int n, const std::vector<int>& mine) {
  auto a = nlohmann::json::array();
  for (int i = 1; i <= n; ++i) {
    bool own = std::find(mine.begin(), mine.end(), i) != mine.end();
    // Scores fall with the place, so a row can be told by its score: place 1 gets 99 and place 5
    // gets 95.
    a.push_back({{"uid", own ? "Ann" : "player" + std::to_string(i)}, {"score", 100 - i}});
  }
  return a;
}

// Gives null when the row is not there, has no child with this id, or the child is no text. Tests
// that follow the pointer rely on the row being built.
std::shared_ptr<TextObject> rowText(widgets::TableView& t, int row, const std::string& id) {
  auto g = t.getRowAtIndex(row);
  if (!g) return nullptr;
  for (auto& c : g->children())
    if (c->id == id) return std::dynamic_pointer_cast<TextObject>(c);
  return nullptr;
}

bool isRed(const TextObject& t) {
  const auto c = t.fill.color1;
  return c.r == 1 && c.g == 0 && c.b == 0;
}

}  // namespace

TEST(Leaderboard, FillsTheRankAndTheListFromTheReplies) {
  SocialRig r(BackendKind::Offscreen);
  tw::savedData::existData["userName"] = "Ann";
  r.open("leaderboard", nullptr, false, 200);
  ASSERT_EQ(r.overlay(), "leaderboard");
  auto* lb = r.overlayAs<tw::leaderboard>();
  EXPECT_EQ(lb->rankText->text(), "My Rank: --");
  ASSERT_EQ(r.targets("/api/pm.php").size(), 1u);
  EXPECT_EQ(r.targets("/api/pm.php")[0], "/api/pm.php?device_id=a1b2c3&uid=Ann");
  ASSERT_EQ(r.targets("/api/top.php").size(), 1u);
  // The heads wait for the list's reply; opening alone does not show them.
  EXPECT_FALSE(r.h.shown("text=RANK"));

  r.reply(r.index("/api/pm.php"), "7");
  EXPECT_EQ(lb->rankText->text(), "My Rank: 7");
  r.reply(r.index("/api/top.php"), topList(20, {5, 13}).dump());
  EXPECT_EQ(r.logCount("get leaderboard data"), 1);
  r.h.frames(2);

  for (const char* head : {"RANK", "NAME", "WINs"}) EXPECT_TRUE(r.h.shown(std::string("text=") + head)) << head;
  auto wins = r.h.find("text=WINs");
  // The right edge of 552 is also that of the list, 4 + 548, and the heads end at 100, where the
  // list begins.
  EXPECT_NEAR(wins->contentBounds().xMax, 568 - 16, 0.5);
  EXPECT_NEAR(wins->contentBounds().yMax, 100, 0.5);

  ASSERT_TRUE(lb->list);
  auto& t = *lb->list;
  EXPECT_EQ(t.getNumRows(), 20);
  EXPECT_DOUBLE_EQ(t.x, 4);
  EXPECT_DOUBLE_EQ(t.y, 100);
  EXPECT_DOUBLE_EQ(t.viewWidth(), 548);
  EXPECT_DOUBLE_EQ(t.viewHeight(), 210);
  // Twenty rows of 32 make 640 against a view of 210, so about six and a half rows fit: row 5 is
  // in view at once, row 13 is not.
  EXPECT_DOUBLE_EQ(t.contentHeight(), 20 * 32);

  ASSERT_TRUE(rowText(t, 1, "leaderName"));
  EXPECT_EQ(rowText(t, 1, "leaderName")->text(), "player1");
  EXPECT_EQ(rowText(t, 1, "leaderScore")->text(), "99");
  EXPECT_FALSE(isRed(*rowText(t, 1, "leaderName")));
  for (auto id : {"leaderRank", "leaderName", "leaderScore"}) EXPECT_TRUE(isRed(*rowText(t, 5, id))) << id;
  EXPECT_EQ(rowText(t, 5, "leaderRank")->text(), "5");
  r.h.screenshot("/tmp/tw-social-leaderboard.png");

  // The second own row, further down, once scrolled to.
  t.scrollToIndex(13);
  // Row 13 begins at 12 * 32 = 384, below the first view, so it is read only after the scroll has
  // had frames to take effect.
  r.h.frames(3);
  ASSERT_TRUE(rowText(t, 13, "leaderName"));
  EXPECT_TRUE(isRed(*rowText(t, 13, "leaderName")));
  EXPECT_FALSE(isRed(*rowText(t, 14, "leaderName")));

  // Touches under the overlay do nothing; the back sprite closes it.
  r.h.tapAt(300, 200);
  EXPECT_EQ(tw::test::Screen::touches, 0);
  ASSERT_TRUE(r.h.tap("id=back"));
  r.h.advance(400);
  EXPECT_EQ(r.overlay(), "");
}

TEST(Leaderboard, RepliesThatCarryNothingUsable) {
  struct Case {
    const char* name;
    // With nullopt the key is erased, and then no rank request may go out, so there is none to
    // answer.
    std::optional<std::string> userName;
    std::string rankReply, listReply;
    std::string rankText;
    // An empty array still brings the heads, with no rows under them; a reply that is no JSON
    // brings neither.
    bool heads;
    int rows;
  } cases[] = {
      {"no nick name", std::nullopt, "", "[]", "My Rank: --", true, 0},
      {"rank no number", "Ann", "n/a", "<html>error</html>", "My Rank: 0", false, 0},
      {"odd entries", "Ann", "3", R"([{"uid":"Ann","score":"12"},{"score":true},5])", "My Rank: 3", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocialRig r;
    if (c.userName) tw::savedData::existData["userName"] = *c.userName;
    else tw::savedData::existData.erase("userName");
    r.open("leaderboard", nullptr, false, 200);
    auto* lb = r.overlayAs<tw::leaderboard>();
    ASSERT_TRUE(lb);
    if (c.userName) r.reply(r.index("/api/pm.php"), c.rankReply);
    else EXPECT_TRUE(r.targets("/api/pm.php").empty());
    r.reply(r.index("/api/top.php"), c.listReply);
    r.h.frames(2);
    EXPECT_EQ(lb->rankText->text(), c.rankText);
    EXPECT_EQ(r.h.shown("text=RANK"), c.heads);
    // A list that was never made counts as no rows.
    EXPECT_EQ(lb->list ? lb->list->getNumRows() : 0, c.rows);
    // Three rows mark the odd entries: each entry keeps its row. The score sent as the string "12"
    // is shown as it is, and the missing uid gives an empty name.
    if (c.rows == 3) {
      EXPECT_TRUE(isRed(*rowText(*lb->list, 1, "leaderName")));
      EXPECT_EQ(rowText(*lb->list, 1, "leaderScore")->text(), "12");
      EXPECT_EQ(rowText(*lb->list, 2, "leaderName")->text(), "");
    }
  }
}

TEST(Leaderboard, EachOpeningAsksAnewAndShowsOnlyItsOwnReplies) {
  SocialRig r;
  tw::savedData::existData["userName"] = "Ann";
  r.open("leaderboard", nullptr, false, 200);
  // The index is taken while this opening's request is the latest, so the late reply can be aimed
  // at it after the close.
  const int firstTop = r.index("/api/top.php");
  composer::hideOverlay("fade", 200);
  r.h.advance(400);
  ASSERT_EQ(r.overlay(), "");
  r.reply(firstTop, topList(3, {}).dump());  // after the close: dropped
  r.reply(r.index("/api/pm.php"), "9");

  r.open("leaderboard", nullptr, false, 200);
  // Two in all, one for each opening: the second does not make do with what the first asked.
  EXPECT_EQ(r.targets("/api/top.php").size(), 2u);
  EXPECT_EQ(r.targets("/api/pm.php").size(), 2u);
  auto* lb = r.overlayAs<tw::leaderboard>();
  EXPECT_EQ(lb->rankText->text(), "My Rank: --");
  EXPECT_FALSE(lb->list);
  EXPECT_FALSE(r.h.shown("text=RANK"));
}
