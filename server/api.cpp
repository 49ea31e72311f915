/*
 * Answers the game's HTTP requests: handle picks a handler by path, the handler checks its
 * parameters and then works on the store, the push channel or files in the data folder. The
 * table-driven handlers run under mu_, which guards the searches, the rematches and the record of
 * current opponents; uploads use voiceMu_ for the folder total and the quotas. Pairing starts in
 * findPlayer, goes on in matchAgain, and is used by onConnectionClosed to tell an opponent that a
 * player has gone. init has to succeed before requests are handled, as it opens the store and
 * draws the promo pictures.
 */
#include "server/api.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "server/png.h"
#include "server/pubsub.h"
#include "server/text.h"

namespace tw::server {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// Topic names are a prefix plus a player's name. An invitation goes to the waiting player's own
// topic.
const std::string kInvitationPrefix = "android_cantrel_battle_";
// onConnectionClosed reads a closed connection's topics by these two prefixes: the "stat_" topic
// carries the player's own name, a "cantrel_" topic an opponent's.
const std::string kPlayerPrefix = "cantrel_";
const std::string kStatusPrefix = "stat_";
constexpr std::int64_t kRematchLifetime = 15 * 60;
constexpr std::int64_t kVoiceLifetime = 24 * 60 * 60;
// 2^53, the limit up to which a double holds every whole number exactly.
constexpr std::int64_t kMaxId = (std::int64_t{1} << 53);
constexpr int kLeaderRows = 50;
constexpr int kPromoApps = 4;

Reply text(std::string body, int status = 200) { return Reply{status, std::move(body)}; }
Reply bad() { return text("error", 400); }
Reply json(const ojson& j) { return Reply{200, j.dump(), "application/json"}; }

// Null means the parameter is absent, which differs from present but empty. The pointer leads into
// q and is good only as long as q is.
const std::string* get(const Params& q, const std::string& key) {
  auto it = q.find(key);
  return it == q.end() ? nullptr : &it->second;
}

// The device id every game-server request starts with.
const std::string* device(const Params& q) {
  const std::string* d = get(q, "device_id");
  return d && isDeviceId(*d) ? d : nullptr;
}

// Empty for a missing parameter as well as for one that parseInt does not accept within lo to hi,
// so handlers need a single check.
std::optional<std::int64_t> number(const Params& q, const std::string& key, std::int64_t lo, std::int64_t hi) {
  const std::string* v = get(q, key);
  return v ? parseInt(*v, lo, hi) : std::nullopt;
}

const std::string* name(const Params& q, const std::string& key) {
  const std::string* v = get(q, key);
  return v && isUserName(*v) ? v : nullptr;
}

// File extension of a voice recording by its first bytes; empty for anything that is no known sound.
std::string soundExtension(const std::string& b) {
  // The offset must lie within the string, or compare throws; the length check below comes before
  // the first use. The furthest mark, "WAVE", covers bytes 8 to 11, hence 12.
  auto at = [&](std::size_t off, std::string_view magic) { return b.compare(off, magic.size(), magic) == 0; };
  if (b.size() < 12) return {};
  // RIFF is a container for other formats too, so the second mark is needed.
  if (at(0, "RIFF") && at(8, "WAVE")) return "wav";
  if (at(4, "ftyp")) return "3gp";
  if (at(0, "#!AMR")) return "amr";
  if (at(0, "OggS")) return "ogg";
  if (at(0, "caff")) return "caf";
  // An MP3 starts with an ID3 tag or directly with a frame, whose first 11 bits are set: in FF FB,
  // FB & E0 is E0.
  if (at(0, "ID3") || (static_cast<unsigned char>(b[0]) == 0xFF && (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0))
    return "mp3";
  return {};
}

const char* soundType(const std::string& ext) {
  if (ext == "wav") return "audio/wav";
  if (ext == "3gp") return "audio/3gpp";
  if (ext == "amr") return "audio/amr";
  if (ext == "ogg") return "audio/ogg";
  if (ext == "caf") return "audio/x-caf";
  // Reached for "mp3", the one remaining extension that soundExtension and isVoiceName know.
  return "audio/mpeg";
}

// Accepts just the form that upload gives out: 32 lowercase hex digits, a dot and a known
// extension. Such a name has no path separator, so it can be joined to the voice folder. The
// length check keeps n[32] and substr(33) within the string.
bool isVoiceName(const std::string& n) {
  if (n.size() < 34 || n[32] != '.') return false;
  for (std::size_t i = 0; i < 32; ++i)
    if (!((n[i] >= '0' && n[i] <= '9') || (n[i] >= 'a' && n[i] <= 'f'))) return false;
  std::string ext = n.substr(33);
  for (const char* e : {"wav", "3gp", "amr", "ogg", "caf", "mp3"})
    if (ext == e) return true;
  return false;
}

// Gives the whole file or nothing: a missing file, one above maxBytes and a short read all return
// empty. The size is checked before memory is taken for it.
std::optional<std::string> readWhole(const fs::path& p, std::size_t maxBytes) {
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  if (ec || size > maxBytes) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s(size, '\0');
  in.read(s.data(), static_cast<std::streamsize>(size));
  if (!in) return std::nullopt;
  return s;
}

// Writes beside the target and renames at the end, so nobody reading the final name meets a
// half-written file. A failed write or rename removes the ".part" file.
bool writeAtomic(const fs::path& p, const std::string& data) {
  fs::path tmp = p;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  // The block above has ended, so the stream is closed before the file is renamed.
  fs::rename(tmp, p, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

struct PromoApp {
  const char* name;
  const char* id;
  const char* desc;
};
constexpr PromoApp kApps[kPromoApps] = {
    {"Skorvane 2", "skorvane2", "Race the cliffs of Skorvane"},
    {"Brindle Hop", "brindlehop", "Hop across the brindle fields"},
    {"Quarry Dash", "quarrydash", "Dig fast, dash faster"},
    {"Mossfield Golf", "mossfieldgolf", "Eighteen holes in the moss"},
};

}  // namespace

Api::Api(ApiOptions options, PubSub& pubsub) : opt_(std::move(options)), pubsub_(pubsub) {
  publicUrl_ = opt_.publicUrl;
}

Api::~Api() = default;

// The options may supply a clock; otherwise it is the system's, in whole seconds since the epoch.
std::int64_t Api::now() const {
  if (opt_.now) return opt_.now();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Links are built by appending paths that begin with a slash, so trailing slashes would double up.
void Api::setPublicUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  publicUrl_ = std::move(url);
}

bool Api::init(std::string& error) {
  std::error_code ec;
  // The empty entry stands for the data folder itself. Folders that already exist are no error.
  for (const char* sub : {"", "voice", "feeds", "promo"}) {
    fs::create_directories(opt_.dataDir / sub, ec);
    if (ec) {
      error = "cannot create " + (opt_.dataDir / sub).string() + ": " + ec.message();
      return false;
    }
  }
  if (!store_.open(opt_.dataDir / "tarnwick.sqlite", error)) return false;
  {
    std::lock_guard lock(voiceMu_);
    pruneVoiceFiles();  // learns the folder's total
  }
  // File names count from 1 and the drawing index from 0. defaultFeed links to these same names.
  for (int i = 1; i <= kPromoApps; ++i) {
    pictures_["icon" + std::to_string(i) + ".png"] = drawPromoPicture(114, 114, i - 1);
    pictures_["big" + std::to_string(i) + ".png"] = drawPromoPicture(480, 320, i - 1);
  }
  return true;
}

Reply Api::handle(const std::string& method, const std::string& path, const Params& q, const std::string& body,
                  const std::string& peer) {
  // These three kinds of path go past the table and do not take mu_, so moving a large body does
  // not hold up the game's requests.
  if (path == "/chat/upload.php") return method == "POST" ? upload(q, body, peer) : text("error", 405);
  // 12 is the length of "/chat/files/", and 7 below that of "/promo/"; what is left is the bare
  // file name.
  if (path.rfind("/chat/files/", 0) == 0) return voiceFile(path.substr(12));
  if (path.rfind("/promo/", 0) == 0) return promoPicture(path.substr(7));

  using Handler = Reply (Api::*)(const Params&);
  static const std::map<std::string, Handler> routes{
      {"/api/reg.php", &Api::reg},          {"/api/nbattle.php", &Api::findPlayer},
      {"/api/sex.php", &Api::sex},          {"/api/chat.php", &Api::fbPage},
      {"/api/online_num.php", &Api::onlineNum}, {"/api/get_info.php", &Api::info},
      {"/api/score.php", &Api::score},      {"/api/account.php", &Api::account},
      {"/api/continue.php", &Api::matchAgain}, {"/api/pm.php", &Api::rank},
      {"/api/top.php", &Api::top},          {"/api/push.php", &Api::push},
      {"/new/kv.php", &Api::keyValue},      {"/api/a.php", &Api::feed},
      {"/api/token.php", &Api::socketToken},
  };
  auto it = routes.find(path);
  if (it == routes.end()) return text("not found", 404);
  // Held until the handler returns. The handlers change waiting_, rematches_ and current_ without
  // locking, so they depend on being called from here.
  std::lock_guard lock(mu_);
  return (this->*(it->second))(q);
}

Reply Api::reg(const Params& q) {
  const std::string* d = device(q);
  const std::string* plat = get(q, "plat");
  const std::string* ver = get(q, "ver");
  // Platform and version may be left out and are then stored as empty, but a malformed one refuses
  // the request.
  if (!d || (plat && !isKey(*plat)) || (ver && !isKey(*ver))) return bad();
  store_.registerDevice(*d, plat ? *plat : "", ver ? *ver : "", now());
  return text("ok");
}

Reply Api::account(const Params& q) {
  const std::string* d = device(q);
  const std::string* uid = get(q, "uid");
  const std::string* type = get(q, "type");
  if (!d || !uid || (type && *type != "facebook")) return bad();
  // A name of the wrong form is an ordinary answer with status 200, unlike a missing parameter, so
  // the client can tell the two apart.
  if (!isUserName(*uid)) return text("invalid");
  store_.touchDevice(*d, now());
  return text(store_.claimName(*d, *uid) == ClaimResult::Ok ? "ok" : "exist");
}

Reply Api::sex(const Params& q) {
  const std::string* d = device(q);
  const std::string* s = get(q, "sex");
  if (!d || !s || !isPlainText(*s, 32)) return bad();
  store_.touchDevice(*d, now());
  store_.setSex(*d, *s);
  return text("ok");
}

Reply Api::fbPage(const Params& q) {
  const std::string* d = device(q);
  const std::string* type = get(q, "chat_type");
  const std::string* link = get(q, "chat_account");
  if (!d || !type || *type != "facebook" || !link || !isPlainText(*link, 512)) return bad();
  store_.touchDevice(*d, now());
  store_.setFbPage(*d, *link);
  return text("ok");
}

Reply Api::onlineNum(const Params& q) {
  const std::string* d = device(q);
  if (!d) return bad();
  std::int64_t t = now();
  // Touched before counting, so the asking device's own visit is already recorded.
  store_.touchDevice(*d, t);
  return text(std::to_string(store_.onlineCount(t - opt_.onlineSeconds)));
}

Reply Api::info(const Params& q) {
  const std::string* d = device(q);
  if (!d) return bad();
  store_.touchDevice(*d, now());
  Profile p = store_.profile(*d);
  ojson j = ojson::object();
  // Absent fields stay absent, so the game keeps its own defaults for them.
  if (p.uid) j["uid"] = *p.uid;
  if (p.sex) j["sex"] = *p.sex;
  if (p.fb) j["fb"] = *p.fb;
  j["win"] = p.wins;
  j["lose"] = p.losses;
  return json(j);
}

Reply Api::score(const Params& q) {
  const std::string* d = device(q);
  // The result is 0 or 1; anything else is refused.
  auto battleId = number(q, "battle_id", 1, kMaxId);
  auto s = number(q, "score", 0, 1);
  if (!d || !name(q, "uid") || !battleId || !s) return bad();
  auto b = store_.battle(*battleId);
  // The device decides whether the sender took part in the battle; the name sent along is checked
  // for its form only.
  if (!b || (b->deviceA != *d && b->deviceB != *d)) return bad();
  store_.touchDevice(*d, now());
  switch (store_.submitResult(*battleId, *d, static_cast<int>(*s), now())) {
    case ResultAnswer::Recorded: return text("ok");
    case ResultAnswer::Failed: return text("error", 500);
    default: return text("exist");  // a repeated result, or a second win: the battle has its winner
  }
}

Reply Api::rank(const Params& q) {
  const std::string* d = device(q);
  const std::string* uid = name(q, "uid");
  if (!d || !uid) return bad();
  store_.touchDevice(*d, now());
  return text(std::to_string(store_.rankOf(*uid)));
}

Reply Api::top(const Params& q) {
  const std::string* d = device(q);
  const std::string* type = get(q, "type");
  if (!d || !type || *type != "total") return bad();
  store_.touchDevice(*d, now());
  ojson list = ojson::array();
  // Leaders are listed in the order the store returns them.
  for (auto& [uid, wins] : store_.leaders(kLeaderRows)) list.push_back({{"uid", uid}, {"score", wins}});
  return json(list);
}

Reply Api::push(const Params& q) {
  const std::string* d = device(q);
  const std::string* sendId = get(q, "send_id");
  const std::string* regId = get(q, "reg_id");
  const std::string* app = get(q, "app_name");
  // The null checks stand before each dereference, so their order within the condition matters.
  if (!d || !sendId || !isPlainText(*sendId, 128) || !regId || !isPlainText(*regId, 4096) || !app ||
      !isPlainText(*app, 64))
    return bad();
  store_.touchDevice(*d, now());
  store_.savePushToken(*d, *sendId, *regId, *app, now());
  return text("ok");
}

// Joins a waiting player or starts to wait. Say p1 searches for 8-ball and finds nobody: the
// answer is res 0 and p1 is put in waiting_. When p2 searches for 8-ball, p2 gets res 1 with p1's
// name and the battle id, and p1 gets p2's name and the same id on the invitation topic.
Reply Api::findPlayer(const Params& q) {
  const std::string* d = device(q);
  const std::string* uid = name(q, "uid");
  const std::string* plat = get(q, "plat");
  auto type = number(q, "type", 8, 9);
  if (!d || !uid || (plat && !isKey(*plat)) || !type) return bad();
  // A name claimed by another device would share that player's topics.
  if (auto owner = store_.nameOwner(*uid); owner && *owner != *d) return bad();
  std::int64_t t = now();
  store_.touchDevice(*d, t);

  // A player waits in one search at most: a new one replaces the device's and the name's earlier one.
  // A search belongs to the socket that signs in with the player's latest token, which the client asks
  // for just before searching. Once that socket has closed, the token ran out unused or the player asked
  // for a newer one, it is over.
  std::erase_if(waiting_, [&](const Waiting& w) {
    // A search exactly waitSeconds old still counts; one second more ends it.
    return w.device == *d || w.uid == *uid || t - w.since > opt_.waitSeconds ||
           !pubsub_.sessionOpen(w.uid, w.session);
  });
  // Only a search whose socket is signed in and hears the invitation is joined.
  auto host = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
    return w.type == *type && pubsub_.sessionSubscribes(w.uid, w.session, kInvitationPrefix + w.uid);
  });
  // New searches are appended and the scan starts at the front, so the longest waiting match is
  // taken. The caller's own earlier search was erased above, so nobody is paired with themselves.
  if (host == waiting_.end()) {
    // The session is stored with the search, so that a later sign-in under the same name is not
    // mistaken for it.
    waiting_.push_back({*d, *uid, static_cast<int>(*type), t, pubsub_.latestSession(*uid)});
    return json(ojson{{"res", 0}, {"battle_uid", ""}, {"battle_id", ""}});
  }
  // Copied first, since erasing the entry ends the iterator.
  Waiting w = *host;
  waiting_.erase(host);
  // The waiting side shoots first.
  Battle b{0, static_cast<int>(*type), w.device, w.uid, *d, *uid, 0};
  std::int64_t id = store_.createBattle(b, 0, t);
  if (id == 0) return text("error", 500);
  // Both directions are recorded; onConnectionClosed looks up the one who stays and compares the
  // opponent with the one who left.
  current_[w.uid] = {id, *uid};
  current_[*uid] = {id, w.uid};
  pubsub_.setOpponents(w.uid, *uid);
  pubsub_.publish(kInvitationPrefix + w.uid, ojson{{"uid", *uid}, {"battle_id", std::to_string(id)}}.dump());
  return json(ojson{{"res", 1}, {"battle_uid", w.uid}, {"battle_id", std::to_string(id)}});
}

// One side's answer to a rematch, with jx 1 for yes and 2 for no. In the reply, res 0 means the
// other has not answered, 1 that both agreed, 2 that the other declined and 3 that the caller did.
// A client still at 0 learns the outcome by asking again.
Reply Api::matchAgain(const Params& q) {
  const std::string* d = device(q);
  const std::string* uid = name(q, "uid");
  const std::string* toUid = name(q, "to_uid");
  auto battleId = number(q, "battle_id", 1, kMaxId);
  auto jx = number(q, "jx", 1, 2);
  auto type = number(q, "type", 8, 9);
  auto xk = number(q, "xk", 0, 1);
  if (!d || !uid || !toUid || !battleId || !jx || !type || !xk) return bad();
  auto b = store_.battle(*battleId);
  if (!b) return bad();
  // The side comes from the device, 0 for A and 1 for B. A device outside the battle, or a to_uid
  // that is not the other side's name, is refused.
  int side = b->deviceA == *d ? 0 : b->deviceB == *d ? 1 : -1;
  if (side < 0 || *toUid != (side == 0 ? b->uidB : b->uidA)) return bad();
  std::int64_t t = now();
  store_.touchDevice(*d, t);
  // Each request renews touched, so a rematch still being asked about is kept.
  std::erase_if(rematches_, [&](const auto& kv) { return t - kv.second.touched > kRematchLifetime; });

  // Keyed by the old battle's id, so both players' requests meet in one entry; the first request
  // creates it.
  Rematch& r = rematches_[b->id];
  r.touched = t;
  r.answer[side] = static_cast<int>(*jx);
  int other = r.answer[1 - side];
  ojson reply{{"res", 0}, {"battle_id", ""}, {"battle_uid", *toUid}, {"xk", 0}};
  if (*jx == 2) {
    reply["res"] = 3;
  } else if (other == 2) {
    reply["res"] = 2;
  } else if (other == 1) {
    Battle next = *b;
    next.type = static_cast<int>(*type);
    next.firstSide = 1 - b->firstSide;  // the other player breaks in the rematch
    // The request that completes the agreement creates the battle; later ones find r.next set and
    // get the same id. If p1 says yes, p2 says yes and p1 asks again, p2's request creates it and
    // p1's second one reads it.
    if (r.next == 0) {
      r.next = store_.createBattle(next, b->id, t);
      if (r.next == 0) return text("error", 500);
      current_[b->uidA] = {r.next, b->uidB};
      current_[b->uidB] = {r.next, b->uidA};
      pubsub_.setOpponents(b->uidA, b->uidB);
    } else if (auto made = store_.battle(r.next)) {
      // The stored battle tells who breaks, not the values of the present request.
      next = *made;
    }
    reply["res"] = 1;
    reply["battle_id"] = std::to_string(r.next);
    // 0 for the side that breaks, 1 for the other. If side 0 broke in the old battle, firstSide is
    // now 1, so side 0 gets 1 and side 1 gets 0.
    reply["xk"] = next.firstSide == side ? 0 : 1;
  }
  return json(reply);
}

// The socket sign-in token of the device's player. A free name is claimed for the device first, so only
// the device owning a name can speak for it on the socket. The body is the token; it is never logged.
Reply Api::socketToken(const Params& q) {
  const std::string* d = device(q);
  const std::string* uid = name(q, "uid");
  if (!d || !uid) return bad();
  store_.touchDevice(*d, now());
  // A name held by another device ends here, before a token is made.
  if (store_.claimName(*d, *uid) != ClaimResult::Ok) return bad();
  std::string token = pubsub_.issueToken(*uid);
  if (token.empty()) return text("error", 503);
  return text(token);
}

// Ends the searches of a closed connection and tells the opponent. With the topics "stat_p1" and
// "cantrel_p2", p1 has gone, and p2 hears of it on "stat_p2" provided p2's current opponent is
// still p1.
void Api::onConnectionClosed(const std::string& player, const std::vector<std::string>& topics, bool lost) {
  if (!player.empty()) {
    std::lock_guard lock(mu_);
    // The session is asked about as well as the name: a search tied to another session that is
    // still open stays.
    std::erase_if(waiting_, [&](const Waiting& w) { return w.uid == player && !pubsub_.sessionOpen(w.uid, w.session); });
  }
  std::string me;
  for (const auto& t : topics)
    if (t.rfind(kStatusPrefix, 0) == 0) me = t.substr(kStatusPrefix.size());
  // A connection without a status topic names no player to report.
  if (me.empty()) return;
  // The names are collected under the lock and published after it is released, so mu_ is not held
  // while messages go out.
  std::vector<std::string> notify;
  {
    std::lock_guard lock(mu_);
    for (const auto& t : topics) {
      if (t.rfind(kPlayerPrefix, 0) != 0) continue;
      std::string opponent = t.substr(kPlayerPrefix.size());
      // Only the player's latest opponent hears of it; an older one may be in another match by now.
      auto it = current_.find(opponent);
      if (it != current_.end() && it->second.opponent == me) notify.push_back(opponent);
    }
  }
  ojson gone{{"uid", me}};
  // The key is present only when the connection was lost; otherwise it is left out rather than
  // sent as false.
  if (lost) gone["lost"] = true;
  for (const auto& o : notify) pubsub_.publish(kStatusPrefix + o, gone.dump());
}

// Asks for no device id, unlike the handlers above.
Reply Api::keyValue(const Params& q) {
  const std::string* type = get(q, "type");
  const std::string* k = get(q, "k");
  if (!type || !k || !isKey(*type) || !isKey(*k)) return bad();
  auto v = store_.kvGet(*type, *k);
  return text(v ? *v : "");  // an unknown key has no value
}

std::string Api::defaultFeed(const std::string& cid) const {
  // Two feed ids have a built-in list; others get an empty one.
  if (cid != "003013" && cid != "004007") return "[]";
  ojson list = ojson::array();
  for (int i = 0; i < kPromoApps; ++i) {
    const PromoApp& a = kApps[i];
    std::string n = std::to_string(i + 1);
    // With showAds set, the first entry's description is replaced by the word "showAds".
    list.push_back({{"name", a.name},
                    {"img", publicUrl_ + "/promo/icon" + n + ".png"},
                    {"big_img", publicUrl_ + "/promo/big" + n + ".png"},
                    {"url", std::string("https://play.tarnwick.example/store/apps/details?id=com.tarnwick.") + a.id},
                    {"desc", opt_.showAds && i == 0 ? "showAds" : a.desc}});
  }
  return list.dump();
}

Reply Api::feed(const Params& q) {
  const std::string* cid = get(q, "cid");
  // The id becomes part of a file name below, so its form is checked first.
  if (!cid || !isKey(*cid)) return bad();
  // A feed file of the data folder replaces the built-in list; "{base}" stands for this server's address.
  fs::path file = opt_.dataDir / "feeds" / (*cid + ".json");
  // A missing file, or one above 256 KB, leads to the built-in list without a log line.
  if (auto t = readWhole(file, 256 * 1024)) {
    std::string s = *t;
    // 6 is the length of "{base}". The search goes on behind the inserted address, so the inserted
    // text is not scanned again.
    for (std::size_t at = 0; (at = s.find("{base}", at)) != std::string::npos; at += publicUrl_.size())
      s.replace(at, 6, publicUrl_);
    // Parsing without exceptions gives a discarded value for broken text; that is no array, so it
    // falls through to the log line.
    auto j = ojson::parse(s, nullptr, false);
    if (j.is_array()) return Reply{200, j.dump(), "application/json"};
    logLine("feed file " + file.filename().string() + " is no JSON list; using the built-in one");
  }
  return Reply{200, defaultFeed(*cid), "application/json"};
}

Reply Api::promoPicture(const std::string& name) {
  auto it = pictures_.find(name);
  // Only names drawn in init pass, so a file in the promo folder can replace one of these pictures
  // but not add a new name.
  if (it == pictures_.end()) return text("not found", 404);
  if (auto own = readWhole(opt_.dataDir / "promo" / name, 4 * 1024 * 1024)) return Reply{200, *own, "image/png"};
  return Reply{200, it->second, "image/png"};
}

// Deletes recordings older than a day and counts the rest. Callers hold voiceMu_. The folder is
// walked at most once in 600 seconds, or once in 60 when force is set, so a full folder does not
// cause a walk for each upload.
void Api::pruneVoiceFiles(bool force) {
  std::int64_t t = now();
  if (t - lastPrune_ < (force ? 60 : 600)) return;
  lastPrune_ = t;
  std::error_code ec;
  auto cutoff = fs::file_time_type::clock::now() - std::chrono::seconds(kVoiceLifetime);
  std::uint64_t total = 0;
  for (auto it = fs::directory_iterator(opt_.dataDir / "voice", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    // A file that could not be deleted still takes space, so it goes on to be counted.
    if (it->last_write_time(e2) < cutoff && fs::remove(it->path(), e2)) continue;
    total += it->file_size(e2);
  }
  // The fresh count replaces the running total that upload keeps between walks.
  voiceBytes_ = total;
}

// Tells whether key has a use left in the last 60 seconds, without recording one. With a limit of
// 3 and uses at 10, 30 and 50, a request at 65 is refused, while at 70 the first use has expired
// and there is room. A limit of 0 or less means no limit.
bool Api::quotaLeft(std::map<std::string, std::vector<std::int64_t>>& uses, const std::string& key, int limit,
                    std::int64_t t) {
  if (limit <= 0) return true;
  auto& times = uses[key];
  std::erase_if(times, [&](std::int64_t at) { return t - at >= 60; });
  return times.size() < static_cast<std::size_t>(limit);
}

// The device id may be missing, in which case only the address quota applies. Size, id and sound
// type are checked before the lock is taken, so a refused body does not hold up other uploads.
Reply Api::upload(const Params& q, const std::string& body, const std::string& peer) {
  if (body.size() > opt_.maxUploadBytes) return text("error", 413);
  const std::string* d = get(q, "device_id");
  if (d && !isDeviceId(*d)) return bad();
  std::string ext = soundExtension(body);
  if (ext.empty()) return bad();
  // The server makes up the name; the client has no say in it beyond the detected sound type.
  std::string file = randomHex(16) + "." + ext;
  std::lock_guard lock(voiceMu_);
  std::int64_t t = now();
  if (t - lastQuotaSweep_ >= 60) {  // forget addresses and devices quiet for a minute
    lastQuotaSweep_ = t;
    for (auto* uses : {&uploadsByDevice_, &uploadsByAddress_})
      std::erase_if(*uses, [&](const auto& kv) { return kv.second.empty() || t - kv.second.back() >= 60; });
  }
  if (!quotaLeft(uploadsByAddress_, peer, opt_.voiceUploadsPerAddress, t) ||
      (d && !quotaLeft(uploadsByDevice_, *d, opt_.voiceUploadsPerDevice, t)))
    return text("error", 429);
  pruneVoiceFiles();
  // When the body does not fit, a second, forced walk may free space sooner than the regular
  // interval would; if it still does not fit, the upload is refused.
  if (voiceBytes_ + body.size() > opt_.voiceDirMaxBytes) pruneVoiceFiles(true);
  if (voiceBytes_ + body.size() > opt_.voiceDirMaxBytes) {
    logLine("voice folder full, upload refused");
    return text("error", 507);
  }
  // Counted before the write, so an upload that fails on the disk also uses up quota, while those
  // refused above do not.
  uploadsByAddress_[peer].push_back(t);
  if (d) uploadsByDevice_[*d].push_back(t);
  if (!writeAtomic(opt_.dataDir / "voice" / file, body)) return text("error", 500);
  // Added only after a successful write, to keep the total right until the next walk.
  voiceBytes_ += body.size();
  return text(publicUrl_ + "/chat/files/" + file);
}

// A malformed name and a missing file get the same 404.
Reply Api::voiceFile(const std::string& name) {
  if (!isVoiceName(name)) return text("not found", 404);
  auto data = readWhole(opt_.dataDir / "voice" / name, opt_.maxUploadBytes);
  if (!data) return text("not found", 404);
  // The check above guarantees 32 digits and a dot, so the extension starts at 33.
  return Reply{200, std::move(*data), soundType(name.substr(33))};
}

}  // namespace tw::server
