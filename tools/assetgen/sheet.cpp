/*
 * Lays out named frames on a sheet and writes it as two pictures and a JSON index. Frames are
 * described with a size and a draw function, pack then gives each its position, and writeSheet
 * draws them there through drawFrame. Positions must therefore be set before writing. Failures are
 * reported by exceptions.
 */
#include "sheet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "gfx.h"

namespace ag {

FrameDef frame(std::string name, int w, int h, DrawFn draw) {
  FrameDef f;
  f.name = std::move(name);
  f.w = f.tw = w;
  f.h = f.th = h;
  f.draw = std::move(draw);
  return f;
}

// w and h are the full picture; tx, ty, tw and th pick the part that is kept on the sheet.
FrameDef trimmedFrame(std::string name, int w, int h, int tx, int ty, int tw, int th, DrawFn draw) {
  FrameDef f = frame(std::move(name), w, h, std::move(draw));
  f.trimmed = true;
  f.tx = tx;
  f.ty = ty;
  f.tw = tw;
  f.th = th;
  return f;
}

// Places frames tallest first, each at the lowest free spot, leftmost on ties. The stable sort
// keeps equal sizes in list order, so the layout is repeatable.
void pack(SheetDef& s) {
  const int gap = 2;
  std::vector<size_t> order(s.frames.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto &fa = s.frames[a], &fb = s.frames[b];
    if (fa.th != fb.th) return fa.th > fb.th;
    return fa.tw > fb.tw;
  });
  struct Seg {
    int x, w, y;
  };
  // The skyline: segments sorted by x that cover the full width, where y is the first free row
  // below what is placed.
  std::vector<Seg> sky{{0, s.width, 0}};
  int limitH = s.fitHeight ? 1 << 20 : s.height;
  int usedH = 0;
  for (size_t idx : order) {
    auto& f = s.frames[idx];
    // The gap is counted before the frame, so a first 10 x 10 frame sits at (2, 2) and its right
    // neighbour at x = 14.
    int bw = f.tw + gap, bh = f.th + gap;
    int bestY = 1 << 30, bestX = 0;
    for (size_t i = 0; i < sky.size(); ++i) {
      int x = sky[i].x;
      // Segments further right fit even less, so the search can stop.
      if (x + bw + gap > s.width) break;
      int y = 0, covered = 0;
      // The box rests on the lowest-reaching segment it spans, hence the maximum.
      for (size_t j = i; j < sky.size() && covered < bw; ++j) {
        y = std::max(y, sky[j].y);
        covered = sky[j].x + sky[j].w - x;
      }
      if (y + bh + gap > limitH) continue;
      if (y < bestY || (y == bestY && x < bestX)) {
        bestY = y;
        bestX = x;
      }
    }
    if (bestY == 1 << 30) throw std::runtime_error("frames do not fit on " + s.file + " (at " + f.name + ")");
    f.x = bestX + gap;
    f.y = bestY + gap;
    usedH = std::max(usedH, bestY + bh + gap);
    // new skyline: what lies outside the box, plus the box's top
    std::vector<Seg> next;
    int ca = bestX, cb = bestX + bw;
    for (const Seg& g : sky) {
      int a = g.x, b = g.x + g.w;
      if (a < ca) next.push_back({a, std::min(b, ca) - a, g.y});
      if (b > cb) next.push_back({std::max(a, cb), b - std::max(a, cb), g.y});
    }
    next.push_back({ca, bw, bestY + bh});
    std::sort(next.begin(), next.end(), [](const Seg& p, const Seg& q) { return p.x < q.x; });
    std::vector<Seg> merged;
    for (const Seg& g : next) {
      // Joins neighbours of equal height so the list stays short.
      if (!merged.empty() && merged.back().y == g.y && merged.back().x + merged.back().w == g.x)
        merged.back().w += g.w;
      else
        merged.push_back(g);
    }
    next = std::move(merged);
    sky = std::move(next);
  }
  // The height must be set first, because checkLayout tests against it.
  if (s.fitHeight) s.height = usedH;
  checkLayout(s);
}

void checkLayout(const SheetDef& s) {
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const auto& a = s.frames[i];
    if (a.x < 0 || a.y < 0 || a.x + a.tw > s.width || a.y + a.th > s.height)
      throw std::runtime_error(a.name + " lies outside " + s.file);
    for (size_t j = i + 1; j < s.frames.size(); ++j) {
      const auto& b = s.frames[j];
      if (a.x < b.x + b.tw && b.x < a.x + a.tw && a.y < b.y + b.th && b.y < a.y + a.th)
        throw std::runtime_error(a.name + " overlaps " + b.name + " on " + s.file);
    }
  }
}

// The clip keeps a drawing from spilling onto its neighbours. Shifting by -tx, -ty lets a trimmed
// frame draw in full-picture coordinates.
void drawFrame(cairo_t* cr, const FrameDef& f, double scale, double x, double y) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rectangle(cr, 0, 0, f.tw * scale, f.th * scale);
  cairo_clip(cr);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -f.tx, -f.ty);
  cairo_new_path(cr);
  f.draw(cr);
  cairo_restore(cr);
}

// The JSON holds normal-size units and serves both pictures.
void writeSheet(const SheetDef& s, const std::string& dir) {
  for (int k : {1, 2}) {
    Canvas c(s.width * k, s.height * k);
    for (const auto& f : s.frames) drawFrame(c.cr(), f, k, f.x * k, f.y * k);
    std::string path = dir + "/" + s.file + (k == 2 ? "@2x" : "") + ".png";
    if (!c.writePng(path)) throw std::runtime_error("cannot write " + path);
  }
  nlohmann::ordered_json j;
  j["sheetContentWidth"] = s.width;
  j["sheetContentHeight"] = s.height;
  auto& frames = j["frames"] = nlohmann::ordered_json::array();
  for (const auto& f : s.frames) {
    nlohmann::ordered_json o;
    o["name"] = f.name;
    o["x"] = f.x;
    o["y"] = f.y;
    o["width"] = f.tw;
    o["height"] = f.th;
    if (f.trimmed) {
      o["sourceX"] = f.tx;
      o["sourceY"] = f.ty;
      o["sourceWidth"] = f.w;
      o["sourceHeight"] = f.h;
    }
    frames.push_back(o);
  }
  std::ofstream out(dir + "/" + s.file + ".json", std::ios::binary);
  out << j.dump(1) << "\n";
  if (!out) throw std::runtime_error("cannot write " + s.file + ".json");
}

}  // namespace ag
