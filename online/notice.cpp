/*
 * Answers push events: onNotification() passes a fresh push token on to the game server, or acts
 * on the record's custom payload by prompting for an invited match or opening a link. load() ties
 * it to the application event and unload() unties it. The invited mode travels through the shared
 * inviteMode into defaultOLMode, either at once or after the player agrees.
 */
#include "online/notice.h"

#include "core/common.h"
#include "core/savedData.h"
#include "core/settings.h"
#include "core/setupFile.h"
#include "online/client.h"
#include "platform/app.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/network.h"
#include "platform/scene.h"
#include "platform/system.h"

namespace tw::notice {

using platform::log;
using savedData::existData;

namespace {

platform::ListenerId listener = 0;

bool isSecretKey(const std::string& k) {
  for (const char* w : {"token", "secret", "password", "reg_id"})
    if (k.find(w) != std::string::npos) return true;
  return false;
}

// The first four characters stay readable: abcdefgh gives abcd****. A text of four or fewer
// characters would be shown whole that way, so it becomes stars alone.
std::string masked(const std::string& token) {
  return token.size() <= 4 ? std::string("****") : token.substr(0, 4) + "****";
}

// Calls itself for nested objects with two more spaces of indent; arrays stay on one line through
// dump().
void logRecord(const nlohmann::json& j, const std::string& indent) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_object()) {
      log("### " + indent + it.key() + ":");
      logRecord(*it, indent + "  ");
    } else {
      const std::string v = it->is_string() ? it->get<std::string>() : it->dump();
      log("### " + indent + it.key() + ": " + (isSecretKey(it.key()) ? masked(v) : v));
    }
  }
}

// Gives an empty text for a non-object, a missing key or a value of another type, so callers can
// compare results without json throwing on odd input.
std::string textOf(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return (it != j.end() && it->is_string()) ? it->get<std::string>() : "";
}

void clearNotifications() { ++clearedNotifications; }

void acceptInvitation() {
  auto it = existData.find("userName");
  // A stored name that is no string or is empty is dropped first, so that the check below treats
  // it like a missing one and makes a new name.
  if (it != existData.end() && (!it->is_string() || it->get<std::string>().empty())) existData.erase("userName");
  if (!existData.contains("userName")) {
    existData["userName"] = "Cantrel_" + std::to_string(platform::random(1000, 1000000));
    savedData::save();
  }
  defaultOLMode = inviteMode;
  platform::SceneOptions o;
  o.effect = "fade";
  o.time = 200;
  o.params = platform::makeParams({{"nextScene", "gameScene4"}});
  platform::composer::gotoScene("composerCanvas", o);
}

}  // namespace

std::string pushProjectNumber() { return settings::get("pushProjectNumber", "0"); }

void onNotification(const nlohmann::json& event) {
  const std::string type = textOf(event, "type");
  log("Notification Event Type: " + (type.empty() ? std::string("nil") : type));
  if (type == "remoteRegistration") {
    pushToken = textOf(event, "token");
    const std::string url = gameServer() + "/api/push.php" +
                            client::buildQuery({{"send_id", pushProjectNumber()},
                                                {"reg_id", pushToken},
                                                {"device_id", myDeviceID},
                                                {"app_name", pushName}});
    platform::network::get(url, [](const platform::network::Response&) {});
    log("Reg ID: " + masked(pushToken));
    log("### --- Registration Event ---");
    return;
  }
  log("### --- Notification Event ---");
  log("=============");
  if (event.is_object()) logRecord(event, "");
  log("=============");
  // value() throws on anything but an object, hence the test; a missing payload stays null, which
  // textOf() turns into empty texts.
  const nlohmann::json custom = event.is_object() ? event.value("custom", nlohmann::json()) : nlohmann::json();
  const std::string kind = textOf(custom, "type"), content = textOf(custom, "content");
  log(content);
  if (kind == "message") {
    const auto pairs = common::readString(content);
    auto t = pairs.find("type");
    // Exactly "9" picks 9; a missing type or other text falls to 15, the mode logged as 8 ball.
    inviteMode = (t != pairs.end() && t->second == "9") ? 9 : 15;
    // Here the invitation is taken without asking: the mode is set and the function returns before
    // the prompt.
    if (textOf(event, "applicationState") == "inactive") {
      defaultOLMode = inviteMode;
      log(inviteMode == 9 ? "=== Now enter 9 ball mode ===" : "=== Now enter 8 ball mode ===");
      friendInvided = true;
      return;
    }
    if (platform::composer::getSceneName() != "gameScene4") {
      platform::native::showAlert("Someone Invite You", "Wanna play with him/her ONLINE?", {"YES", "NO"},
                                  [](int k) {
                                    if (k == 1) acceptInvitation();
                                  });
    }
    clearNotifications();
  } else if (kind == "browser" || kind == "market") {
    platform::systemServices().openURL(content);
    clearNotifications();
  } else {
    log("notification without a known payload, ignored");
  }
}

void load() {
  // A nonzero id means already listening; a second listener would handle an event twice.
  if (listener) return;
  listener = platform::runtime::addEventListener("notification", [](platform::Event& e) {
    onNotification(e.params);
    return false;
  });
}

void unload() {
  if (listener) platform::runtime::removeEventListener(listener);
  listener = 0;
}

}  // namespace tw::notice
