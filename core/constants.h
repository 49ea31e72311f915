#pragma once
// Global constants shared by the whole game: screen size, shot and physics tuning, online limits,
// socket server, match message numbers, event names, client event types and the yellow text fill.
#include <string>

#include "platform/types.h"

namespace tw::constants {

// Screen (landscape content size, points).
inline constexpr double _W = 568;
inline constexpr double _H = 320;
inline constexpr double halfW = _W * 0.5;

// Shot, table and physics tuning.
inline constexpr double CUE_PATH_LEN = 500;
inline constexpr double CUE_MOVE_DIST = 80;
inline constexpr double MAX_FORCE = 22;
inline constexpr double CUEBALL_X = _W * 2 / 3 + 8;
inline constexpr double CUEBALL_Y = _H / 2;
inline constexpr double POWER_FACTOR = 1;
inline constexpr double MAX_OUTER_SHADOW_RAD = 24;
inline constexpr double BALL_DENSITY = 0.8;
inline constexpr double BALL_FRICTION = 0.2;
inline constexpr double BALL_BOUNCE = 0.7;
inline constexpr double BUMPER_DENSITY = 0.3;
inline constexpr double BUMPER_FRICTION = 0.4;
inline constexpr double BUMPER_BOUNCE = 0.7;

// Online match limits.
inline constexpr int PLAYER_SHOT_TIMEOUT = 45;      // seconds per turn
inline constexpr int MAX_TIMEOUT_FOUL = 1;          // turn time-outs that end the match
inline constexpr double POOL_RADIUS = 100;          // points
inline constexpr int MAX_RECORD_TIME = 10;          // seconds per voice message
inline constexpr int WAIT_SYNC_TIMEOUT = 30000;     // ms
inline constexpr std::size_t MAX_MESSAGE_LENGTH = 36;  // bytes per chat phrase

// Level grid.
inline constexpr int LEVEL_NUM = 15;
inline constexpr int COLUMN = 5;

// Socket server. The host is a setting ("socketHost", TARNWICK_SOCKETHOST), read when asked.
std::string IP();
inline constexpr const char* PORT = "7001";
inline constexpr int HEART_BEAT_INTERVAL = 210000;  // ms

// Online match message numbers.
inline constexpr int STATE_PLACE_CUE_BALL = 1;
inline constexpr int STATE_SYNCHRONOUS = 2;
inline constexpr int STATE_PLAYER_SHOT = 3;
inline constexpr int STATE_REQUEST_CONNECT = 4;
inline constexpr int STATE_REQUEST_AVAILABLE_DEVICE = 5;
inline constexpr int STATE_REQUEST_CONNECT_TO_DEVICE = 6;
inline constexpr int STATE_REPLY_REQUEST_CONNECT = 7;
inline constexpr int STATE_CONFIRM_CONNECT = 8;
inline constexpr int STATE_PLAYER_QUIT = 9;
inline constexpr int STATE_CHAT = 10;
inline constexpr int STATE_ALL_BALL_SLEEP = 11;
inline constexpr int STATE_GET_PLAYER_STICK_INDEX = 12;
inline constexpr int STATE_DOWNLOAD_SOUND = 13;
inline constexpr int STATE_MOVE_STICK = 14;

// Event names.
inline constexpr const char* EVENT_UPDATE = "posUpdateEvent";
inline constexpr const char* EVENT_CLOCK_TIMEOUT = "playerTimesUp";
inline constexpr const char* EVENT_RECORD_TIMEOUT = "recordTimeout";
inline constexpr const char* EVENT_CONNECTED = "connectedEvent";
inline constexpr const char* EVENT_AVAILABLE_REPLY = "availableReplyEvent";
inline constexpr const char* EVENT_CONNECT_DEVICE_REPLY = "connectDevReplyEvent";

// Network client event types (the `type` of `clientEvent`).
inline constexpr const char* CLIENT_NETWORK_ERROR = "clientNetworkError";
inline constexpr const char* CLIENT_SOCKET_CREATE_FAILED = "socketCreateFailed";
// The open socket connection was closed by the server, broke, or left a keep-alive unanswered.
inline constexpr const char* CLIENT_SOCKET_LOST = "socketLost";
inline constexpr const char* CLIENT_AVAILABLE_PLAYER_FOUND = "availablePlayerFound";
inline constexpr const char* CLIENT_AVAILABLE_PLAYER_NOT_FOUNT = "availablePlayerNotFound";
inline constexpr const char* CLIENT_PUBLISH_CONTENTS = "clientPublishContents";
inline constexpr const char* CLIENT_GET_ONLINE_PLAYER_NUM = "clientGetOnlineNum";
inline constexpr const char* CLIENT_MY_INFO_RECEIVED = "clientMyInfoReceived";
inline constexpr const char* CLIENT_IS_NAME_VALID = "clientIsNameValid";
// The nick-name claim got no verdict: the exchange failed or the server answered with an error status.
inline constexpr const char* CLIENT_NAME_CLAIM_FAILED = "clientNameClaimFailed";
inline constexpr const char* CLIENT_FB_LOGIN_CANCELLED = "clientFBLoginCancelled";
inline constexpr const char* CLIENT_REMATCH_REQUEST = "clientRematchRequest";
inline constexpr const char* CLIENT_GET_PLAYER_NUM_ERROR = "clientGetPlayerNumError";
inline constexpr const char* CLIENT_GET_MY_RANK = "clientGetMyRank";
inline constexpr const char* CLIENT_GET_LEADER_DATA = "clientGetLeaderData";
inline constexpr const char* CLIENT_UPLOAD_COMPLETE = "clientUploadComplete";
// Not an event type: the value of `clientState` once the device is registered.
inline constexpr const char* CLIENT_DEVICE_REGISTERED = "clientDeviceRegistered";

// The yellow fill of clock, HUD and result texts.
inline const platform::Paint PAINT = platform::Paint::linear({1, 1, 0.2f, 1}, {1, 0.9f, 0.1f, 1}, 0);

// The bold system font of labels and buttons.
inline constexpr const char* BOLD_FONT = "native.systemFontBold";

// Defined, read by nothing.
inline constexpr int IND_PAD = 40;
inline constexpr int PAGE_NUM = 4;
inline constexpr int ROW = 3;
inline constexpr int STICK_SLICE = 3;
inline constexpr int PACKAGE_SLICE = 1024;
inline constexpr const char* SIG_NAME_INPUT = "sigNameInputComplete";
inline constexpr const char* SOUND_FILE_NAME = "soundFile";
inline constexpr const char* RCV_SOUND_NAME = "receivedSound.wav";

}  // namespace tw::constants
