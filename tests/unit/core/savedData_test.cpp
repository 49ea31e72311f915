/*
 * Checks how the saved record is read, repaired and written back. complete() repairs a JSON object
 * in place, loadOrCreate() and save() carry the record between the file and the shared existData,
 * and the typed readers cope with a bad record that nobody has repaired. Tests of the file write
 * raw bytes, load them, and compare memory, disk and any copy kept aside as ".bad-N". Tests of the
 * readers assign existData directly and touch no file.
 */
#include "core/savedData.h"

#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core_fixture.h"

using namespace tw::savedData;
using Json = nlohmann::ordered_json;

class CoreSavedRecord : public CoreFiles {
protected:
  // Parses the file anew at each call, so it shows what is on disk and not what existData holds.
  // The ordered JSON type keeps the keys in file order, which the checks on key order need.
  Json file() const { return Json::parse(read(FILE_NAME)); }
};

TEST_F(CoreSavedRecord, FirstLaunchWritesExactlyTheDefaults) {
  loadOrCreate();
  Json saved = file();
  // The keys are collected in sequence and compared as a list, so a key that is added, missing or
  // moved fails the test.
  std::vector<std::string> keys;
  for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"isSoundOn", "isAdsActive", "achievementShow", "totalWin", "totalLose",
                                            "stage1", "stage2", "stage3", "stage4", "purchasesData", "defaultMsgs"}));
  EXPECT_EQ(saved["isSoundOn"], true);
  EXPECT_EQ(saved["isAdsActive"], false);
  EXPECT_EQ(saved["achievementShow"], false);
  EXPECT_EQ(saved["totalWin"], 0);
  EXPECT_EQ(saved["stage4"], 1);
  EXPECT_EQ(saved["purchasesData"], Json::array({1, 1, 1}));
  ASSERT_EQ(saved["defaultMsgs"].size(), 11u);
  EXPECT_EQ(saved["defaultMsgs"][3], "Hey, are you still playing, buddy");
  EXPECT_EQ(saved["defaultMsgs"].get<std::vector<std::string>>(), tw::catalogue::defaultMsgs);
  EXPECT_EQ(existData, saved);
}

TEST_F(CoreSavedRecord, LoadKeepsValuesOrderAndUnknownKeys) {
  write(FILE_NAME,
        R"({"zExtra":{"a":[1,2]},"isSoundOn":false,"isAdsActive":true,"achievementShow":false,"totalWin":7,)"
        R"("totalLose":2,"stage1":5,"stage2":1,"stage3":1,"stage4":15,"purchasesData":[12,1,1],)"
        R"("defaultMsgs":["a","b","c","d","e","f","g","h","i","j","k"],"userName":"Ann","stage1Res":[3,null,2]})");
  // The whole text is compared after loading, so even a rewrite with the same values but other
  // spacing would show.
  std::string before = read(FILE_NAME);
  loadOrCreate();
  EXPECT_EQ(existData["isSoundOn"], false);
  EXPECT_EQ(existData["stage1Res"], Json::parse("[3,null,2]"));
  EXPECT_EQ(existData.begin().key(), "zExtra");
  EXPECT_EQ(read(FILE_NAME), before);  // nothing to complete, nothing rewritten

  existData["defaultMsgs"][4] = "Edited";
  existData["totalWin"] = 8;
  ASSERT_TRUE(save());
  // Loading replaces existData with what the file holds, so the edits seen below have been through
  // the disk.
  loadOrCreate();
  EXPECT_EQ(existData["defaultMsgs"][4], "Edited");
  EXPECT_EQ(existData["defaultMsgs"][5], "f");
  EXPECT_EQ(existData["totalWin"], 8);
  EXPECT_EQ(existData["zExtra"], Json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(file().begin().key(), "zExtra");
}

TEST_F(CoreSavedRecord, MissingAndIllTypedKeysAreCompleted) {
  // Numbers are brought into range: counts run from 0 to INT32_MAX, stages from 1 to 15 and cues
  // from 1 to 160. The purchases always end up with three entries: in [999,"x",2,7], 999 becomes
  // 160, "x" becomes 1, 2 stays and 7 is cut off.
  struct Case { const char* key; std::string json; Json want; } cases[] = {
      {"isSoundOn", R"("yes")", true},
      {"isAdsActive", "1", false},
      {"totalWin", R"("12")", 12},  // whole numbers written as text by an earlier version
      {"totalWin", R"("-4")", 0},
      {"totalWin", R"(" 12")", 0},
      {"totalWin", R"("12x")", 0},
      {"totalWin", R"("99999999999999999999")", 0},
      {"totalWin", "12.0", 12},
      {"totalWin", "12.5", 12},  // a count written with a fraction keeps its whole part
      {"totalWin", "11.9999999", 12},
      {"totalWin", "1e300", INT32_MAX},
      {"totalLose", "-3", 0},
      {"stage2", "40", 15},
      {"stage3", "0", 1},
      {"stage4", "null", 1},
      {"purchasesData", "[5]", Json::array({5, 1, 1})},
      {"purchasesData", R"({"1":2})", Json::array({1, 1, 1})},
      {"purchasesData", R"([999,"x",2,7])", Json::array({160, 1, 2})},
      {"purchasesData", R"(["4","2",3])", Json::array({4, 2, 3})},
  };
  for (const auto& c : cases) {
    // Each case spoils one key of an otherwise full record, so a true answer from complete() can
    // only come from that key. For 12.0 that answer is the real test, since the JSON library finds
    // 12.0 and 12 equal.
    Json r = defaults();
    r[c.key] = Json::parse(c.json);
    EXPECT_TRUE(complete(r)) << c.key << " " << c.json;
    EXPECT_EQ(r[c.key], c.want) << c.key << " " << c.json;
  }

  Json phrases = defaults();
  // Phrases are repaired one by one: the text at 0 stays, the number and the null take the
  // built-in phrase of their own position, and the list is filled up to 11.
  phrases["defaultMsgs"] = Json::parse(R"(["mine", 3, null])");
  complete(phrases);
  ASSERT_EQ(phrases["defaultMsgs"].size(), 11u);
  EXPECT_EQ(phrases["defaultMsgs"][0], "mine");
  EXPECT_EQ(phrases["defaultMsgs"][1], "Nice shot!!!");
  EXPECT_EQ(phrases["defaultMsgs"][10], "I'm female, and you?");

  // Optional keys with the wrong type are dropped; their readers treat them as absent.
  Json optional = defaults();
  optional["userName"] = 42;
  optional["stage2Res"] = "three";
  // Unusable results turn into null instead of being removed, so the entries after them keep their
  // positions.
  optional["stage3Res"] = Json::parse("[2, 9, \"x\", null]");
  optional["appUrl"] = Json::parse("[\"http://a\", 3]");
  complete(optional);
  EXPECT_FALSE(optional.contains("userName"));
  EXPECT_FALSE(optional.contains("stage2Res"));
  EXPECT_FALSE(optional.contains("appUrl"));
  EXPECT_EQ(optional["stage3Res"], Json::parse("[2, null, null, null]"));

  // The opposite of the cases above: a record that needs nothing must be reported as unchanged.
  Json fine = defaults();
  EXPECT_FALSE(complete(fine));
}

TEST_F(CoreSavedRecord, PartialFileIsCompletedAndSaved) {
  // Only keys missing: completed and saved, nothing kept aside.
  write(FILE_NAME, R"({"totalWin":4,"custom":"kept"})");
  loadOrCreate();
  Json saved = file();
  EXPECT_EQ(saved["totalWin"], 4);
  EXPECT_EQ(saved["custom"], "kept");
  EXPECT_EQ(saved["isSoundOn"], true);
  EXPECT_EQ(saved["defaultMsgs"].size(), 11u);
  // The key that was in the file still comes first, so the missing ones were added behind it.
  EXPECT_EQ(saved.begin().key(), "totalWin");
  EXPECT_FALSE(std::filesystem::exists(doc(std::string(FILE_NAME) + ".bad-1")));
}

TEST_F(CoreSavedRecord, ChangingAPresentValueKeepsTheOriginalAsideFirst) {
  const std::string original = R"({"totalWin":"7","stage1":"x","purchasesData":[3,1,1]})";
  write(FILE_NAME, original);
  // Here values that were present have to change, unlike a file that only lacks keys, so the
  // original text must be kept before the repaired record takes its place.
  loadOrCreate();
  EXPECT_EQ(existData["totalWin"], 7) << "a whole number written as text is read";
  EXPECT_EQ(existData["stage1"], 1);
  // Cue 3 needs 3 * 2 = 6 wins. The count was text in the file, so the cue stays equipped only
  // because "7" was read as a number.
  EXPECT_EQ(equippedCue(), 3) << "7 wins open cue 3";
  EXPECT_EQ(read(std::string(FILE_NAME) + ".bad-1"), original);
  EXPECT_EQ(file()["totalWin"], 7);
  // The completed record loads again without another copy.
  loadOrCreate();
  EXPECT_FALSE(std::filesystem::exists(doc(std::string(FILE_NAME) + ".bad-2")));
}

TEST_F(CoreSavedRecord, EquippedCueFallsBackToCueOneUnlessEarned) {
  // Cue n needs 3 * (n - 1) wins: cue 5 needs 12 and cue 160 needs 477. Cue 161 does not exist,
  // and even 9999 wins give cue 1 for it, not the nearest cue, 160.
  struct Case { const char* record; int want; } cases[] = {
      {R"({"totalWin":6,"purchasesData":[3,1,1]})", 3},
      {R"({"totalWin":6,"purchasesData":[4,1,1]})", 1},  // cue 4 needs 9 wins
      {R"({"totalWin":0,"purchasesData":[999,1,1]})", 1},
      {R"({"totalWin":9999,"purchasesData":[161,1,1]})", 1},
      {R"({"totalWin":9999,"purchasesData":[160,1,1]})", 160},
      {R"({"totalWin":"30","purchasesData":["5"]})", 5},
      {R"({"totalWin":30,"purchasesData":[0]})", 1},
      {R"({"totalWin":30,"purchasesData":[]})", 1},
      {R"({"totalWin":30,"purchasesData":"5"})", 1},
      {R"({"totalWin":-5,"purchasesData":[2]})", 1},
      {R"({})", 1},
  };
  for (const auto& c : cases) {
    // The record is assigned without complete(), so equippedCue() itself has to cope with numbers
    // written as text, short lists and missing keys.
    existData = Json::parse(c.record);
    EXPECT_EQ(equippedCue(), c.want) << c.record;
  }
}

TEST_F(CoreSavedRecord, UnfinishedSavesAreRemovedAtStart) {
  write(FILE_NAME, defaults().dump());
  // Leftovers are known by a dot, the record's file name and ".tmp-" with any ending. The file of
  // another name below has the same form and must survive, and so must the finished record.
  write(std::string(".") + FILE_NAME + ".tmp-a1B2c3", R"({"totalWin":)");
  write(std::string(".") + FILE_NAME + ".tmp-Zz9", "");
  write(".other.json.tmp-abc123", "not ours");
  loadOrCreate();
  EXPECT_FALSE(std::filesystem::exists(doc(std::string(".") + FILE_NAME + ".tmp-a1B2c3")));
  EXPECT_FALSE(std::filesystem::exists(doc(std::string(".") + FILE_NAME + ".tmp-Zz9")));
  EXPECT_TRUE(std::filesystem::exists(doc(".other.json.tmp-abc123")));
  EXPECT_EQ(existData, defaults());
}

TEST_F(CoreSavedRecord, AnUnreadableValueTakesItsDefaultAndTheRestIsKept) {
  const std::size_t deep = 100000;  // well-formed, but nested far deeper than any record
  const std::string nested = std::string(deep, '[') + std::string(deep, ']');
  // One bad value must not cost the others. The nested value is dropped with its key, 1e400 is too
  // large for a double and gives way to the default 0, and the text that is cut short still yields
  // the three keys before the cut. 12.5 can be read, but changing it to 12 also calls for a copy.
  struct Case {
    std::string bytes;
    int totalWin, stage1, totalLose;
  } cases[] = {
      {R"({"totalWin":12,"stage1":5,"zz":)" + nested + "}", 12, 5, 0},
      {R"({"totalWin":12,"stage1":5,"totalLose":1e400})", 12, 5, 0},
      {R"({"totalWin":12.5})", 12, 1, 0},
      {R"({"totalWin":3,"stage1":4,"totalLose":2,"isSo)", 3, 4, 2},  // cut short
  };
  int n = 0;
  for (const auto& c : cases) {
    // The trace is cut to 60 characters because the first case is over 200,000 long.
    SCOPED_TRACE(c.bytes.substr(0, 60));
    write(FILE_NAME, c.bytes);
    loadOrCreate();
    // The cases share one directory, so each load must take the next number and leave the earlier
    // copies alone.
    const std::string aside = std::string(FILE_NAME) + ".bad-" + std::to_string(++n);
    EXPECT_EQ(read(aside), c.bytes);
    for (const Json& r : {existData, file()}) {
      EXPECT_EQ(r["totalWin"], c.totalWin);
      EXPECT_EQ(r["stage1"], c.stage1);
      EXPECT_EQ(r["totalLose"], c.totalLose);
      EXPECT_EQ(r["isSoundOn"], true);
      EXPECT_FALSE(r.contains("zz"));
    }
  }
}

TEST_F(CoreSavedRecord, UnreadableFileIsKeptAside) {
  // Two of these are valid JSON but no object: a list and a quoted string. The binary text is
  // built with its length, 3, because it begins with a zero byte, where a plain C string would
  // already end.
  const std::string garbled[] = {"[1,2,3]", std::string("\x00\xFF\xFE", 3), "", "totalWin: 3", R"(  "{}")"};
  int n = 0;
  for (const auto& bytes : garbled) {
    ++n;
    write(FILE_NAME, bytes);
    loadOrCreate();
    std::string aside = std::string(FILE_NAME) + ".bad-" + std::to_string(n);
    ASSERT_TRUE(std::filesystem::exists(doc(aside))) << aside;
    EXPECT_EQ(read(aside), bytes);
    // With no usable key in the file, the record in memory and the one on disk are the plain
    // defaults.
    EXPECT_EQ(existData, defaults());
    EXPECT_EQ(file(), defaults());
  }
  // Earlier kept files are never overwritten.
  EXPECT_EQ(read(std::string(FILE_NAME) + ".bad-1"), garbled[0]);
}

TEST_F(CoreSavedRecord, TypedReadersGiveTheFirstLaunchValueForWhatIsMissingOrIllTyped) {
  const std::string& builtIn0 = tw::catalogue::defaultMsgs[0];
  // The second record mixes the cases: "12" is read as 12, 4.5 as 4, and 40 is brought down to
  // stage 15, while the phrase and the purchase of the wrong type take the default of their own
  // position. Its empty user name counts as none.
  struct Case {
    const char* record;
    bool sound, ads;
    int win, lose, stage2;
    std::vector<int> purchases;
    std::string msg0, msg1, name;
  } cases[] = {
      {"{}", true, false, 0, 0, 1, {1, 1, 1}, builtIn0, tw::catalogue::defaultMsgs[1], "Guest"},
      {R"({"isSoundOn":false,"isAdsActive":"yes","totalWin":"12","totalLose":4.5,"stage2":40,)"
       R"("purchasesData":[3,"x"],"defaultMsgs":["mine",3],"userName":""})",
       false, false, 12, 4, 15, {3, 1, 1}, "mine", tw::catalogue::defaultMsgs[1], "Guest"},
      {R"({"isAdsActive":true,"totalWin":-2,"defaultMsgs":"x","userName":"Ann"})", true, true, 0, 0, 1, {1, 1, 1},
       builtIn0, tw::catalogue::defaultMsgs[1], "Ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // complete() is not called here, so the readers have to find these values by themselves,
    // without the record being repaired first.
    existData = Json::parse(c.record);
    EXPECT_EQ(isSoundOn(), c.sound);
    EXPECT_EQ(isAdsActive(), c.ads);
    EXPECT_EQ(totalWin(), c.win);
    EXPECT_EQ(totalLose(), c.lose);
    EXPECT_EQ(stageOpen(2), c.stage2);
    EXPECT_EQ(purchasesData(), c.purchases);
    const auto msgs = defaultMsgs();
    // The size is asserted first, because the two lines after it index into the list.
    ASSERT_EQ(msgs.size(), 11u);
    EXPECT_EQ(msgs[0], c.msg0);
    EXPECT_EQ(msgs[1], c.msg1);
    EXPECT_EQ(userName("Guest"), c.name);
  }
}
