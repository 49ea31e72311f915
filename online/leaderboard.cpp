/*
 * Shows the server's list of best players above a dimmed screen, with the player's own rank under
 * the title. When the scene is about to appear it registers for client events and then sends two
 * requests, whose replies may come in either order. The list reply is reduced to short texts kept
 * in entries, and the table's rows read them by index whenever they are drawn. The list goes once
 * the scene is hidden, while the title, back icon and rank line stay until the scene is destroyed.
 */
#include "online/leaderboard.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "online/client.h"
#include "platform/log.h"

namespace tw {

using namespace platform;
using savedData::existData;

namespace {

const char* kBoldFont = "native.systemFontBold";
constexpr std::size_t kMaxTextBytes = 64;  // a name or score from the server, as shown
constexpr int kMaxRows = 500;

// Cuts a text to at most n bytes without splitting a UTF-8 sequence.
std::string cut(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  // Here n is below the size, so s[k] is a valid byte. Cutting "aé" (three bytes) to 2 finds a
  // continuation byte at index 2, steps back to 1 and returns "a".
  std::size_t k = n;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return s.substr(0, k);
}

// Whole numbers are written without a fraction: 1200.0 gives "1200" and 2.5 gives "2.5". The 1e15
// bound keeps the cast well inside the range of long long; larger values take the %g form with six
// significant digits.
std::string numberText(double v) {
  if (!std::isfinite(v)) return "0";
  if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A field of a list entry as shown: texts bounded, numbers written out, anything else empty.
std::string shown(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) return "";
  auto it = entry.find(key);
  if (it == entry.end()) return "";
  if (it->is_string()) return cut(it->get<std::string>(), kMaxTextBytes);
  if (it->is_number()) return numberText(it->get<double>());
  return "";
}

// An unset name becomes nullopt rather than an empty text, so that a row with an empty uid is not
// marked as the player's own.
std::optional<std::string> ownName() {
  std::string name = savedData::userName();
  if (name.empty()) return std::nullopt;
  return name;
}

// The anchors decide which part of the text lies at x and y: with ax 0 it starts at x, with 1 it
// ends there, with 0.5 it is centred.
std::shared_ptr<TextObject> text(Group* g, const std::string& s, double x, double y, const std::string& font,
                                 double size, double ax, double ay) {
  auto t = display::newText(g, s, x, y, font, size);
  t->anchorX = ax;
  t->anchorY = ay;
  t->x = x;
  t->y = y;
  return t;
}

}  // namespace

void leaderboard::create(SceneEvent&) {
  const double W = display::contentWidth(), H = display::contentHeight();
  auto& g = *view;

  auto shade = display::newRect(&g, W / 2, H / 2, W, H);
  shade->id = "leaderShade";
  shade->setFillColor(0, 0, 0, 0.9f);
  // Returning true consumes the touch, so the objects beneath the shade do not react to it.
  shade->addEventListener("touch", [](Event&) { return true; });
  shade->addEventListener("tap", [](Event&) { return true; });

  title = text(&g, "LEADERBOARD", W / 2, 6, customFont, 30, 0.5, 0);
  title->id = "leaderTitle";

  backIcon = newSheetSprite(&g, buttonSheet, buttonSequenceData, "back");
  backIcon->id = "back";
  backIcon->x = backIcon->contentWidth() / 2;
  backIcon->y = backIcon->contentHeight() / 2;
  backIcon->addEventListener("touch", [this](Event& e) {
    // The flag stays set once the fade begins, so further taps on the icon do not hide the overlay
    // again.
    if (e.phase == "ended" && !closing) {
      closing = true;
      composer::hideOverlay("fade", 200);
    }
    return true;
  });

  rankText = text(&g, "My Rank: --", W / 2, title->y + title->contentHeight() + 8, kBoldFont, 16, 0.5, 0);
  rankText->id = "myRank";
}

void leaderboard::show(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Will) return;
  // Without this, a repeated show would leave the earlier listener registered and handle each
  // reply twice.
  if (clientListener) runtime::removeEventListener(clientListener);
  clientListener = runtime::addEventListener("clientEvent", [this](Event& ev) {
    onClientEvent(ev.params);
    return false;
  });
  // The listener is in place before the requests go out, so no reply can be missed.
  client::clientGetMyRank(myDeviceID, ownName());
  client::clientGetLeader(myDeviceID);
}

void leaderboard::hide(SceneEvent& e) {
  // Listening stops before the fade, so a late reply cannot rebuild the list on a closing scene.
  // The list itself is freed only afterwards, because it is still visible while fading.
  if (e.phase == SceneEvent::Phase::Will) {
    if (clientListener) runtime::removeEventListener(clientListener);
    clientListener = 0;
  } else {
    if (listGroup) listGroup->removeSelf();
    listGroup.reset();
    list.reset();
  }
}

void leaderboard::destroy(SceneEvent&) {
  // The listener holds this scene's pointer, so it must be gone even if the scene is destroyed
  // without having been hidden.
  if (clientListener) runtime::removeEventListener(clientListener);
  clientListener = 0;
  common::removeAll(*view);
}

void leaderboard::onClientEvent(const nlohmann::json& params) {
  if (!params.is_object()) return;
  const auto type = params.find("type");
  if (type == params.end() || !type->is_string()) return;
  if (*type == constants::CLIENT_GET_MY_RANK) {
    auto r = params.find("rank");
    std::string s = "--";
    // A missing or non-numeric rank leaves the dashes in place.
    if (r != params.end() && r->is_number()) s = numberText(r->get<double>());
    rankText->setText("My Rank: " + s);
  } else if (*type == constants::CLIENT_GET_LEADER_DATA) {
    log("get leaderboard data");
    auto d = params.find("data");
    if (d != params.end() && d->is_array()) buildList(*d);
  }
}

void leaderboard::buildList(const nlohmann::json& data) {
  const double W = display::contentWidth(), H = display::contentHeight();
  if (listGroup) listGroup->removeSelf();  // a later reply replaces the earlier one
  listGroup = display::newGroup(view.get());
  listGroup->id = "leaderList";

  auto head = [&](const std::string& s, double x, double ax) {
    auto t = display::newEmbossedText(listGroup.get(), s, x, 100, kBoldFont, 12);
    t->anchorX = ax;
    // The heads stand on y 100 with their lower edge, which is where the table begins.
    t->anchorY = 1;
    t->x = x;
    t->y = 100;
    t->setFillColor(0.6f);
    return t;
  };
  head("RANK", 16, 0);
  head("NAME", 72, 0);
  head("WINs", W - 16, 1);

  // The entries must be complete before rows are inserted, since drawing a row reads them.
  entries = nlohmann::json::array();
  for (const auto& item : data) {
    if (int(entries.size()) >= kMaxRows) break;
    // Both fields are stored as texts whatever the server sent, which lets renderRow read them as
    // strings without a type check. An odd item becomes a blank row and still takes up a rank.
    entries.push_back({{"uid", shown(item, "uid")}, {"score", shown(item, "score")}});
  }

  widgets::TableViewOptions o;
  o.id = "leaderTable";
  o.left = 4;
  o.top = 100;
  o.width = W - 20;
  o.height = H - 110;
  o.hideBackground = true;
  o.onRowRender = [this](widgets::RowRenderEvent& r) { renderRow(r); };
  o.onRowTouch = [](widgets::RowTouchEvent&) {};
  list = widgets::newTableView(o, listGroup.get());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    widgets::RowOptions row;
    row.rowHeight = 32;
    row.rowColorDefault = {0, 0, 0, 0};
    row.rowColorOver = {0.118f, 0.565f, 1, 1};
    row.lineColor = {0.7f, 0.7f, 0.7f, 1};
    list->insertRow(row);
  }
}

void leaderboard::renderRow(widgets::RowRenderEvent& r) {
  // Row numbers start at 1. A 0 would wrap to a huge index, which the next test turns away
  // together with rows past the end.
  const std::size_t i = std::size_t(r.index - 1);
  if (i >= entries.size()) return;
  const std::string uid = entries[i]["uid"].get<std::string>();
  const auto own = ownName();
  const bool mine = own && *own == uid;
  const double W = display::contentWidth();
  const double cy = r.height / 2;

  auto rank = text(r.row, std::to_string(r.index), 16, cy, kBoldFont, 13, 0, 0.5);
  auto name = text(r.row, uid, 72, cy, kBoldFont, 13, 0, 0.5);
  auto score = text(r.row, entries[i]["score"].get<std::string>(), W - 20 - list->x, cy, kBoldFont, 13, 1, 0.5);
  rank->id = "leaderRank";
  name->id = "leaderName";
  score->id = "leaderScore";
  if (mine) {
    for (auto* t : {rank.get(), name.get(), score.get()}) t->setFillColor(1, 0, 0, 1);
  } else {
    rank->setFillColor(0.9f);
    name->setFillColor(0.9f);
    score->setFillColor(1);
  }
}

}  // namespace tw
