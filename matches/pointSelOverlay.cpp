/*
 * Lets the player pick a strike point by dragging a marker over an enlarged ball, and stores its
 * horizontal offset as a fraction in xOffsetPercent. create builds the picture, the buttons and a
 * hint layer; show starts the guided path or hides the hints. In tutorial mode tutorialStep gates
 * the input: a touch on the picture has to end before OK is accepted. confirm closes the overlay,
 * and closing_ keeps it from running twice.
 */
#include "matches/pointSelOverlay.h"

#include <algorithm>

#include "core/common.h"
#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "matches/pauseScene.h"
#include "platform/events.h"

namespace tw {

using namespace platform;

namespace {
double W() { return display::contentWidth(); }
double H() { return display::contentHeight(); }
double CX() { return W() / 2; }
double CY() { return H() / 2; }

const char* kRedCircleText = "The red circle is striking point, drag it to anywhere you want!";
const char* kOkText = "Tap this button to confirm!";
}  // namespace

void pointSelOverlay::create(SceneEvent&) {
  closing_ = false;
  isTutorial = false;
  tutorialStep.clear();

  dim = display::newRect(view.get(), 0, 0, W(), H());
  dim->anchorX = dim->anchorY = 0;
  dim->setFillColor(0, 0, 0);
  dim->alpha = 0.7;
  dim->addEventListener("touch", [](Event&) { return true; });
  dim->addEventListener("tap", [](Event&) { return true; });

  title = display::newText(view.get(), "Select Strike Point", CX(), 0, customFont, 20, 0, TextObject::Align::Center);
  title->setFill(constants::PAINT);
  title->y = title->height() / 2 + 24;

  // The ball is drawn large enough for the marker's whole reach to lie on it.
  whitePool = newSheetSprite(view.get(), gameSheet, gameSequenceData, "whitepool");
  whitePool->id = "whitePool";
  if (whitePool->width() > 0) {
    // The drawn width is at least 2 * (100 + 8) = 216 and the sprite is never shrunk: art 60 wide
    // gets scale 3.6, art 300 wide keeps 1. The width test above avoids dividing by zero.
    const double s = std::max(1.0, 2 * (MARKER_REACH + 8) / whitePool->width());
    whitePool->xScale = whitePool->yScale = s;
  }
  whitePool->x = CX();
  whitePool->y = CY();
  whitePool->addEventListener("touch", [this](Event& e) {
    onPictureTouch(e);
    return true;
  });

  marker = newSheetSprite(view.get(), gameSheet, gameSequenceData, "contactPoint");
  marker->x = CX();
  marker->y = CY();

  const auto pic = whitePool->contentBounds();
  okButton = newSheetSprite(view.get(), gameSheet, gameSequenceData, "ok");
  okButton->id = "ok";
  okButton->xScale = okButton->yScale = 0.6;
  // Below the picture's left and right edges (not 24 beyond them), so that neither button lies over the
  // HUD's hint or rotate buttons.
  okButton->x = pic.xMin;
  okButton->y = pic.yMax + 24;
  closeButton = newSheetSprite(view.get(), gameSheet, gameSequenceData, "close");
  closeButton->id = "cancel";
  closeButton->xScale = closeButton->yScale = 0.6;
  closeButton->x = pic.xMax;
  closeButton->y = okButton->y;
  for (auto& b : {okButton, closeButton})
    b->addEventListener("touch", [this](Event& e) {
      onButtonTouch(e);
      return true;
    });

  // The spotlight layer: a dim sheet with a hole, an arrow and the instruction. It takes no touches.
  hintGroup.group = display::newGroup(view.get());
  hintGroup.blackRect = display::newRect(hintGroup.group.get(), CX(), CY(), W(), H());
  hintGroup.blackRect->setFillColor(0, 0, 0);
  hintGroup.blackRect->alpha = 0.5;
  hintGroup.blackRect->setMask("IMG/circlemask.png");
  hintGroup.hintArrow = newSheetSprite(hintGroup.group.get(), gameSheet, gameSequenceData, "arrow");
  hintGroup.hintArrow->rotation = 90;
  // The instruction below the picture wraps to the room between OK and close.
  const double hintWidth = closeButton->contentBounds().xMin - okButton->contentBounds().xMax - 8;
  hintGroup.stepContentText = display::newText(hintGroup.group.get(), "First step", CX(), CY(),
                                               "native.systemFontBold", 14, hintWidth, TextObject::Align::Center);
  hintGroup.okBtn = okButton;
}

void pointSelOverlay::show(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  isTutorial = isTutorialMode(e.params);
  if (isTutorial) {
    stepRedCircle();
  } else if (hintGroup.group) {
    hintGroup.group->alpha = 0;
  }
}

void pointSelOverlay::hide(SceneEvent& e) {
  // The tutorial state is dropped only in the Did phase. With the pointers cleared, the step
  // methods find no group and return early.
  if (e.phase != SceneEvent::Phase::Did) return;
  isTutorial = false;
  tutorialStep.clear();
  hintGroup = {};
}

void pointSelOverlay::destroy(SceneEvent&) { common::removeAll(*view); }

void pointSelOverlay::stepRedCircle() {
  tutorialStep = "redCircle";
  auto& h = hintGroup;
  if (!h.group) return;
  h.group->alpha = 1;
  // Mask offsets count from the rectangle's own position, the screen centre, so both are 0 here;
  // stepOk uses the distance to the OK button instead.
  h.blackRect->maskX = CX() - h.blackRect->x;
  h.blackRect->maskY = CY() - h.blackRect->y;
  h.blackRect->maskScaleX = h.blackRect->maskScaleY = 0.4;
  h.hintArrow->rotation = 90;
  h.hintArrow->x = CX();
  h.hintArrow->y = CY() + 20 + h.hintArrow->height() / 2 + 6;
  h.stepContentText->setText(kRedCircleText);
  h.stepContentText->x = CX();
  // The text is set before its height is read, and the arrow is placed before its bounds are used;
  // both decide how far down the text's centre must go.
  h.stepContentText->y = h.hintArrow->contentBounds().yMax + 8 + h.stepContentText->height() / 2;
}

void pointSelOverlay::stepOk() {
  tutorialStep = "ok";
  auto& h = hintGroup;
  if (!h.group || !h.okBtn) return;
  h.group->alpha = 1;
  h.hintArrow->rotation = -90;
  h.hintArrow->x = h.okBtn->x;
  // Here the stack runs upward: the arrow sits above OK, and the text's bottom edge ends 8 above
  // the arrow.
  h.hintArrow->y = h.okBtn->y - (25 + h.hintArrow->height() / 2);
  h.blackRect->maskX = h.okBtn->x - h.blackRect->x;
  h.blackRect->maskY = h.okBtn->y - h.blackRect->y;
  h.blackRect->maskScaleX = h.blackRect->maskScaleY = 0.6;
  h.stepContentText->setText(kOkText);
  h.stepContentText->x = h.hintArrow->x;
  h.stepContentText->y = h.hintArrow->contentBounds().yMin - 8 - h.stepContentText->height() / 2;
}

void pointSelOverlay::onPictureTouch(Event& e) {
  if (closing_) return;
  if (isTutorial && tutorialStep != "redCircle") return;
  if (e.phase != "began" && e.phase != "moved" && e.phase != "ended") return;
  // A touch at or beyond the reach leaves the marker where it last was, so its offset stays
  // between -1 and 1. The tutorial handling below still runs, so a drag that ends outside the
  // reach also moves on to the OK step.
  if (common::getDistance(e.x, e.y, CX(), CY()) < MARKER_REACH) {
    marker->x = e.x;
    marker->y = e.y;
  }
  if (!isTutorial) return;
  // The hint is out of the way during the drag, and stepOk brings the layer back. From then on the
  // step check above ignores further touches on the picture.
  if (e.phase == "began" && hintGroup.group) hintGroup.group->alpha = 0;
  if (e.phase == "ended") stepOk();
}

void pointSelOverlay::onButtonTouch(Event& e) {
  auto target = e.target;
  if (!target) return;
  if (e.phase == "began") {
    target->tint = Color::grey(0.5f);
    return;
  }
  if (e.phase != "ended") return;
  target->tint = Color::grey(1);
  if (target->id == "ok") {
    // The start of the touch decides, not its end: one begun 50 below the centre is ignored, one
    // begun 130 below passes.
    if (e.yStart - CY() <= OK_START_BELOW) return;  // a marker drag that ends over OK
    if (isTutorial && tutorialStep != "ok") return;
    confirm();
  } else if (target->id == "cancel") {
    if (isTutorial) return;
    confirm();
  }
}

void pointSelOverlay::confirm() {
  if (closing_) return;
  closing_ = true;
  // The marker starts at the centre, so confirming without a drag gives 0; 50 to the right gives
  // 0.5 and 25 to the left gives -0.25. The vertical position is not used.
  xOffsetPercent = (marker->x - CX()) / MARKER_REACH;
  composer::hideOverlay("fade", 300);
  if (isTutorial) {
    if (hintGroup.group) hintGroup.group->alpha = 0;
    runtime::dispatchEvent("psOverlayHide");
  }
}

}  // namespace tw
