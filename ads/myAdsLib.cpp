#include "ads/myAdsLib.h"

#include "platform/log.h"

namespace tw::myAdsLib {

// The house adverts come with the advert subsystem; until then the objects are plain records.
std::shared_ptr<Interstitial> interstitial(const std::string& orientation, const std::string& effect) {
  return std::make_shared<Interstitial>(Interstitial{orientation, effect});
}
std::shared_ptr<AppList> list(const std::string& orientation) { return std::make_shared<AppList>(AppList{orientation}); }
std::shared_ptr<Banner> banner(const std::string& orientation) { return std::make_shared<Banner>(Banner{orientation}); }
void getPercent() { platform::log("getPercent is not available"); }

}  // namespace tw::myAdsLib
