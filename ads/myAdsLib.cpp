/*
 * Shows the game's own adverts in three forms: a full-screen interstitial, a list of apps and a
 * banner with four icons. Each form is made by a factory function that builds its display objects,
 * and the first two then ask the server for a feed. The list feeds the banner: icons it finishes
 * downloading go into shared lists of files, addresses and feed positions, from which the banner
 * picks. A changed list feed sets updateBanner, and the next Banner::show rebuilds the icons.
 * Replies and downloads may arrive late, so callbacks hold weak pointers, and icon downloads also
 * carry a pass number.
 */
#include "ads/myAdsLib.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/download.h"
#include "core/settings.h"
#include "core/setupFile.h"
#include "platform/app.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/network.h"
#include "platform/storage.h"
#include "platform/system.h"

namespace tw::myAdsLib {

using namespace platform;
namespace net = platform::network;

namespace {
double W() { return display::contentWidth(); }
double H() { return display::contentHeight(); }

int listPass = 0;  // icon downloads of an earlier list pass no longer count

bool alive(const ObjectPtr& o) { return o && !o->isRemoved(); }

// Accepts a number with white space around it and nothing else: " 35\n" gives 35, while "35%", an
// empty text or a value too large for a double gives nothing.
std::optional<double> readNumber(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  // strtod reports a range error through errno but doesn't clear it on success, so an old error
  // would otherwise be taken for a new one.
  errno = 0;
  double v = std::strtod(s, &end);
  while (end && (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t')) ++end;
  if (end == s || !end || *end != '\0' || errno != 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}

nlohmann::ordered_json feedToJson(const std::vector<promoApp>& feed) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& a : feed)
    j.push_back({{"img", a.img}, {"url", a.url}, {"desc", a.desc}, {"name", a.name}, {"big_img", a.big_img}});
  return j;
}

// Makes the image object even if the file can't be used, so callers test loaded() before they keep
// it.
std::shared_ptr<ImageObject> imageFromTemp(Group* parent, const std::string& fileName, double w, double h) {
  return display::newImageRect(parent, storage().path(fileName, Dir::Temporary).string(), w, h);
}

// Runs a tween chain on one object: each step's values, then the next step.
void chain(const ObjectPtr& o, std::vector<TweenParams> steps, std::size_t at = 0) {
  if (at >= steps.size() || !alive(o)) return;
  // The step is copied because its onComplete is overwritten to start the next one. The callback
  // carries its own copy of the whole list, so the chain doesn't depend on the caller's variables.
  TweenParams p = steps[at];
  std::weak_ptr<DisplayObject> weak = o;
  p.onComplete = [weak, steps, at](DisplayObject*) {
    // If the object has gone in the meantime, the chain simply ends here.
    if (auto s = weak.lock()) chain(s, steps, at + 1);
  };
  transition::to(o, p);
}

void bubble(const ObjectPtr& icon) {
  if (!alive(icon)) return;
  icon->isVisible = true;
  auto step = [](double s, double t, Easing e = {}) {
    TweenParams p;
    p.xScale = p.yScale = s;
    p.time = t;
    p.transition = std::move(e);
    return p;
  };
  // The swings get smaller and end at the normal size. The whole run takes 300 + 4 * 200 = 1100
  // ms, so it is over before the banner's next 2000 ms tick.
  chain(icon, {step(1.2, 300, easing::inQuad), step(0.8, 200), step(1.1, 200), step(0.9, 200), step(1, 200)});
}
}  // namespace

std::string interstitialFeedUrl() { return feedServer() + "/api/a.php?cid=004007"; }
std::string listFeedUrl() { return feedServer() + "/api/a.php?cid=003013"; }
std::string percentUrl() { return adsServer() + "/new/kv.php?type=lennory&k=Skorvane2_iOS_Ads_percent"; }
std::string developerPageUrl() {
  return settings::get("developerPageUrl", "https://play.tarnwick.example/store/apps/developer?id=Tarnwick");
}

// Maps a draw r to an entry from 1 to n through bounds that double from one entry to the next.
// With n = 3 the bounds are 0, 25, 50 and 100, so r = 10 gives 1, r = 30 gives 2 and r = 60 gives
// 3. Later entries thus get wider ranges. Both ends are excluded, so a draw on a bound, such as
// 25, falls through to entry 1, as does one above the last bound.
int selectImageFor(int n, int r) {
  if (n < 1) return 1;
  auto bound = [n](int i) { return i == 1 ? 0.0 : 100.0 / (n + 1) * std::pow(2.0, i - 2); };
  for (int i = 1; i <= n; ++i)
    if (bound(i) < r && r < bound(i + 1)) return i;
  return 1;
}

// Icons are listed in the order their downloads finished, so this finds the slots with the lowest
// feed positions. The indices {3, 1, 5, 2, 4} give the slots {2, 4, 1, 5}, that is, feed entries
// 1, 2, 3 and 4. Slots count from 1.
std::vector<int> pickBannerSlots(const std::vector<int>& indices) {
  std::vector<int> slots;
  if (indices.empty()) return slots;
  std::vector<int> v = indices;
  for (int k = 0; k < 4; ++k) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
      if (v[i] < v[best]) best = i;
    slots.push_back(int(best) + 1);
    // Overwrites the chosen value in the working copy with one above any feed position, so the
    // next round finds the next lowest.
    v[best] = 999999;
  }
  return slots;
}

// Expects a backdrop already sized to the content area and changes the side that needs it for the
// device's shape. On an iPad in portrait a content height of 480 gives a width of 480 * 768 / 1024
// = 360, centred.
void fitBackdrop(DisplayObject& bg, const std::string& orientation, const std::string& model) {
  double cw = W(), ch = H();
  bool portrait = orientation == "portrait";
  if (model == "iPad") {
    if (portrait) bg.setWidth(ch * 768 / 1024);
    else bg.setHeight(cw * 768 / 1024);
    bg.x = cw / 2;
    bg.y = ch / 2;
    bg.anchorX = bg.anchorY = 0.5;
  }
  double aw = display::actualContentWidth(), ah = display::actualContentHeight();
  if (aw > 0 && ah / aw > 1.7) {
    if (portrait) {
      // On a tall screen in portrait a content width of 320 gives a height of 320 * 1136 / 640 =
      // 568. Centring it spreads the extra height evenly above and below the content area.
      bg.setHeight(cw * 1136 / 640);
      bg.anchorY = 0.5;
      bg.y = ch / 2;
    } else {
      bg.setWidth(ch * 1136 / 640);
      bg.anchorX = 0.5;
      bg.x = cw / 2;
    }
  }
}

// ---------------------------------------------------------------- percentage

void getPercent() {
  net::get(percentUrl(), [](const net::Response& r) {
    if (!r.isSuccess()) {
      log("Network error!");
      return;
    }
    // A reply that is not a number empties the value, while a failed request returned above and
    // keeps the earlier one.
    myAdsPercent = readNumber(r.body);
    log("Get Percentage! " + r.body.substr(0, 64));
  });
}

// ---------------------------------------------------------------- interstitial

std::shared_ptr<Interstitial> interstitial(const std::string& orientation, const std::string& effect) {
  auto o = std::make_shared<Interstitial>();
  o->orientation = orientation;
  o->effect = effect;
  o->model = device().model();
  // Called after make_shared, not from a constructor, because it uses weak_from_this, which gives
  // an empty pointer until a shared_ptr owns the object. The list and the banner are built the
  // same way for the same reason.
  o->init();
  return o;
}

void Interstitial::init() {
  initFrame();
  queryData();
}

void Interstitial::initFrame() {
  auto& layer = display::aboveSceneLayer();
  group = std::make_shared<Group>();
  group->name = "wall";
  group->id = "wall";
  group->alpha = 0;

  // The backdrop lies directly on the layer and not in the group, so it can fade in place while
  // the group flies, turns and changes size.
  bg = display::newRect(&layer, 0, 0, W(), H());
  bg->anchorX = bg->anchorY = 0;
  bg->id = "wallBackdrop";
  bg->setFillColor(0, 0, 0);
  bg->alpha = 0;
  // Returning true keeps touches, and the taps below, from reaching the screen behind.
  bg->addEventListener("touch", [](Event&) { return true; });
  bg->addEventListener("tap", [](Event&) { return true; });
  fitBackdrop(*bg, orientation, model);
  // Inserted after the backdrop so that the frame and the picture lie in front of it.
  layer.insert(group);

  frame = display::newImage(group.get(), "adsAssets/frame.png");
  frame->id = "wallFrame";
  bool portrait = orientation != "landscape";
  // The fallback size prevents a division by zero when the frame picture reports no size. With 500
  // by 600, portrait gives a scale of 300 / 500 = 0.6 and a height of 360, and landscape gives 300
  // / 600 = 0.5 and a width of 250, which agree with frameW and frameH below.
  double fw = frame->width() > 0 ? frame->width() : 500, fh = frame->height() > 0 ? frame->height() : 600;
  scale = portrait ? 300 / fw : 300 / fh;
  frameW = portrait ? 300 : 250;
  frameH = portrait ? 360 : 300;
  frame->xScale = frame->yScale = scale;

  closeBtn = display::newImage(group.get(), "adsAssets/close.png");
  closeBtn->id = "wallClose";
  closeBtn->xScale = closeBtn->yScale = scale;
  double bw = closeBtn->contentWidth(), bh = closeBtn->contentHeight();
  // Positions are relative to the group's origin, which is put at the centre of the content area
  // below.
  closeBtn->x = -frame->contentWidth() / 2 + bw;
  closeBtn->y = -frame->contentHeight() / 2 + bh;
  closeBtn->alpha = 0;
  // This object owns the button and the button owns the listener, so a strong pointer here would
  // keep all three alive.
  std::weak_ptr<Interstitial> weak = weak_from_this();
  closeBtn->addEventListener("touch", [weak](Event& e) {
    auto self = weak.lock();
    if (!self) return true;
    if (e.phase == "ended") {
      self->closeBtn->alpha = 0;
      self->hide();
    }
    return true;
  });

  group->x = W() / 2;
  group->y = H() / 2;
}

int Interstitial::selectImage(int n) {
  int r = int(platform::random(0, 100));
  log("probability: " + std::to_string(r));
  return selectImageFor(n, r);
}

// loadImages looks in the temporary directory, so baseDir has to be Dir::Temporary, as in the
// calls below. downloadComplete is set only after the file has proved to be a usable picture.
void Interstitial::downloadImage(const std::string& url, Dir baseDir, const std::string& fileName) {
  std::weak_ptr<Interstitial> weak = weak_from_this();
  client::downloadPicture(url, baseDir, fileName, [weak, fileName] {
    auto self = weak.lock();
    if (self && self->loadImages(fileName)) self->downloadComplete = true;
  });
}

// GET of a feed: a failed exchange or a feed that does not decode is logged and goes no further.
template <class Owner, class OnFeed>
void getFeed(const std::string& url, const std::string& label, std::weak_ptr<Owner> weak, OnFeed onFeed) {
  net::get(url, [weak, label, onFeed](const net::Response& r) {
    // The request doesn't keep its owner alive: if that has gone by the time the reply comes, the
    // reply is dropped.
    auto self = weak.lock();
    if (!self) return;
    if (!r.isSuccess()) {
      log("Network Error");
      return;
    }
    std::string why;
    auto feed = promo::decodeFeed(r.body, &why);
    if (!feed) {
      log(label + " feed dropped: " + why);
      return;
    }
    // The feed is handed over as a changeable object, so the receiver may move it into its own
    // storage.
    onFeed(self, *feed, r);
  });
}

// Picks one entry at random and makes its picture ready. The cache file holds the digest of the
// last reply, which tells whether the feed has changed. The picture's file name is the digest of
// its address, so a new address leads to a new file.
void Interstitial::queryData() {
  getFeed(interstitialFeedUrl(), "Interstitial", weak_from_this(),
          [](const std::shared_ptr<Interstitial>& self, std::vector<promoApp>& feedList, const net::Response& r) {
    auto* feed = &feedList;
    // Must come before the choice: selectImage returns 1 for an empty feed, and entry 1 would not
    // exist.
    if (feed->empty()) {
      log("Interstitial feed has no entry");
      return;
    }
    std::string digest = net::md5Hex(r.body);
    int k = self->selectImage(int(feed->size()));
    const promoApp& entry = (*feed)[std::size_t(k - 1)];
    self->currUrl = entry.url;
    if (entry.big_img.empty()) {
      log("Interstitial entry " + std::to_string(k) + " has no picture");
      return;
    }
    std::string picture = net::md5Hex(entry.big_img) + ".png";
    auto& s = storage();
    nlohmann::ordered_json cache = {{"md5", digest}, {"data", feedToJson(*feed)}};
    if (!s.fileExists(INTERSTITIAL_CACHE)) {
      s.saveTable(cache, INTERSTITIAL_CACHE);
      self->downloadImage(entry.big_img, Dir::Temporary, picture);
      return;
    }
    auto stored = s.loadTable(INTERSTITIAL_CACHE);
    bool same = stored && stored->is_object() && stored->contains("md5") && (*stored)["md5"].is_string() &&
                (*stored)["md5"].get<std::string>() == digest;
    if (!same) {
      // The cache is written before the picture has arrived. That does no harm if the download
      // fails, since a later run with the same digest still checks that the file is there.
      s.saveTable(cache, INTERSTITIAL_CACHE);
      self->downloadImage(entry.big_img, Dir::Temporary, picture);
    } else if (!s.fileExists(picture, Dir::Temporary)) {
      // The feed is unchanged, but the draw may have landed on an entry whose picture was not
      // fetched before.
      self->downloadImage(entry.big_img, Dir::Temporary, picture);
    } else if (!client::keepIfPicture(picture, Dir::Temporary)) {
      log("Cached picture removed, fetching it again");
      self->downloadImage(entry.big_img, Dir::Temporary, picture);
    } else if (self->loadImages(picture)) {
      self->downloadComplete = true;
      log("image file exist");
    }
  });
}

// Puts a picture file into the frame in place of the current one. The new image is checked first,
// so an unreadable file returns false and leaves the old picture where it is.
bool Interstitial::loadImages(const std::string& fileName) {
  auto img = display::newImage(group.get(), storage().path(fileName, Dir::Temporary).string());
  if (!img->loaded() || img->width() <= 0 || img->height() <= 0) {
    log("Interstitial picture unreadable: " + fileName);
    img->removeSelf();
    return false;
  }
  if (promoImg) {
    promoImg->removeEventListeners("touch");
    promoImg->removeSelf();
  }
  // Fitted into the frame's box whole, keeping its shape.
  double fit = std::min((frameW - 30) / img->width(), (frameH - 30) / img->height());
  // In portrait the frame is 300 by 360, so the box is 270 by 330. A picture of 540 by 600 gets
  // the smaller of 0.5 and 0.55 and becomes 270 by 300.
  img->setWidth(img->width() * fit);
  img->setHeight(img->height() * fit);
  img->x = img->y = 0;
  img->id = "wallPicture";
  img->setMask("adsAssets/mask.png");
  img->maskScaleX = img->maskScaleY = scale;
  std::weak_ptr<Interstitial> weak = weak_from_this();
  img->addEventListener("touch", [weak](Event& e) {
    auto self = weak.lock();
    if (!self) return true;
    if (e.phase == "ended") {
      if (!self->currUrl.empty()) systemServices().openURL(self->currUrl);
      self->hide();
    }
    return true;
  });
  promoImg = img;
  // The picture has just been added to the group and would cover the button.
  if (alive(closeBtn)) closeBtn->toFront();
  return true;
}

void Interstitial::refreshAds() { queryData(); }

void Interstitial::showCloseBtn() {
  if (!alive(closeBtn)) return;
  closeBtn->toFront();
  TweenParams p;
  p.time = 100;
  p.alpha = 1;
  transition::to(closeBtn, p);
}

// Does nothing while no picture is ready or while one is on screen. An isShowing that was never
// set counts as not showing.
void Interstitial::show() {
  if (!isLoaded() || isShowing.value_or(false)) {
    log("Image has not been download completely");
    return;
  }
  bg->toFront();
  group->toFront();
  group->alpha = 1;
  // Set before the tweens start and cleared only when hide's closing tween completes, so a call
  // during either animation is refused.
  isShowing = true;
  std::weak_ptr<Interstitial> weak = weak_from_this();
  auto done = [weak](DisplayObject*) {
    if (auto self = weak.lock()) self->showCloseBtn();
  };
  TweenParams p;
  p.time = ANIMATION_TIME;
  p.transition = easing::outExpo;
  p.x = W() / 2;
  p.y = H() / 2;
  p.onComplete = done;
  if (effect == "3Drotate") {
    // The display tree has no corner distortion: the unfolding is an opening of the width from the left edge.
    group->x = W() / 2 - 64;
    group->alpha = 0;
    p.alpha = 1;
    for (const auto& part : {ObjectPtr(frame), ObjectPtr(promoImg)}) {
      if (!alive(part)) continue;
      // The frame rests at scale, but the picture was fitted by its width and height and rests at
      // 1. Using one value for both would leave one of them the wrong size.
      double s = part == frame ? scale : 1;
      part->xScale = 0.01 * s;
      TweenParams u;
      u.time = ANIMATION_TIME;
      u.transition = easing::outExpo;
      u.xScale = s;
      transition::to(part, u);
    }
  } else {
    group->x = -20;
    group->y = -20;
    group->xScale = group->yScale = 0.1;
    // From -1440 to 0 is four full turns, made while the group flies in from beyond the top left
    // corner and grows from a tenth of its size.
    group->rotation = -1440;
    p.rotation = 0;
    p.xScale = p.yScale = 1;
  }
  transition::to(group, p);
  TweenParams b;
  b.time = ANIMATION_TIME;
  b.alpha = 0.7;
  transition::to(bg, b);
  getPercent();
}

// Plays the closing animation that matches effect and then gets the next advert ready. The final
// state is set in the completion callback, so isShowing stays true until the group has left.
void Interstitial::hide() {
  if (!isShowing.value_or(false)) return;
  closeBtn->alpha = 0;
  TweenParams b;
  b.time = ANIMATION_TIME;
  b.alpha = 0;
  transition::to(bg, b);
  std::weak_ptr<Interstitial> weak = weak_from_this();
  TweenParams p;
  p.time = ANIMATION_TIME;
  p.transition = easing::outExpo;
  if (effect == "3Drotate") {
    p.x = W() / 2 + 64;
    p.alpha = 0;
    for (const auto& part : {ObjectPtr(frame), ObjectPtr(promoImg)}) {
      if (!alive(part)) continue;
      TweenParams f;
      f.time = ANIMATION_TIME;
      f.transition = easing::outExpo;
      f.xScale = 0.01 * (part == frame ? scale : 1);
      transition::to(part, f);
    }
    p.onComplete = [weak](DisplayObject*) {
      auto self = weak.lock();
      if (!self) return;
      self->group->x = W() / 2;
      self->group->y = H() / 2;
      for (const auto& part : {ObjectPtr(self->frame), ObjectPtr(self->promoImg)}) {
        if (!alive(part)) continue;
        TweenParams back;
        back.time = 10;
        // The parts were narrowed to a hundredth of their width. They get it back while the
        // group's alpha is 0, so the change isn't seen.
        back.xScale = part == self->frame ? self->scale : 1;
        transition::to(part, back);
      }
      // Draws an entry for the next showing. The present picture stays in place until loadImages
      // has a usable one to replace it.
      self->refreshAds();
      log("refresh my ads");
      self->isShowing = false;
    };
  } else {
    p.x = W() + 20;
    p.y = H() + 20;
    p.rotation = 1440;
    p.xScale = p.yScale = 0.1;
    p.onComplete = [weak](DisplayObject*) {
      auto self = weak.lock();
      if (!self) return;
      self->group->x = W() / 2;
      self->group->y = H() / 2;
      self->refreshAds();
      log("refresh my ads");
      self->isShowing = false;
      // Undoes the closing flight. Without this the group would wait at the centre, small but
      // visible.
      self->group->alpha = 0;
      self->group->rotation = 0;
      self->group->xScale = self->group->yScale = 1;
    };
  }
  transition::to(group, p);
}

// ---------------------------------------------------------------- list

std::shared_ptr<AppList> list(const std::string& orientation, const std::string& scaleType) {
  auto o = std::make_shared<AppList>();
  o->model = device().model();
  o->orientation = orientation;
  o->scaleType = scaleType;
  o->init();
  return o;
}

void AppList::init() {
  auto& layer = display::aboveSceneLayer();
  group = display::newGroup(&layer);
  group->id = "featuredPage";
  group->alpha = 0;

  bg = display::newRect(group.get(), 0, 0, W(), H());
  bg->anchorX = bg->anchorY = 0;
  bg->setFillColor(0.2f, 0.2f, 0.2f);
  bg->addEventListener("touch", [](Event&) { return true; });
  bg->addEventListener("tap", [](Event&) { return true; });
  // Has to run before the bounds are read below, because the bar, the back button and the tag are
  // placed by the edges of the fitted backdrop.
  if (scaleType == "letterbox") fitBackdrop(*bg, orientation, model);
  auto b = bg->contentBounds();

  auto nav = display::newImageRect(group.get(), "adsAssets/navBar.png", b.width(), 44);
  nav->anchorX = nav->anchorY = 0;
  nav->x = b.xMin;
  nav->y = b.yMin;
  double navMid = b.yMin + nav->contentHeight() / 2;

  auto back = display::newImage(group.get(), "adsAssets/back.png");
  back->id = "featuredBack";
  back->anchorX = 0;
  back->x = b.xMin + 4;
  back->y = navMid;
  std::weak_ptr<AppList> weak = weak_from_this();
  back->addEventListener("touch", [weak](Event& e) {
    if (e.phase == "ended")
      if (auto self = weak.lock()) self->hide();
    return true;
  });

  auto title = display::newText(group.get(), "FEATURED", W() / 2, navMid, "native.systemFontBold", 24, W() - 64,
                                TextObject::Align::Center);
  title->id = "featuredTitle";

  auto tag = display::newImage(group.get(), "adsAssets/tag.png");
  tag->anchorX = 1;
  tag->anchorY = 0;
  tag->x = b.xMax;
  tag->y = b.yMin;

  auto seeAll = display::newImage(group.get(), "adsAssets/seeAll.png");
  seeAll->id = "featuredSeeAll";
  seeAll->anchorX = 1;
  seeAll->x = b.xMax;
  seeAll->y = back->y;
  seeAll->isVisible = false;
  seeAll->addEventListener("touch", [](Event& e) {
    if (e.phase == "ended") systemServices().openURL(developerPageUrl());
    return true;
  });

  queryData();
}

// Builds the table anew for a feed. Each row looks up its entry by number when it is drawn, so the
// rows inserted at the end carry only height and colours.
void AppList::createTable(const std::vector<promoApp>& feed) {
  log("create table");
  if (appTable) {
    appTable->removeSelf();
    appTable.reset();
  }
  icons.clear();
  // The row callbacks run long after this method returns, and the caller moves its feed away. They
  // share this fixed copy instead, which lasts as long as the table's callbacks do.
  auto rows = std::make_shared<const std::vector<promoApp>>(feed);
  std::weak_ptr<AppList> weak = weak_from_this();
  widgets::TableViewOptions o;
  o.id = "featuredTable";
  o.top = 50;
  o.left = 4;
  o.width = W() - 20;
  o.height = H() - 64;
  o.hideBackground = true;
  o.onRowRender = [weak, rows](widgets::RowRenderEvent& e) {
    auto self = weak.lock();
    // Row numbers start at 1 and the list at 0, so numbers outside the feed are turned away before
    // the subtraction.
    if (!self || e.index < 1 || std::size_t(e.index) > rows->size()) return;
    const promoApp& app = (*rows)[std::size_t(e.index - 1)];
    std::size_t i = std::size_t(e.index - 1);
    std::string file = i < listIconFiles.size() ? listIconFiles[i] : std::string();
    std::shared_ptr<ImageObject> icon;
    if (!file.empty() && storage().fileExists(file, Dir::Temporary)) {
      icon = imageFromTemp(e.row, file, 56, 56);
      if (!icon->loaded()) {  // a kept file that is no picture, or one too large, is never drawn
        icon->removeSelf();
        icon.reset();
      }
    }
    if (!icon) icon = display::newImageRect(e.row, "adsAssets/defaultIcon.png", 56, 56);
    icon->anchorX = 0;
    icon->x = 18;
    icon->y = e.height / 2;
    icon->id = "featuredIcon" + std::to_string(e.index);
    // Remembered so that downloadIcon can replace the icon in this row once its file has arrived.
    self->icons[e.index] = icon;
    auto name = display::newText(e.row, app.name, 82, e.height / 2, "native.systemFontBold", 14, W() / 2,
                                 TextObject::Align::Left);
    name->anchorX = 0;
    name->x = 82;
    name->id = "featuredName" + std::to_string(e.index);
    auto mark = display::newImage(e.row, "adsAssets/downloadIcon.png");
    mark->xScale = mark->yScale = 0.8;
    mark->anchorX = 1;
    mark->x = W() - 22 - 4;  // the row starts 4 points in from the content area's left
    mark->y = e.height / 2;
  };
  o.onRowTouch = [rows](widgets::RowTouchEvent& e) {
    if (e.phase != "tap" && e.phase != "release") return;
    log("row " + std::to_string(e.index));
    if (e.index < 1 || std::size_t(e.index) > rows->size()) return;
    const std::string& url = (*rows)[std::size_t(e.index - 1)].url;
    if (!url.empty()) systemServices().openURL(url);
  };
  appTable = widgets::newTableView(o, group.get());
  for (std::size_t i = 0; i < feed.size(); ++i) {
    widgets::RowOptions r;
    r.rowHeight = 64;
    r.rowColorDefault = {0, 0, 0, 0};
    r.rowColorOver = {0.118f, 0.565f, 1, 1};
    r.lineColor = {0.5f, 0.5f, 0.5f, 1};
    appTable->insertRow(r);
  }
}

// Fetches the icon of feed entry i, counted from 1. When it arrives, it replaces the icon in the
// drawn row, if there is one, and joins the lists the banner draws from.
void AppList::downloadIcon(const std::string& url, int i, const std::string& fileName, Dir baseDir) {
  std::weak_ptr<AppList> weak = weak_from_this();
  int pass = listPass;
  // Looked up now, because iconFeed may hold another feed by the time the download ends.
  std::string entryUrl = i >= 1 && std::size_t(i) <= iconFeed.size() ? iconFeed[std::size_t(i - 1)].url : std::string();
  client::downloadPicture(url, baseDir, fileName, [weak, pass, i, fileName, entryUrl] {
    if (pass != listPass) return;
    // If the list object has gone, just the swap in the row is left out; the file is still
    // recorded for the banner.
    if (auto self = weak.lock()) {
      auto it = self->icons.find(i);
      if (it != self->icons.end()) {
        // The row may have been removed since it was drawn, so the old icon must still exist and
        // have a parent to take the new one.
        if (auto old = it->second.lock(); old && !old->isRemoved() && old->parent()) {
          Group* row = old->parent();
          auto fresh = imageFromTemp(row, fileName, 56, 56);
          // Position, anchor and id are copied from the old icon while it still exists, so the new
          // one takes exactly its place.
          fresh->anchorX = old->anchorX;
          fresh->x = old->x;
          fresh->y = old->y;
          fresh->id = old->id;
          old->removeSelf();
          it->second = fresh;
        }
      }
    }
    bannerIconFiles.push_back(fileName);
    std::size_t at = bannerIconFiles.size() - 1;
    // File, address and feed position of one icon must share the same index in the three lists, as
    // Banner::createIcons looks them up by one number.
    if (bannerIconUrls.size() <= at) bannerIconUrls.resize(at + 1);
    bannerIconUrls[at] = entryUrl;
    bannerIconIndices.push_back(i);
  });
}

void AppList::downloadIcons(const std::vector<promoApp>& feed) {
  // Raised before the lists are cleared, so downloads of the earlier pass can't add old icons to
  // the new lists.
  ++listPass;
  listIconFiles.clear();
  bannerIconFiles.clear();
  bannerIconIndices.clear();
  iconFeed = feed;
  for (std::size_t i = 0; i < feed.size(); ++i) {
    const std::string& img = feed[i].img;
    if (img.empty()) {
      log("No icon address for entry " + std::to_string(i + 1));
      // The empty name holds the place, since a row finds its file by feed position.
      listIconFiles.emplace_back();
      continue;
    }
    std::string name = net::md5Hex(img) + ".png";
    // A kept file whose header is refused goes now, so that a failed download cannot leave it in place.
    if (storage().fileExists(name, Dir::Temporary)) client::keepIfPicture(name, Dir::Temporary, false);
    downloadIcon(img, int(i + 1), name, Dir::Temporary);
    listIconFiles.push_back(name);
  }
}

void AppList::queryData() {
  getFeed(listFeedUrl(), "List", weak_from_this(),
          [](const std::shared_ptr<AppList>& self, std::vector<promoApp>& feed, const net::Response& r) {
    oldMd5 = net::md5Hex(r.body);
    // Comes before createTable because a row reads listIconFiles when it is drawn, and then an
    // icon kept from an earlier run can show at once.
    self->downloadIcons(feed);
    self->createTable(feed);
    self->data = std::move(feed);
  });
}

// Asks for the feed again and rebuilds the table and icons only if the reply differs from the last
// one taken.
void AppList::checkUpdate() {
  std::weak_ptr<AppList> weak = weak_from_this();
  net::get(listFeedUrl(), [weak](const net::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    if (!r.isSuccess()) {
      log("Network Error");
      return;
    }
    std::string digest = net::md5Hex(r.body);
    if (oldMd5 && *oldMd5 == digest) return;
    std::string why;
    auto feed = promo::decodeFeed(r.body, &why);
    if (!feed) {
      log("List feed dropped: " + why);
      return;
    }
    self->createTable(*feed);
    self->downloadIcons(*feed);
    self->data = std::move(*feed);
    // Stored only after the reply has decoded, so a feed that was dropped is looked at again the
    // next time.
    oldMd5 = digest;
    // The banner may not be on screen now, so the change is just noted; Banner::show acts on it
    // and clears it.
    updateBanner = true;
  });
}

void AppList::show() {
  platform::log("myList:show");
  group->toFront();
  // Stops a fade started by hide, which would otherwise go on pulling alpha towards 0.
  transition::cancel(group.get());
  TweenParams p;
  p.time = 300;
  p.alpha = 1;
  transition::to(group, p);
  checkUpdate();
  getPercent();
}

void AppList::hide() {
  transition::cancel(group.get());
  TweenParams p;
  p.time = 300;
  p.alpha = 0;
  transition::to(group, p);
}

// ---------------------------------------------------------------- banner

std::shared_ptr<Banner> banner(const std::string& orientation) {
  auto o = std::make_shared<Banner>();
  o->orientation = orientation;
  o->init();
  return o;
}

void Banner::init() {
  // On the scene layer, under the overlays the scenes open after showing it.
  group = display::newGroup(&display::sceneLayer());
  group->id = "houseBanner";
  group->alpha = 0;
  // Twice the content width, so the bar still spans the screen when the group stands at its
  // middle.
  auto bar = display::newRect(group.get(), 0, 0, 2 * W(), BANNER_HEIGHT);
  bar->id = "houseBannerBar";
  bar->setFillColor(0, 0, 0);
  bar->alpha = 0.6;
  bar->setStrokeColor(1, 1, 1);
  bar->strokeWidth = 4;
  std::weak_ptr<Banner> weak = weak_from_this();
  // Looks every 2 seconds, at most 6 times, whether the list has delivered four icons. After about
  // 12 seconds it gives up, and icons then appear through updateBanner in show.
  startTimer = timer::performWithDelay(2000, [weak](const TimerEvent&) {
    auto self = weak.lock();
    if (!self || bannerIconFiles.size() < 4) return;
    timer::cancel(self->startTimer);
    self->createIcons();
  }, 6);
}

void Banner::setPos(double x, double y) {
  group->x = x;
  group->y = y;
}

void Banner::removeIcons() {
  while (!icons.empty()) {
    auto icon = icons.back();
    // The local pointer keeps the icon alive after it leaves the list, so it can still be taken
    // off the display.
    icons.pop_back();
    icon->removeEventListeners("touch");
    icon->removeSelf();
  }
}

// Replaces the icons with those of the four earliest feed entries that have been downloaded. If a
// file is missing or unreadable it stops there, and the icons already placed stay.
void Banner::createIcons() {
  removeIcons();
  auto slots = pickBannerSlots(bannerIconIndices);
  // Centres for the first to fourth pick. They are 66 or 64 apart, so the 42-wide icons don't
  // touch; from left to right the picks stand as 4, 3, 1, 2.
  static const double xs[4] = {32, 98, -32, -98};
  for (std::size_t s = 0; s < slots.size() && s < 4; ++s) {
    std::size_t at = std::size_t(slots[s] - 1);
    if (at >= bannerIconFiles.size()) return;
    const std::string& file = bannerIconFiles[at];
    if (!storage().fileExists(file, Dir::Temporary)) {
      log("ICON" + std::to_string(s + 1) + " NOT FOUND!");
      return;
    }
    auto img = imageFromTemp(group.get(), file, 42, 42);
    if (!img->loaded()) {
      img->removeSelf();
      return;
    }
    img->id = "bannerIcon" + std::to_string(s + 1);
    img->x = xs[s];
    img->y = 0;
    // Copied into the listener, because a later list pass rewrites bannerIconUrls while this icon
    // may still be on screen.
    std::string url = at < bannerIconUrls.size() ? bannerIconUrls[at] : std::string();
    img->addEventListener("touch", [url](Event& e) {
      if (e.phase == "ended" && !url.empty()) systemServices().openURL(url);
      return true;
    });
    icons.push_back(img);
  }
}

void Banner::show(std::optional<bool> underWall, const std::shared_ptr<AppList>& list) {
  // A reply that comes after this call has returned takes effect at the next show.
  if (list) list->checkUpdate();
  if (updateBanner) {
    updateBanner = false;
    createIcons();
  }
  // The interstitial's group lies on the layer above the scenes, so the bar is below it whether or not it
  // shows (underWall); in front of the scene layer it is over the screen and the overlay that shows it.
  (void)underWall;
  group->toFront();
  transition::cancel(group.get());
  TweenParams p;
  p.time = 300;
  p.alpha = 1;
  transition::to(group, p);
  // Without this, each show would add another timer and the icons would jump more often.
  timer::cancel(bubbleTimer);
  std::weak_ptr<Banner> weak = weak_from_this();
  bubbleTimer = timer::performWithDelay(2000, [weak](const TimerEvent&) {
    auto self = weak.lock();
    if (!self) return;
    std::size_t slot = std::size_t(platform::random(1, 4));
    // When fewer than four icons are present, a draw beyond them skips this tick.
    if (slot <= self->icons.size()) bubble(self->icons[slot - 1]);
  }, 0);
  getPercent();
}

void Banner::hide() {
  transition::cancel(group.get());
  TweenParams p;
  p.time = 300;
  p.alpha = 0;
  transition::to(group, p);
  // Otherwise the icons of a hidden banner would go on being animated.
  timer::cancel(bubbleTimer);
  bubbleTimer.reset();
}

// Changes visibility and leaves alpha alone, so uncovering brings back whatever state show or hide
// has left.
void Banner::setCovered(bool covered) { group->isVisible = !covered; }

void reset() {
  myAdsPercent = 0;
  oldMd5.reset();
  updateBanner = false;
  timer::cancel(bubbleTimer);
  bubbleTimer.reset();
  listIconFiles.clear();
  bannerIconFiles.clear();
  bannerIconUrls.clear();
  bannerIconIndices.clear();
  // Makes downloads still under way outdated, so they can't fill the lists just cleared.
  ++listPass;
}

}  // namespace tw::myAdsLib
