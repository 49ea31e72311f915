/*
 * Shows the win and lose results over a table scene, with statistics and ways to replay, go back
 * or see more games. makeResultTexts turns loosely typed parameters into finished lines, which
 * create lays out on a panel above the bottom buttons; over practice the title and totals are
 * hidden and the panel is placed without regard to the title. show fades the music and starts the
 * shake timer, and hide stops it. Texts of the table hidden in create come back in destroy. The
 * two bottom buttons end in act, which lets one choice through.
 */
#include "matches/resultOverlays.h"

#include "matches/tableScene.h"
#include "ads/myAdsLib.h"
#include "ads/adsLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/commonEffects.h"
#include "core/main.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "matches/pauseScene.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace tw {

using namespace platform;

namespace {
constexpr size_t kMaxFieldLength = 24;  // longer parameter texts are cut

double W() { return display::contentWidth(); }
double H() { return display::contentHeight(); }

std::string cut(std::string s) {
  if (s.size() > kMaxFieldLength) s.resize(kMaxFieldLength);
  return s;
}

std::string formatAccuracy(double v) {
  char buf[32];
  // Width 5 with two decimals pads short values, so 7.5 gains a leading space and becomes 7.50; a
  // number too long for the buffer is cut to 31 characters.
  std::snprintf(buf, sizeof buf, "%5.2f", v);
  return buf;
}

}  // namespace

resultTexts makeResultTexts(const nlohmann::json& params, const std::string& cueLabel) {
  // A field keeps its placeholder when it is absent or of an unsuitable type, and params that are
  // not an object leave all three as placeholders. With accuracy 75, totalCues 12.6 and no time,
  // the values read 75.00, 13 and --:--:--.
  const bool rec = params.is_object();
  auto field = [&](const char* k) -> const nlohmann::json* {
    return rec && params.contains(k) ? &params[k] : nullptr;
  };
  std::string accuracy = "00.00", cues = "--", time = "--:--:--";
  if (auto a = field("accuracy")) {
    if (a->is_string()) accuracy = cut(a->get<std::string>());
    else if (a->is_number() && std::isfinite(a->get<double>())) accuracy = formatAccuracy(a->get<double>());
  }
  if (auto c = field("totalCues")) {
    if (c->is_number_integer()) cues = std::to_string(c->get<long long>());
    else if (c->is_number() && std::isfinite(c->get<double>())) cues = std::to_string(std::llround(c->get<double>()));
    else if (c->is_string()) cues = cut(c->get<std::string>());
  }
  if (auto t = field("time"); t && t->is_string()) time = cut(t->get<std::string>());
  resultTexts r;
  r.accuracy = "Your Accuracy: " + accuracy + "%";
  r.cues = cueLabel + cues;
  r.time = "Time: " + time;
  r.totals = "WINs/LOSEs: " + std::to_string(savedData::totalWin()) + "/" + std::to_string(savedData::totalLose());
  return r;
}

void resultOverlay::create(SceneEvent& e) {
  if (e.parent) coveredScene = e.parent->sceneName;
  // The gap between PLAY AGAIN and BACK would show a piece of the HUD's bottom-centre text through the shade.
  hiddenBelow_.clear();
  if (auto* table = dynamic_cast<TableScene*>(e.parent))
    for (const auto& t : table->bottomCentreTexts())
      if (t && t->isVisible) {
        // Only texts visible at this moment are hidden and remembered, so destroy does not reveal
        // one that was already hidden.
        t->isVisible = false;
        hiddenBelow_.push_back(t);
      }
  overPractice = coveredScene == "practiceScene";
  leaving_ = false;
  const double cx = W() / 2;
  const auto texts = makeResultTexts(e.params ? e.params->values : nlohmann::json(), look_.cueLabel);

  dim = display::newRect(view.get(), 0, 0, W(), H());
  dim->anchorX = dim->anchorY = 0;
  dim->setFillColor(0, 0, 0);
  dim->alpha = look_.dimAlpha;
  dim->addEventListener("touch", [](Event&) { return true; });
  dim->addEventListener("tap", [](Event&) { return true; });

  // PLAY AGAIN and BACK keep their margins at the bottom; they are brought to the front below.
  playAgainBtn = newSheetSprite(view.get(), gameSheet, gameSequenceData, "playAgain");
  playAgainBtn->id = "replay";
  playAgainBtn->x = cx - 16 - playAgainBtn->width() / 2;
  playAgainBtn->y = H() - look_.playAgainBottomGap - playAgainBtn->height() / 2;
  backBtn = newSheetSprite(view.get(), gameSheet, gameSequenceData, "backToMenu");
  backBtn->id = "back";
  backBtn->x = cx + look_.backLeftFromCentre + backBtn->width() / 2;
  backBtn->y = playAgainBtn->y;
  // The buttons are made before the title because their upper edge limits the room left for title
  // and panel.
  const double buttonsTop = std::min(playAgainBtn->contentBounds().yMin, backBtn->contentBounds().yMin);

  title = newSheetSprite(view.get(), gameSheet, gameSequenceData, look_.titleSequence);
  panel = newSheetSprite(view.get(), gameSheet, gameSequenceData, "popup");
  panel->xScale = 0.9;
  panel->yScale = 0.8;
  // The title's top stays 60 below the screen's top and the panel 12 below the title; title art too tall
  // for the panel to end above the buttons is drawn smaller.
  const double titleRoom = buttonsTop - panel->height() * panel->yScale - 12 - 60;
  // With the buttons' top at 260 and a scaled panel height of 130, the room is 58: a title 80 high
  // is scaled to 0.725, one 50 high is untouched. Without any room the scale stays as it is, which
  // avoids a zero or negative one.
  if (title->height() > titleRoom && titleRoom > 0) title->xScale = title->yScale = titleRoom / title->height();
  title->x = cx;
  title->y = 60 + title->contentHeight() / 2;
  const double panelW = panel->width() * panel->xScale, panelH = panel->height() * panel->yScale;
  statisticsText = display::newText(view.get(), "STATISTICS", cx, 0, customFont, 18, 0, TextObject::Align::Center);
  // Over practice "STATISTICS" takes the hidden title's place, below the house banner along the top, and the
  // panel follows it at the title's gap.
  const double panelTop = overPractice ? 60 + statisticsText->height() + 12 : title->y + title->contentHeight() / 2 + 12;
  panel->x = cx;
  panel->y = panelTop + panelH / 2;
  const double statTop = overPractice ? 60 : panelTop + 12;
  statisticsText->y = statTop + statisticsText->height() / 2;
  statisticsText->toFront();

  // The statistics lines share one left edge; in practice the first three follow the raised panel.
  const double left = cx - panelW / 3 - 8;
  const double lineGap = overPractice ? 16 : 14;
  double top = panelTop + 12 + statisticsText->height() + 10;
  auto line = [&](const std::string& text) {
    auto t = display::newText(view.get(), text, left, 0, customFont, 14, 0, TextObject::Align::Left);
    t->anchorX = 0;
    t->y = top + t->height() / 2;
    top += t->height() + lineGap;
    return t;
  };
  accuracyText = line(texts.accuracy);
  cueText = line(texts.cues);
  timeText = line(texts.time);
  totalsText = line(texts.totals);
  if (overPractice) {
    title->isVisible = false;
    totalsText->isVisible = false;
  }

  for (auto& b : {playAgainBtn, backBtn}) {
    b->toFront();
    b->addEventListener("touch", [this](Event& ev) { return onPanelButton(ev); });
  }

  widgets::ButtonOptions o;
  o.id = "more";
  o.sheet = buttonSheet;
  o.defaultFrame = buttonSheetInfo.getFrameIndex("myButton3@2x").value_or(0);
  o.overFrame = o.defaultFrame;
  o.width = 165;
  o.height = 30;
  o.label = "MORE  GAMES";
  o.font = "native.systemFontBold";
  o.fontSize = 16;
  o.labelDefault = {1, 1, 1, 1};
  o.labelOver = {0, 0, 0, 0.5f};
  o.onRelease = [](widgets::ButtonEvent&) { if (myList) myList->show(); };
  moreBtn = widgets::newButton(o, view.get());
  moreBtn->xScale = moreBtn->yScale = 0.6;
  // Half the scaled width of 99 plus 8 gives 57.5, which puts the button's left edge 8 from the
  // screen's.
  moreBtn->x = 8 + 165 * 0.6 / 2;
  moreBtn->y = H() / 2;
}

void resultOverlay::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    // The music fades here, so act calls startMusicLater without asking for another fade.
    audio().fadeOut(1, 500);
    if (myBanner) myBanner->setPos(W() / 2, 26);
    // An earlier timer is cancelled first so that a second show does not leave two running. The
    // callback holds the button weakly and does nothing once it is gone.
    timer::cancel(shakeTimer);
    std::weak_ptr<DisplayObject> more = moreBtn;
    shakeTimer = timer::performWithDelay(1600, [more] {
      if (auto m = more.lock(); m && !m->isRemoved()) myEffect::jitter(m);
    }, 0);
    return;
  }
  if (myBanner) myBanner->show(myInterstitial ? myInterstitial->isShowing : std::nullopt, myList);
}

void resultOverlay::hide(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  if (myBanner) myBanner->hide();
  timer::cancel(shakeTimer);
  shakeTimer.reset();
}

void resultOverlay::destroy(SceneEvent&) {
  // The texts are held weakly, so one that no longer exists by now is simply skipped.
  for (const auto& w : hiddenBelow_)
    if (auto t = w.lock()) t->isVisible = true;
  hiddenBelow_.clear();
  common::removeAll(*view);
}

bool resultOverlay::onPanelButton(Event& e) {
  auto target = e.target;
  if (!target) return true;
  if (e.phase == "began") {
    target->tint = Color::grey(0.5f);
  } else if (e.phase == "ended") {
    target->tint = Color::grey(1);
    act(target->id);
  }
  return true;
}

void resultOverlay::act(const std::string& id) {
  if (leaving_) return;
  // Only the first release counts. An id other than "back" is taken as play again, which passes
  // coveredScene to composerCanvas as the next scene.
  leaving_ = true;
  if (id == "back") {
    if (savedData::isSoundOn()) startMusicLater(menuMusic, false);
    composer::hideOverlay("fade", 300);
    composer::gotoScene("modeScene", {"fade", 500, nullptr, false});
  } else {
    if (savedData::isSoundOn()) startMusicLater(bgMusic, false);
    composer::gotoScene("composerCanvas", {"fade", 300, makeParams({{"nextScene", coveredScene}}), false});
  }
  if (savedData::isAdsActive()) adsLib::showFullscreenAd();
}

// Both results share the code above and differ in shade, title art, cue label and two layout
// distances.
winOverlay::winOverlay() : resultOverlay({0.8f, "youWin", "Total Cue: ", 16, 16}) {}
loseOverlay::loseOverlay() : resultOverlay({0.7f, "youLose", "Your Total Cue: ", 10, 0}) {}

}  // namespace tw
