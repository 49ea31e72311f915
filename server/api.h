#pragma once
// The game's HTTP endpoints: game server, voice files, promotion feed and the advert key-value store.
// handle() is safe to call from several threads at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store.h"

namespace tw::server {

class PubSub;

struct Reply {
  int status = 200;
  std::string body;
  std::string type = "text/plain; charset=utf-8";
};

// Decoded query (and form) values; the first of a repeated key counts.
using Params = std::multimap<std::string, std::string>;

struct ApiOptions {
  std::filesystem::path dataDir;
  std::string publicUrl;                    // base of the addresses handed out, no trailing '/'
  std::size_t maxUploadBytes = 1024 * 1024;
  int waitSeconds = 300;                    // how long a matchmaking request waits for an opponent
  int onlineSeconds = 300;                  // a device seen this recently counts as online
  bool showAds = false;                     // the feed switches the game's full-screen adverts on
  int voiceUploadsPerDevice = 10;           // accepted voice uploads a minute; 0 for no limit
  int voiceUploadsPerAddress = 30;
  std::uint64_t voiceDirMaxBytes = std::uint64_t{256} << 20;  // all kept voice files together
  std::function<std::int64_t()> now;        // seconds; the system clock when empty
};

class Api {
 public:
  Api(ApiOptions options, PubSub& pubsub);
  ~Api();

  // Creates the data folders and opens the database.
  bool init(std::string& error);
  void setPublicUrl(std::string url);

  // `peer` is the client's address, for the upload quotas.
  Reply handle(const std::string& method, const std::string& path, const Params& query, const std::string& body,
               const std::string& peer = "");
  // Ends the search of a player whose socket closed and tells the player's opponent that the player
  // has gone, and whether the connection was lost (silent or taken over) rather than closed.
  // `player` is the name the connection had signed in as, if any.
  void onConnectionClosed(const std::string& player, const std::vector<std::string>& topics, bool lost);

 private:
  struct Waiting {
    std::string device, uid;
    int type = 8;
    std::int64_t since = 0;
    std::uint64_t session = 0;  // the socket sign-in the search belongs to: the player's latest token
  };
  struct Pairing {
    std::int64_t battle = 0;
    std::string opponent;
  };
  struct Rematch {
    int answer[2] = {0, 0};  // 0 none yet, 1 yes, 2 no; by side of the battle
    std::int64_t next = 0;   // the new battle once both agreed
    std::int64_t touched = 0;
  };

  std::int64_t now() const;
  Reply reg(const Params& q);
  Reply findPlayer(const Params& q);
  Reply sex(const Params& q);
  Reply fbPage(const Params& q);
  Reply onlineNum(const Params& q);
  Reply info(const Params& q);
  Reply score(const Params& q);
  Reply account(const Params& q);
  Reply matchAgain(const Params& q);
  Reply rank(const Params& q);
  Reply top(const Params& q);
  Reply push(const Params& q);
  Reply keyValue(const Params& q);
  Reply feed(const Params& q);
  Reply socketToken(const Params& q);
  Reply upload(const Params& q, const std::string& body, const std::string& peer);
  Reply voiceFile(const std::string& name);
  Reply promoPicture(const std::string& name);
  std::string defaultFeed(const std::string& cid) const;
  void pruneVoiceFiles(bool force = false);
  // Whether the key has uploads left in its per-minute quota.
  bool quotaLeft(std::map<std::string, std::vector<std::int64_t>>& uses, const std::string& key, int limit,
                 std::int64_t t);

  ApiOptions opt_;
  PubSub& pubsub_;
  Store store_;
  std::mutex mu_;  // guards the store and the match state below
  std::vector<Waiting> waiting_;
  std::map<std::string, Pairing> current_;  // by user name: the latest match
  std::map<std::int64_t, Rematch> rematches_;
  std::map<std::string, std::string> pictures_;  // generated promotion pictures by file name
  std::mutex voiceMu_;  // guards the voice folder, its total and the quotas below
  std::int64_t lastPrune_ = 0;
  std::int64_t lastQuotaSweep_ = 0;
  std::uint64_t voiceBytes_ = 0;
  std::map<std::string, std::vector<std::int64_t>> uploadsByDevice_, uploadsByAddress_;
  std::string publicUrl_;
};

}  // namespace tw::server
