// Voice files: stored under a generated name, served back byte for byte.
#include <regex>

#include "fixture.h"

namespace tw::server::testing {
namespace {

// The result is 16 header bytes plus the pattern, so wav(5000) has 5016 bytes. The size field
// stays zero, which the upload is expected to accept.
std::string wav(std::size_t dataBytes) {
  std::string w = "RIFF";
  w += std::string(4, '\0');
  w += "WAVEfmt ";
  for (std::size_t i = 0; i < dataBytes; ++i) w += static_cast<char>(i * 7 + 3);
  return w;
}

using Voice = ServerTest;

TEST_F(Voice, UploadThenDownloadGivesTheSameBytes) {
  const std::string body = wav(5000);
  // The name decodes to ../../evil.wav; none of it may show up in the stored name.
  Answer up = post("/chat/upload.php?name=..%2F..%2Fevil.wav", body);
  ASSERT_EQ(up.status, 200);
  const std::string base = server_->publicUrl();
  ASSERT_EQ(up.body.rfind(base + "/chat/files/", 0), 0u) << up.body;
  // 12 is the length of "/chat/files/", so what remains is the bare file name.
  std::string file = up.body.substr(base.size() + 12);
  EXPECT_TRUE(std::regex_match(file, std::regex("[0-9a-f]{32}\\.wav"))) << file;

  auto r = http_->Get(up.body.substr(base.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "audio/wav");
  EXPECT_EQ(r->body, body);

  Answer second = post("/chat/upload.php", body);
  EXPECT_NE(second.body, up.body);  // every upload gets its own name
}

TEST_F(Voice, RefusesBadUploads) {
  struct Case {
    std::string body;
    int status;
  } cases[] = {
      {"", 400},
      {"just some text, no sound", 400},
      {wav(64 * 1024), 413},  // beyond the limit
  };
  for (const auto& c : cases) {
    Answer a = post("/chat/upload.php", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.size();
    EXPECT_EQ(a.body, "error");
  }
  EXPECT_EQ(get("/chat/upload.php").status, 405);
  // A refused upload must leave nothing on disk, so the directory is checked after all the bad
  // requests have been sent.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "voice"));
}

}  // namespace
}  // namespace tw::server::testing
