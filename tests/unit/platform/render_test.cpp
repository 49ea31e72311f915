// Drawing on the offscreen backend, checked by reading a few pixels of small fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/image_io.h"
#include "support/temp_dir.h"

using namespace platform;

namespace {
// Draws small scenes through the real renderer and compares single pixels with colours worked out
// by hand. For each test the fixture starts the app on the offscreen backend and shuts it down
// afterwards, so a test begins with a fresh stage. A test puts objects on the stage, calls draw(),
// and only then reads pixels with at(), which takes content points; changes made after a draw()
// show after the next one. Pictures needed as input are written by picture() into a scratch folder
// that belongs to the fixture.
struct RenderTest : ::testing::Test {
  tw::test::TempDir scratch{"tw-render-"};
  const std::filesystem::path dir = scratch.path();
  void SetUp() override {
    // The final 0 keeps a driver already set in the environment. It has to be set before init(),
    // which starts the video backend.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    AppOptions o;
    o.backend = BackendKind::Offscreen;
    app().init(o);
    if (!app().hasPixels()) GTEST_SKIP() << "no offscreen GL on this machine";
  }
  void TearDown() override {
    app().shutdown();
  }
  // Pixel at a content point (the output is 1136 x 640: two pixels per point).
  Color at(double x, double y) {
    // A failed read is reported without stopping the test, because gtest's fatal ASSERT macros
    // cannot be used in a function that returns a value.
    Color c;
    EXPECT_TRUE(app().renderer().readPixel(int(x * 2), int(y * 2), c));
    return c;
  }
  std::string picture(const std::string& name, int w, int h, auto fn) {
    // Four bytes per pixel, rows from the top without padding: pixel (x, y) starts at (y * w + x)
    // * 4. Channels must lie in 0 to 1, as the conversion to a byte does not clamp.
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Color c = fn(x, y);
        uint8_t* p = &px[size_t((y * w + x) * 4)];
        p[0] = uint8_t(c.r * 255); p[1] = uint8_t(c.g * 255); p[2] = uint8_t(c.b * 255); p[3] = uint8_t(c.a * 255);
      }
    auto path = (dir / name).string();
    EXPECT_TRUE(writeRGBAPNG(path, w, h, px));
    return path;
  }
};

// Alpha is not compared. The default tolerance of 0.06 is about 15 of 255 steps, which leaves room
// for rounding and blending.
void expectColor(Color got, Color want, const char* what, float tol = 0.06f) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}
}  // namespace

TEST_F(RenderTest, SolidRadialAndLinearFills) {
  auto solid = display::newRect(&display::stage(), 50, 50, 60, 60);
  solid->setFillColor(1, 0, 0);
  auto radial = display::newRect(&display::stage(), 200, 100, 100, 100);
  radial->setFill(Paint::radial({1, 1, 1, 1}, {0, 0, 0, 1}, 0.5, 0.5, 0.1, 0.5));
  auto linear = display::newRect(&display::stage(), 400, 100, 100, 100);
  linear->setFill(Paint::linear({0, 0, 1, 1}, {0, 1, 0, 1}));
  app().draw();
  expectColor(at(50, 50), {1, 0, 0, 1}, "solid centre");
  expectColor(at(200, 100), {1, 1, 1, 1}, "radial centre");
  // x = 152 is 48 points from the centre, just short of the outer radius of 50, so the ramp is not
  // quite black there and the tolerance is wider.
  expectColor(at(152, 100), {0, 0, 0, 1}, "radial rim", 0.1f);
  Color top = at(400, 53), bottom = at(400, 147);
  EXPECT_GT(top.b, 0.8f);
  EXPECT_GT(bottom.g, 0.8f);
  expectColor(at(10, 10), {0, 0, 0, 1}, "background");
}

TEST_F(RenderTest, MaskShowsOnlyWhereTheMaskIsWhite) {
  // 40 x 40 mask: a white disc of radius 15 on black.
  auto mask = picture("disc_mask.png", 40, 40, [](int x, int y) {
    // Pixel indices run from 0 to 39, so the middle is 19.5; 225 is the radius 15 squared.
    double dx = x - 19.5, dy = y - 19.5;
    return dx * dx + dy * dy < 225 ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1};
  });
  auto g = display::newGroup(&display::stage());
  g->x = 100;
  g->y = 100;
  auto r = display::newRect(g.get(), 0, 0, 80, 80);
  r->setFillColor(0, 1, 0);
  g->setMask(mask);
  app().draw();
  expectColor(at(100, 100), {0, 1, 0, 1}, "inside the disc");
  // 18 points out is past the disc's radius of 15 but within the mask's half width of 20; 30 is
  // past the mask but still within the rectangle's half width of 40.
  expectColor(at(100 + 18, 100), {0, 0, 0, 1}, "outside the disc, inside the mask picture");
  expectColor(at(100 + 30, 100), {0, 0, 0, 1}, "outside the mask picture");
  // Moving and scaling the mask moves what shows.
  g->maskX = 20;
  // At half scale the disc has a radius of 7.5 and is centred on x = 120, so it shows 112.5 to
  // 127.5 and the old centre at 100 goes dark.
  g->maskScaleX = g->maskScaleY = 0.5;
  app().draw();
  expectColor(at(120, 100), {0, 1, 0, 1}, "moved mask centre");
  expectColor(at(100, 100), {0, 0, 0, 1}, "old centre hidden");
}

TEST_F(RenderTest, TintAndGreyscaleOfAPicture) {
  auto pic = picture("red.png", 20, 20, [](int, int) { return Color{1, 0.2f, 0.2f, 1}; });
  auto plain = display::newImage(&display::stage(), pic, 50, 50);
  auto half = display::newImage(&display::stage(), pic, 100, 50);
  // The tint multiplies each channel: 1 becomes 0.5 and 0.2 becomes 0.1.
  half->setFillColor(0.5f);
  auto grey = display::newImage(&display::stage(), pic, 150, 50);
  grey->grayscale = true;
  EXPECT_DOUBLE_EQ(plain->width(), 20);  // pictures keep their size in content points
  app().draw();
  expectColor(at(50, 50), {1, 0.2f, 0.2f, 1}, "plain");
  expectColor(at(100, 50), {0.5f, 0.1f, 0.1f, 1}, "half grey tint");
  // Only equal channels are required, so the weights of the grey conversion are left open.
  Color g = at(150, 50);
  EXPECT_NEAR(g.r, g.g, 0.02f);
  EXPECT_NEAR(g.g, g.b, 0.02f);
}

TEST_F(RenderTest, TextIsDrawnInItsBox) {
  auto t = display::newText(&display::stage(), "HELLO", 284, 160, "", 40);
  t->setFillColor(1, 1, 0);
  ASSERT_GT(t->width(), 60);
  app().draw();
  Bounds b = t->contentBounds();
  int lit = 0;
  for (double x = b.xMin; x < b.xMax; x += 1) {
    Color c = at(x, (b.yMin + b.yMax) / 2);
    if (c.r > 0.5f && c.g > 0.5f && c.b < 0.3f) ++lit;
  }
  // The row also crosses gaps between and inside letters, so a modest count is asked for, not a
  // solid line.
  EXPECT_GT(lit, 10);
  expectColor(at(b.xMin - 5, 160), {0, 0, 0, 1}, "left of the text");
}

TEST_F(RenderTest, ScreenshotWritesAPng) {
  display::newCircle(&display::stage(), 284, 160, 50)->setFillColor(0.2f, 0.6f, 0.2f);
  auto file = dir / "shot.png";
  ASSERT_TRUE(app().screenshot(file.string()));
  EXPECT_GT(std::filesystem::file_size(file), 100u);
}

TEST_F(RenderTest, TranslucentShapesBlendWithWhatLiesBelow) {
  display::newRect(&display::stage(), 100, 100, 100, 100)->setFillColor(1, 0, 0);
  // Later objects lie on top: half of blue plus half of the red below gives (0.5, 0, 0.5).
  display::newRect(&display::stage(), 100, 100, 100, 100)->setFillColor(0, 0, 1, 0.5f);
  auto invisible = display::newRect(&display::stage(), 300, 100, 100, 100);
  invisible->setFillColor(1, 1, 1, 0);
  app().draw();
  expectColor(at(100, 100), {0.5f, 0, 0.5f, 1}, "half blue over red");
  expectColor(at(300, 100), {0, 0, 0, 1}, "a transparent fill leaves the background");
}

TEST_F(RenderTest, GradientFilledText) {
  auto t = display::newText(&display::stage(), "MMMM", 284, 160, "", 60);
  t->setFill(Paint::linear({1, 0, 0, 1}, {0, 0, 1, 1}));
  app().draw();
  Bounds b = t->contentBounds();
  // Lit pixels near the top are red, near the bottom blue.
  auto scanRow = [&](double y) {
    Color best{0, 0, 0, 1};
    for (double x = b.xMin; x < b.xMax; x += 0.5) {
      Color c = at(x, y);
      // The strongest pixel of the row stands for the glyph's fill; softened edge pixels and the
      // black background have a smaller sum.
      if (c.r + c.b > best.r + best.b) best = c;
    }
    return best;
  };
  // The rows lie at 30% and 70% of the height because letters need not reach the edges of their
  // text box.
  Color top = scanRow(b.yMin + b.height() * 0.3), bottom = scanRow(b.yMin + b.height() * 0.7);
  EXPECT_GT(top.r, top.b);
  EXPECT_GT(bottom.b, bottom.r);
}
