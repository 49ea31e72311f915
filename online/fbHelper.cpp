/*
 * Runs a login as a chain of events. fbLogin notes what the login is for and calls the plugin; a
 * finished session makes onSocialEvent ask for "me"; the reply to that request is parsed, and its
 * name is saved and sent to the server. A failed or unusable reply yields the fallback name
 * instead, while a failed or cancelled login leaves the saved name as it was. The plugin lives in
 * one shared slot.
 */
#include "online/fbHelper.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/savedData.h"
#include "core/settings.h"
#include "core/setupFile.h"
#include "online/client.h"
#include "online/nameInputOverlay.h"
#include "platform/app.h"
#include "platform/events.h"
#include "platform/json.h"
#include "platform/log.h"

namespace tw {

using platform::log;
using savedData::existData;

namespace {

// Counted in bytes: a name of 64 is accepted, while one of 65 makes the reply count as unread.
constexpr std::size_t kMaxProfileName = 64;

enum class Command { None, GetInfo, InviteFriends, PostMessage, PostPhoto, AppRequest };
Command fbCommand = Command::None;

// Answers inside the call itself, so with the setting on, login, request and name update are
// finished before fbLogin returns.
class StandIn : public SocialPlugin {
public:
  void login(const std::string&, SocialListener l, const std::vector<std::string>&) override {
    listener_ = std::move(l);
    SocialEvent e;
    e.type = "session";
    if (settings::get("socialLogin", "off") != "on") {
      log("social login is not available");
      e.phase = "loginFailed";
      e.isError = true;
    } else {
      e.phase = "login";
      e.didComplete = true;
    }
    // The listener may call request() on this same object before it returns, so this call can
    // nest.
    if (listener_) listener_(e);
  }
  void request(const std::string& path, const std::string&) override {
    SocialEvent e;
    e.type = "request";
    const std::string profile = settings::get("socialProfile", "");
    if (path != "me" || profile.empty()) {
      e.isError = true;
      e.response = "no profile";
    } else {
      e.response = profile;
      e.didComplete = true;
    }
    if (listener_) listener_(e);
  }

private:
  SocialListener listener_;
};

// A function-local static exists from its first use, whatever order the files' globals are set up
// in.
std::unique_ptr<SocialPlugin>& pluginSlot() {
  static std::unique_ptr<SocialPlugin> p;
  return p;
}

// 20 characters pass whole; 21 give the first 20 followed by " (21)".
std::string shortValue(const std::string& v) {
  if (v.size() <= 20) return v;
  return v.substr(0, 20) + " (" + std::to_string(v.size()) + ")";
}

// The first string found under each key, walking depth first into nested records and lists.
void walk(const nlohmann::json& j, std::string& gender, std::string& link, std::string& name, int depth = 0) {
  // The root is depth 0, so depth 32 is still read and 33 is skipped, which bounds the recursion.
  if (depth > 32) return;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it->is_string()) {
        const auto& k = it.key();
        const auto v = it->get<std::string>();
        // An empty string does not count as found, so a later value can still fill the field.
        if (k == "gender" && gender.empty()) { gender = v; log("gender: " + v); }
        if (k == "link" && link.empty()) { link = v; log("link: " + v); }
        if (k == "name" && name.empty()) { name = v; log("name: " + v); }
      } else if (it->is_structured()) {
        walk(*it, gender, link, name, depth + 1);
      }
    }
  } else if (j.is_array()) {
    for (const auto& v : j) walk(v, gender, link, name, depth + 1);
  }
}

void takeName(const std::string& name) {
  existData["userName"] = name;
  savedData::save();
  client::clientUpdateNickName(myDeviceID, name, true);
}

}  // namespace

std::unique_ptr<SocialPlugin> makeSocialStandIn() { return std::make_unique<StandIn>(); }

void setSocialPlugin(std::unique_ptr<SocialPlugin> plugin) { pluginSlot() = std::move(plugin); }

// Fills an empty slot on demand. The reference is good until setSocialPlugin replaces the plugin,
// so fetch it again for a later call.
SocialPlugin& socialPlugin() {
  if (!pluginSlot()) pluginSlot() = makeSocialStandIn();
  return *pluginSlot();
}

std::string fbFallbackName() {
  return "FB_" + std::to_string(platform::random(1000, 1000000)) + myDeviceID.substr(0, 3);
}

void fbLogin() {
  if (facebookAPPID.empty()) {
    log("Error: You must set facebook app ID");
    return;
  }
  // Set before login() because a plugin may answer inside that call, and onSocialEvent reads it
  // there.
  fbCommand = Command::GetInfo;
  socialPlugin().login(facebookAPPID, onSocialEvent, {"publish_actions", "user_friends"});
}

void fbGetUserInfo() {}

void onSocialEvent(const SocialEvent& e) {
  log("Facebook Listener events:");
  log("  name: " + shortValue(e.name));
  log("  type: " + shortValue(e.type));
  log("  phase: " + shortValue(e.phase));
  log("  response: " + shortValue(e.response));
  log("event.name: " + e.name + ", event.type: " + e.type + ", isError: " + (e.isError ? "true" : "false") +
      ", didComplete: " + (e.didComplete ? "true" : "false"));

  if (e.type == "session") {
    log("Session: " + e.phase);
    if (e.phase == "loginCancelled") {
      log("login cancel");
      platform::runtime::dispatchEvent("clientEvent", {{"type", constants::CLIENT_FB_LOGIN_CANCELLED}});
      return;
    }
    if (e.phase != "login") return;
    if (fbCommand == Command::GetInfo) socialPlugin().request("me", "GET");
  } else if (e.type == "request") {
    log("receive response from Facebook");
    std::string gender, link, name;
    bool ok = !e.isError;
    if (ok) {
      const auto j = platform::readJson(e.response);
      if (!j) ok = false;
      else walk(*j, gender, link, name);
      // Without a usable name the profile counts as unread.
      if (name.empty() || name.size() > kMaxProfileName || !isPlainText(name)) ok = false;
    }
    if (ok) {
      log("User Info");
      log(e.response);
      log("==============");
      log(name);
      log("==============");
      takeName(name);
      if (!gender.empty()) client::clientUpdateSex(gender);
      if (!link.empty()) client::clientUpdateFbPage(link);
    } else {
      // This also replaces a user name saved earlier.
      takeName(fbFallbackName());
      log("Facebook connect failed");
      log("Post Failed Response");
      log(e.response);
    }
  } else if (e.type == "dialog") {
    log("dialog response:");
    log(e.response);
  }
}

}  // namespace tw
