// Downloaded pictures count only when they decode, the picture cache lasts across starts, and a bad
// picture heals at the next start once the server answers properly.
#include "ads_rig.h"

#include "core/savedData.h"
#include "platform/image_io.h"
#include "platform/storage.h"

using namespace tw;
using adstest::Reply;
namespace net = platform::network;
using platform::Dir;

namespace {

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void putBe32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
struct BitWriter {
  std::string out;
  std::uint32_t acc = 0;
  int n = 0;
  void put(std::uint32_t v, int count) {
    acc |= v << n;
    n += count;
    for (; n >= 8; n -= 8, acc >>= 8) out.push_back(char(acc & 0xFF));
  }
  void code(std::uint32_t c, int len) {
    std::uint32_t r = 0;
    for (int i = 0; i < len; ++i) r |= ((c >> i) & 1u) << (len - 1 - i);
    put(r, len);
  }
  std::string done() {
    if (n > 0) out.push_back(char(acc & 0xFF));
    return out;
  }
};

// A PNG of w x h in 1-bit grey, every row zero. The rows are deflated with the fixed codes as one literal
// zero and then matches of 258 at distance 1, so 20000 x 20000 takes about 300 KB and decodes whole. With
// rows false the image data is one zero byte: a header that promises far more than the file holds.
std::string blankPng(std::uint32_t w, std::uint32_t h, bool rows) {
  std::uint64_t raw = rows ? std::uint64_t(h) * (1 + (w + 7) / 8) : 1;
  BitWriter d;
  d.put(1, 1);  // last block
  d.put(1, 2);  // fixed codes
  d.code(0x30, 8);  // literal 0
  for (std::uint64_t left = raw - 1; left > 0;) {
    if (left >= 258) {
      d.code(0xC5, 8);  // length 258
      d.code(0, 5);     // distance 1
      left -= 258;
    } else {
      d.code(0x30, 8);
      --left;
    }
  }
  d.code(0, 7);  // end of block
  std::string idat = "\x78\x01" + d.done();
  putBe32(idat, std::uint32_t((raw % 65521) << 16 | 1));  // Adler-32 of zeros
  auto chunk = [](std::string& png, const char* type, const std::string& data) {
    putBe32(png, std::uint32_t(data.size()));
    std::string body = type + data;
    png += body;
    putBe32(png, crc32(body));
  };
  std::string ihdr;
  putBe32(ihdr, w);
  putBe32(ihdr, h);
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, filters, not interlaced
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

const char* kApps = "/api/a.php?cid=003013";  // the start-up feed (POST) and the list feed (GET)
const char* kWall = "/api/a.php?cid=004007";

struct Pictures : adstest::AdsRig {
  std::unique_ptr<tw::test::TempDir> docs = std::make_unique<tw::test::TempDir>(),
                                     cache = std::make_unique<tw::test::TempDir>();
  int events = 0;

  void SetUp() override {
    serveAll();  // the feeds name the server's addresses, so it must be up first
  }
  void serveAll() {
    if (!server) boot();
    serve("/i/good.png", {200, adstest::assetBytes("IMG/level1.png")});
    serve(kApps, {200, R"([{"name":"One","img":")" + url("/i/good.png") + R"(","url":"https://store.example/1"},)" +
                           R"({"name":"Two","img":")" + url("/i/two.png") + R"(","url":"https://store.example/2"}])"});
    serve(kWall, {200, R"([{"big_img":")" + url("/big/wall.png") + R"(","url":"https://store.example/w"}])"});
  }
  // One start of the game on the kept directories: the start-up feed, the interstitial and the list.
  void start() {
    boot(platform::BackendKind::Null, {docs->path(), cache->path()});
    logs.clear();
    events = 0;
    savedData::loadOrCreate();
    platform::runtime::addEventListener("iconsDownloadComplete", [this](platform::Event&) {
      ++events;
      return false;
    });
    appWall::getDataFromServer(url(kApps));
    myInterstitial = myAdsLib::interstitial("landscape", "rotate");
    myList = myAdsLib::list("landscape");
    ASSERT_TRUE(settleNetwork());
    h->frames(1);
  }
  std::string wallPicture() const { return net::md5Hex(url("/big/wall.png")) + ".png"; }
  std::string listIcon() const { return net::md5Hex(url("/i/two.png")) + ".png"; }
  bool isPicture(const std::string& name, Dir d) const {
    auto& s = platform::storage();
    return s.fileExists(name, d) && platform::pictureFault(s.path(name, d).string()).empty();
  }
  std::string rowIcon(int row) const {
    auto icon = myList->icons.at(row).lock();
    return icon && icon->texture() ? std::filesystem::path(icon->texture()->path).filename().string() : "";
  }
};

TEST_F(Pictures, BadRepliesAreNotKeptAndTheNextStartHeals) {
  std::string png = adstest::assetBytes("IMG/level2.png");
  std::string garbage(600, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 131 + 7) % 251);
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {{"200 with HTML", {200, "<html><body>502 Bad Gateway</body></html>"}},
               {"200 empty", {200, ""}},
               {"200 garbage", {200, garbage}},
               {"404", {404, "<html>not found</html>"}},
               {"truncated PNG", {200, png.substr(0, png.size() / 2)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    docs = std::make_unique<tw::test::TempDir>();
    cache = std::make_unique<tw::test::TempDir>();
    serveAll();
    serve("/i/two.png", c.reply);
    serve("/big/wall.png", c.reply);
    start();

    // Documents icons: the good one counts, the bad one is not kept and does not count.
    EXPECT_TRUE(isPicture("icon1.png", Dir::Documents));
    EXPECT_FALSE(platform::storage().fileExists("icon2.png", Dir::Documents));
    EXPECT_EQ(appWall::iconDownloads, 1);
    EXPECT_EQ(events, 0);
    // Interstitial: no picture kept, not ready, show refuses.
    EXPECT_FALSE(platform::storage().fileExists(wallPicture(), Dir::Temporary));
    EXPECT_FALSE(myInterstitial->isLoaded());
    myInterstitial->show();
    EXPECT_FALSE(myInterstitial->isShowing.value_or(false));
    // List: the row keeps the default icon and the entry never reaches the banner.
    EXPECT_FALSE(platform::storage().fileExists(listIcon(), Dir::Temporary));
    EXPECT_EQ(rowIcon(2).rfind("defaultIcon", 0), 0u) << rowIcon(2);
    EXPECT_EQ(myAdsLib::bannerIconIndices, std::vector<int>{1});

    // The server is fixed; an earlier version's HTML icon is still in the documents directory.
    serve("/i/two.png", {200, png});
    serve("/big/wall.png", {200, png});
    h->writeDoc("icon2.png", "<html></html>");
    start();
    EXPECT_EQ(logged("Icons missing, reload them"), 1);
    EXPECT_TRUE(isPicture("icon2.png", Dir::Documents));
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(myInterstitial->isLoaded());
    EXPECT_TRUE(isPicture(wallPicture(), Dir::Temporary));
    EXPECT_EQ(rowIcon(2), listIcon());
  }
}

// Pictures whose header names more than the screens use are refused from the header alone, wherever they
// come from: a download, a file kept from an earlier start, the drawing of a kept file.
TEST_F(Pictures, TooLargePicturesAreRefusedByTheirHeaderAndTheNextStartHeals) {
  std::string good = adstest::assetBytes("IMG/level2.png");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"20000 x 20000 of zero rows", blankPng(20000, 20000, true)},
               {"60000 x 60000 header only", blankPng(60000, 60000, false)}};
  ASSERT_LT(cases[0].bytes.size(), 400u * 1024);
  ASSERT_LT(cases[1].bytes.size(), 100u);
  auto refusedForSize = [this] {
    int n = 0;
    for (const auto& l : logs) n += l.find("larger than 2048 on a side") != std::string::npos;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    docs = std::make_unique<tw::test::TempDir>();
    cache = std::make_unique<tw::test::TempDir>();
    serveAll();
    serve("/i/two.png", {200, c.bytes});
    serve("/big/wall.png", {200, c.bytes});
    start();
    auto& s = platform::storage();
    EXPECT_FALSE(s.fileExists("icon2.png", Dir::Documents));
    EXPECT_EQ(appWall::iconDownloads, 1);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(s.fileExists(wallPicture(), Dir::Temporary));
    EXPECT_FALSE(myInterstitial->isLoaded());
    EXPECT_FALSE(s.fileExists(listIcon(), Dir::Temporary));
    EXPECT_EQ(rowIcon(2).rfind("defaultIcon", 0), 0u) << rowIcon(2);
    EXPECT_EQ(myAdsLib::bannerIconIndices, std::vector<int>{1});
    EXPECT_EQ(refusedForSize(), 3);

    // The drawing of a kept file reads its header first and draws nothing.
    h->writeDoc("icon2.png", c.bytes);
    auto drawn = platform::display::newImage(nullptr, s.path("icon2.png", Dir::Documents).string());
    EXPECT_FALSE(drawn->loaded());
    EXPECT_EQ(refusedForSize(), 4);

    // Kept by an earlier version, with the feeds unchanged and the server fixed: each is removed unread at
    // the next start and fetched again.
    std::ofstream(cache->path() / wallPicture(), std::ios::binary) << c.bytes;
    std::ofstream(cache->path() / listIcon(), std::ios::binary) << c.bytes;
    serve("/i/two.png", {200, good});
    serve("/big/wall.png", {200, good});
    start();
    EXPECT_EQ(refusedForSize(), 3);
    EXPECT_EQ(logged("Icons missing, reload them"), 1);
    EXPECT_TRUE(isPicture("icon2.png", Dir::Documents));
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(myInterstitial->isLoaded());
    EXPECT_TRUE(isPicture(wallPicture(), Dir::Temporary));
    EXPECT_TRUE(isPicture(listIcon(), Dir::Temporary));
    EXPECT_EQ(rowIcon(2), listIcon());
  }
}

TEST_F(Pictures, AnUnchangedFeedWithItsPictureCachedCostsOneRequestAcrossStarts) {
  serve("/i/two.png", {200, adstest::assetBytes("IMG/level2.png")});
  serve("/big/wall.png", {200, adstest::assetBytes("IMG/level1@2x.png")});
  start();
  ASSERT_TRUE(myInterstitial->isLoaded());
  EXPECT_EQ(hits("/big/wall.png"), 1);
  EXPECT_EQ(events, 1);

  // The cache directory is the one the harness gave, private to the program, and kept at quitting.
  auto dir = platform::storage().dir(Dir::Temporary);
  EXPECT_EQ(dir, cache->path());
  EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  int feedHits = hits(kWall);
  start();
  EXPECT_EQ(hits(kWall), feedHits + 1);
  EXPECT_EQ(hits("/big/wall.png"), 1);
  EXPECT_EQ(logged("image file exist"), 1);
  EXPECT_TRUE(myInterstitial->isLoaded());
  EXPECT_EQ(logged("these data load before, load local data"), 1);
  EXPECT_EQ(events, 1);
}

TEST_F(Pictures, TheInterstitialPictureKeepsItsShapeInTheFrame) {
  std::vector<uint8_t> rgba(480 * 320 * 4, 200);
  tw::test::TempDir scratch;
  auto path = scratch.path() / "wide.png";
  ASSERT_TRUE(platform::writeRGBAPNG(path.string(), 480, 320, rgba));
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  serve("/big/wall.png", {200, bytes.str()});
  start();
  ASSERT_TRUE(myInterstitial->isLoaded());
  auto& p = *myInterstitial->promoImg;
  EXPECT_DOUBLE_EQ(p.width(), 220);
  EXPECT_NEAR(p.height(), 220.0 * 320 / 480, 1e-9);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

}  // namespace
