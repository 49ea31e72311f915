// Backgrounds, pages, masks, panels, icons, splash pictures and the advert pieces.
#include <cmath>
#include <stdexcept>

#include "art.h"
#include "images.h"

namespace ag {

namespace {

// A screen background: radial gradient, faint light rays, a felt-like grain and a vignette.
void backdrop(cairo_t* cr, double w, double h, RGBA centre, RGBA rim, std::uint32_t seed) {
  // Four layers go down in order: gradient, rays, dim balls, and the vignette last so that it
  // darkens the others towards the edges. Each varied quantity passes its own second argument to
  // hash2 (0 to 4 here), so a ray's angle and width are not tied to the same input; a new one
  // needs a new index.
  cairo_rectangle(cr, 0, 0, w, h);
  fillRadial(cr, w / 2, h * 0.42, 10, w * 0.62, centre, rim);
  cairo_save(cr);
  // The rays fan out from a point above the top edge, so their common tip stays off the picture.
  cairo_translate(cr, w / 2, -h * 0.3);
  for (int i = 0; i < 9; ++i) {
    // Cairo's y axis points down, so M_PI / 2 aims straight down. The nine rays sit 0.17 rad apart
    // around it, from -0.68 to +0.68 rad, before the small shift from the hash.
    double a = M_PI / 2 + (i - 4) * 0.17 + (hash2(i, 0, seed) - 0.5) * 0.05;
    double sp = 0.035 + hash2(i, 1, seed) * 0.03;
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, std::cos(a - sp) * w * 1.5, std::sin(a - sp) * w * 1.5);
    cairo_line_to(cr, std::cos(a + sp) * w * 1.5, std::sin(a + sp) * w * 1.5);
    cairo_close_path(cr);
    setColor(cr, {1, 1, 1, 0.035});
    cairo_fill(cr);
  }
  cairo_restore(cr);
  // a few blurred balls in the corners
  static const int nums[4] = {8, 3, 9, 1};
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the side and i < 2 the height, so i = 0 to 3 gives bottom left, bottom right,
    // top left, top right.
    double x = (i % 2 ? 0.9 : 0.1) * w + (hash2(i, 2, seed) - 0.5) * w * 0.06;
    double y = (i < 2 ? 0.82 : 0.16) * h + (hash2(i, 3, seed) - 0.5) * h * 0.08;
    double r = h * (0.07 + hash2(i, 4, seed) * 0.03);
    softDisc(cr, x + r * 0.15, y + r * 0.2, r, r * 0.3, {0, 0, 0, 0.25});
    // The ball is drawn into a layer of its own and the finished layer is then painted at 0.28.
    // Fading each drawing step instead would let the ball's own layers show through one another.
    cairo_push_group(cr);
    // The seed rotates the list, so a screen still shows all four balls but in other corners: seed
    // 1 gives 3, 9, 1, 8.
    ballIcon(cr, nums[(i + seed) % 4], x, y, r);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.28);
  }
  cairo_rectangle(cr, 0, 0, w, h);
  // At 568 x 320 the darkening starts 144 units from the middle and would reach half black at 352.
  // The corners are 326 away, so they end up at about 0.44.
  cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, h * 0.45, w / 2, h / 2, w * 0.62);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.5);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // cairo_set_source took its own reference, so this drops only the local one.
  cairo_pattern_destroy(p);
}

// Adds the grain by editing the target's memory, so it must run on an image surface with 32-bit
// pixels. It covers the whole surface in device pixels and ignores w, h and the current scale,
// which keeps the grain one pixel fine in the @2x picture too.
void backdropGrain(cairo_t* cr, double w, double h, RGBA centre, RGBA rim, std::uint32_t seed) {
  backdrop(cr, w, h, centre, rim, seed);
  cairo_surface_t* s = cairo_get_target(cr);
  // Cairo may still hold drawing back; the flush brings the memory up to date before it is read.
  cairo_surface_flush(s);
  int pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* d = cairo_image_surface_get_data(s);
  for (int y = 0; y < ph; ++y) {
    // Rows are stride bytes apart, which may be more than pw * 4, so each row's address is worked
    // out from the stride.
    auto* row = reinterpret_cast<std::uint32_t*>(d + y * stride);
    for (int x = 0; x < pw; ++x) {
      // The cast cuts towards zero: a hash of 0.9 gives +3, 0.1 gives -3, and anything from 0.4 to
      // 0.6 leaves the pixel as it was.
      int n = static_cast<int>((hash2(x, y, seed) - 0.5) * 8);
      std::uint32_t p = row[x];
      // All three channels get the same n, so the grain changes brightness rather than hue.
      // Without the clamp, 254 + 3 would carry into the neighbouring channel.
      auto ch = [&](int sh) {
        int v = static_cast<int>((p >> sh) & 255) + n;
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << sh;
      };
      // Alpha is kept. Cairo's colours are premultiplied and may not exceed alpha, so clamping to
      // 255 is enough only because the backdrop is opaque.
      row[x] = (p & 0xff000000u) | ch(16) | ch(8) | ch(0);
    }
  }
  // Tells cairo that the pixels changed behind its back; it must come after the last write and
  // before cairo uses the surface again.
  cairo_surface_mark_dirty(s);
}

// The disc stops half a unit short of the canvas edge, which leaves room for its smoothed rim. For
// s = 44 that is a radius of 21.5 with a glyph of about 23.
void roundIcon(cairo_t* cr, double s, RGBA c, Glyph g) {
  glossyDisc(cr, s / 2, s / 2, s / 2 - 0.5, c);
  glyph(cr, g, s / 2, s / 2, s * 0.52);
}

// The flap is just an open V stroked over the white body, from the two top corners to slightly
// below the centre. All sizes follow s except the 1 unit inset at the V's ends.
void envelope(cairo_t* cr, double cx, double cy, double s) {
  roundedRect(cr, cx - s / 2, cy - s * 0.34, s, s * 0.68, s * 0.08);
  setColor(cr, {1, 1, 1, 1});
  cairo_fill(cr);
  cairo_move_to(cr, cx - s / 2 + 1, cy - s * 0.32);
  cairo_line_to(cr, cx, cy + s * 0.06);
  cairo_line_to(cr, cx + s / 2 - 1, cy - s * 0.32);
  setColor(cr, hex(0x2A6AC8));
  cairo_set_line_width(cr, s * 0.07);
  cairo_stroke(cr);
}

// k must be 1 to 4, because k - 1 indexes both the colour and the name table with no check. The
// coordinates are fixed for a 320 x 180 canvas.
void levelPage(cairo_t* cr, int k) {
  static const std::uint32_t cols[4] = {0x1E8A46, 0x2466C4, 0xB8442A, 0x6A3AB8};
  RGBA c = hex(cols[k - 1]);
  // The shadow is the gold plate's own shape moved down by 4 units, so only a strip below the
  // plate stays visible.
  roundedRect(cr, 4, 6, 312, 172, 18);
  setColor(cr, {0, 0, 0, 0.45});
  cairo_fill(cr);
  roundedRect(cr, 4, 2, 312, 172, 18);
  fillLinearV(cr, 2, 174, hex(0xE2B454), hex(0x8A5A1C));
  roundedRect(cr, 14, 12, 292, 152, 12);
  fillRadial(cr, 160, 80, 10, 200, lighten(c, 0.15), darken(c, 0.35));
  // a little table scene: the stage's ball pattern
  cairo_save(cr);
  // The inner plate is traced a second time, now as the clip for the balls. The restore further
  // down lifts it before the texts and stars are drawn.
  roundedRect(cr, 14, 12, 292, 152, 12);
  cairo_clip(cr);
  // Higher stages show more balls: 5 on stage 1, up to 11 on stage 4.
  for (int i = 0; i < 3 + k * 2; ++i) {
    // Steps of 2.4 rad are close to the golden angle, so successive balls spread around the centre
    // instead of lining up. The distance cycles through 12, 24, 36 and 48.
    double a = i * 2.4 + k;
    double rr = 12 + (i % 4) * 12;
    double x = 245 + std::cos(a) * rr, y = 82 + std::sin(a) * rr * 0.9;
    softDisc(cr, x + 1.5, y + 2, 9, 2, {0, 0, 0, 0.35});
    // Stepping by 4 modulo 15 repeats only after 15 balls, so no number appears twice among the 11
    // at most. Stage 1 shows 2, 6, 10, 14, 3.
    ballIcon(cr, (i * 4 + k) % 15 + 1, x, y, 9);
  }
  softDisc(cr, 256, 147, 10, 2, {0, 0, 0, 0.35});
  cueBallPicture(cr, 255, 145, 10);
  cairo_restore(cr);
  titleText(cr, "STAGE " + std::to_string(k), 100, 52, 34, 170);
  static const char* names[4] = {"ROOKIE", "SHARPSHOOTER", "HUSTLER", "MASTER"};
  TextStyle st;
  st.size = 15;
  st.outline = 1.5;
  st.outlineColor = {0, 0, 0, 0.8};
  text(cr, names[k - 1], 100, 84, st);
  // One star per stage number, 26 units apart: stage 3 has them at x = 60, 86 and 112.
  for (int i = 0; i < k; ++i) {
    starPath(cr, 60 + i * 26, 112, 10, 4.5);
    fillLinearV(cr, 100, 124, hex(0xFFF07A), hex(0xF0A000));
  }
}

// Nearly all sizes are fractions of h, so start-up pictures of different widths but equal height
// get the same ball and differ mainly in the space at the sides.
void splash(cairo_t* cr, double w, double h) {
  backdrop(cr, w, h, hex(0x2C8A4A), hex(0x0A2414), 5);
  // the title: an eight ball and the name
  double cx = w / 2, cy = h * 0.36;
  softDisc(cr, cx + 6, cy + 10, h * 0.2, 14, {0, 0, 0, 0.45});
  shadedBall(cr, cx, cy, h * 0.2, hex(0x141414));
  circle(cr, cx - h * 0.03, cy - h * 0.04, h * 0.08);
  setColor(cr, hex(0xFFF8E8));
  cairo_fill(cr);
  TextStyle st;
  st.size = h * 0.1;
  st.fill = hex(0x141414);
  text(cr, "8", cx - h * 0.03, cy - h * 0.04, st);
  // The loading bar is drawn over the lower part (from three quarters of the height down).
  titleText(cr, "TARNWICK POOL", cx, h * 0.66, h * 0.12, w * 0.8);
}

}  // namespace

// Writes the picture at normal size and, when d.hi is set, again at double size. d.draw runs once
// per size, so it must give the same result each time. A failed write throws, which ends the
// calling task.
void writeImage(const ImageDef& d, const std::string& dir) {
  // The size test comes first because size() - 4 would wrap around for a shorter path. Only a
  // lower-case ".jpg" selects JPEG; any other ending is written as PNG.
  bool jpeg = d.path.size() > 4 && d.path.compare(d.path.size() - 4, 4, ".jpg") == 0;
  for (int k : {1, 2}) {
    if (k == 2 && !d.hi) break;
    Canvas c(d.w * k, d.h * k);
    // With the scale set here, the draw functions work in the same units at both sizes and need
    // not know k.
    cairo_scale(c.cr(), k, k);
    d.draw(c.cr());
    std::string p = d.path;
    if (k == 2) p.insert(p.rfind('.'), "@2x");
    bool ok = jpeg ? c.writeJpeg(dir + "/" + p, 90) : c.writePng(dir + "/" + p);
    if (!ok) throw std::runtime_error("cannot write " + p);
  }
}

// Only builds the list; nothing is drawn until writeImage calls a stored function. These functions
// outlive this call, so they must capture by value, never by reference.
std::vector<ImageDef> uiImages() {
  std::vector<ImageDef> v;
  auto add = [&](std::string p, int w, int h, bool hi, std::function<void(cairo_t*)> f) {
    v.push_back({std::move(p), w, h, hi, std::move(f)});
  };
  const double W = 568, H = 320;
  add("IMG/menuBG.jpg", 568, 320, true, [=](cairo_t* cr) { backdropGrain(cr, W, H, hex(0x2A8A4C), hex(0x08200F), 1); });
  add("IMG/modeBGWide.png", 568, 320, true, [=](cairo_t* cr) { backdropGrain(cr, W, H, hex(0x2A6AB8), hex(0x081830), 2); });
  add("IMG/levelBGWide.jpg", 568, 320, true, [=](cairo_t* cr) { backdropGrain(cr, W, H, hex(0x5A3AA8), hex(0x120A28), 3); });
  add("IMG/storeBG.png", 568, 320, true, [=](cairo_t* cr) {
    // light enough for the cyan tint to read
    backdrop(cr, W, H, hex(0xC8D4DC), hex(0x56687A), 4);
  });
  add("IMG/findPlayer.jpg", 568, 320, true, [=](cairo_t* cr) { backdropGrain(cr, W, H, hex(0x1E5A8A), hex(0x050E1A), 6); });
  // The false here means no @2x file is written for this picture.
  add("IMG/findAvailablePlayer.png", 480, 64, false, [](cairo_t* cr) {
    titleText(cr, "FINDING AN OPPONENT", 240, 32, 40, 470);
  });
  for (int k = 1; k <= 4; ++k)
    add("IMG/level" + std::to_string(k) + ".png", 320, 180, true, [k](cairo_t* cr) { levelPage(cr, k); });
  add("IMG/padFillBg.png", 568, 60, true, [](cairo_t* cr) {
    // the band beyond the content area: dark felt with a gold rim on the edge next to the screen
    cairo_rectangle(cr, 0, 0, 568, 60);
    fillLinearV(cr, 0, 60, hex(0x06140C), hex(0x14361E));
    // The rim takes the last 4 of the 60 rows, painted over the felt.
    cairo_rectangle(cr, 0, 56, 568, 4);
    fillLinearV(cr, 56, 60, hex(0x8A6A2A), hex(0xE0B85A));
  });
  add("IMG/power_slider.png", 48, 212, true, [](cairo_t* cr) {
    // the slider's housing: a dark track around a 38 x 202 window
    roundedRect(cr, 0.5, 0.5, 47, 211, 14);
    roundedRect(cr, 5, 5, 38, 202, 11);
    // Both rounded rectangles are in one path, and even-odd filling leaves the area inside both
    // empty. That is what cuts the window out of the housing.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fillLinearV(cr, 0, 212, hex(0x3A4656, 0.92), hex(0x141A22, 0.92));
    // Back to cairo's default, since the rule stays set on the context for later fills.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    roundedRect(cr, 1.5, 1.5, 45, 209, 13);
    setColor(cr, hex(0xE0B040));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  // A black border of 4 units surrounds the white 36 x 200 area, which is 1 unit smaller on each
  // side than the housing's window.
  add("IMG/powerSliderMask.png", 44, 208, false, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_rectangle(cr, 4, 4, 36, 200);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
  });
  add("IMG/circlemask.png", 2272, 1280, false, [](cairo_t* cr) {
    // white everywhere but a soft-edged hole of diameter 100 in the middle
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Four strips give the white picture a black border 4 pixels wide.
    cairo_rectangle(cr, 0, 0, 2272, 4);
    cairo_rectangle(cr, 0, 1276, 2272, 4);
    cairo_rectangle(cr, 0, 0, 4, 1280);
    cairo_rectangle(cr, 2268, 0, 4, 1280);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    circle(cr, 1136, 640, 54);
    // The blend runs from black at radius 46 to white at 54, so its midpoint lies at 50, the
    // stated diameter of 100. Inside 46 the first colour simply continues, and at 54 the edge
    // meets the white around it without a seam.
    cairo_pattern_t* p = cairo_pattern_create_radial(1136, 640, 46, 1136, 640, 54);
    cairo_pattern_add_color_stop_rgb(p, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgb(p, 1, 1, 1, 1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  });
  add("IMG/buttonGroupMask.png", 72, 212, false, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The margin is 4 at the top and sides but 21 at the bottom (212 - 191).
    cairo_rectangle(cr, 4, 4, 64, 187);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
  });
  add("IMG/shareIMG/sharepop.png", 220, 154, true, [](cairo_t* cr) {
    roundedRect(cr, 2, 4, 216, 149, 16);
    setColor(cr, {0, 0, 0, 0.4});
    cairo_fill(cr);
    roundedRect(cr, 2, 2, 216, 148, 16);
    fillLinearV(cr, 2, 150, hex(0xF2C45A), hex(0xA86A1C));
    roundedRect(cr, 7, 7, 206, 138, 12);
    fillLinearV(cr, 7, 145, hex(0x24508A), hex(0x0E2448));
    // The half-unit offset puts a 1 unit line exactly on the pixels from 7 to 8, so it stays sharp
    // at both sizes.
    roundedRect(cr, 7.5, 7.5, 205, 137, 11.5);
    setColor(cr, {1, 1, 1, 0.18});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  add("IMG/shareIMG/fb.png", 44, 44, true, [](cairo_t* cr) { roundIcon(cr, 44, hex(0x3A5A9A), Glyph::Person); });
  add("IMG/shareIMG/twit.png", 44, 44, true, [](cairo_t* cr) { roundIcon(cr, 44, hex(0x2AA4E8), Glyph::Chat); });
  add("IMG/shareIMG/email.png", 44, 44, true, [](cairo_t* cr) {
    glossyDisc(cr, 22, 22, 21.5, hex(0xE0A020));
    envelope(cr, 22, 22, 24);
  });
  add("IMG/shareIMG/sms.png", 44, 44, true, [](cairo_t* cr) { roundIcon(cr, 44, hex(0x2FB04A), Glyph::Chat); });
  add("IMG/shareIMG/back.png", 41, 41, true, [](cairo_t* cr) { roundIcon(cr, 41, hex(0xD83A3A), Glyph::Back); });
  // adverts
  add("adsAssets/close.png", 48, 48, true, [](cairo_t* cr) {
    circle(cr, 24, 24, 22);
    setColor(cr, {1, 1, 1, 1});
    cairo_fill(cr);
    // The smaller dark disc leaves a white ring 3 units wide.
    circle(cr, 24, 24, 19);
    setColor(cr, hex(0x222222));
    cairo_fill(cr);
    glyph(cr, Glyph::Cross, 24, 24, 24);
  });
  add("adsAssets/frame.png", 500, 600, false, [](cairo_t* cr) {
    roundedRect(cr, 4, 8, 492, 588, 30);
    setColor(cr, {0, 0, 0, 0.5});
    cairo_fill(cr);
    // The inner panel is inset by 10 on every side, which leaves that much of the light frame
    // showing.
    roundedRect(cr, 4, 4, 492, 588, 30);
    fillLinearV(cr, 4, 592, hex(0xFFFFFF), hex(0xD8DEE6));
    roundedRect(cr, 14, 14, 472, 568, 22);
    setColor(cr, hex(0x1A2230));
    cairo_fill(cr);
  });
  add("adsAssets/mask.png", 448, 548, false, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    roundedRect(cr, 4, 4, 440, 540, 20);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
  });
  add("adsAssets/navBar.png", 568, 44, true, [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 568, 44);
    fillLinearV(cr, 0, 44, hex(0x3A4A60), hex(0x1A2230));
    cairo_rectangle(cr, 0, 43, 568, 1);
    setColor(cr, hex(0x0A0E14));
    cairo_fill(cr);
  });
  add("adsAssets/back.png", 64, 30, true, [](cairo_t* cr) {
    glossyPlate(cr, 1, 1, 62, 28, 9, hex(0x4A6A9A));
    glyph(cr, Glyph::Back, 14, 14, 14);
    TextStyle st;
    st.size = 12;
    text(cr, "BACK", 39, 14, st);
  });
  add("adsAssets/tag.png", 64, 64, true, [](cairo_t* cr) {
    // The long edges, (12,0) to (64,52) and (36,0) to (64,28), both run at 45 degrees, which is
    // why the text is turned by M_PI / 4.
    cairo_move_to(cr, 12, 0);
    cairo_line_to(cr, 36, 0);
    cairo_line_to(cr, 64, 28);
    cairo_line_to(cr, 64, 52);
    cairo_close_path(cr);
    fillLinearV(cr, 0, 52, hex(0xF04A3A), hex(0xB01A1A));
    cairo_save(cr);
    cairo_translate(cr, 40, 24);
    cairo_rotate(cr, M_PI / 4);
    TextStyle st;
    st.size = 12;
    st.outline = 0.8;
    st.outlineColor = hex(0x6A0A0A);
    text(cr, "HOT", 0, 0, st);
    cairo_restore(cr);
  });
  add("adsAssets/seeAll.png", 76, 30, true, [](cairo_t* cr) {
    glossyPlate(cr, 1, 1, 74, 28, 9, hex(0x2FA84A));
    TextStyle st;
    st.size = 12;
    text(cr, "SEE ALL", 38, 14, st);
  });
  add("adsAssets/defaultIcon.png", 56, 56, true, [](cairo_t* cr) {
    roundedRect(cr, 1, 1, 54, 54, 12);
    fillLinearV(cr, 1, 55, hex(0x3A9A5A), hex(0x14502A));
    shadedBall(cr, 28, 28, 16, hex(0x141414));
    circle(cr, 26, 25, 6.5);
    setColor(cr, hex(0xFFF8E8));
    cairo_fill(cr);
    TextStyle st;
    st.size = 8;
    st.fill = hex(0x141414);
    text(cr, "8", 26, 25, st);
  });
  add("adsAssets/downloadIcon.png", 40, 40, true, [](cairo_t* cr) {
    glossyDisc(cr, 20, 20, 19.5, hex(0x2FA84A));
    glyph(cr, Glyph::ArrowDown, 20, 20, 22);
  });
  // start-up pictures: portrait files whose content reads in landscape once turned by -90 degrees
  for (auto [name, pw, ph] : {std::tuple<const char*, int, int>{"Default-568h@2x.png", 640, 1136},
                              std::tuple<const char*, int, int>{"Default@2x.png", 640, 960}}) {
    // The name already carries @2x and the size is in final pixels, so hi stays false.
    add(name, pw, ph, false, [pw, ph](cairo_t* cr) {
      // Together the shift and the turn send a point (x, y) to (pw - y, x). For 640 x 1136 the
      // landscape corner (0, 0) lands at the top right and (1136, 640) at the bottom left, so the
      // picture fills the file.
      cairo_translate(cr, pw, 0);
      cairo_rotate(cr, M_PI / 2);
      // Width and height are swapped on purpose: splash draws in landscape.
      splash(cr, ph, pw);
    });
  }
  add("Icon-xxhdpi.png", 144, 144, false, [](cairo_t* cr) {
    roundedRect(cr, 0, 0, 144, 144, 30);
    fillRadial(cr, 72, 60, 10, 110, hex(0x3AAA5A), hex(0x0E4A22));
    softDisc(cr, 76, 80, 46, 8, {0, 0, 0, 0.45});
    shadedBall(cr, 72, 72, 46, hex(0x141414));
    circle(cr, 66, 64, 19);
    setColor(cr, hex(0xFFF8E8));
    cairo_fill(cr);
    TextStyle st;
    st.size = 26;
    st.fill = hex(0x141414);
    text(cr, "8", 66, 64, st);
  });
  add("Glintra/Smoke1.png", 64, 64, false, [](cairo_t* cr) {
    // Seven faint discs, 0.9 rad apart, go almost once around the centre. Their distances cycle
    // through 10, 15 and 20 and their radii alternate, which makes the outline uneven.
    for (int i = 0; i < 7; ++i) {
      double a = i * 0.9, d = 10 + 5 * (i % 3);
      softDisc(cr, 32 + std::cos(a) * d, 32 + std::sin(a) * d, 10 + (i % 2) * 4, 8, {1, 1, 1, 0.28});
    }
    softDisc(cr, 32, 32, 14, 10, {1, 1, 1, 0.5});
  });
  // writeParticles names this path as its texture, so rename both together.
  add("IMG/air_star.png", 32, 32, false, [](cairo_t* cr) {
    softDisc(cr, 16, 16, 5, 9, {1, 1, 1, 0.45});
    starPath(cr, 16, 16, 14, 3.2, 4, -90);
    fillRadial(cr, 16, 16, 0, 14, {1, 1, 1, 1}, {1, 1, 1, 0.2});
  });
  return v;
}

}  // namespace ag
