/*
 * Turns the record of a finished level into a result screen and a saved star rating. Before the
 * screen appears, show reads the record through readResult and fills the three lines. Once it has
 * appeared, a timer runs computeLevelStars, which puts the total in place of the score; landStar
 * then drops the earned stars in turn, and finish saves the rating and slides the buttons in. The
 * rated flag links the two halves: onButton ignores taps until finish has set it. The timer and
 * tween callbacks hold the scene's pointer, so hide cancels them.
 */
#include "screens/statisticsScene.h"
#include "ads/adsLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "matches/levelData.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/transition.h"
#include "screens/menuScene.h"

namespace tw {

using namespace platform;

namespace levelResult {

namespace {
constexpr size_t kMaxText = 16;
constexpr int kMaxBalls = 100;

// Reads a whole number from the record; a missing key, a value of another type or a non-finite one
// gives lo. Flooring and clamping happen while the value is still a double, so a huge number
// cannot overflow the cast: with the range 0 to 100, 7.9 gives 7 and 1e30 gives 100.
int wholeIn(const nlohmann::json& p, const char* key, int lo, int hi) {
  if (!p.is_object() || !p.contains(key) || !p[key].is_number()) return lo;
  const double v = p[key].get<double>();
  if (!std::isfinite(v)) return lo;
  return int(std::clamp(std::floor(v), double(lo), double(hi)));
}
}  // namespace

Result readResult(const nlohmann::json& p) {
  Result r;
  r.remainingCue = wholeIn(p, "remainingCue", 0, levels::CUE_BUDGET);
  r.balls = wholeIn(p, "balls", 0, kMaxBalls);
  r.score = wholeIn(p, "score", 0, 100 * kMaxBalls);
  r.accuracyText = "0.00";
  if (p.is_object() && p.contains("accuracy") && p["accuracy"].is_string()) {
    std::string t = p["accuracy"].get<std::string>();
    // The cut comes before the parse, so the kept text and the number stem from the same at most
    // 16 characters.
    if (t.size() > kMaxText) t.resize(kMaxText);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod leaves end at the start when it finds no number. In that case, and for a negative or
    // non-finite value, the defaults "0.00" and 0 stay.
    if (end != t.c_str() && std::isfinite(v) && v >= 0) {
      r.accuracyText = t;
      r.accuracy = v;
    }
  }
  return r;
}

// A score of 300 with 2 cues left and an accuracy of 0.75 totals 300 + 200 + 75 = 575.
int totalOf(const Result& r) {
  return r.score + 100 * r.remainingCue + int(std::floor(100.0 * r.accuracy));
}

// With a base of 300, 575 reaches 500 but not 700 and earns two stars. One star is the floor, even
// for a total below the base.
int starsFor(int base, int total) {
  if (total >= base + 400) return 3;
  if (total >= base + 200) return 2;
  return 1;
}

// Fourteen digits hide the rounding noise of the multiplication: 0.07 * 100 is 7.000000000000001
// as a double and prints as "7".
std::string accuracyShown(double accuracy) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14g", accuracy * 100);
  return buf;
}

// The ratings of a stage are one array in the saved record, with level n at index n - 1. An equal
// or better saved rating returns false without writing.
bool saveBestStars(int stage, int level, int n) {
  auto& d = savedData::existData;
  const std::string key = "stage" + std::to_string(stage) + "Res";
  // Works on a copy; a missing or ill-typed entry starts as an empty array.
  nlohmann::ordered_json list = d.contains(key) && d[key].is_array() ? d[key] : nlohmann::ordered_json::array();
  const size_t i = size_t(std::clamp(level, 1, constants::LEVEL_NUM) - 1);
  if (i < list.size() && list[i].is_number_integer() && list[i].get<int>() >= n) return false;
  while (list.size() <= i) list.push_back(nullptr);
  // The list has been padded with nulls up to this index: the first rating for level 4 on an empty
  // list leaves three nulls before it. A null is no integer, so a later rating for such a level is
  // stored whatever its count.
  list[i] = n;
  d[key] = list;
  savedData::save();
  return true;
}

}  // namespace levelResult

namespace {

constexpr double kW = 568, kH = 320;
constexpr double kButtonW = 166, kButtonH = 45;
constexpr double kTitleTop = 4;    // the title's box below the screen's top
constexpr double kPanelGap = 2;    // between the panel and the title above or the button row below
constexpr double kPanelFrame = 10; // the panel picture's frame, inside its edge

// The closure owns its copy of the sound and holds no scene, so the music can start after the
// result screen has gone.
void startMusicLater(const Sound& s) {
  if (!menuKit::isSoundOn()) return;
  Sound copy = s;
  timer::performWithDelay(600, [copy] { menuKit::playMusic(copy, 1000); });
}

}  // namespace

// The timer's callback uses this scene, so it must not outlive it.
statisticsScene::~statisticsScene() { timer::cancel(rateTimer_); }

// Builds a text and its dark copy, 3 points to the right and down. Both are anchored at the left
// edge, so they stay aligned when setLine changes their length.
statisticsScene::Line statisticsScene::makeLine(Group& g, double x, double y) {
  Line l;
  l.shade = display::newText(&g, "", x + 3, y + 3, customFont, 20);
  l.shade->anchorX = 0;
  l.shade->setFillColor(0, 0, 0);
  l.shade->alpha = 0.8;
  l.text = display::newText(&g, "", x, y, customFont, 20);
  l.text->anchorX = 0;
  l.text->fill = constants::PAINT;
  return l;
}

void statisticsScene::setLine(Line& l, const std::string& text) {
  l.text->setText(text);
  l.shade->setText(text);
}

void statisticsScene::create(SceneEvent&) {
  Group& g = *view;
  menuKit::backdrop(g, "IMG/levelBGWide.jpg", kW, kH);

  emitter = particles::newEmitter("air_stars.json", &g);
  emitter->x = kW / 2;
  emitter->y = kH;
  // The emitter rests until show starts it for a visit.
  starParticlePause();

  // From the top: the title, the panel, the button row. The panel is drawn lower than its picture so that
  // it fits between the title and the row (both its frames clear), and the lines and stars follow it.
  auto shade = display::newText(&g, "LEVEL COMPLETE", kW / 2 + 3, 0, customFont, 32, 0, TextObject::Align::Center);
  shade->setFillColor(0, 0, 0);
  auto title = display::newText(&g, "LEVEL COMPLETE", kW / 2, 0, customFont, 32, 0, TextObject::Align::Center);
  title->fill = constants::PAINT;
  // The box can be measured only once the text exists, so the title is made at 0 and moved here.
  title->y = kTitleTop + title->contentHeight() / 2;
  shade->y = title->y + 4;
  // The row's top is 320 - 12 - 45 = 263, which puts the panel's lower limit at 261.
  const double buttonsTop = kH - 12 - kButtonH;
  const double panelTop = shade->contentBounds().yMax + kPanelGap, panelBottom = buttonsTop - kPanelGap;

  panel = newSheetSprite(&g, gameSheet, gameSequenceData, "pauseBg");
  // The panel is squeezed in height only, and never stretched: 210 points of room for a 280 point
  // picture give 0.75.
  panel->yScale = std::min(1.0, (panelBottom - panelTop) / panel->height());
  panel->x = kW / 2;
  panel->y = (panelTop + panelBottom) / 2;
  panel->alpha = 0.7;
  const double pw = panel->contentWidth(), ph = panel->contentHeight(), pc = panel->y;
  const double left = kW / 2 - pw / 3;
  cue_ = makeLine(g, left, pc - ph / 6);
  accuracy_ = makeLine(g, left, pc);
  score_ = makeLine(g, left, pc + ph / 6);
  cueLine = cue_.text;
  accuracyLine = accuracy_.text;
  scoreLine = score_.text;

  // The stars' row just below the score line and its shadow, inside the panel's frame.
  const double scoreBottom = std::max(score_.text->contentBounds().yMax, score_.shade->contentBounds().yMax);
  const double starsBottom = panel->contentBounds().yMax - kPanelFrame;
  for (int i = 0; i < 3; ++i) {
    auto s = newSheetSprite(&g, gameSheet, gameSequenceData, "star");
    const double room = starsBottom - (scoreBottom + 2);
    // The sprite is still at scale 1 here, so its content height is the full one: 60 points high
    // in 45 points of room gives 0.75. Without room the scale is left as it was. The sprites take
    // the scale later, in starsReset.
    if (s->contentHeight() > room && room > 0) starScale_ = room / s->contentHeight();
    s->x = kW / 2 + (i - 1) * pw / 4;
    s->y = scoreBottom + 2 + s->contentHeight() * starScale_ / 2;
    s->isVisible = false;
    stars[size_t(i)] = s;
  }

  buttonRow = display::newGroup(&g);
  const char* seqs[3] = {"replay", "continue", "backToMenu"};
  const char* ids[3] = {"replay", "continue", "back"};
  for (int i = 0; i < 3; ++i) {
    auto b = newSheetSprite(buttonRow.get(), gameSheet, gameSequenceData, seqs[i]);
    b->setWidth(kButtonW);
    b->setHeight(kButtonH);
    // The centres are 186 points apart: 98, 284 and 470.
    b->x = kW / 2 + (i - 1) * (kButtonW + 20);
    b->y = kH - 12 - kButtonH / 2;
    b->id = ids[i];
    const std::string id = ids[i];
    menuKit::tapButton(*b, [this, id] { onButton(id); });
  }
  // Shifting the row by 45 + 24 = 69 puts the buttons' top at 332, below the 320 point screen,
  // where they wait for finish.
  rowY_ = kButtonH + 24;
  buttonRow->y = rowY_;
}

void statisticsScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    leaving_ = false;
    rated = false;
    starCount = 0;
    starsReset();
    starParticleStart();
    // Without parameters an empty value goes in, and readResult answers zeros and "0.00".
    result = levelResult::readResult(e.params ? e.params->values : nlohmann::json());
    setCue(result.remainingCue);
    setAccuracy(result.accuracyText, result.accuracy);
    setScore(result.score);
    base = levelResult::baseOf(result);
    return;
  }
  // Cancelling first keeps a single rating timer pending if show comes twice.
  timer::cancel(rateTimer_);
  rateTimer_ = timer::performWithDelay(800, [this] { computeLevelStars(); });
}

void statisticsScene::hide(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Did) return;
  timer::cancel(rateTimer_);
  // Stopping a star's tween also breaks the chain in landStar, so a rating that has not reached
  // finish is not saved.
  for (auto& s : stars) transition::cancel(s.get());
  transition::cancel(buttonRow.get());
  starParticlePause();
  buttonRow->y = rowY_;
}

void statisticsScene::destroy(SceneEvent&) { common::removeAll(*view); }

void statisticsScene::setCue(int n) { setLine(cue_, "Remaining Cue: " + std::to_string(n)); }
// Shows the parsed number, so a received "0.750" reads 75%.
void statisticsScene::setAccuracy(const std::string&, double value) {
  setLine(accuracy_, "Accuracy: " + levelResult::accuracyShown(value) + "%");
}
void statisticsScene::setScore(int n) { setLine(score_, "Score: " + std::to_string(n)); }

void statisticsScene::starsReset() {
  for (auto& s : stars) {
    transition::cancel(s.get());
    s->isVisible = false;
    s->xScale = s->yScale = starScale_;
  }
}

void statisticsScene::starParticleStart() {
  if (emitter) emitter->start();
}
void statisticsScene::starParticlePause() {
  if (emitter) emitter->pause();
}

// The total goes to the screen but not into result.score, so computing again gives the same total.
void statisticsScene::computeLevelStars() {
  const int total = levelResult::totalOf(result);
  setScore(total);
  starCount = levelResult::starsFor(base, total);
  // The earned stars are enlarged while still hidden; landStar shows them one by one and shrinks
  // them. The count is at least one, so starting with star 0 is valid.
  for (int i = 0; i < starCount; ++i) stars[size_t(i)]->xScale = stars[size_t(i)]->yScale = 8;
  landStar(0);
}

void statisticsScene::landStar(int i) {
  auto s = stars[size_t(i)];
  s->isVisible = true;
  TweenParams t;
  t.time = 500;
  t.xScale = t.yScale = starScale_;
  // The next star starts from the end of the last one, so three stars take about 1500 ms before
  // finish runs.
  t.onComplete = [this, i](DisplayObject* o) {
    audio().play(bombSFX);
    common::explosionEffect(o->x, o->y);
    o->toFront();
    if (i + 1 >= starCount) finish();
    else landStar(i + 1);
  };
  transition::to(s, t);
}

void statisticsScene::finish() {
  audio().play(winSFX);
  levelResult::saveBestStars(currStage, currLevel, starCount);
  // From here on the buttons respond, while the row is still sliding up.
  rated = true;
  TweenParams t;
  t.time = 300;
  t.y = 0;
  t.transition = easing::outExpo;
  transition::to(buttonRow, t);
}

void statisticsScene::onButton(const std::string& id) {
  if (leaving_ || !rated) return;
  // Set before anything else, so a second tap during the fade does nothing until show clears it.
  leaving_ = true;
  if (id == "continue") {
    // On the last level the number stays, so "continue" leads to that same level again.
    if (currLevel < levels::LEVEL_COUNT) ++currLevel;
    startMusicLater(bgMusic);
    menuKit::fadeTo("composerCanvas", 300);
  } else if (id == "replay") {
    startMusicLater(bgMusic);
    // Replay leaves currLevel alone and names the scene to go on to; "continue" passes no
    // parameters.
    menuKit::fadeTo("composerCanvas", 300, makeParams({{"nextScene", "gameScene3"}}));
  } else {
    startMusicLater(menuMusic);
    menuKit::fadeTo("menuScene", 300);
  }
  menuKit::playClick();
  if (savedData::isAdsActive()) adsLib::showFullscreenAd();
}

}  // namespace tw
