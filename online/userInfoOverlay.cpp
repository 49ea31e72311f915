/*
 * Shows a player's card over a dimmed screen, filled from a JSON record. create builds the panel,
 * the rules and the empty texts and then calls fill; show calls fill again in its will phase, so
 * the card takes the parameters of that showing. fill reads them through playerCardParams::from,
 * which starts from the defaults and replaces those fields that arrive as strings. Releasing a
 * touch on the panel announces the closing and hides the overlay.
 */
#include "online/userInfoOverlay.h"

#include "core/commonEffects.h"
#include "core/main.h"
#include "core/sheets.h"
#include "platform/events.h"

namespace tw {

namespace {
constexpr double kCardFontSize = 20;
constexpr double kPanelFrame = 10;  // the panel picture's frame, inside its edge
constexpr double kTextMargin = 6;   // kept between a text and the frame
}  // namespace

using namespace platform;

namespace {

const char* kBoldFont = "native.systemFontBold";
constexpr std::size_t kMaxFieldBytes = 64, kMaxPageBytes = 256;

// Keeps at most n bytes without splitting a UTF-8 character: bytes of the form 10xxxxxx continue
// one, so the cut backs up to a byte that starts one. With n = 64 and a two-byte letter at bytes
// 63 and 64, k goes to 63 and the whole letter is dropped.
std::string cut(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t k = n;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return s.substr(0, k);
}

// Leaves out as it was when the key is missing or not a string, which is how a default survives;
// an empty string does replace it.
void take(const nlohmann::json& r, const char* key, std::size_t maxBytes, std::string& out) {
  auto it = r.find(key);
  if (it != r.end() && it->is_string()) out = cut(it->get<std::string>(), maxBytes);
}

}  // namespace

playerCardParams playerCardParams::from(const nlohmann::json& record) {
  playerCardParams p;
  if (!record.is_object()) return p;
  take(record, "name", kMaxFieldBytes, p.name);
  take(record, "sex", kMaxFieldBytes, p.sex);
  take(record, "fb", kMaxPageBytes, p.fb);
  take(record, "winsLoses", kMaxFieldBytes, p.winsLoses);
  return p;
}

void userInfoOverlay::create(SceneEvent& e) {
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;
  const double cx = W / 2, cy = H / 2;

  auto shade = display::newRect(&g, cx, cy, W, H);
  shade->id = "cardShade";
  shade->setFillColor(0, 0, 0, 0.5f);

  panel = newSheetSprite(&g, gameSheet, gameSequenceData, "pauseBg");
  panel->id = "cardPanel";
  panel->x = cx;
  panel->y = cy;
  panel->alpha = 0.9;
  panel->addEventListener("touch", [this](Event& ev) {
    // The flag keeps a second release during the 300 ms fade from dispatching the event and hiding
    // again.
    if (ev.phase == "ended" && !closing) {
      closing = true;
      runtime::dispatchEvent("hidePlayerInfoOverlay");
      composer::hideOverlay("fade", 300);
    }
    return true;
  });

  title = display::newText(&g, "PLAYER INFO", cx, 0, customFont, 32, 260, TextObject::Align::Center);
  title->id = "cardTitle";
  // On the panel's top edge; drawn smaller when the screen's top would cut it.
  const double edge = panel->contentBounds().yMin, room = edge + 2 - 2;
  if (title->contentHeight() > room && room > 0) title->setFontSize(title->fontSize() * room / title->contentHeight());
  // The title ends 2 below the edge. With the edge at 30 and a height of 40, the font goes from 32
  // to 24 and the title spans 2 to 32.
  title->y = edge - title->contentHeight() / 2 + 2;

  auto rule = [&](double x1, double y1, double x2, double y2) {
    auto l = display::newLine(&g, x1, y1, x2, y2);
    l->strokeWidth = 3;
    l->setStrokeColor(0.9f, 0.9f, 0.9f, 1);
  };
  const double upper = cy - 12, lower = cy + 38, vx = cx + 24;
  rule(cx - 120, upper, cx + 120, upper);
  rule(cx - 120, lower, cx + 120, lower);
  rule(vx, cy - 45, vx, cy - 45 + 32);

  nameText = display::newText(&g, "", 0, 0, kBoldFont, 20, 130, TextObject::Align::Left);
  nameText->id = "cardName";
  // Anchored at its lower right corner, a long name wraps and grows up and to the left, away from
  // both rules.
  nameText->anchorX = 1;
  nameText->anchorY = 1;
  nameText->x = vx - 24;
  nameText->y = upper - 12;

  sexText = display::newText(&g, "", 0, 0, kBoldFont, kCardFontSize);
  sexText->id = "cardSex";
  sexText->anchorX = 0;
  sexText->anchorY = 1;
  sexText->x = vx + 12;
  sexText->y = upper - 12;

  winsText = display::newText(&g, "", cx, 0, kBoldFont, 20);
  winsText->id = "cardWins";
  winsText->anchorY = 0;
  winsText->y = upper + 12;

  fbText = display::newText(&g, "", cx, 0, customFont, 15, 260, TextObject::Align::Center);
  fbText->id = "cardPage";
  fbText->anchorY = 0;
  fbText->y = lower + 8;

  fill(e.params);
}

void userInfoOverlay::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) fill(e.params);
}

void userInfoOverlay::destroy(SceneEvent&) { common::removeAll(*view); }

void userInfoOverlay::fill(const SceneParams& params) {
  const auto p = playerCardParams::from(params ? params->values : nlohmann::json());
  nameText->setText(p.name);
  // The gender is drawn smaller when it would reach the panel's frame at the right.
  sexText->setFontSize(kCardFontSize);
  // Measured at full size, since the line above undoes the shrinking of an earlier fill.
  sexText->setText(p.sex);
  const double room = panel->contentBounds().xMax - kPanelFrame - kTextMargin - sexText->x;
  // With room for 80 and a width of 100, the size goes from 20 to 16.
  if (sexText->contentWidth() > room) sexText->setFontSize(kCardFontSize * room / sexText->contentWidth());
  winsText->setText("WINs/LOSEs: " + p.winsLoses);
  fbText->setText(p.fb);
}

}  // namespace tw
