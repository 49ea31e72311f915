/*
 * Plays explosion and flash effects on the overlay layer and detaches listeners from whole display
 * trees. The library, emitter and colour list are shared objects that initEffects creates once,
 * and explosionEffect calls it itself, so no setup call is needed first. The flash depends on a
 * sheet that must already be loaded.
 */
#include "core/commonEffects.h"

#include "core/sheets.h"
#include "platform/app.h"
#include "platform/log.h"

namespace tw::common {

using namespace platform;

namespace {
void dropListeners(DisplayObject& o) {
  o.removeEventListeners("enterFrame");
  o.removeEventListeners("touch");
  // Runtime listeners are not stored on the object, so they are removed by their saved ids, then
  // zeroed so a second pass skips them.
  if (auto* f = dynamic_cast<ListenerFields*>(&o)) {
    if (f->enterFrame) runtime::removeEventListener(f->enterFrame);
    if (f->globalTouch) runtime::removeEventListener(f->globalTouch);
    f->enterFrame = 0;
    f->globalTouch = 0;
  }
}
}  // namespace

void initEffects() {
  if (!glintra) glintra = Glintra::New();
  if (!explosionEmitter) explosionEmitter = glintra->createEmitter(150, 2, 2000, 1, 0.1);
  if (explosionColors.empty()) {
    // Drawn once; later explosions reuse the same 20 colours.
    for (int i = 0; i < 20; ++i)
      explosionColors.push_back({double(random(0, 1)), double(random(0, 1)), double(random(0, 1))});
  }
}

// Only listeners go; the objects stay in their groups.
void removeAll(Group& group) {
  dropListeners(group);
  const auto& kids = group.children();
  for (size_t i = kids.size(); i-- > 0;) {
    auto child = kids[i];
    if (auto* g = dynamic_cast<Group*>(child.get()))
      removeAll(*g);
    else
      dropListeners(*child);
  }
}

Group& effectLayer() { return display::overlayTopLayer(); }

void explosionEffect(double x, double y) {
  initEffects();
  for (auto& c : explosionColors) {
    // The emitter is shared, so the colour is set before each particle.
    explosionEmitter->setColor(c[0], c[1], c[2]);
    explosionEmitter->emit(effectLayer(), x, y);
  }
}

ObjectPtr showFlashEffect(double x, double y) {
  if (!flashSheet || flashSheet->frameCount() == 0) {
    log("flash sheet not loaded");
    return nullptr;
  }
  SpriteSequence seq;
  seq.name = "explosion";
  seq.start = 1;
  // Capped by the sheet: 12 frames give a count of 12.
  seq.count = std::min<int>(30, int(flashSheet->frameCount()));
  seq.time = 600;
  seq.loopCount = 1;
  auto sp = display::newSprite(&effectLayer(), flashSheet, {seq});
  sp->setSequence("explosion");
  sp->x = x;
  sp->y = y;
  // The id exists only after registration, so the listener reads it through shared storage.
  auto id = std::make_shared<ListenerId>(0);
  *id = sp->addEventListener("sprite", [id](Event& e) {
    if (e.phase != "ended" || !e.target) return false;
    auto* s = static_cast<Sprite*>(e.target.get());
    s->isVisible = false;
    s->pause();
    s->removeEventListener(*id);
    s->removeSelf();
    return false;
  });
  sp->play();
  return sp;
}

}  // namespace tw::common
