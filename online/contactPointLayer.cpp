/*
 * Builds a dimmed panel with an enlarged ball and a marker, and turns the marker's place into the
 * shared value xOffsetPercent. The parts are created once, hidden; show and hide then fade the
 * group and flip shown_, which both touch handlers test first, so a touch during the fade-out
 * changes nothing. Dragging on the ball moves the marker, and an accepted release on a button
 * stores the offset and hides the panel.
 */
#include "online/contactPointLayer.h"

#include <algorithm>

#include "core/common.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/transition.h"

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;
using constants::POOL_RADIUS;

ContactPointLayer::ContactPointLayer(Group& parent) {
  group = display::newGroup(&parent);
  auto dim = display::newRect(group.get(), _W / 2, _H / 2, _W, _H);
  dim->setFillColor(0, 0, 0);
  dim->alpha = 0.7;
  dim->addEventListener("touch", [](Event&) { return true; });
  dim->addEventListener("tap", [](Event&) { return true; });

  auto title = display::newText(group.get(), "Select Contact Point", _W / 2, 0, customFont, 20, 0,
                                TextObject::Align::Center);
  title->setFill(constants::PAINT);
  title->y = 24 + title->height() / 2;

  // Large enough for the marker's whole reach to lie on the ball.
  picture = newSheetSprite(group.get(), gameSheet, gameSequenceData, "whitepool");
  picture->id = "contactBall";
  // The width test avoids a division by zero, and the lower bound of 1 keeps a large picture from
  // being shrunk.
  if (picture->width() > 0) picture->xScale = picture->yScale = std::max(1.0, 2 * (POOL_RADIUS + 8) / picture->width());
  picture->x = _W / 2;
  picture->y = _H / 2;
  picture->addEventListener("touch", [this](Event& e) {
    onPictureTouch(e);
    return true;
  });
  marker = newSheetSprite(group.get(), gameSheet, gameSequenceData, "contactPoint");
  marker->id = "contactMarker";
  marker->x = _W / 2;
  marker->y = _H / 2;

  // Measured after scaling and placing, so the buttons line up with the edges as drawn.
  const auto pic = picture->contentBounds();
  okButton = newSheetSprite(group.get(), gameSheet, gameSequenceData, "ok");
  okButton->id = "contactOk";
  // Below the picture's left and right edges (not 24 beyond them), so that neither button lies over the
  // HUD's hint or rotate buttons.
  okButton->x = pic.xMin;
  closeButton = newSheetSprite(group.get(), gameSheet, gameSequenceData, "close");
  closeButton->id = "contactClose";
  closeButton->x = pic.xMax;
  for (auto& b : {okButton, closeButton}) {
    b->xScale = b->yScale = 0.6;
    b->y = pic.yMax + 24;
    b->addEventListener("touch", [this](Event& e) {
      onButtonTouch(e);
      return true;
    });
  }
  group->alpha = 0;
  group->isVisible = false;
}

void ContactPointLayer::show() {
  shown_ = true;
  // Without this, a fade-out still running would finish later and make the reopened panel
  // invisible.
  transition::cancel(group.get());
  group->isVisible = true;
  group->toFront();
  TweenParams t;
  t.time = 300;
  t.alpha = 1;
  transition::to(group, t);
}

void ContactPointLayer::hide(bool atOnce) {
  shown_ = false;
  transition::cancel(group.get());
  if (atOnce) {
    group->alpha = 0;
    group->isVisible = false;
    return;
  }
  TweenParams t;
  t.time = 300;
  t.alpha = 0;
  std::weak_ptr<Group> g = group;
  t.onComplete = [g](DisplayObject*) {
    if (auto p = g.lock()) p->isVisible = false;
  };
  transition::to(group, t);
}

void ContactPointLayer::onPictureTouch(const Event& e) {
  if (!shown_) return;
  if (e.phase != "began" && e.phase != "moved" && e.phase != "ended") return;
  // Points outside the circle leave the marker where it was, which keeps the stored offset between
  // -1 and 1.
  if (common::getDistance(e.x, e.y, _W / 2, _H / 2) < POOL_RADIUS) marker->setPosition(e.x, e.y);
}

void ContactPointLayer::onButtonTouch(const Event& e) {
  auto target = e.target;
  if (!shown_ || !target) return;
  if (e.phase == "began") {
    target->tint = Color::grey(0.5f);
    return;
  }
  if (e.phase != "ended" && e.phase != "cancelled") return;
  target->tint = Color::grey(1);
  if (e.phase == "cancelled") return;
  // With the picture's centre at y 160, an "ok" touch that began at 264 is ignored and one that
  // began at 265 acts. "close" has no such limit.
  if (target == okButton && e.yStart - picture->y <= OK_START_BELOW) return;
  audio().play(clickSFX);
  // A marker half a radius left of centre gives -0.5; its height is not stored.
  xOffsetPercent = (marker->x - _W / 2) / POOL_RADIUS;
  hide();
}

}  // namespace tw
