#pragma once
// Cross-promotion feed.
#include <string>

namespace tw::appWall {
void getDataFromServer(const std::string& url);
void loadRemoteAppsImg();
}  // namespace tw::appWall
