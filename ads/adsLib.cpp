#include "ads/adsLib.h"

#include "platform/log.h"

namespace tw::adsLib {
void requestShowAds() { platform::log("requestShowAds is not available"); }
void init(const std::vector<std::string>&) { platform::log("advert providers are not available"); }
void preload() { platform::log("preload is not available"); }
}  // namespace tw::adsLib
