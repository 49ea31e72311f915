#include "ads/appWall.h"

#include "platform/log.h"

namespace tw::appWall {
void getDataFromServer(const std::string&) { platform::log("getDataFromServer is not available"); }
void loadRemoteAppsImg() { platform::log("loadRemoteAppsImg is not available"); }
}  // namespace tw::appWall
