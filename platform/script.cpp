/*
 * Runs a text script one line at a time against the running app. runFile loads the lines, runLines
 * stops at the first that fails, and runLine picks a branch by the first word and the word count.
 * Each branch that sends input also runs at least one frame after it, so the game can react before
 * the next line. Two hooks, empty until set, supply extra state for dumps and answer alerts.
 */
#include "platform/script.h"

#include <fstream>
#include <sstream>

#include "platform/app.h"
#include "platform/finder.h"
#include "platform/log.h"
#include "platform/native.h"

namespace platform::script {

namespace {
std::function<nlohmann::json()>& stateProvider() {
  static std::function<nlohmann::json()> fn;
  return fn;
}
std::function<bool(int)>& alertAnswerer() {
  static std::function<bool(int)> fn;
  return fn;
}

// Splits on blanks, keeping "quoted words" together.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    // The marks stay in the word and only switch splitting off: tap text="New game" gives two
    // words, tap and text="New game".
    if (c == '"') { quoted = !quoted; cur += c; continue; }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (!cur.empty()) out.push_back(cur), cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// ok is only ever lowered, so several numbers can be read in a row and checked once. "12ms" fails
// because stod uses 2 of its 4 characters.
double num(const std::string& s, bool& ok) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    ok = ok && used == s.size();
    return v;
  } catch (...) {
    ok = false;
    return 0;
  }
}
}  // namespace

void setStateProvider(std::function<nlohmann::json()> fn) { stateProvider() = std::move(fn); }
void setAlertAnswerer(std::function<bool(int)> fn) { alertAnswerer() = std::move(fn); }

// Runs whole frames, so a wait can overshoot by part of one; the tiny slack keeps clock rounding
// from adding another. An exit request ends the wait early without an error.
void stepFor(double ms) {
  auto& a = app();
  double until = a.now() + ms - 1e-6;
  while (a.now() < until && !a.exitRequested()) a.run(1);
}

bool tapAt(double x, double y) {
  auto& a = app();
  a.touch("began", x, y);
  // Press and release fall in separate frames, so the game sees the button held.
  a.run(1);
  a.touch("ended", x, y);
  a.run(1);
  return true;
}

Result runLine(const std::string& raw) {
  Result r;
  auto w = words(raw);
  // words() returns no empty word, so w[0][0] exists here. Blank lines and comments count as
  // success.
  if (w.empty() || w[0][0] == '#') return r;
  auto fail = [&](const std::string& why) {
    r.ok = false;
    r.error = why + ": " + raw;
    return r;
  };
  const std::string& cmd = w[0];
  auto& a = app();
  bool ok = true;
  auto target = [&](const std::string& q) -> ObjectPtr { return finder::find(q); };
  if (cmd == "wait" && w.size() == 2) {
    double ms = num(w[1], ok);
    if (!ok) return fail("bad number");
    stepFor(ms);
  } else if (cmd == "frames" && w.size() == 2) {
    double n = num(w[1], ok);
    if (!ok) return fail("bad number");
    a.run(int64_t(n));
  } else if ((cmd == "tap" || cmd == "press" || cmd == "release") && w.size() == 2) {
    // Looked up afresh on each line, so a release lands where the object is now, not where it was
    // pressed.
    auto o = target(w[1]);
    if (!o) return fail("no such object");
    const auto at = finder::reach(*o);
    if (!at) return fail("off the screen");
    const Point c = *at;
    if (cmd == "tap") tapAt(c.x, c.y);
    else {
      a.touch(cmd == "press" ? "began" : "ended", c.x, c.y);
      a.run(1);
    }
  } else if (cmd == "drag" && (w.size() == 4 || w.size() == 5)) {
    auto o = target(w[1]);
    if (!o) return fail("no such object");
    double dx = num(w[2], ok), dy = num(w[3], ok), ms = w.size() == 5 ? num(w[4], ok) : 300;
    if (!ok) return fail("bad number");
    const auto at = finder::reach(*o);
    if (!at) return fail("off the screen");
    const Point c = *at;
    a.touch("began", c.x, c.y);
    a.run(1);
    // At least one move, even for 0 ms. With DX 100 and 4 steps the moves land at 25, 50, 75 and
    // 100 from the starting point, so the finger is already at the end when it lifts.
    int steps = std::max(1, int(ms / App::kFrameMs));
    for (int i = 1; i <= steps; ++i) {
      a.touch("moved", c.x + dx * i / steps, c.y + dy * i / steps);
      a.run(1);
    }
    a.touch("ended", c.x + dx, c.y + dy);
    a.run(1);
  } else if (cmd == "touch" && w.size() == 4) {
    double x = num(w[2], ok), y = num(w[3], ok);
    if (!ok) return fail("bad number");
    a.touch(w[1], x, y);
    a.run(1);
  } else if (cmd == "key" && w.size() == 2) {
    a.key(w[1], "down");
    a.run(1);
    a.key(w[1], "up");
    a.run(1);
  } else if (cmd == "alert" && w.size() == 2) {
    double k = num(w[1], ok);
    if (!ok) return fail("bad number");
    if (!alertAnswerer() || !alertAnswerer()(int(k))) return fail("no alert to answer");
    a.run(1);
  } else if (cmd == "screenshot" && w.size() == 2) {
    if (!a.screenshot(w[1])) return fail("screenshot failed");
  } else if (cmd == "dump" && w.size() == 2) {
    nlohmann::json j;
    j["time"] = a.now();
    j["tree"] = finder::dumpTree(display::stage());
    if (stateProvider()) j["state"] = stateProvider()();
    std::ofstream out(w[1]);
    if (!out) return fail("cannot write");
    out << j.dump(1) << "\n";
  } else if ((cmd == "expect" || cmd == "expectNot") && w.size() == 2) {
    bool found = target(w[1]) != nullptr;
    // Found under expectNot is true != false, and missing under expect is false != true; both
    // fail.
    if (found != (cmd == "expect")) return fail(cmd == "expect" ? "not shown" : "shown");
  } else if (cmd == "type" && w.size() >= 2) {
    // The rest of the line as written, or the text between the quotes around it.
    std::string text = raw.substr(raw.find("type") + 4);
    text.erase(0, text.find_first_not_of(" \t"));
    // The length check keeps a lone quote mark from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    auto field = native::keyboardFocus();
    if (!field || !field->acceptsInput()) return fail("no text field has the keyboard");
    native::typeText(text);
    a.run(1);
  } else if (cmd == "log") {
    log(raw.substr(4));
  } else {
    return fail("unknown command");
  }
  return r;
}

Result runLines(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    Result r = runLine(lines[i]);
    if (!r.ok) {
      r.line = int(i + 1);
      return r;
    }
  }
  return {};
}

Result runFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {false, 0, "cannot open script " + path};
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return runLines(lines);
}

}  // namespace platform::script
