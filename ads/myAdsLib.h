#pragma once
// House adverts: interstitial, app list and banner.
#include <memory>
#include <string>

namespace tw::myAdsLib {

struct Interstitial {
  std::string orientation, effect;
};
struct AppList {
  std::string orientation;
};
struct Banner {
  std::string orientation;
};

std::shared_ptr<Interstitial> interstitial(const std::string& orientation, const std::string& effect);
std::shared_ptr<AppList> list(const std::string& orientation);
std::shared_ptr<Banner> banner(const std::string& orientation);
void getPercent();

}  // namespace tw::myAdsLib

namespace tw {
inline std::shared_ptr<myAdsLib::Interstitial> myInterstitial;
inline std::shared_ptr<myAdsLib::AppList> myList;
inline std::shared_ptr<myAdsLib::Banner> myBanner;
}  // namespace tw
