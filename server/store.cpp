/*
 * Keeps devices, battles, results, push registrations and key/value settings in SQLite through
 * short-lived prepared statements. open() must succeed before the data methods are used, since it
 * makes the connection they share and the tables. Those methods build a Stmt, bind values in the
 * order of the question marks and step it; a failure is logged there and comes back as an empty,
 * zero or failure value where the method returns one. Device rows come from touchDevice(), while
 * the setters and win counters only update rows that exist.
 */
#include "server/store.h"

#include <sqlite3.h>

#include <string>

#include "server/text.h"

namespace tw::server {

namespace {

// A prepared statement with positional binding; finalised on scope exit.
class Stmt {
 public:
  // A statement that fails to prepare leaves st_ null; step() then gives SQLITE_ERROR, so callers
  // see an ordinary failure and need no check of their own.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
      logLine(std::string("store: cannot prepare statement: ") + sqlite3_errmsg(db));
      st_ = nullptr;
    }
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Parameters count from 1, hence the increment before use, while result columns count from 0.
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
  Stmt& bind(const std::string& v) {
    sqlite3_bind_text(st_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(std::int64_t v) {
    sqlite3_bind_int64(st_, ++n_, v);
    return *this;
  }
  Stmt& bindNull() {
    sqlite3_bind_null(st_, ++n_);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (!st_) return SQLITE_ERROR;
    int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) logLine(std::string("store: ") + sqlite3_errmsg(db_));
    return rc;
  }
  bool row() { return step() == SQLITE_ROW; }
  bool done() { return step() == SQLITE_DONE; }
  std::int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  // The type is read before sqlite3_column_text, which may convert the value, and the byte count
  // after it. The explicit length keeps embedded zero bytes.
  std::optional<std::string> text(int col) {
    if (sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int n_ = 0;
};

// IF NOT EXISTS lets this run at every open. UNIQUE on uid still admits many NULLs, so devices
// without a name can coexist.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS devices(
  device_id TEXT PRIMARY KEY,
  uid TEXT UNIQUE,
  sex TEXT,
  fb TEXT,
  plat TEXT,
  ver TEXT,
  wins INTEGER NOT NULL DEFAULT 0,
  losses INTEGER NOT NULL DEFAULT 0,
  last_seen INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS devices_seen ON devices(last_seen);
CREATE INDEX IF NOT EXISTS devices_wins ON devices(wins);
CREATE TABLE IF NOT EXISTS battles(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type INTEGER NOT NULL,
  device_a TEXT NOT NULL, uid_a TEXT NOT NULL,
  device_b TEXT NOT NULL, uid_b TEXT NOT NULL,
  first_side INTEGER NOT NULL,
  previous INTEGER,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS results(
  battle_id INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  score INTEGER NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY(battle_id, device_id));
CREATE TABLE IF NOT EXISTS push(
  device_id TEXT PRIMARY KEY,
  send_id TEXT NOT NULL, reg_id TEXT NOT NULL, app_name TEXT NOT NULL,
  at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS kv(
  type TEXT NOT NULL, k TEXT NOT NULL, v TEXT NOT NULL,
  PRIMARY KEY(type, k));
)";

}  // namespace

Store::~Store() {
  if (db_) sqlite3_close(db_);
}

bool Store::exec(const char* sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = msg ? msg : "sqlite error";
    sqlite3_free(msg);
    return false;
  }
  return true;
}

bool Store::open(const std::filesystem::path& file, std::string& error) {
  // NOMUTEX leaves out SQLite's own lock on the connection, so only the caller's lock keeps
  // threads apart. A failed open usually still yields a handle, which supplies the message and is
  // closed by the destructor.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // In WAL mode, NORMAL may lose the latest commits on a power cut but does not corrupt the file.
  if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &error)) return false;
  if (!exec(kSchema, &error)) return false;
  // Defaults of the advert switches; values changed in the file are kept.
  for (auto [k, v] : {std::pair{"Cantrel_iOS_KD2", "1"}, std::pair{"Cantrel_KD_percentage", "50"},
                      std::pair{"Skorvane2_iOS_Ads_percent", "30"}}) {
    Stmt s(db_, "INSERT OR IGNORE INTO kv(type, k, v) VALUES(?, ?, ?)");
    s.bind(std::string("lennory")).bind(std::string(k)).bind(std::string(v)).done();
  }
  return true;
}

// The upsert changes only last_seen on an existing row; replacing the row instead would wipe its
// name, wins and losses.
void Store::touchDevice(const std::string& device, std::int64_t now) {
  Stmt s(db_,
         "INSERT INTO devices(device_id, last_seen) VALUES(?, ?) "
         "ON CONFLICT(device_id) DO UPDATE SET last_seen = excluded.last_seen");
  s.bind(device).bind(now).done();
}

void Store::registerDevice(const std::string& device, const std::string& plat, const std::string& ver,
                           std::int64_t now) {
  // The row must exist first, or the UPDATE would match nothing.
  touchDevice(device, now);
  Stmt s(db_, "UPDATE devices SET plat = ?, ver = ? WHERE device_id = ?");
  s.bind(plat).bind(ver).bind(device).done();
}

// Claiming a name the device already holds is Ok without a write; a new name overwrites its
// earlier one, which becomes free. The UNIQUE column is the last guard: an UPDATE that fails also
// gives Taken.
ClaimResult Store::claimName(const std::string& device, const std::string& name) {
  auto owner = nameOwner(name);
  if (owner && *owner != device) return ClaimResult::Taken;
  if (owner) return ClaimResult::Ok;
  Stmt s(db_, "UPDATE devices SET uid = ? WHERE device_id = ?");
  s.bind(name).bind(device);
  return s.done() ? ClaimResult::Ok : ClaimResult::Taken;
}

std::optional<std::string> Store::nameOwner(const std::string& name) {
  Stmt s(db_, "SELECT device_id FROM devices WHERE uid = ?");
  s.bind(name);
  if (!s.row()) return std::nullopt;
  return s.text(0);
}

void Store::setSex(const std::string& device, const std::string& sex) {
  Stmt s(db_, "UPDATE devices SET sex = ? WHERE device_id = ?");
  s.bind(sex).bind(device).done();
}

void Store::setFbPage(const std::string& device, const std::string& link) {
  Stmt s(db_, "UPDATE devices SET fb = ? WHERE device_id = ?");
  s.bind(link).bind(device).done();
}

// An unknown device yields the default Profile, with no texts and zero counts.
Profile Store::profile(const std::string& device) {
  Profile p;
  Stmt s(db_, "SELECT uid, sex, fb, wins, losses FROM devices WHERE device_id = ?");
  s.bind(device);
  if (s.row()) {
    p.uid = s.text(0);
    p.sex = s.text(1);
    p.fb = s.text(2);
    p.wins = s.integer(3);
    p.losses = s.integer(4);
  }
  return p;
}

std::int64_t Store::onlineCount(std::int64_t since) {
  Stmt s(db_, "SELECT COUNT(*) FROM devices WHERE last_seen >= ?");
  s.bind(since);
  return s.row() ? s.integer(0) : 0;
}

std::int64_t Store::createBattle(const Battle& b, std::int64_t previous, std::int64_t now) {
  Stmt s(db_,
         "INSERT INTO battles(type, device_a, uid_a, device_b, uid_b, first_side, previous, created) "
         "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(std::int64_t{b.type}).bind(b.deviceA).bind(b.uidA).bind(b.deviceB).bind(b.uidB);
  s.bind(std::int64_t{b.firstSide});
  if (previous > 0)
    s.bind(previous);
  else
    s.bindNull();
  s.bind(now);
  if (!s.done()) return 0;
  return sqlite3_last_insert_rowid(db_);
}

std::optional<Battle> Store::battle(std::int64_t id) {
  Stmt s(db_, "SELECT type, device_a, uid_a, device_b, uid_b, first_side FROM battles WHERE id = ?");
  s.bind(id);
  if (!s.row()) return std::nullopt;
  Battle b;
  b.id = id;
  b.type = static_cast<int>(s.integer(0));
  b.deviceA = s.text(1).value_or("");
  b.uidA = s.text(2).value_or("");
  b.deviceB = s.text(3).value_or("");
  b.uidB = s.text(4).value_or("");
  b.firstSide = static_cast<int>(s.integer(5));
  return b;
}

// Checks and writes share one transaction, so a result row and its counter change together.
// Example: A sends 1 and is Recorded with one more win; A again is Repeated; B sending 1 gets
// WinTaken and nothing is stored, so B may still send 0 and be Recorded with one more loss. A
// score other than 1 counts as a loss.
ResultAnswer Store::submitResult(std::int64_t battleId, const std::string& device, int score, std::int64_t now) {
  // IMMEDIATE takes the write lock before the checks, so that another connection cannot add a
  // result between them and the insert.
  exec("BEGIN IMMEDIATE");
  ResultAnswer answer = ResultAnswer::Recorded;
  {
    Stmt mine(db_, "SELECT 1 FROM results WHERE battle_id = ? AND device_id = ?");
    mine.bind(battleId).bind(device);
    Stmt won(db_, "SELECT 1 FROM results WHERE battle_id = ? AND score = 1");
    won.bind(battleId);
    if (mine.row())
      answer = ResultAnswer::Repeated;
    else if (score == 1 && won.row())
      answer = ResultAnswer::WinTaken;
  }
  if (answer == ResultAnswer::Recorded) {
    Stmt ins(db_, "INSERT INTO results(battle_id, device_id, score, at) VALUES(?, ?, ?, ?)");
    ins.bind(battleId).bind(device).bind(std::int64_t{score}).bind(now);
    Stmt up(db_, score == 1 ? "UPDATE devices SET wins = wins + 1 WHERE device_id = ?"
                            : "UPDATE devices SET losses = losses + 1 WHERE device_id = ?");
    up.bind(device);
    if (!ins.done() || !up.done()) {
      exec("ROLLBACK");
      return ResultAnswer::Failed;
    }
  }
  exec("COMMIT");
  return answer;
}

std::vector<std::pair<std::string, std::int64_t>> Store::leaders(int limit) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  Stmt s(db_, "SELECT uid, wins FROM devices WHERE uid IS NOT NULL AND wins > 0 ORDER BY wins DESC, uid ASC LIMIT ?");
  s.bind(std::int64_t{limit});
  while (s.row()) out.emplace_back(s.text(0).value_or(""), s.integer(1));
  return out;
}

// Counts the named players ahead of this one and adds 1. With wins a 5, b 3, c 3, d 0, e 0 the
// places are 1, 2, 3, 4, 4: b precedes c by name, and players without wins share the place after
// the last winner. The tie rule must stay in step with the ORDER BY of leaders().
std::int64_t Store::rankOf(const std::string& name) {
  Stmt s(db_,
         "SELECT 1 + (SELECT COUNT(*) FROM devices o WHERE o.uid IS NOT NULL AND "
         "(o.wins > d.wins OR (d.wins > 0 AND o.wins = d.wins AND o.uid < d.uid))) "
         "FROM devices d WHERE d.uid = ?");
  s.bind(name);
  return s.row() ? s.integer(0) : 0;
}

// A device has one push row, so a later call overwrites the earlier registration.
void Store::savePushToken(const std::string& device, const std::string& sendId, const std::string& regId,
                          const std::string& appName, std::int64_t now) {
  Stmt s(db_,
         "INSERT INTO push(device_id, send_id, reg_id, app_name, at) VALUES(?, ?, ?, ?, ?) "
         "ON CONFLICT(device_id) DO UPDATE SET send_id = excluded.send_id, reg_id = excluded.reg_id, "
         "app_name = excluded.app_name, at = excluded.at");
  s.bind(device).bind(sendId).bind(regId).bind(appName).bind(now).done();
}

std::optional<std::string> Store::kvGet(const std::string& type, const std::string& key) {
  Stmt s(db_, "SELECT v FROM kv WHERE type = ? AND k = ?");
  s.bind(type).bind(key);
  if (!s.row()) return std::nullopt;
  return s.text(0);
}

void Store::kvSet(const std::string& type, const std::string& key, const std::string& value) {
  Stmt s(db_, "INSERT INTO kv(type, k, v) VALUES(?, ?, ?) ON CONFLICT(type, k) DO UPDATE SET v = excluded.v");
  s.bind(type).bind(key).bind(value).done();
}

}  // namespace tw::server
