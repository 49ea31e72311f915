#pragma once
// Push invitations: registers the device's push token with the game server and answers pushed
// invitations and links. Nothing loads it unless start-up calls load().
#include <string>

#include <nlohmann/json.hpp>

namespace tw::notice {

inline std::string pushToken;  // the registration token; nothing else reads it
inline int inviteMode = 9;     // the game mode of the last invitation: 9 or 15
inline int clearedNotifications = 0;  // how often the shown notifications were cleared

// The push project number (the setting "pushProjectNumber").
std::string pushProjectNumber();

// The listener of the platform's push events, given as records:
//   {"type":"remoteRegistration","token":...}
//   {"type":"remote","applicationState":"inactive" (it started the game) or "active",
//    "custom":{"type":"message"|"browser"|"market","content":...}}
void onNotification(const nlohmann::json& event);

// Listens to the application event "notification" (its params are the record above).
void load();
void unload();

}  // namespace tw::notice
