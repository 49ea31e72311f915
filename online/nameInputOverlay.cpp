/*
 * Runs the modal panel in which a player types a nick name. The ok icon leads to submit(), which
 * checks the text locally, sends a claim through the client and keeps the name in pending until
 * onClientEvent() gets the verdict or the claim timer runs out. While pending is set no second
 * claim can start, and closing stops submissions and late verdicts once the panel is leaving. An
 * accepted name is saved before the overlay closes and signInEvent goes out; a refusal or failed
 * claim gives the panel back for another try.
 */
#include "online/nameInputOverlay.h"

#include <functional>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace tw {

using namespace platform;
using savedData::existData;

// Decodes one character per turn of the loop and stops at the first bad one. An empty string
// passes, so callers that need some text must test for that themselves.
bool isPlainText(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // The top bits of the lead byte give the length; 0 marks a stray continuation byte or a lead
    // byte no valid sequence uses. The length test on the next line keeps the inner loop inside
    // the string.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // Keeps the payload bits of the lead byte, to which each continuation byte adds six. The bytes
    // C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates, values past the last code point and the C1 controls.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || (cp >= 0x80 && cp < 0xA0)) return false;
    i += len;
  }
  return true;
}

NameCheck checkNickName(const std::string& name) {
  if (name.empty() || !isPlainText(name)) return NameCheck::Empty;
  // Counts bytes, not characters: fifteen ASCII letters fit, while six characters of three bytes
  // each make 18 and are too long.
  if (name.size() > MAX_NAME_BYTES) return NameCheck::TooLong;
  return NameCheck::Ok;
}

namespace {

void setTint(DisplayObject& o, bool pressed) {
  o.tint = pressed ? Color{0.5f, 0.5f, 0.5f, 1} : Color{1, 1, 1, 1};
}

// Takes the touch from the press on, greys while the finger is over it, and acts on the release wherever
// the finger is lifted; a touch the system cancels does nothing.
void holdToAct(const std::shared_ptr<Sprite>& s, std::function<void()> act) {
  // Shared state, because the listener is not mutable and could not change a plain captured flag.
  auto tracking = std::make_shared<bool>(false);
  // A raw pointer, since a shared one held by the sprite's own listener would keep the sprite
  // alive.
  DisplayObject* raw = s.get();
  s->addEventListener("touch", [raw, tracking, act = std::move(act)](Event& e) {
    if (e.phase == "began") {
      *tracking = true;
      display::setFocus(raw->shared_from_this(), e.id);
      setTint(*raw, true);
      return true;
    }
    // A touch that did not begin on this sprite is left to other listeners.
    if (!*tracking) return false;
    if (e.phase == "moved") {
      if (!raw->contentBounds().contains(e.x, e.y)) setTint(*raw, false);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      *tracking = false;
      // Focus and tint are given back before act() runs, as the action may close the overlay.
      display::setFocus(nullptr, e.id);
      setTint(*raw, false);
      if (e.phase == "ended") {
        audio().play(clickSFX);
        act();
      }
    }
    return true;
  });
}

std::string savedName() { return savedData::userName(); }

}  // namespace

void nameInputOverlay::create(SceneEvent& e) {
  selBall = e.params && e.params->has("selBall") && e.params->values["selBall"] == true;
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;

  shade = display::newRect(&g, W / 2, H / 2, W, H);
  shade->id = "nameShade";
  shade->setFillColor(0, 0, 0, 0.8f);
  // Returning true swallows the touch, so nothing beneath the overlay reacts while it is up.
  shade->addEventListener("touch", [](Event&) { return true; });
  shade->addEventListener("tap", [](Event&) { return true; });

  title = display::newText(&g, "INPUT YOUR NAME", W / 2, 12, customFont, 30);
  title->anchorY = 0;
  title->y = 12;
  title->id = "nameTitle";

  panel = display::newGroup(&g);
  panel->id = "namePanel";
  panel->x = W / 2;
  panel->y = H / 2 - 10;
  auto back = display::newImageRect(panel.get(), "IMG/shareIMG/sharepop.png", 220, 140);
  back->id = "namePanelImage";

  field = native::newTextField(panel.get(), 0, 0, 180, 24);
  field->id = "nameField";
  field->setText(selBall ? "" : savedName());
  field->addEventListener("userInput", [this](Event& ev) {
    if (ev.phase == "began") {
      log(field->text());
    } else if (ev.phase == "ended" || ev.phase == "submitted") {
      log("Submitted text: " + field->text());
      // Gives up the keyboard only when this field holds it, so another field's focus is left
      // alone.
      if (native::keyboardFocus() == field) native::setKeyboardFocus(nullptr);
    }
    return false;
  });

  okIcon = newSheetSprite(panel.get(), gameSheet, gameSequenceData, "ok");
  okIcon->id = "ok";
  okIcon->xScale = okIcon->yScale = 0.5;
  // The panel's picture is 220 by 140 around the panel's origin, so its edges lie at 110 and 70.
  // The scale is set first because the icon's size is used here.
  okIcon->x = 110 - okIcon->contentWidth() / 2;
  okIcon->y = 70 - okIcon->contentHeight() / 2;
  holdToAct(okIcon, [this] { submit(); });

  closeIcon = newSheetSprite(panel.get(), gameSheet, gameSequenceData, "close");
  closeIcon->id = "cancel";
  closeIcon->x = -110 + closeIcon->contentWidth() / 2;
  closeIcon->y = 70 - closeIcon->contentHeight() / 2;
  holdToAct(closeIcon, [this] { close(); });

  widgets::SpinnerOptions so;
  so.x = W / 2;
  so.y = H * 0.75;
  so.width = so.height = 56;
  so.turnTime = 600;
  spinner = widgets::newSpinner(so, &g);
  spinner->id = "nameSpinner";
  spinner->alpha = 0;
}

void nameInputOverlay::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    // Only a present key overrides the value create() read; showing without it keeps the earlier
    // choice.
    if (e.params && e.params->has("selBall")) selBall = e.params->values["selBall"] == true;
    return;
  }
  // Drops a listener left from an earlier show, or each verdict would be handled twice.
  if (clientListener) runtime::removeEventListener(clientListener);
  clientListener = runtime::addEventListener("clientEvent", [this](Event& ev) {
    onClientEvent(ev.params);
    return false;
  });
}

void nameInputOverlay::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    if (clientListener) runtime::removeEventListener(clientListener);
    clientListener = 0;
    timer::cancel(claimTimer);
  } else {
    spinner->stop();
  }
}

// Repeats the cleanup of hide() in case it did not run: the listener and the timer both capture
// this.
void nameInputOverlay::destroy(SceneEvent&) {
  if (clientListener) runtime::removeEventListener(clientListener);
  clientListener = 0;
  timer::cancel(claimTimer);
  if (native::keyboardFocus() == field) native::setKeyboardFocus(nullptr);
  common::removeAll(*view);
}

void nameInputOverlay::close() {
  if (closing) return;
  closing = true;
  if (native::keyboardFocus() == field) native::setKeyboardFocus(nullptr);
  composer::hideOverlay("fade", 300);
}

void nameInputOverlay::submit() {
  // A second tap while a claim is out would overwrite the pending name and pair the first verdict
  // with the wrong text.
  if (closing || pending) return;
  const std::string t = field->text();
  switch (checkNickName(t)) {
    case NameCheck::Empty:
      native::showAlert("Input Your Name", "Please input your name, no more than 10 characters", {"OK"});
      return;
    case NameCheck::TooLong:
      native::showAlert("Name Length", "The length of your name must be less than 10 characters", {"I see"});
      return;
    case NameCheck::Ok:
      break;
  }
  if (clientState && *clientState == constants::CLIENT_DEVICE_REGISTERED) {
    showSpinner();
    // Set before the claim goes out, so that an answer finds it. The verdict saves this copy, not
    // whatever the field holds by then.
    pending = t;
    client::clientUpdateNickName(myDeviceID, t, false);
    // A failed claim is reported by the client; one that is never answered gives the panel back after a while.
    claimTimer = timer::performWithDelay(kClaimTimeoutMs, [this] {
      if (!pending) return;
      log("no verdict on the name claim");
      claimFailed();
    });
    return;
  }
  // Without a registered device no claim is possible: the panel goes away, registration is started
  // again and the player is told to retry.
  close();
  client::clientRegisterDeviceId();
  native::showAlert("Network Disconnected", "Please connect to network and then try again", {"OK"});
}

void nameInputOverlay::claimFailed() {
  timer::cancel(claimTimer);
  // Clearing pending lets ok work again; the typed text stays in the field.
  pending.reset();
  hideSpinner();
  native::showAlert("Network Disconnected", "Please connect to network and then try again", {"OK"});
}

void nameInputOverlay::onClientEvent(const nlohmann::json& params) {
  if (!params.is_object()) return;
  const auto t = params.find("type");
  // A missing type, or one that is no string, becomes empty text instead of making the conversion
  // throw.
  const std::string type = t != params.end() && t->is_string() ? t->get<std::string>() : std::string();
  if (type == constants::CLIENT_NAME_CLAIM_FAILED) {
    // A failure that arrives with no claim pending here is ignored.
    if (pending && !closing) claimFailed();
    return;
  }
  if (type != constants::CLIENT_IS_NAME_VALID) return;
  if (closing) return;
  log("=========Name valid check=========");
  timer::cancel(claimTimer);
  const auto info = params.find("info");
  const bool ok = info != params.end() && info->is_string() && *info == "ok";
  // Copied before the reset, because the accepted name is still needed below.
  const std::optional<std::string> sent = pending;
  pending.reset();
  if (ok) {
    // A verdict on a claim made before this opening (the social login's) leaves the saved name to that claim.
    if (sent) {
      existData["userName"] = *sent;
      savedData::save();
    }
    close();
    nlohmann::json ev = nlohmann::json::object();
    // The key is passed on only when set, so listeners must take its absence as false.
    if (selBall) ev["selBall"] = true;
    runtime::dispatchEvent("signInEvent", ev);
  } else {
    native::showAlert("Name Already Exist", "The name has been taken, please use another one.", {"OK"});
    hideSpinner();
  }
}

void nameInputOverlay::showSpinner() {
  if (native::keyboardFocus() == field) native::setKeyboardFocus(nullptr);
  // The raised shade covers the icons and swallows their touches, and the spinner goes above it.
  // hideSpinner() undoes this by raising the title and panel again.
  shade->toFront();
  spinner->toFront();
  spinner->start();
  spinner->alpha = 0.9;
}

void nameInputOverlay::hideSpinner() {
  spinner->stop();
  spinner->alpha = 0;
  title->toFront();
  panel->toFront();
}

}  // namespace tw
