#pragma once
// Advert facade over the advert-network plugins.
#include <string>
#include <vector>

namespace tw::adsLib {
void requestShowAds();
void init(const std::vector<std::string>& providers);
void preload();
}  // namespace tw::adsLib
