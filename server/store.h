#pragma once
// The game server's lasting data in one SQLite file. Every statement is prepared with bound values.
// Not thread-safe: the caller holds one lock around every use.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tw::server {

struct Profile {
  std::optional<std::string> uid, sex, fb;
  std::int64_t wins = 0, losses = 0;
};

struct Battle {
  std::int64_t id = 0;
  int type = 8;
  std::string deviceA, uidA, deviceB, uidB;  // A waited for the match, B joined it
  int firstSide = 0;                          // 0: A shoots first, 1: B does
};

enum class ClaimResult { Ok, Taken };
// Recorded; this device already sent a result; a win after the other device's recorded win; not stored.
enum class ResultAnswer { Recorded, Repeated, WinTaken, Failed };

class Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool open(const std::filesystem::path& file, std::string& error);

  // Creates the device's row when missing and marks it as seen now.
  void touchDevice(const std::string& device, std::int64_t now);
  void registerDevice(const std::string& device, const std::string& plat, const std::string& ver, std::int64_t now);
  ClaimResult claimName(const std::string& device, const std::string& name);
  std::optional<std::string> nameOwner(const std::string& name);
  void setSex(const std::string& device, const std::string& sex);
  void setFbPage(const std::string& device, const std::string& link);
  Profile profile(const std::string& device);
  std::int64_t onlineCount(std::int64_t since);

  std::int64_t createBattle(const Battle& b, std::int64_t previous, std::int64_t now);
  std::optional<Battle> battle(std::int64_t id);
  // Records one result per device and battle, and at most one win per battle.
  ResultAnswer submitResult(std::int64_t battleId, const std::string& device, int score, std::int64_t now);
  // Named players with wins, most wins first, ties by name.
  std::vector<std::pair<std::string, std::int64_t>> leaders(int limit);
  // 1-based place of the named player in the order of leaders(); a player without wins, who is not
  // listed, comes after every listed one. 0 for an unknown name.
  std::int64_t rankOf(const std::string& name);

  void savePushToken(const std::string& device, const std::string& sendId, const std::string& regId,
                     const std::string& appName, std::int64_t now);
  std::optional<std::string> kvGet(const std::string& type, const std::string& key);
  void kvSet(const std::string& type, const std::string& key, const std::string& value);

 private:
  bool exec(const char* sql, std::string* error = nullptr);
  sqlite3* db_ = nullptr;
};

}  // namespace tw::server
