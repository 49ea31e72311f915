/*
 * Saves, loads, copies and removes files through the shared storage object, with the documents
 * directory pointed at a temporary one for each test. Names that could leave a directory must be
 * refused, and damaged tables must load as far as they can be read, or as nothing. A failed save
 * may neither change the old file nor leave extra ones behind. Log lines are caught by the
 * fixture's sink, which is taken out again afterwards.
 */
#include "platform/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/log.h"
#include "support/temp_dir.h"

using platform::Dir;
using platform::storage;
using nlohmann::ordered_json;
using tw::test::TempDir;

namespace {

class ServicesStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Kept because storage() is shared by the whole program; TearDown points it back before the
    // temporary directory goes away.
    previous_ = storage().dir(Dir::Documents);
    storage().setDocumentsDir(docs_.path());
    oldSink_ = platform::setLogSink([this](const std::string& l) { logged_.push_back(l); });
  }
  void TearDown() override {
    storage().setDocumentsDir(previous_);
    platform::setLogSink(oldSink_);
  }
  // Goes around storage on purpose, so tests can plant bytes that saveTable() would not write. The
  // stream closes at the end of the statement, so the file can be read at once.
  void writeRaw(const std::string& name, const std::string& bytes) {
    std::ofstream(docs_.path() / name, std::ios::binary) << bytes;
  }

  TempDir docs_;
  std::filesystem::path previous_;
  platform::LogSink oldSink_;
  std::vector<std::string> logged_;
};

TEST_F(ServicesStorageTest, PathRefusesNamesThatEscape) {
  // "a/../b" would stay inside the directory but is refused too: a ".." part is not allowed even
  // where it does no harm. A leading "./" is fine.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"savedData.json", true}, {"outbox/mail.txt", true}, {"./a.txt", true},
      {"", false},              {"..", false},             {"../x", false},
      {"a/../../x", false},     {"a/../b", false},         {"/etc/passwd", false},
      {".", false},
  };
  for (const auto& c : cases) {
    auto p = storage().path(c.name, Dir::Documents);
    EXPECT_EQ(!p.empty(), c.ok) << c.name;
    if (c.ok) {
      // rfind with position 0 looks only at the start, so this asks whether the path begins with
      // the documents directory.
      EXPECT_EQ(p.parent_path().string().rfind(docs_.path().string(), 0), 0u) << c.name;
    }
  }
  EXPECT_FALSE(storage().writeFile("../escape.txt", Dir::Documents, "x"));
  EXPECT_FALSE(std::filesystem::exists(docs_.path().parent_path() / "escape.txt"));
}

TEST_F(ServicesStorageTest, TableRoundTripKeepsKeyOrderAndUnknownKeys) {
  // The keys are out of alphabetical order, also in the nested object, so a table that sorted them
  // would fail the comparison below.
  ordered_json t;
  t["zeta"] = 1;
  t["isSoundOn"] = true;
  t["alpha"] = ordered_json::array({1, 2, 3});
  t["somethingNew"] = {{"b", "x"}, {"a", nullptr}};
  t["name"] = "Cantrel_4242";
  ASSERT_TRUE(storage().saveTable(t, "savedData.json"));
  EXPECT_TRUE(storage().fileExists("savedData.json"));

  auto back = storage().loadTable("savedData.json");
  ASSERT_TRUE(back.has_value());
  // Comparing the dumped text also compares the order of the keys, at every level.
  EXPECT_EQ(back->dump(), t.dump());
  std::vector<std::string> keys;
  for (auto& [k, v] : back->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "isSoundOn", "alpha", "somethingNew", "name"}));
}

TEST_F(ServicesStorageTest, BadFilesLoadAsNothing) {
  // Well-formed JSON is not enough: an array, a number or a string at the top level is no table.
  // The garbled case gives its length, 5, because it starts with a zero byte that would otherwise
  // end the string.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"garbled", std::string("\x00\xff\xfe{{", 5)},
      {"empty", ""},
      {"array", "[1,2,3]"},
      {"number", "42"},
      {"text", R"("{\"a\":1}")"},
  };
  for (const auto& c : cases) {
    writeRaw("savedData.json", c.bytes);
    std::optional<ordered_json> t;
    EXPECT_NO_THROW(t = storage().loadTable("savedData.json")) << c.what;
    EXPECT_FALSE(t.has_value()) << c.what;
  }
  // An object cut short or followed by junk keeps the members that can be read.
  for (const char* bytes : {R"({"isSoundOn": true, "a": 1, "stage)", R"({"isSoundOn":true,"a":1} xyz)"}) {
    writeRaw("savedData.json", bytes);
    // Counts the pieces that had to be dropped: the half-written "stage" key in the first text,
    // the trailing junk in the second. Both keep isSoundOn and a.
    std::size_t unreadable = 0;
    EXPECT_EQ(storage().loadTable("savedData.json", Dir::Documents, &unreadable),
              ordered_json::parse(R"({"isSoundOn":true,"a":1})")) << bytes;
    EXPECT_EQ(unreadable, 1u) << bytes;
  }
  writeRaw("savedData.json", cases[std::size(cases) - 1].bytes);
  // keepAside() moves the file to another name and returns that name. The bytes stay the same, the
  // old name becomes free, and a second call finds nothing and returns an empty string.
  std::string aside = storage().keepAside("savedData.json");
  ASSERT_FALSE(aside.empty());
  EXPECT_FALSE(storage().fileExists("savedData.json"));
  EXPECT_EQ(storage().readFile(aside, Dir::Documents), cases[std::size(cases) - 1].bytes);
  EXPECT_TRUE(storage().keepAside("savedData.json").empty());
  EXPECT_FALSE(storage().loadTable("missing.json").has_value());
  EXPECT_FALSE(storage().fileExists("missing.json"));
}

TEST_F(ServicesStorageTest, FailedSaveLeavesOldFileWhole) {
  ordered_json old = {{"totalWin", 7}};
  ASSERT_TRUE(storage().saveTable(old, "savedData.json"));
  // The exact bytes are kept, so that the check below notices any rewrite of the file, even one
  // with equal content in another layout.
  std::string before = *storage().readFile("savedData.json", Dir::Documents);

  // The parent of the target is a file, so nothing can be written there.
  writeRaw("blocker", "not a directory");
  EXPECT_FALSE(storage().saveTable({{"totalWin", 8}}, "blocker/savedData.json"));

  // The documents directory itself points below a file: the old file is untouched.
  storage().setDocumentsDir(docs_.path() / "blocker" / "sub");
  EXPECT_FALSE(storage().saveTable({{"totalWin", 9}}, "savedData.json"));
  // The real directory has to be set again before the old file can be read back.
  storage().setDocumentsDir(docs_.path());

  EXPECT_EQ(*storage().readFile("savedData.json", Dir::Documents), before);
  // No temporary files are left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(docs_.path())) {
    (void)e;
    ++entries;
  }
  // The two entries are savedData.json and blocker; a leftover temporary file would make it three.
  EXPECT_EQ(entries, 2);
}

TEST_F(ServicesStorageTest, SaveReplacesWholeFile) {
  // The first table is far longer than the second, so writing over it in place would leave old
  // bytes after {"b":1}.
  ASSERT_TRUE(storage().saveTable({{"a", std::string(5000, 'x')}}, "t.json"));
  ASSERT_TRUE(storage().saveTable({{"b", 1}}, "t.json"));
  EXPECT_EQ(*storage().readFile("t.json", Dir::Documents), R"({"b":1})");
}

TEST_F(ServicesStorageTest, FileOperations) {
  ASSERT_TRUE(storage().writeFile("voice.3gp", Dir::Temporary, "abc"));
  EXPECT_TRUE(storage().fileExists("voice.3gp", Dir::Temporary));
  auto attrs = storage().attributes("voice.3gp", Dir::Temporary);
  ASSERT_TRUE(attrs.has_value());
  EXPECT_EQ(attrs->size, 3);
  // Rules out a time left at zero.
  EXPECT_GT(attrs->modificationTime, 1600000000);
  EXPECT_FALSE(storage().attributes("none", Dir::Temporary).has_value());

  EXPECT_TRUE(storage().copyFile("voice.3gp", Dir::Temporary, "copy.bin", Dir::Documents));
  EXPECT_EQ(storage().readFile("copy.bin", Dir::Documents), "abc");
  EXPECT_TRUE(storage().renameFile("copy.bin", "moved.bin", Dir::Documents));
  EXPECT_FALSE(storage().fileExists("copy.bin"));
  EXPECT_TRUE(storage().excludeFromBackup("moved.bin", Dir::Documents));
  EXPECT_TRUE(storage().removeFile("moved.bin", Dir::Documents));
  // The call needs an existing file, so it fails once the file has been removed.
  EXPECT_FALSE(storage().excludeFromBackup("moved.bin", Dir::Documents));
  EXPECT_FALSE(storage().readFile("moved.bin", Dir::Documents).has_value());
  // The temporary directory is shared by the whole run and is not swapped by the fixture, so the
  // test removes its own file.
  EXPECT_TRUE(storage().removeFile("voice.3gp", Dir::Temporary));
}

TEST_F(ServicesStorageTest, TemporaryDirectoryIsPrivate) {
  auto tmp = storage().dir(Dir::Temporary);
  ASSERT_FALSE(tmp.empty());
  struct stat st {};
  ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may read, write or enter the directory.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(storage().dir(Dir::Temporary), tmp);  // one directory for the run
}

TEST_F(ServicesStorageTest, ResourceDirectoryIsSettable) {
  // The fixture saves only the documents directory, so this test has to keep and restore the
  // resource directory itself.
  auto old = storage().dir(Dir::Resource);
  EXPECT_FALSE(old.empty());
  storage().setResourceDir(docs_.path());
  writeRaw("res.txt", "r");
  EXPECT_EQ(storage().readFile("res.txt", Dir::Resource), "r");
  storage().setResourceDir(old);
}

}  // namespace
