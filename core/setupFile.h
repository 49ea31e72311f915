#pragma once
// Settings and shared globals of the game, the back key, sharing and the voice recorder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/recorder.h"

namespace tw {

inline std::string adsSwitchUrl, adsPercentUrl, flurryKey, pushName, facebookAPPID, socialShareMessage;
inline double myAdsPercentage = 0;
inline bool canShowAds = true;
inline double xOffsetPercent = 0;
inline std::string myDeviceID;
inline std::optional<std::string> battleId, matchPlayerName;
// The player's profile from the game server (uid, sex, fb); empty when the reply held none.
inline nlohmann::json myInfo = nlohmann::json::object();
inline int defaultPracticeMode = 15;
inline int defaultOLMode = 15;
inline int achievementIndex = 1;
inline std::optional<std::string> clientState;
inline std::string tempSoundFileName;
inline std::unique_ptr<platform::Recorder> recInstance;
inline int sampleRate = 0;
inline std::string providerForFullscreenAds, providerForBannerAds;
inline bool friendInvided = false;
// The app's store page, for the share popup.
inline std::string appDownloadUrl;

// The server addresses (settings).
std::string gameServer();     // game server base, e.g. http://127.0.0.1:8080
std::string adsServer();      // advert key-value server base
std::string feedServer();     // cross-promotion server base
std::string storePageUrl();   // the app's store page (rate buttons)

namespace setupFile {
void loadFirstHalf();   // settings, services, back key, recorder, flash sheet, phrases
void loadSecondHalf();  // shop, sheets, sounds, cue names
void load();            // both halves
}  // namespace setupFile

bool onShare(const std::string& service);

}  // namespace tw
