/*
 * Builds a modal share panel with four service buttons and a back button, and fills the message
 * that the mail and SMS popups receive. init reads the cached availability flags, gives each
 * available button its action and greys the others. A press runs through the handler set in
 * newImageButton, which calls the button's touchBegan and touchEnded. E-mail and SMS then go
 * through shareMessage and replaceKeys, while the two social buttons call onShare.
 */
#include "online/shareLib.h"

#include <cctype>

#include "core/setupFile.h"
#include "core/sheets.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/system.h"
#include "platform/transition.h"
#include "platform/widgets.h"

namespace tw::shareLib {

using namespace platform;

namespace {

struct Flags {
  bool loaded = false, mail = false, sms = false;
} flags;

// Both getters and init call this first, so the system is asked about its popups at the first
// need.
void ensureLoaded() {
  if (!flags.loaded) load();
}

// The cast matters: isalpha is undefined for a negative char, which a byte of a UTF-8 text can be.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Multiplies nothing into the old tint: each call replaces it, so grey(o, 1) restores the full
// colour.
void grey(DisplayObject& o, float v) { o.tint = {v, v, v, 1}; }

}  // namespace

ImageButtonPtr newImageButton(Group* parent, const std::string& file, double w, double h) {
  auto b = std::make_shared<ImageButton>(file, w, h);
  // The handler is stored in the button, so it holds a raw pointer; a shared one would keep the
  // button alive for ever.
  ImageButton* raw = b.get();
  b->addEventListener("touch", [raw](Event& e) {
    if (e.phase == "began") {
      // Focus sends the rest of this touch here even when the finger slides off, so the release is
      // still heard. It is dropped on "ended" and on "cancelled".
      display::setFocus(raw->shared_from_this(), e.id);
      if (raw->touchBegan) raw->touchBegan(*raw);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      display::setFocus(nullptr, e.id);
      if (widgets::releasedInside(e, *raw) && raw->touchEnded) raw->touchEnded(*raw);
    }
    return true;
  });
  if (parent) parent->insert(b);
  return b;
}

void load() {
  auto& sys = systemServices();
  flags.mail = sys.canShowPopup("mail");
  flags.sms = sys.canShowPopup("sms");
  flags.loaded = true;
}

bool mailAvailable() {
  ensureLoaded();
  return flags.mail;
}

bool smsAvailable() {
  ensureLoaded();
  return flags.sms;
}

std::string replaceKeys(const std::string& message, const Replacements& replacements) {
  std::string out = message;
  for (const auto& [key, value] : replacements) {
    // An empty key would match at every position without moving pos forward, and the loop would
    // not end.
    if (key.empty()) continue;
    std::string next;
    std::size_t pos = 0;
    while (pos < out.size()) {
      const std::size_t at = out.find(key, pos);
      if (at == std::string::npos) break;
      // Neighbours are read from out, not from next, so a value just inserted does not count as a
      // letter beside the following key. Digits and underscores do not block a replacement.
      const bool before = at > 0 && isLetter(out[at - 1]);
      const bool after = at + key.size() < out.size() && isLetter(out[at + key.size()]);
      next.append(out, pos, at - pos);
      next += (before || after) ? key : value;
      pos = at + key.size();
    }
    // Adds the tail after the last match, or the whole text when there was none.
    next.append(out, pos, std::string::npos);
    out = std::move(next);
  }
  return out;
}

void shareMessage(const std::string& service, const std::string& message, const Replacements& replacements) {
  const std::string body = replaceKeys(message, replacements);
  SharePopup p;
  p.body = body;
  if (service == "email") {
    systemServices().showPopup("mail", p);
  } else if (service == "sms") {
    systemServices().showPopup("sms", p);
  } else if (service != "twitter") {
    log("shareMessage: unknown service " + service);
  }
}

Replacements menuReplacements() {
  return {{"totalPoints", std::to_string(currentScore.value_or(0)) + "pts"}};
}

std::shared_ptr<Group> init(const std::string& message, const Replacements& replacements,
                            std::function<void()> onClosed) {
  ensureLoaded();
  const double W = display::contentWidth(), H = display::contentHeight();
  auto panel = display::newGroup();
  panel->id = "sharePanel";

  auto shade = display::newRect(panel.get(), W / 2, H / 2, W, H);
  shade->id = "shareShade";
  shade->setFillColor(0, 0, 0, 0.6f);
  shade->addEventListener("touch", [](Event&) { return true; });
  shade->addEventListener("tap", [](Event&) { return true; });

  auto inner = display::newGroup(panel.get());
  inner->id = "shareInner";
  inner->x = W / 2;
  inner->y = H / 2 - 50;
  display::newImageRect(inner.get(), "IMG/shareIMG/sharepop.png", 163, 154);

  struct Service {
    const char* file;
    const char* id;
    double dx, dy;
    bool available;
    std::function<void()> act;
  };
  // The button actions run after init has returned, so they carry their own copies of the message
  // and the replacements.
  const std::string msg = message;
  const Replacements reps = replacements;
  std::vector<Service> services = {
      {"IMG/shareIMG/fb.png", "shareFacebook", -30, -30, true, [] { onShare("facebook"); }},
      {"IMG/shareIMG/twit.png", "shareTwitter", 30, -30, true, [] { onShare("twitter"); }},
      {"IMG/shareIMG/email.png", "shareEmail", -30, 30, flags.mail, [msg, reps] { shareMessage("email", msg, reps); }},
      {"IMG/shareIMG/sms.png", "shareSms", 30, 30, flags.sms, [msg, reps] { shareMessage("sms", msg, reps); }},
  };
  std::vector<ImageButtonPtr> buttons;
  for (auto& s : services) {
    auto b = newImageButton(inner.get(), s.file, 44, 44);
    b->id = s.id;
    b->x = s.dx;
    b->y = s.dy;
    // A greyed button gets no callbacks, yet its touch handler still returns true and so keeps the
    // press.
    if (!s.available) {
      grey(*b, 0.7f);
    } else {
      b->touchBegan = [](ImageButton& o) {
        o.xScale = o.yScale = 0.9;
        grey(o, 0.7f);
      };
      b->touchEnded = [act = s.act](ImageButton& o) {
        o.xScale = o.yScale = 1;
        grey(o, 1);
        act();
      };
    }
    buttons.push_back(b);
  }

  auto back = newImageButton(inner.get(), "IMG/shareIMG/back.png", 41, 41);
  back->id = "shareBack";
  // The picture is 154 high and centred on the group, so its lower edge is at 77; a gap of 8 and
  // half the button, 20.5, give 105.5.
  back->y = 154 / 2.0 + 8 + 41 / 2.0;
  back->touchBegan = [](ImageButton& o) {
    grey(o, 0.5f);
    o.xScale = o.yScale = 0.9;
  };
  // The back button lives inside the panel and stores this callback, so strong pointers here would
  // form a cycle and keep the panel alive.
  std::weak_ptr<Group> weakPanel = panel;
  std::weak_ptr<RectShape> weakShade = shade;
  std::vector<std::weak_ptr<ImageButton>> weakButtons(buttons.begin(), buttons.end());
  back->touchEnded = [weakPanel, weakShade, weakButtons, onClosed](ImageButton& o) {
    audio().play(clickSFX);
    if (onClosed) onClosed();
    grey(o, 1);
    o.xScale = o.yScale = 1;
    // The panel stays on screen for the 200 ms fade. Without listeners, its shade lets touches
    // through to what lies below, and no button can start an action or call onClosed a second
    // time.
    if (auto s = weakShade.lock()) {
      s->removeEventListeners("touch");
      s->removeEventListeners("tap");
    }
    for (auto& w : weakButtons)
      if (auto b = w.lock()) b->removeEventListeners("touch");
    o.removeEventListeners("touch");
    auto p = weakPanel.lock();
    if (!p) return;
    TweenParams t;
    t.time = 200;
    t.alpha = 0;
    t.onComplete = [](DisplayObject* d) {
      if (d) d->removeSelf();
    };
    transition::to(p, t);
  };

  shade->alpha = 0;
  TweenParams fadeIn;
  fadeIn.time = 200;
  fadeIn.alpha = 1;
  transition::to(shade, fadeIn);
  inner->xScale = inner->yScale = 0.01;
  TweenParams grow;
  grow.time = 200;
  grow.xScale = 1;
  grow.yScale = 1;
  transition::to(inner, grow);
  return panel;
}

}  // namespace tw::shareLib
