/*
 * Draws a dark rounded square in mid-screen with a countdown, a microphone and a cancel hint, and
 * keeps the countdown current. create builds the objects once; from the will phase of show to that
 * of hide, a runtime listener hands each timeout event to onTimeout, which rewrites the text. The
 * listener's id is 0 while there is none, and destroy drops the listener too, since its callback
 * captures this.
 */
#include "online/recordOverlay.h"

#include <cmath>
#include <string>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/sheets.h"

namespace tw {

using namespace platform;

namespace {
const char* kStartText = "Remaining Time: 10";
}  // namespace

void recordOverlay::create(SceneEvent&) {
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;
  const double cx = W / 2, cy = H / 2;

  box = display::newRoundedRect(&g, cx, cy, 200, 200, 12);
  box->id = "recordBox";
  box->setFillColor(0, 0, 0, 0.6f);
  box->addEventListener("touch", [](Event&) { return true; });
  box->addEventListener("tap", [](Event&) { return true; });

  // As wide as the square allows less 8 at each side: at 160 the count wraps onto a line of its own.
  timeText = display::newText(&g, kStartText, cx, 0, "native.systemFontBold", 16, 184, TextObject::Align::Center);
  timeText->id = "recordTime";
  timeText->anchorY = 0;
  // The square is 200 high, so cy - 100 is its top edge; the text hangs 8 below it.
  timeText->y = cy - 100 + 8;
  timeText->setFillColor(0.9f, 0.9f, 1, 1);

  mic = newSheetSprite(&g, gameSheet, gameSequenceData, "mic");
  mic->id = "recordMic";
  mic->x = cx;
  mic->y = cy - 4;
  mic->alpha = 0.9;

  hintText = display::newText(&g, "Slide To Right To Cancel Sending", cx, 0, customFont, 14, 160,
                              TextObject::Align::Center);
  hintText->id = "recordHint";
  // Anchored at its bottom, so a hint that wraps grows upwards.
  hintText->anchorY = 1;
  hintText->y = cy + 100 - 12;
  hintText->alpha = 0.9;
}

void recordOverlay::show(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  timeText->setText(kStartText);
  // A second show without a hide would otherwise lose the former listener's id and leave it
  // registered.
  if (timeoutListener) runtime::removeEventListener(timeoutListener);
  timeoutListener = runtime::addEventListener(constants::EVENT_RECORD_TIMEOUT, [this](Event& ev) {
    onTimeout(ev.params);
    return false;
  });
}

void recordOverlay::hide(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  if (timeoutListener) runtime::removeEventListener(timeoutListener);
  timeoutListener = 0;
}

void recordOverlay::destroy(SceneEvent&) {
  if (timeoutListener) runtime::removeEventListener(timeoutListener);
  timeoutListener = 0;
  common::removeAll(*view);
}

void recordOverlay::onTimeout(const nlohmann::json& params) {
  long long secs = 0;
  if (params.is_object()) {
    auto t = params.find("time");
    if (t != params.end() && t->is_number()) {
      const double v = t->get<double>();
      // Checked before the cast, which is undefined for a double out of range. 9.7 shows as 9; -1
      // or a missing time shows as 0.
      if (std::isfinite(v) && v >= 0 && v <= 3600) secs = static_cast<long long>(v);
    }
  }
  timeText->setText("Remaining Time: " + std::to_string(secs));
}

}  // namespace tw
