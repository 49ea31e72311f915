#pragma once
// Network client: game-server requests, voice-file upload and download, the publish / subscribe socket and
// matchmaking. Results reach the screens as the event "clientEvent" whose params carry `type` and the
// fields of that type.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/download.h"
#include "platform/network.h"
#include "platform/storage.h"

namespace tw::client {

inline platform::network::RequestId uploadReqID = 0;  // the last upload request

// The voice-file server's base address (a setting).
std::string voiceServer();
// The socket server's port: the setting "socketPort", PORT by default.
std::string socketPort();

// Builds "?k1=v1&k2=v2..." with every value encoded.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

// ---------------------------------------------------------------- game-server requests

void clientRegisterDeviceId();
void clientFindPlayer(int type);
void clientUpdateSex(const std::string& sex);
void clientUpdateFbPage(const std::string& link);
void clientGetOnlinePlayerNum();
void clientGetPlayerInfo(const std::string& deviceId);
void clientSubmitScore(const std::optional<std::string>& deviceId, const std::optional<std::string>& uid,
                       const std::optional<std::string>& battleId, std::optional<int> score);
// isFb adds the social-network key only when it is the boolean true.
void clientUpdateNickName(const std::string& deviceId, const std::string& name,
                          const nlohmann::json& isFb = false);
void clientMatchAgainRequest(const std::optional<std::string>& deviceId, const std::optional<std::string>& uid,
                             const std::optional<std::string>& toUid, const std::optional<std::string>& battleId,
                             std::optional<int> isAgree, std::optional<int> mode, std::optional<int> firstShot);
void clientGetMyRank(const std::string& deviceId, const std::optional<std::string>& uid);
void clientGetLeader(const std::string& deviceId);
void uploadSoundFile(const std::string& fileName, platform::Dir baseDir);

// ---------------------------------------------------------------- socket

bool clientCreateSocket(const std::string& host, const std::string& port);
bool clientCreateSocket();  // IP() and socketPort()
void clientCloseSocket();
void clientDisconnect();
void clientSendCommand(const std::string& cmd, const std::string& topic = "",
                       const std::optional<nlohmann::json>& message = std::nullopt);
void subscribe(const std::string& topic);
void unsubscribe(const std::string& topic);
void publish(const std::string& topic, const nlohmann::json& message = nlohmann::json::object());
void query(const std::string& topic);

// One socket line as the poll handles it (exposed for tests).
void onSocketLine(const std::string& line);
// Splits a server line: the part before the first "&message=" by readString, the rest whole as `message`.
std::map<std::string, std::string> parseSocketLine(const std::string& line);

bool isSocketOpen();
const std::string& currentOpponent();
// A keep-alive has gone out and its answer has not come yet.
bool keepAliveAwaited();

// ---------------------------------------------------------------- seams for tests

using HttpGet = std::function<platform::network::RequestId(const std::string& url,
                                                           platform::network::ResponseFn onDone)>;
// Replaces the GET transport of the game-server requests; an empty function restores the network.
void setHttpGet(HttpGet fn);
// Replaces the real-time clock (ms) that waits for the socket server's answers follow beside the loop
// clock; an empty function restores the steady clock.
using RealClock = std::function<double()>;
void setRealClock(RealClock fn);
// Closes the socket, stops the heartbeat and forgets the opponent.
void reset();

}  // namespace tw::client
