#pragma once
// House adverts for the maker's other apps, fed by the cross-promotion server: a full-screen picture in a
// frame (the interstitial), the "FEATURED" app list and a four-icon banner along the top edge. All three
// live on the layer above the scenes for the whole run, transparent while not shown.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/appWall.h"
#include "platform/display.h"
#include "platform/storage.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "platform/widgets.h"

namespace tw {

inline std::optional<double> myAdsPercent = 0;  // the house adverts' percentage; none when not a number
inline std::optional<std::string> oldMd5;       // digest of the last list-feed reply acted on
inline bool updateBanner = false;               // the list was rebuilt; the banner must rebuild its icons
inline platform::TimerHandle bubbleTimer;       // the banner's bubble timer, while shown

namespace myAdsLib {

inline constexpr const char* INTERSTITIAL_CACHE = "interstitial.json";
inline constexpr double ANIMATION_TIME = 1600;
inline constexpr double BANNER_HEIGHT = 52;
// The bar's lower edge, its outline included, where the screens place it (centre 26 below the top).
inline constexpr double BANNER_BOTTOM = BANNER_HEIGHT + 2;

std::string interstitialFeedUrl();
std::string listFeedUrl();
std::string percentUrl();
std::string developerPageUrl();

// Icon lists shared by the list and the banner.
inline std::vector<std::string> listIconFiles;     // by feed position: MD5(img) + ".png" in the temporary dir
inline std::vector<std::string> bannerIconFiles;   // finished downloads, in finishing order
inline std::vector<std::string> bannerIconUrls;    // at the same positions: the entry's url
inline std::vector<int> bannerIconIndices;         // at the same positions: the entry's feed position (from 1)

// Position (1..n) of the entry to show for a draw r in 0..100; bounds 0 and 100 / (n + 1) × 2^(i − 1).
int selectImageFor(int n, int r);
// The banner's slots: positions (from 1) in bannerIconFiles of the four lowest feed positions.
std::vector<int> pickBannerSlots(const std::vector<int>& indices);

// Fits a full-screen backdrop to iPad-shaped and tall screens.
void fitBackdrop(platform::DisplayObject& bg, const std::string& orientation, const std::string& model);

// ---------------------------------------------------------------- interstitial

class Interstitial : public std::enable_shared_from_this<Interstitial> {
public:
  std::string orientation = "portrait", effect = "rotate";
  std::string model;
  bool downloadComplete = false;
  std::shared_ptr<platform::RectShape> bg;
  std::shared_ptr<platform::ImageObject> frame, closeBtn;
  std::shared_ptr<platform::Group> group;  // named "wall"
  double scale = 1;
  double frameW = 300, frameH = 360;
  std::string currUrl;
  std::shared_ptr<platform::ImageObject> promoImg;
  std::optional<bool> isShowing;

  void initFrame();
  void init();
  bool isLoaded() const { return downloadComplete; }
  void downloadImage(const std::string& url, platform::Dir baseDir, const std::string& fileName);
  int selectImage(int n);
  void queryData();
  // Puts the picture into the frame; false (the previous picture kept) when the file is no picture.
  bool loadImages(const std::string& fileName);
  void refreshAds();
  void show();
  void hide();
  void showCloseBtn();
};

// ---------------------------------------------------------------- list

class AppList : public std::enable_shared_from_this<AppList> {
public:
  std::string model;
  std::string orientation = "portrait", scaleType = "letterbox";
  std::shared_ptr<platform::Group> group;
  std::shared_ptr<platform::RectShape> bg;
  platform::widgets::TableViewPtr appTable;
  std::map<int, std::weak_ptr<platform::ImageObject>> icons;  // the icon of each drawn row, by row
  std::vector<promoApp> data;

  void createTable(const std::vector<promoApp>& feed);
  void checkUpdate();
  void init();
  void downloadIcon(const std::string& url, int i, const std::string& fileName, platform::Dir baseDir);
  void downloadIcons(const std::vector<promoApp>& feed);
  void queryData();
  void show();
  void hide();

private:
  std::vector<promoApp> iconFeed;  // the feed whose icons are being downloaded
};

// ---------------------------------------------------------------- banner

class Banner : public std::enable_shared_from_this<Banner> {
public:
  std::string orientation;
  std::vector<std::shared_ptr<platform::ImageObject>> icons;
  std::shared_ptr<platform::Group> group;
  platform::TimerHandle startTimer;

  void removeIcons();
  void createIcons();
  void init();
  void setPos(double x, double y);
  // underWall: the interstitial's isShowing; list: its update is checked first. The bar goes in front of
  // the scenes and of the overlay that shows it; an overlay opened later covers it and takes its touches,
  // and the interstitial and the list, on the layer above the scenes, always do.
  void show(std::optional<bool> underWall, const std::shared_ptr<AppList>& list);
  void hide();
  // While covered (a panel of the screen is up over its top edge), the bar is not drawn and takes no
  // touches; it keeps its icons, its fade and its timer.
  void setCovered(bool covered);
};

std::shared_ptr<Interstitial> interstitial(const std::string& orientation = "portrait",
                                           const std::string& effect = "rotate");
std::shared_ptr<AppList> list(const std::string& orientation = "portrait", const std::string& scaleType = "letterbox");
std::shared_ptr<Banner> banner(const std::string& orientation = "portrait");
void getPercent();

// The module's state as at load (tests).
void reset();

}  // namespace myAdsLib

inline std::shared_ptr<myAdsLib::Interstitial> myInterstitial;
inline std::shared_ptr<myAdsLib::AppList> myList;
inline std::shared_ptr<myAdsLib::Banner> myBanner;

}  // namespace tw
