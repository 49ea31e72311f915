#pragma once
// Social-network login: logs in through the social plugin, reads the profile and makes its name the
// player's user name, claiming it with the game server together with the gender and the profile link.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

// What the social plugin reports.
struct SocialEvent {
  std::string name = "fbconnect";
  std::string type;   // "session", "request" or "dialog"
  std::string phase;  // sessions: "login", "loginFailed", "loginCancelled", "logout"
  bool isError = false;
  bool didComplete = false;
  std::string response;  // requests and dialogs: the reply text
};
using SocialListener = std::function<void(const SocialEvent&)>;

// The platform's social plugin.
class SocialPlugin {
public:
  virtual ~SocialPlugin() = default;
  virtual void login(const std::string& appId, SocialListener listener, const std::vector<std::string>& permissions) = 0;
  virtual void request(const std::string& path, const std::string& method) = 0;
};

// The stand-in in use unless a test installs another: unavailable (every login fails) unless the setting
// "socialLogin" is "on"; then logins complete and "me" answers with the setting "socialProfile" (JSON).
std::unique_ptr<SocialPlugin> makeSocialStandIn();
void setSocialPlugin(std::unique_ptr<SocialPlugin> plugin);  // nullptr restores the stand-in
SocialPlugin& socialPlugin();

void fbLogin();
void fbGetUserInfo();
void onSocialEvent(const SocialEvent& e);

// The name used when the profile cannot be read: "FB_", 1000..1000000 and the device id's first three characters.
std::string fbFallbackName();

}  // namespace tw
