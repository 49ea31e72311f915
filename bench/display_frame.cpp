// One frame of a display tree of about 300 objects, 16 of them masked groups with a sprite inside.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/image_io.h"

using namespace platform;

namespace {
// Writes a w by h PNG into the temp directory, replacing one of the same name, and returns its
// path. With disc set, the radius is half the width: at 40 by 40, x = 39 on row 20 is inside (19²
// < 400), x = 0 is not (20² = 400).
std::string fixture(const std::string& name, int w, int h, bool disc) {
  auto dir = std::filesystem::temp_directory_path() / "tw-bench-fixtures";
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> px(size_t(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[size_t((y * w + x) * 4)];
      double dx = x - w / 2.0, dy = y - h / 2.0;
      bool in = !disc || dx * dx + dy * dy < (w / 2.0) * (w / 2.0);
      // Alpha is 255 outside the disc too, so only the colour, black there, marks the shape.
      p[0] = in ? 255 : 0; p[1] = in ? 200 : 0; p[2] = in ? 80 : 0; p[3] = 255;
    }
  auto path = (dir / name).string();
  writeRGBAPNG(path, w, h, px);
  return path;
}

// Adds 200 rectangles, 60 circles, 8 labels and 16 groups with one sprite each: 300 objects.
// Positions come from the loop index alone, so both benchmarks draw the same tree.
void buildTree() {
  auto sheetFile = fixture("sheet.png", 96, 96, false);
  auto maskFile = fixture("mask.png", 40, 40, true);
  auto sheet = ImageSheet::fromFrames(sheetFile, {{"face", 0, 0, 96, 96, 0, 0, 96, 96}}, 96, 96);
  auto& stage = display::stage();
  for (int i = 0; i < 200; ++i) {
    auto r = display::newRect(&stage, (i * 37) % 568, (i * 53) % 320, 20, 10);
    r->setFillColor(float(i % 7) / 7, 0.5f, 0.5f);
  }
  for (int i = 0; i < 60; ++i) display::newCircle(&stage, (i * 41) % 568, (i * 29) % 320, 6);
  for (int i = 0; i < 8; ++i) display::newText(&stage, "Label " + std::to_string(i), 40 + i * 60, 20, "", 12);
  for (int i = 0; i < 16; ++i) {
    auto g = display::newGroup(&stage);
    // Two rows of eight: i = 9 lands at x 120, y 200.
    g->x = 60 + (i % 8) * 60;
    g->y = 120 + (i / 8) * 80;
    auto s = display::newSprite(g.get(), sheet, {});
    s->xScale = s->yScale = 0.41;
    g->setMask(maskFile);
    g->maskScaleX = g->maskScaleY = 0.41;
  }
}

void frame(benchmark::State& state, BackendKind kind) {
  // The final 0 keeps a driver already set in the environment; it must be set before init.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  AppOptions o;
  o.backend = kind;
  app().init(o);
  // The Null backend is let through without pixels, as it is measured that way.
  if (kind != BackendKind::Null && !app().hasPixels()) {
    state.SkipWithError("no offscreen renderer");
    app().shutdown();
    return;
  }
  // Built before the timed loop, so writing the PNGs is not counted.
  buildTree();
  for (auto _ : state) {
    app().step();
    app().draw();
  }
  app().shutdown();
}
}  // namespace

BENCHMARK_CAPTURE(frame, null, BackendKind::Null)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, offscreen, BackendKind::Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
