/*
 * Covers the screen in black and, once shown, passes straight on to the scene named in the
 * parameters, or to a fixed one; the other scene here just dims the screen.
 */
#include "core/composerCanvas.h"

#include "core/commonEffects.h"
#include "platform/display.h"

namespace tw {

namespace {
void blackCover(platform::Group& view, float alpha) {
  auto r = platform::display::newRect(&view, 0, 0, platform::display::contentWidth(), platform::display::contentHeight());
  // Top-left anchors, so that position 0, 0 with the content size fills the screen.
  r->anchorX = r->anchorY = 0;
  r->setFillColor(0, 0, 0, alpha);
}
}  // namespace

void composerCanvas::create(platform::SceneEvent&) { blackCover(*view, 1); }

void composerCanvas::show(platform::SceneEvent& e) {
  // Waits for Did, so the next change starts only when this one is over.
  if (e.phase != platform::SceneEvent::Phase::Did) return;
  platform::SceneOptions o;
  o.effect = "fade";
  o.time = 200;
  if (e.params && e.params->has("nextScene") && e.params->values["nextScene"].is_string()) {
    o.params = e.params;  // the same record goes on
    platform::composer::gotoScene(e.params->values["nextScene"].get<std::string>(), o);
  } else {
    platform::composer::gotoScene("gameScene3", o);
  }
}

void composerCanvas::destroy(platform::SceneEvent&) { common::removeAll(*view); }

void templateScene::create(platform::SceneEvent&) { blackCover(*view, 0.5f); }
void templateScene::destroy(platform::SceneEvent&) { common::removeAll(*view); }

}  // namespace tw
