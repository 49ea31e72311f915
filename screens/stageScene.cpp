/*
 * Shows the stage pages on a sliding strip and keeps the strip, dots, page number and arrows in
 * step with currentPage. Swipes and arrow taps both go through nextStagePage and prevStagePage,
 * whose range checks guard step, where currentPage changes. A touch on the background is followed
 * from press to release: moves drag the strip, and the release turns a page, centres the strip
 * again or, for a still tap near the middle, stores the page in currStage and fades to the level
 * grid. A separate repeating timer pulses the arrows from show until the screen has gone.
 */
#include "screens/stageScene.h"

#include <cmath>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/sheets.h"
#include "matches/levelData.h"
#include "platform/audio.h"
#include "screens/menuScene.h"

namespace tw {

using namespace platform;

namespace stagePages {

// A drag to the left has a negative d and leads forward. From page 2, d = -41 gives 3 but d = -40
// still gives 2; a left swipe on page 4 and a right swipe on page 1 stay where they are.
int pageAfterSwipe(int p, double d) {
  if (d < -SWIPE && p < PAGES) return p + 1;
  if (d > SWIPE && p > 1) return p - 1;
  return p;
}

}  // namespace stagePages

namespace {

constexpr double kW = 568, kH = 320;

TweenParams pageLook(double scale, double alpha) {
  TweenParams t;
  t.time = stagePages::SLIDE_MS;
  t.xScale = t.yScale = scale;
  t.alpha = alpha;
  t.transition = easing::outExpo;
  return t;
}

}  // namespace

// Covers a scene that dies while still showing, before hide has released the listener and the
// repeating timer.
stageScene::~stageScene() {
  menuKit::stopListening(backListener_);
  timer::cancel(arrowPulse);
}

void stageScene::create(SceneEvent&) {
  Group& g = *view;
  background = menuKit::backdrop(g, "IMG/modeBGWide.png", kW, kH);
  background->addEventListener("touch", [this](Event& e) { return onBackgroundTouch(e); });

  title = newSheetSprite(&g, gameSheet, gameSequenceData, "stageLabel");
  title->x = kW / 2;
  title->y = 24 + title->contentHeight() / 2;
  pageNumber = display::newText(&g, "1", 0, title->y, constants::BOLD_FONT, 24);
  // Anchored at its left edge, so the number starts 8 past the title whatever its width.
  pageNumber->anchorX = 0;
  pageNumber->x = title->x + title->contentWidth() / 2 + 8;
  pageNumber->setFillColor(1, 0, 0);

  strip = display::newGroup(&g);
  for (int k = 1; k <= stagePages::PAGES; ++k) {
    auto p = display::newImageRect(strip.get(), "IMG/level" + std::to_string(k) + ".png", 320, 180);
    // The pages' centres are 568 apart, at 284, 852, 1420 and 1988. stripXFor uses the same step,
    // so a strip x of -568 * (k - 1) brings page k to 284; change both together.
    p->x = kW / 2 + 568.0 * (k - 1);
    p->y = kH / 2;
    p->index = k;
    p->xScale = p->yScale = k == 1 ? 0.9 : 0.6;
    p->alpha = k == 1 ? 0.9 : 0.6;
    pages[size_t(k - 1)] = p;
  }

  for (int k = 1; k <= stagePages::PAGES; ++k) {
    auto d = newSheetSprite(&g, gameSheet, gameSequenceData, "pageIndicator");
    // The middle index is 2.5, which puts the dots at 224, 264, 304 and 344, even about the
    // centre. An integer division would give 2 and shift the row by 20.
    d->x = kW / 2 + (k - (stagePages::PAGES + 1) / 2.0) * stagePages::DOT_GAP;
    d->y = kH - 24;
    d->alpha = k == 1 ? 1 : 0.4;
    dots[size_t(k - 1)] = d;
  }

  auto arrow = [&](bool right) {
    auto a = newSheetSprite(&g, gameSheet, gameSequenceData, "arrow");
    a->id = right ? "nextStage" : "prevStage";
    a->x = right ? kW - 8 - a->contentWidth() / 2 : 8 + a->contentWidth() / 2;
    a->y = kH / 2;
    // One picture serves both sides, mirrored here. The pulse must keep the minus sign, or the
    // arrow would turn round.
    if (right) a->xScale = -1;
    // raw is a plain pointer because a shared one, held by the arrow's own listener, would form a
    // cycle and keep the arrow alive.
    a->addEventListener("touch", [this, right, raw = a.get()](Event& e) {
      if (e.phase == "began") {
        display::setFocus(raw->shared_from_this(), e.id);
      } else if (e.phase == "ended" || e.phase == "cancelled") {
        // Given back before the visibility check, so an arrow hidden during the press does not
        // hold on to the touch.
        display::setFocus(nullptr, e.id);
        if (!raw->isVisible) return true;
        if (right && currentPage < stagePages::PAGES) nextStagePage();
        if (!right && currentPage > 1) prevStagePage();
      }
      return true;
    });
    return a;
  };
  leftArrow = arrow(false);
  rightArrow = arrow(true);
  leftArrow->isVisible = false;

  backBtn = menuKit::holdSprite(&g, buttonSheet, buttonSequenceData, "back", "back", [](bool) {
    menuKit::fadeTo("modeScene", 500);
    menuKit::playClick();
  });
  backBtn->x = 8 + backBtn->contentWidth() / 2;
  backBtn->y = kH - 8 - backBtn->contentHeight() / 2;
  changeLevelIndex(currentPage);
}

void stageScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    arrowStartScaling();
    return;
  }
  menuKit::listenBackKey(backListener_, [] { menuKit::fadeTo("modeScene", 500); });
}

void stageScene::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    menuKit::stopListening(backListener_);
    return;
  }
  arrowStopScaling();
}

void stageScene::destroy(SceneEvent&) { common::removeAll(*view); }

void stageScene::changeLevelIndex(int page) {
  if (pageNumber) pageNumber->setText(std::to_string(page));
}

void stageScene::slideStripTo(double x) {
  // Two tweens on the strip would both write its x, so the running one goes first.
  if (stripSlide) transition::cancel(stripSlide);
  TweenParams t;
  t.time = stagePages::SLIDE_MS;
  t.x = x;
  t.transition = easing::outExpo;
  stripSlide = transition::to(strip, t);
}

// Both pages must be in 1..PAGES, as they index the arrays without a check. step(2, 3) slides the
// strip to -1136, dims dots[1], lights dots[2] and leaves both arrows visible.
void stageScene::step(int from, int to) {
  slideStripTo(stagePages::stripXFor(to));
  dots[size_t(from - 1)]->alpha = 0.4;
  transition::to(pages[size_t(from - 1)], pageLook(0.6, 0.6));
  currentPage = to;
  dots[size_t(to - 1)]->alpha = 1;
  transition::to(pages[size_t(to - 1)], pageLook(0.9, 1));
  changeLevelIndex(to);
  rightArrow->isVisible = to < stagePages::PAGES;
  leftArrow->isVisible = to > 1;
}

void stageScene::nextStagePage() {
  if (currentPage < stagePages::PAGES) step(currentPage, currentPage + 1);
}

void stageScene::prevStagePage() {
  if (currentPage > 1) step(currentPage, currentPage - 1);
}

bool stageScene::onBackgroundTouch(Event& e) {
  if (e.phase == "began") {
    display::setFocus(background, e.id);
    pressed_ = true;
    pressX_ = lastX_ = e.x;
    return true;
  }
  // Without a press that began here, pressX_ and lastX_ are left over from an earlier touch, so
  // the event is swallowed.
  if (!pressed_) return true;
  if (e.phase == "moved") {
    // A finger that drags during a slide takes the strip over; the tween would otherwise keep
    // overwriting the dragged x.
    if (stripSlide) {
      transition::cancel(stripSlide);
      stripSlide.reset();
    }
    // Adds the change since the last event, so the strip is picked up wherever it stands and does
    // not jump to the finger.
    strip->x += e.x - lastX_;
    lastX_ = e.x;
    return true;
  }
  if (e.phase != "ended" && e.phase != "cancelled") return true;
  pressed_ = false;
  display::setFocus(nullptr, e.id);
  const int to = e.phase == "ended" ? stagePages::pageAfterSwipe(currentPage, e.x - pressX_) : currentPage;
  if (to > currentPage) nextStagePage();
  else if (to < currentPage) prevStagePage();
  else slideStripTo(stagePages::stripXFor(currentPage));  // centred again, even when pressed mid-slide
  // A tap has to end at exactly the x where it began, between 154.4 and 413.6. The swipe distance
  // is then 0, so no page was turned above and currentPage is the page that was tapped.
  if (e.x == pressX_ && std::abs(pressX_ - kW / 2) <= stagePages::TAP_BAND) {
    menuKit::playClick();
    currStage = currentPage;
    menuKit::fadeTo("levelScene", 500);
  }
  return true;
}

void stageScene::arrowStartScaling() {
  arrowStopScaling();
  // Weak pointers let the timer and tween callbacks find out that the arrows are gone without
  // keeping them alive.
  std::weak_ptr<Sprite> wl = leftArrow, wr = rightArrow;
  // A pulse takes 600 ms down and 600 ms up, so it is over before the next tick at 1300 ms. The
  // final 0 repeats it until arrowStopScaling cancels the timer.
  arrowPulse = timer::performWithDelay(
      1300,
      [wl, wr] {
        auto l = wl.lock();
        auto r = wr.lock();
        if (!l || !r) return;
        TweenParams shrinkL;
        shrinkL.time = 600;
        shrinkL.xScale = shrinkL.yScale = 0.8;
        transition::to(l, shrinkL);
        TweenParams shrinkR;
        shrinkR.time = 600;
        shrinkR.xScale = -0.8;
        shrinkR.yScale = 0.8;
        // Both shrinks last equally long, so the right arrow's completion serves to start the
        // growth of both.
        shrinkR.onComplete = [wl, wr](DisplayObject*) {
          TweenParams growL;
          growL.time = 600;
          growL.xScale = growL.yScale = 1;
          if (auto l2 = wl.lock()) transition::to(l2, growL);
          TweenParams growR;
          growR.time = 600;
          growR.xScale = -1;
          growR.yScale = 1;
          if (auto r2 = wr.lock()) transition::to(r2, growR);
        };
        transition::to(r, shrinkR);
      },
      0);
}

void stageScene::arrowStopScaling() {
  timer::cancel(arrowPulse);
  arrowPulse.reset();
}

}  // namespace tw
