// The picture header reader: what the asset generator writes reads at the size it decodes to; forged and
// other formats are refused before any decoder sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image_io.h"

using namespace platform;

namespace {

// Runs the header reader over the .png and .jpg files below the asset folder, which is
// TW_RESOURCE_DIR or, when that is unset, the working directory. The first test compares each
// header with the file extension and with the verdict of pictureFault. The second loads two
// pictures as bytes, checks the layout its fixed offsets rely on, and expects no result for
// damaged copies and for other formats.
std::filesystem::path assets() {
  const char* dir = std::getenv("TW_RESOURCE_DIR");
  return dir ? dir : ".";
}

std::string bytesOf(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Works on its own copy, so the caller's picture stays whole and calls can be nested to change two
// bytes; at must be below s.size().
std::string withByte(std::string s, std::size_t at, unsigned char v) {
  s[at] = char(v);
  return s;
}

TEST(PictureHeader, EveryGeneratedPictureReadsAtTheSizeItDecodesTo) {
  int seen = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(assets())) {
    auto ext = e.path().extension();
    if (ext != ".png" && ext != ".jpg") continue;
    SCOPED_TRACE(e.path().string());
    ++seen;
    auto h = readPictureHeaderFile(e.path().string());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->format, ext == ".png" ? PictureFormat::Png : PictureFormat::Jpeg);
    std::string fault = pictureFault(e.path().string());
    // A picture over the side limit still has a readable header; it is pictureFault that turns it
    // down.
    if (h->width <= kMaxPictureSide && h->height <= kMaxPictureSide) EXPECT_EQ(fault, "");
    else EXPECT_NE(fault.find("larger than"), std::string::npos) << fault;
  }
  // Without this, a wrong or empty folder would pass with nothing checked.
  EXPECT_GT(seen, 50);
}

TEST(PictureHeader, ForgedAndOtherFormatsAreRefused) {
  const std::string png = bytesOf(assets() / "adsAssets/navBar.png");
  const std::string jpg = bytesOf(assets() / "IMG/menuBG.jpg");
  ASSERT_EQ(png.substr(12, 4), "IHDR");
  ASSERT_EQ(png.substr(37, 4), "IDAT") << "the generator's PNG has changed its layout";
  std::size_t sof = jpg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  ASSERT_EQ(jpg.substr(2, 2), "\xff\xe0");

  auto png2 = readPictureHeader(png);
  ASSERT_TRUE(png2);
  auto jpg2 = readPictureHeader(jpg);
  ASSERT_TRUE(jpg2);
  EXPECT_EQ(jpg2->format, PictureFormat::Jpeg);

  // PNG offsets: IHDR has its type at 12 and its width at 16; the next chunk's length is at 33 to
  // 36, so 0xFF at 34 claims at least 0xFF0000 bytes. JPEG offsets from sof: frame type at +1,
  // sample bits at +4, height at +5 and +6, component count at +9.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"PNG chunk claiming 16 MB", withByte(png, 34, 0xFF)},
      {"PNG cut before IEND", png.substr(0, png.size() - 12)},
      {"PNG without IDAT", std::string(png).replace(37, 4, "IDAx")},
      {"PNG of width 0", std::string(png).replace(16, 4, std::string(4, '\0'))},
      {"PNG with IHDR not first", std::string(png).replace(12, 4, "tEXt")},
      {"JPEG lossless", withByte(jpg, sof + 1, 0xC3)},
      {"JPEG arithmetic", withByte(jpg, sof + 1, 0xC9)},
      {"JPEG of 12 bits", withByte(jpg, sof + 4, 12)},
      {"JPEG of 4 components", withByte(jpg, sof + 9, 4)},
      {"JPEG of height 0", withByte(withByte(jpg, sof + 5, 0), sof + 6, 0)},
      {"JPEG with a byte between segments", jpg.substr(0, 20) + '\0' + jpg.substr(20)},
      {"JPEG scan before the frame header", "\xff\xd8\xff\xda" + jpg.substr(4)},
      {"JPEG cut before the frame header", jpg.substr(0, sof)},
      {"GIF", "GIF89a\x10\x00\x10\x00\x80\x00\x00" + std::string(64, '\0')},
      {"BMP", "BM" + std::string(64, '\0')},
      {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" height=\"60000\"/>"},
      {"HTML", "<html><body>502 Bad Gateway</body></html>"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(readPictureHeader(c.bytes));
  }
}

}  // namespace
