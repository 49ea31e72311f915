/*
 * Fetches the promotion feed, keeps it and its icons on the device, and shows the first two icons
 * in an overlay. getDataFromServer decodes the reply, compares its digest with the saved one, and
 * either reports that the icons are ready or starts loadRemoteAppsImg. That pass downloads the
 * icons, rewrites the feed fields of the saved record and raises iconsDownloadComplete when the
 * second icon has arrived. The overlay reads the icon files and the saved addresses rather than
 * the feed in memory, so both rest on the numbering by feed position.
 */
#include "ads/appWall.h"

#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/download.h"
#include "core/main.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "platform/events.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/storage.h"
#include "platform/system.h"

namespace tw {

using namespace platform;
namespace net = platform::network;

// ---------------------------------------------------------------- feed decoding

namespace promo {

// Works on a local list and returns it at the end, so a refused reply leaves the caller's feed
// untouched. The reason is written only when the caller passed a place for it.
std::optional<std::vector<promoApp>> decodeFeed(const std::string& text, std::string* why) {
  auto fail = [why](const char* reason) -> std::optional<std::vector<promoApp>> {
    if (why) *why = reason;
    return std::nullopt;
  };
  auto parsed = platform::readJson(text);
  if (!parsed) return fail("not JSON");
  const auto& j = *parsed;
  if (!j.is_array()) return fail("not a list");
  if (j.size() > kMaxEntries) return fail("too many entries");
  std::vector<promoApp> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    promoApp a;
    if (e.is_object()) {
      auto text = [&e](const char* k) -> std::string {
        auto it = e.find(k);
        if (it == e.end() || !it->is_string()) return {};
        const auto& s = it->get_ref<const std::string&>();
        // An over-long text is dropped whole, not cut, so a shortened address can't slip through.
        return s.size() <= kMaxTextLength ? s : std::string();
      };
      auto address = [&text](const char* k) {
        std::string s = text(k);
        return net::isHttpUrl(s) ? s : std::string();
      };
      a.img = address("img");
      a.url = address("url");
      a.big_img = address("big_img");
      a.desc = text("desc");
      a.name = text("name");
    }
    // Entries that are not objects are pushed too. Icon file names, descs and urls all go by feed
    // position, so leaving one out would shift every later entry.
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace promo

// ---------------------------------------------------------------- feed and icons

namespace appWall {

namespace {
int passNumber = 0;  // downloads of an earlier pass no longer count

void dispatchIconsComplete() { runtime::dispatchEvent("iconsDownloadComplete"); }

// A missing key or a value that is not a string counts as different, which leads to a fresh
// download.
bool savedTextEquals(const char* key, const std::string& value) {
  auto& d = savedData::existData;
  auto it = d.find(key);
  return it != d.end() && it->is_string() && it->get<std::string>() == value;
}

// Replaces the record by a fresh load of the file, completed from the defaults. A file with anything
// unreadable keeps the record in memory as it is, so nothing the player has is lost.
void reloadRecord() {
  std::size_t unreadable = 0;
  auto rec = storage().loadTable(savedData::FILE_NAME, Dir::Documents, &unreadable);
  if (!rec || !rec->is_object() || unreadable > 0) {
    log("savedData.json unreadable, the record in memory is kept");
    return;
  }
  savedData::complete(*rec);
  savedData::existData = std::move(*rec);
}

// True when every entry with an icon address has its icon file, and the file is a picture. A file that is
// no picture is removed on the way, so the next pass fetches it again.
bool iconsInPlace() {
  bool all = true;
  for (std::size_t i = 0; i < promoFeed.size(); ++i) {
    // An entry without an address has no file to wait for, so it must not make the whole set count
    // as missing.
    if (promoFeed[i].img.empty()) continue;
    std::string name = iconFileName(i + 1);
    // The check stands before "&& all" so that it runs for every entry. The other way round, the
    // first bad file would stop the later ones from being checked and removed.
    all = client::keepIfPicture(name, Dir::Documents) && all;
  }
  return all;
}

void logFeed(const std::vector<promoApp>& feed) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& a : feed)
    j.push_back({{"img", a.img}, {"url", a.url}, {"desc", a.desc}, {"name", a.name}, {"big_img", a.big_img}});
  log(j.dump());
}
}  // namespace

std::string iconFileName(std::size_t position) { return "icon" + std::to_string(position) + ".png"; }

void getDataFromServer(const std::string& url) {
  net::post(url, [](const net::Response& r) {
    if (!r.isSuccess()) {
      log("Network error!");
      return;
    }
    std::string why;
    auto feed = promo::decodeFeed(r.body, &why);
    if (!feed) {
      log("Promotion feed dropped: " + why);
      return;
    }
    // The digest is taken from the raw reply, so any change in the text, even in spacing, counts
    // as a new feed.
    std::string digest = net::md5Hex(r.body);
    promoFeed = std::move(*feed);
    logFeed(promoFeed);
    descs.clear();
    urls.clear();
    for (const auto& a : promoFeed) {
      descs.push_back(a.desc);
      urls.push_back(a.url);
    }
    // With no saved file there is nothing to reload or compare. The digest goes into the record in
    // memory, and loadRemoteAppsImg writes it out with the rest.
    if (!storage().fileExists(savedData::FILE_NAME)) {
      savedData::existData["contentMD5"] = digest;
      loadRemoteAppsImg();
      return;
    }
    // This has to come before the digest is stored, since it may replace the whole record and
    // would wipe the new value.
    reloadRecord();
    bool same = savedTextEquals("contentMD5", digest);
    // An equal digest is not enough: it is saved before the downloads finish, so icons from an
    // interrupted pass may still be missing.
    if (same && iconsInPlace()) {
      log("these data load before, load local data");
      dispatchIconsComplete();
      return;
    }
    log(same ? "Icons missing, reload them" : "Icons update, reload them");
    savedData::existData["contentMD5"] = digest;
    savedData::save();
    loadRemoteAppsImg();
  });
}

void loadRemoteAppsImg() {
  // Each download callback keeps the number of its own pass. When a newer pass or reset has raised
  // passNumber, a late callback returns early and doesn't disturb the new count.
  int pass = ++passNumber;
  iconDownloads = 0;
  iconNames.clear();
  auto& d = savedData::existData;
  // Cleared first and set again below only if an entry's desc is exactly "showAds", so the switch
  // goes off when the feed stops carrying it.
  d["isAdsActive"] = false;
  for (std::size_t i = 0; i < promoFeed.size(); ++i) {
    std::string name = iconFileName(i + 1);
    const std::string& img = promoFeed[i].img;
    if (img.empty()) {
      log("No icon address for entry " + std::to_string(i + 1));
    } else {
      client::downloadPicture(img, Dir::Documents, name, [pass, name] {
        if (pass != passNumber) return;
        if (!storage().excludeFromBackup(name, Dir::Documents)) log("Could not exclude " + name + " from backup");
        // The test for equality makes the event fire once per pass: the second finished icon
        // raises it, the third and later ones don't.
        if (++iconDownloads == 2) dispatchIconsComplete();
      });
    }
    // The name is listed even when the entry has no icon address, which keeps "apps" in step with
    // "appUrl" and "appDesc".
    iconNames.push_back(name);
    if (i < descs.size() && descs[i] == "showAds") d["isAdsActive"] = true;
  }
  d["apps"] = iconNames;
  d["appUrl"] = urls;
  d["appDesc"] = descs;
  savedData::save();
}

void reset() {
  promoFeed.clear();
  descs.clear();
  urls.clear();
  iconNames.clear();
  iconDownloads = 0;
  // Makes callbacks of downloads still under way count as outdated.
  ++passNumber;
}

}  // namespace appWall

// ---------------------------------------------------------------- the overlay

namespace {
// Takes an index from 0, while icon positions start at 1. A missing list, a short list or a value
// that is not text gives an empty string, which the touch handler takes as nothing to open.
std::string savedUrl(std::size_t i) {
  auto& d = savedData::existData;
  auto it = d.find("appUrl");
  if (it == d.end() || !it->is_array() || it->size() <= i || !(*it)[i].is_string()) return {};
  return (*it)[i].get<std::string>();
}
}  // namespace

void adsOverlay::create(SceneEvent&) {
  auto& g = *view;
  double W = display::contentWidth(), H = display::contentHeight();

  title = display::newText(&g, "HOT GAME! CLICK TO SEE!", W / 2, 0, customFont, 22, 0, TextObject::Align::Center);
  title->id = "hotGameTitle";
  title->setFill(constants::PAINT);
  title->y = H - 32 - title->contentHeight() / 2;

  panel = display::newImageRect(&g, "IMG/shareIMG/sharepop.png", 280, 154);
  panel->x = W / 2;
  panel->y = H / 2;

  closeBtn = newSheetSprite(&g, gameSheet, gameSequenceData, "close");
  closeBtn->id = "adsClose";
  closeBtn->xScale = closeBtn->yScale = 0.5;
  closeBtn->x = 2 + closeBtn->contentWidth() / 2;
  closeBtn->y = 2 + closeBtn->contentHeight() / 2;
  closeBtn->addEventListener("touch", [this](Event& e) {
    if (e.phase == "began") {
      closeBtn->tint = {0.5f, 0.5f, 0.5f, 1};
    } else if (e.phase == "ended" && !closing) {
      closeBtn->tint = {1, 1, 1, 1};
      // Set before the overlay starts its 500 ms fade, so a second tap during the fade doesn't
      // close it again. show clears it.
      closing = true;
      runtime::dispatchEvent("hideTutorial");
      composer::hideOverlay("fade", 500);
    } else if (e.phase == "cancelled") {
      closeBtn->tint = {1, 1, 1, 1};
    }
    return true;
  });

  auto icon = [&](int position, double x) {
    auto img = display::newImageRect(&g, storage().path(appWall::iconFileName(std::size_t(position)),
                                                        Dir::Documents).string(), 112, 112);
    img->id = "promoIcon" + std::to_string(position);
    img->x = x;
    img->y = H / 2;
    // The icon owns this listener, so a shared pointer in it would keep the icon alive for good.
    std::weak_ptr<DisplayObject> weak = img;
    img->addEventListener("touch", [weak, position](Event& e) {
      auto self = weak.lock();
      if (!self) return true;
      if (e.phase == "began") {
        display::setFocus(self, e.id);
      } else if (e.phase == "ended" || e.phase == "cancelled") {
        display::setFocus(nullptr, e.id);
        std::string url = savedUrl(std::size_t(position - 1));
        if (!url.empty()) systemServices().openURL(url);
      }
      return true;
    });
    return img;
  };
  leftIcon = icon(1, W / 2 - 66);
  // The centres are 132 apart and each icon is 112 wide, which leaves a gap of 20 in the middle of
  // the panel.
  rightIcon = icon(2, W / 2 + 66);

  std::weak_ptr<DisplayObject> left = leftIcon;
  jitterTimer = timer::performWithDelay(1800, [left] {
    if (auto l = left.lock(); l && !l->isRemoved()) myEffect::jitter(l);
  }, 0);
}

// Grows the title to 1.4 and back, one second each way, then calls itself again. The loop ends
// when the title is gone or the running tween is cancelled, and pulse holds whichever half is
// running so that hide can stop it.
void adsOverlay::startPulse() {
  std::weak_ptr<DisplayObject> weak = title;
  TweenParams up;
  up.time = 1000;
  up.xScale = up.yScale = 1.4;
  up.onComplete = [this, weak](DisplayObject*) {
    auto t = weak.lock();
    if (!t || t->isRemoved()) return;
    TweenParams down;
    down.time = 1000;
    down.xScale = down.yScale = 1;
    down.onComplete = [this, weak](DisplayObject*) {
      if (auto t2 = weak.lock(); t2 && !t2->isRemoved()) startPulse();
    };
    pulse = transition::to(t, down);
  };
  pulse = transition::to(title, up);
}

void adsOverlay::show(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Did) return;
  closing = false;
  startPulse();
}

void adsOverlay::hide(SceneEvent& e) {
  if (e.phase != SceneEvent::Phase::Did) return;
  transition::cancel(pulse);
  // Also stops any other tween on the title, so no completion is left to restart the pulse.
  if (title) transition::cancel(title.get());
  pulse.reset();
  timer::cancel(jitterTimer);
  jitterTimer.reset();
}

void adsOverlay::destroy(SceneEvent&) {
  timer::cancel(jitterTimer);
  common::removeAll(*view);
}

}  // namespace tw
