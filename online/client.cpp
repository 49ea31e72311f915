#include "online/client.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/common.h"
#include "core/constants.h"
#include "core/savedData.h"
#include "core/settings.h"
#include "core/setupFile.h"
#include "platform/app.h"
#include "platform/events.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/timer.h"

namespace tw::client {

namespace net = platform::network;
using json = nlohmann::json;
using platform::log;
using namespace tw::constants;

namespace {

constexpr const char* kInvitationPrefix = "android_cantrel_battle_";
constexpr const char* kInvitationMark = "android_cantrel_battle";
constexpr const char* kPlayerPrefix = "cantrel_";
constexpr const char* kStatusPrefix = "stat_";
constexpr std::size_t kMaxNameLength = 64;
constexpr int kConnectTimeoutMs = 3000;
// From a match found on, a keep-alive goes out this often, on the loop clock or in real time, whichever
// comes first, so a connection that stops answering is found within seconds.
constexpr int kKeepIntervalMs = 2000;
// A keep-alive, or a sign-in, whose answer has not come within this time finds the connection dead.
constexpr int kKeepAnswerMs = 5000;
constexpr int kSignInWaitMs = 5000;
constexpr int kListenWaitMs = 5000;

// While this function is empty, request uses the real network.
HttpGet& httpGet() {
  static HttpGet fn;
  return fn;
}

RealClock& realClock() {
  static RealClock fn;
  return fn;
}

double realNow() {
  if (realClock()) return realClock()();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A wait for the socket server's answer. It is over only once it has lasted on the loop clock and in real
// time alike: headless, the loop clock runs far ahead of the network, and a stalled loop far behind it.
struct AnswerWait {
  double loopAt = -1, realAt = 0;
  void start() {
    loopAt = platform::app().now();
    realAt = realNow();
  }
  void stop() { loopAt = -1; }
  bool running() const { return loopAt >= 0; }
  bool over(double ms) const {
    return running() && platform::app().now() - loopAt >= ms && realNow() - realAt >= ms;
  }
};

struct SocketState {
  std::unique_ptr<net::Socket> matchSocket;
  std::string opponentName;
  platform::TimerHandle heartbeatTimer;
  double keepSentAt = 0;  // real time of the last keep-alive
  AnswerWait keepAnswer;  // from a keep-alive until its answer
  AnswerWait signIn;      // from the sign-in until its answer, then onSignedIn
  std::function<void()> onSignedIn;
  platform::ListenerId pollListener = 0;
  // A search asks the game server only once the socket server has the invitation subscription: the
  // game server pairs a waiting player only when its invitation can reach it.
  std::string listenTopic;
  std::function<void()> onListening;
  platform::TimerHandle listenWait;
};

SocketState& sock() {
  static SocketState s;
  return s;
}

void raise(json params) { platform::runtime::dispatchEvent("clientEvent", std::move(params)); }

// The whole text read as a number (surrounding blanks allowed), or nothing.
std::optional<double> toNumber(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  std::size_t e = text.find_last_not_of(" \t\r\n");
  std::string t = text.substr(b, e - b + 1);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot read, so "12abc" ends early and is refused. It
  // also accepts "inf" and "nan", which the finite check turns away.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

json numberValue(double v) {
  // Whole numbers become JSON integers, so 57 is passed on as 57 and not 57.0. The limit 9e15 lies
  // just below 2^53, up to which a double holds every whole number exactly, and it keeps the cast
  // within 64 bits.
  if (std::floor(v) == v && std::fabs(v) < 9e15) return json(static_cast<std::int64_t>(v));
  return json(v);
}

// A user name or id from a peer or server: a bounded text without control characters, so it can never
// break a socket line.
std::optional<std::string> plainText(const json& v) {
  std::string s;
  // Text and whole numbers are both accepted, so 42 and "42" give the same result; 3.5, true and
  // null give nothing.
  if (v.is_string()) s = v.get<std::string>();
  else if (v.is_number_integer()) s = std::to_string(v.get<std::int64_t>());
  else return std::nullopt;
  if (s.empty() || s.size() > kMaxNameLength) return std::nullopt;
  // The bytes are read as unsigned so that those of UTF-8 letters, 0x80 and above, pass; as
  // negative char values they would fall below 0x20 and be refused.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  return s;
}

std::string ownName() {
  return savedData::userName();
}

// Anything that is not JSON, or nests too deep, decodes to a discarded value: neither object nor list.
json decode(const std::string& text) { return platform::readJson(text).value_or(json(json::value_t::discarded)); }

// A socket sign-in token as the game server gives it: hexadecimal, of a bounded length.
bool isToken(const std::string& text) {
  // Both ends are included, and the digits must be lower case: "AB" in an otherwise valid token
  // makes it fail.
  if (text.size() < 16 || text.size() > 128) return false;
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// GET to the game server; onReply gets the body whatever the status (only a 2xx one when successOnly),
// onError a failed exchange (or, when successOnly, any other status).
void request(const std::string& path, const std::vector<std::pair<std::string, std::string>>& pairs,
             std::function<void(const std::string&)> onReply, std::function<void()> onError,
             bool successOnly = false) {
  std::string url = gameServer() + path + buildQuery(pairs);
  auto done = [onReply = std::move(onReply), onError = std::move(onError), successOnly](const net::Response& r) {
    if (successOnly ? r.isSuccess() : r.completed) {
      if (onReply) onReply(r.body);
    } else {
      if (onError) onError();
    }
  };
  // A transport set by setHttpGet takes over here for every request of this function. Upload and
  // download call the network directly and are not affected by it.
  if (httpGet()) httpGet()(url, std::move(done));
  else net::get(url, std::move(done));
}

void stopAnswerWaits() {
  auto& s = sock();
  s.keepAnswer.stop();
  s.signIn.stop();
  s.onSignedIn = nullptr;
}

void stopListenWait() {
  auto& s = sock();
  platform::timer::cancel(s.listenWait);
  s.listenWait.reset();
  s.listenTopic.clear();
  s.onListening = nullptr;
}

void listening() {
  auto then = std::move(sock().onListening);
  stopListenWait();
  if (then) then();
}

// Runs `then` once the socket server has answered the subscription to topic, or after kListenWaitMs.
void whenListening(const std::string& topic, std::function<void()> then) {
  stopListenWait();
  auto& s = sock();
  s.listenTopic = topic;
  s.onListening = std::move(then);
  s.listenWait = platform::timer::performWithDelay(kListenWaitMs, [] {
    log("the invitation subscription is unanswered, searching all the same");
    listening();
  });
}

// The connection is gone (closed by the server, broken, or silent): it is closed, the heartbeat stops and
// the screens are told.
void connectionLost(const std::string& why) {
  if (!sock().matchSocket) return;
  log("socket connection lost: " + why);
  clientDisconnect();
  raise({{"type", CLIENT_SOCKET_LOST}});
}

// A sign-in that is refused or unanswered, or no token for it: the search cannot go on.
void signInFailed(const std::string& why) {
  log("socket sign-in failed: " + why);
  clientDisconnect();
  raise({{"type", CLIENT_SOCKET_CREATE_FAILED}});
}

void sendKeep() {
  auto& s = sock();
  s.keepSentAt = realNow();
  clientSendCommand("keep");
  if (s.matchSocket && !s.keepAnswer.running()) s.keepAnswer.start();
}

void startHeartbeat() {
  auto& s = sock();
  platform::timer::cancel(s.heartbeatTimer);
  s.keepSentAt = realNow();
  s.heartbeatTimer = platform::timer::performWithDelay(kKeepIntervalMs, sendKeep, 0);
}

// The heartbeat's real-time beat (the loop clock's beat starts over from it), and the answers awaited: one
// is late only while nothing is left to read.
void keepUp() {
  auto& s = sock();
  if (platform::timer::isActive(s.heartbeatTimer) && realNow() - s.keepSentAt >= kKeepIntervalMs) {
    startHeartbeat();
    sendKeep();
  }
  if (!s.matchSocket || s.matchSocket->readable()) return;
  if (s.signIn.over(kSignInWaitMs)) signInFailed("unanswered");
  else if (s.keepAnswer.over(kKeepAnswerMs)) connectionLost("the keep-alive went unanswered");
}

void pollSocket() {
  auto& s = sock();
  if (!s.matchSocket) return;
  if (s.matchSocket->readable()) {
    if (auto line = s.matchSocket->readLine()) {
      onSocketLine(*line);
      return;
    }
  }
  // Lines that came before the end are handed on first.
  if (s.matchSocket && s.matchSocket->broken() && !s.matchSocket->readable()) {
    connectionLost("the server closed the connection or it broke");
    return;
  }
  keepUp();
}

// False when the connection was lost on the way: the match cannot start.
bool matchFound(const std::string& opponent, const std::string& battle) {
  auto& s = sock();
  s.opponentName = opponent;
  battleId = battle;
  subscribe(kPlayerPrefix + opponent);
  subscribe(kStatusPrefix + ownName());
  if (!isSocketOpen()) return false;
  startHeartbeat();
  return true;
}

}  // namespace

std::string voiceServer() { return settings::get("voiceServer", "http://127.0.0.1:8080"); }
std::string socketPort() { return settings::get("socketPort", PORT); }

// The first pair is led by "?" and later ones by "&"; no pairs give "". Keys are inserted as
// written, so they must need no encoding.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string q;
  for (const auto& [k, v] : pairs) {
    q += q.empty() ? "?" : "&";
    q += k + "=" + common::urlEncode(v);
  }
  return q;
}

// ---------------------------------------------------------------- game-server requests

void clientRegisterDeviceId() {
  // Only the exact body "ok" moves clientState on. Any other reply, and a failed exchange, leaves
  // it as it was.
  request("/api/reg.php", {{"device_id", myDeviceID}, {"plat", "android"}, {"ver", "1.2"}},
          [](const std::string& body) {
            log("in registerDeviceId, RESPONSE: " + body);
            if (body == "ok") clientState = CLIENT_DEVICE_REGISTERED;
          },
          [] { log("Network error!"); });
}

// The outcome is only logged, here and in clientUpdateFbPage: no event is raised, so a screen
// cannot wait for one.
void clientUpdateSex(const std::string& sex) {
  request("/api/sex.php", {{"device_id", myDeviceID}, {"sex", sex}},
          [](const std::string& body) {
            log("in clientUpdateSex, RESPONSE: " + body);
            if (body == "ok") log("update sex successfully");
          },
          [] { log("Network error!"); });
}

void clientUpdateFbPage(const std::string& link) {
  request("/api/chat.php", {{"device_id", myDeviceID}, {"chat_type", "facebook"}, {"chat_account", link}},
          [](const std::string& body) {
            log("in clientUpdateFbPage, RESPONSE: " + body);
            if (body == "ok") log("update facebook page successfully");
          },
          [] { log("Network error!"); });
}

void clientGetOnlinePlayerNum() {
  request("/api/online_num.php", {{"device_id", myDeviceID}},
          [](const std::string& body) {
            log("in clientGetOnlinePlayerNum, RESPONSE: " + body);
            // A body that is no number counts as 0 players. The error event below is kept for an
            // exchange that did not complete.
            raise({{"type", CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", numberValue(toNumber(body).value_or(0))}});
          },
          [] {
            log("Network Error");
            raise({{"type", CLIENT_GET_PLAYER_NUM_ERROR}});
          });
}

// deviceId need not be the player's own, and the event does not say whose profile it carries.
void clientGetPlayerInfo(const std::string& deviceId) {
  request("/api/get_info.php", {{"device_id", deviceId}},
          [](const std::string& body) {
            log("in clientGetPlayerInfo, RESPONSE: " + body);
            json info = decode(body);
            // A dropped reply raises no event. An object is passed on without a look at its
            // fields, so listeners must check those themselves.
            if (!info.is_object()) {
              log("clientGetPlayerInfo: the reply is no profile, dropped");
              return;
            }
            raise({{"type", CLIENT_MY_INFO_RECEIVED}, {"info", std::move(info)}});
          },
          [] { log("Network Error"); });
}

void clientSubmitScore(const std::optional<std::string>& deviceId, const std::optional<std::string>& uid,
                       const std::optional<std::string>& battle, std::optional<int> score) {
  // Only a missing value stops the request; a score of 0 is present and is sent.
  if (!deviceId || !uid || !battle || !score) {
    log("Some arguments are nill!");
    return;
  }
  request("/api/score.php",
          {{"device_id", *deviceId}, {"uid", *uid}, {"battle_id", *battle}, {"score", std::to_string(*score)}},
          [](const std::string& body) { log("in clientSubmitScore, RESPONSE: " + body); },
          [] { log("Network Error"); });
}

void clientUpdateNickName(const std::string& deviceId, const std::string& name, const json& isFb) {
  std::vector<std::pair<std::string, std::string>> q{{"device_id", deviceId}, {"uid", name}};
  if (isFb.is_boolean() && isFb.get<bool>()) q.emplace_back("type", "facebook");
  // The last argument asks for a 2xx status. Without it, the page of a server error would reach
  // listeners in info as if it were the answer about the name; with it, CLIENT_NAME_CLAIM_FAILED
  // is raised instead.
  request("/api/account.php", q,
          [](const std::string& body) {
            log("in clientUpdateNickName, RESPONSE: " + body);
            raise({{"type", CLIENT_IS_NAME_VALID}, {"info", body}});
          },
          [] {
            log("Network Error in clientUpdateNickName");
            raise({{"type", CLIENT_NAME_CLAIM_FAILED}});
          },
          true);
}

void clientMatchAgainRequest(const std::optional<std::string>& deviceId, const std::optional<std::string>& uid,
                             const std::optional<std::string>& toUid, const std::optional<std::string>& battle,
                             std::optional<int> isAgree, std::optional<int> mode, std::optional<int> firstShot) {
  auto show = [](const std::optional<std::string>& v, const char* missing) { return v ? *v : std::string(missing); };
  auto showInt = [](std::optional<int> v, const char* missing) {
    return v ? std::to_string(*v) : std::string(missing);
  };
  log("===============");
  log(show(deviceId, "null device id"));
  log(uid ? common::urlEncode(*uid) : std::string("null uid"));
  log(toUid ? common::urlEncode(*toUid) : std::string("null toUid"));
  log(show(battle, "null battleId"));
  log(showInt(isAgree, "null isAgree"));
  log(showInt(mode, "null mode"));
  log(showInt(firstShot, "null firstShot"));
  if (!deviceId || !uid || !toUid || !battle || !isAgree || !mode || !firstShot) return;
  request("/api/continue.php",
          {{"device_id", *deviceId},
           {"uid", *uid},
           {"to_uid", *toUid},
           {"battle_id", *battle},
           {"jx", std::to_string(*isAgree)},
           {"type", std::to_string(*mode)},
           {"xk", std::to_string(*firstShot)}},
          [](const std::string& body) {
            log(body);
            log("in clientMatchAgainRequest, RESPONSE: " + body);
            json data = decode(body);
            if (!data.is_object()) {
              log("clientMatchAgainRequest: the reply is no record, dropped");
              return;
            }
            raise({{"type", CLIENT_REMATCH_REQUEST}, {"data", std::move(data)}});
          },
          [] {
            log("");
            log("Network Error in clientMatchAgainRequest");
            raise({{"type", CLIENT_NETWORK_ERROR}});  // no reply will come: the wait for one ends
          });
}

void clientGetMyRank(const std::string& deviceId, const std::optional<std::string>& uid) {
  // Without a name there is no request and no event, so the caller hears nothing back.
  if (!uid || uid->empty()) return;
  request("/api/pm.php", {{"device_id", deviceId}, {"uid", *uid}},
          [](const std::string& body) {
            log("in clientGetMyRank, RESPONSE: " + body);
            raise({{"type", CLIENT_GET_MY_RANK}, {"rank", numberValue(toNumber(body).value_or(0))}});
          },
          [] { log("Network error!"); });
}

void clientGetLeader(const std::string& deviceId) {
  request("/api/top.php", {{"device_id", deviceId}, {"type", "total"}},
          [](const std::string& body) {
            log("in clientGetLeader, RESPONSE: " + body);
            json data = decode(body);
            if (!data.is_array()) {
              log("clientGetLeader: the reply is no list, dropped");
              return;
            }
            raise({{"type", CLIENT_GET_LEADER_DATA}, {"data", std::move(data)}});
          },
          [] { log("Network error!"); });
}

void uploadSoundFile(const std::string& fileName, platform::Dir baseDir) {
  std::string body = common::readFile(fileName, baseDir).value_or("");
  // The device id lets the server count this device's uploads against its quota.
  std::string target = voiceServer() + "/chat/upload.php";
  if (!myDeviceID.empty()) target += buildQuery({{"device_id", myDeviceID}});
  uploadReqID = net::postBody(
      std::move(target), std::move(body), "application/octet-stream",
      [](const net::Response& r) {
        // A status outside 2xx ends in an alert to the player, not in an event;
        // CLIENT_UPLOAD_COMPLETE is raised for a successful upload alone.
        if (!r.isSuccess()) {
          log("Upload failed, status: " + std::to_string(r.status) + (r.error.empty() ? "" : " (" + r.error + ")"));
          log(r.body);
          platform::native::showAlert("Information", "Network error in uploadSoundFile", {"OK"});
          return;
        }
        log("Upload complete!");
        log(r.body);
        log("Total bytes transferred: " + std::to_string(r.bytesSent));
        // The whole reply body is handed on as the address of the uploaded file, with no trimming
        // or check.
        raise({{"type", CLIENT_UPLOAD_COMPLETE}, {"url", r.body}});
      },
      60000);
}

// ---------------------------------------------------------------- socket

bool clientCreateSocket(const std::string& host, const std::string& port) {
  auto& s = sock();
  // An open socket is kept and counts as success, even when host or port differ from those it was
  // opened with. Call clientCloseSocket first to change server.
  if (s.matchSocket) {
    log("Socket has created, no need to create again");
    return true;
  }
  auto socket = std::make_unique<net::Socket>();
  if (!socket->connect(host, port, kConnectTimeoutMs)) {
    log("Socket create failed");
    return false;
  }
  // Stored only after a successful connect, so isSocketOpen is never true for a failed attempt.
  s.matchSocket = std::move(socket);
  s.pollListener = platform::runtime::addEventListener("enterFrame", [](platform::Event&) {
    pollSocket();
    return false;
  });
  return true;
}

bool clientCreateSocket() { return clientCreateSocket(IP(), socketPort()); }

void clientCloseSocket() {
  auto& s = sock();
  if (!s.matchSocket) return;
  s.matchSocket->close();
  s.matchSocket.reset();
  stopAnswerWaits();
  stopListenWait();
  log("socket has been closed");
  if (s.pollListener) platform::runtime::removeEventListener(s.pollListener);
  s.pollListener = 0;
}

// Stops the heartbeat before closing, so no further "keep" is tried on a closed socket. The
// opponent's name is kept; reset clears that too.
void clientDisconnect() {
  auto& s = sock();
  platform::timer::cancel(s.heartbeatTimer);
  s.heartbeatTimer.reset();
  clientCloseSocket();
}

void clientSendCommand(const std::string& cmd, const std::string& topic, const std::optional<json>& message) {
  if (cmd != "subscribe" && cmd != "unsubscribe" && cmd != "publish" && cmd != "keep" && cmd != "query_topic_num" &&
      cmd != "auth")
    return;
  auto& s = sock();
  if (!s.matchSocket) {
    log("ERROR: the socket has been closed!!");
    return;
  }
  if (topic.find_first_of("\r\n") != std::string::npos) {
    log("clientSendCommand: a topic holds a line end, nothing sent");
    return;
  }
  std::string line = "cmd=" + cmd;
  if (cmd != "keep") line += "&topic=" + topic;
  if (cmd == "publish" || cmd == "auth") {
    const json& m = message ? *message : json::object();
    line += "&message=" + m.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  if (!s.matchSocket->sendLine(line)) {
    connectionLost(s.matchSocket->broken() ? "a write failed" : "the server takes no more");
    return;
  }
  if (cmd == "unsubscribe") platform::timer::cancel(s.heartbeatTimer);
}

void subscribe(const std::string& topic) { clientSendCommand("subscribe", topic); }
void unsubscribe(const std::string& topic) { clientSendCommand("unsubscribe", topic); }
void publish(const std::string& topic, const json& message) { clientSendCommand("publish", topic, message); }
void query(const std::string& topic) { clientSendCommand("query_topic_num", topic); }

std::map<std::string, std::string> parseSocketLine(const std::string& line) {
  static const std::string kMessage = "&message=";
  // The message is cut off first because its JSON may hold "&" and "=" itself. In
  // cmd=publish&topic=t&message={"a":"x&y"} the mark is found at 19, so the message starts at 28
  // and keeps its "&".
  auto at = line.find(kMessage);
  if (at == std::string::npos) return common::readString(line);
  // The cut takes away the "&" after the last pair, so one is put back before readString splits
  // the head.
  auto rec = common::readString(line.substr(0, at) + "&");
  rec["message"] = line.substr(at + kMessage.size());
  return rec;
}

void onSocketLine(const std::string& line) {
  auto rec = parseSocketLine(line);
  common::printTable(json(rec));
  auto value = [&](const char* k) -> std::optional<std::string> {
    auto it = rec.find(k);
    return it == rec.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  auto cmd = value("cmd");
  if (!cmd) return;
  if (*cmd == "subscribe") {
    const bool ok = value("res") == std::optional<std::string>("1");
    if (!ok) log("subscribe failed");
    // A refusal names no topic; the search goes on without the invitation road.
    const auto topic = value("topic");
    if (!sock().listenTopic.empty() && (!ok || !topic || *topic == sock().listenTopic)) listening();
    return;
  }
  if (*cmd == "auth") {
    const bool ok = value("res") == std::optional<std::string>("1");
    if (!ok) log("socket sign-in refused");
    auto& s = sock();
    if (!s.signIn.running()) return;
    if (!ok) {
      signInFailed("refused");
      return;
    }
    s.signIn.stop();
    auto then = std::exchange(s.onSignedIn, nullptr);
    if (then) then();
    return;
  }
  if (*cmd == "keep") {
    sock().keepAnswer.stop();
    return;
  }
  if (*cmd != "publish") return;
  auto topic = value("topic");
  if (!topic) return;
  auto& s = sock();
  std::string message = value("message").value_or("");

  if (topic->find(kInvitationMark) != std::string::npos) {
    json inv = decode(message);
    std::optional<std::string> uid, battle;
    if (inv.is_object()) {
      if (inv.contains("uid")) uid = plainText(inv["uid"]);
      if (inv.contains("battle_id")) battle = plainText(inv["battle_id"]);
    }
    if (!uid || !battle) {
      log("invitation without a valid uid or battle_id, dropped");
      return;
    }
    log("Found player");
    if (!matchFound(*uid, *battle)) return;
    raise({{"type", CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", s.opponentName}});
    return;
  }
  if (!s.opponentName.empty() && *topic == kPlayerPrefix + s.opponentName) {
    json contents = message.empty() ? json::object() : decode(message);
    if (!contents.is_object()) {
      log("match message that does not decode, dropped");
      return;
    }
    raise({{"type", CLIENT_PUBLISH_CONTENTS}, {"contents", std::move(contents)}});
    return;
  }
  if (*topic == kStatusPrefix + ownName()) {
    // The server says so when the opponent's connection went silent or was taken over: nobody left.
    json status = decode(message);
    if (status.is_object() && status.contains("lost") && status["lost"] == true) {
      connectionLost("the opponent's connection was lost");
      return;
    }
    log("Player quit");
    raise({{"type", CLIENT_PUBLISH_CONTENTS}, {"contents", {{"state", STATE_PLAYER_QUIT}}}});
  }
}

bool isSocketOpen() { return sock().matchSocket != nullptr; }
const std::string& currentOpponent() { return sock().opponentName; }
bool keepAliveAwaited() { return sock().keepAnswer.running(); }

// ---------------------------------------------------------------- matchmaking

namespace {

void networkError() {
  log("Network error!");
  raise({{"type", CLIENT_NETWORK_ERROR}});
}

// Asks the game server for an opponent.
void askForOpponent(const std::string& name, int type) {
  request("/api/nbattle.php",
          {{"device_id", myDeviceID}, {"uid", name}, {"plat", "android"}, {"type", std::to_string(type)}},
          [](const std::string& body) {
            log("in findAnotherPlayer, RESPONSE: " + body);
            if (!isSocketOpen()) return;  // the connection was lost or closed meanwhile
            json r = decode(body);
            std::optional<std::string> opponent, battle;
            bool waiting = r.is_object() && r.contains("res") && r["res"].is_number() && r["res"].get<double>() == 1;
            if (waiting) {
              if (r.contains("battle_uid")) opponent = plainText(r["battle_uid"]);
              if (r.contains("battle_id")) battle = plainText(r["battle_id"]);
              if (!opponent || !battle) {
                log("matchmaking reply without a valid battle_uid or battle_id");
                waiting = false;
              }
            }
            if (waiting) {
              log("player available");
              if (!matchFound(*opponent, *battle)) return;
              std::string found = sock().opponentName;
              platform::timer::performWithDelay(200, [found] {
                raise({{"type", CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", found}, {"isGuest", true}});
              });
              return;
            }
            log("no player is available");
            raise({{"type", CLIENT_AVAILABLE_PLAYER_NOT_FOUNT}, {"matchPlayerName", sock().opponentName}});
          },
          networkError);
}

// Waits on the invitation topic and, once the socket server listens there, asks for an opponent.
void searchOpponent(const std::string& name, int type) {
  const std::string topic = kInvitationPrefix + name;
  subscribe(topic);
  if (!isSocketOpen()) return;  // lost on the way: nobody could be told of an opponent
  whenListening(topic, [name, type] { askForOpponent(name, type); });
}

}  // namespace

void clientFindPlayer(int type) {
  auto& d = savedData::existData;
  if (d.is_object() && d.contains("userName") && d["userName"].is_string() &&
      d["userName"].get<std::string>().empty()) {
    d.erase("userName");
    savedData::save();
  }
  if (ownName().empty()) {
    std::string name = "Cantrel_" + std::to_string(platform::random(1000, 1000000));
    d["userName"] = name;
    clientUpdateNickName(myDeviceID, name, false);
    savedData::save();
  }
  const std::string name = ownName();

  if (!clientCreateSocket(IP(), socketPort())) {
    clientCloseSocket();
    log("create socket failed.");
    raise({{"type", CLIENT_SOCKET_CREATE_FAILED}});
    return;
  }
  // The socket server lets this connection speak for the name only with the game server's token for it.
  request("/api/token.php", {{"device_id", myDeviceID}, {"uid", name}},
          [name, type](const std::string& body) {
            if (!isSocketOpen()) return;  // the player has left meanwhile
            if (!isToken(body)) {
              signInFailed("no token for this name");
              return;
            }
            // Only a connection that speaks for the name can be told of an opponent.
            auto& s = sock();
            s.onSignedIn = [name, type] { searchOpponent(name, type); };
            s.signIn.start();
            clientSendCommand("auth", name, json{{"token", body}});
          },
          networkError);
}

// ---------------------------------------------------------------- seams for tests

void setHttpGet(HttpGet fn) { httpGet() = std::move(fn); }
void setRealClock(RealClock fn) { realClock() = std::move(fn); }

// battleId and a transport set by setHttpGet stay as they are.
void reset() {
  clientDisconnect();
  sock().opponentName.clear();
  uploadReqID = 0;
}

}  // namespace tw::client
