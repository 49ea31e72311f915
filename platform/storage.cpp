/*
 * Maps relative names onto the documents, temporary and resource directories and reads or writes
 * whole files there. Every operation on a name goes through path(), which answers a refused name
 * or an unavailable directory with an empty path that callers turn into failure. Writes end in
 * writeFileAtomic, so a reader finds either the old content or the new. The temporary directory is
 * settled on first use and remembered in mutable members, which is why const methods can create
 * it.
 */
#include "platform/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/json.h"
#include "platform/log.h"

#ifndef TW_DEFAULT_RESOURCE_DIR
#define TW_DEFAULT_RESOURCE_DIR "assets"
#endif

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// XDG_DATA_HOME=/data gives /data/tarnwick. A relative value is passed over, as the XDG rules ask,
// and HOME is tried next.
fs::path defaultDocumentsDir() {
  std::string xdg = envOr("XDG_DATA_HOME");
  if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "tarnwick";
  std::string home = envOr("HOME");
  if (!home.empty()) return fs::path(home) / ".local" / "share" / "tarnwick";
  return fs::current_path() / "tarnwick-data";
}

// An empty result means there is no place for a lasting cache; temporaryDir() then makes a scratch
// one.
fs::path defaultCacheDir() {
  std::string xdg = envOr("XDG_CACHE_HOME");
  if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "tarnwick";
  std::string home = envOr("HOME");
  if (!home.empty()) return fs::path(home) / ".cache" / "tarnwick";
  return {};
}

// Makes dir (its parents as needed) and leaves it private to us: a real directory, not a link, owned by
// this user, mode 0700. False when it cannot be made so.
bool makePrivateDir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // The checks and the mode change work on this open descriptor, not on the path, so they concern
  // one and the same directory even if the name is switched meanwhile. O_NOFOLLOW makes a link in
  // the last component fail here.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
  // Tightens a directory that already existed with, say, 0755, and restores owner bits that the
  // umask took from mkdir.
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

fs::path defaultResourceDir() {
  std::string env = envOr("TW_RESOURCE_DIR");
  std::error_code ec;
  if (!env.empty()) return fs::absolute(env, ec);
  return fs::path(TW_DEFAULT_RESOURCE_DIR);
}

// A relative name of plain components: no root, no "..", not empty.
bool safeName(const std::string& name) {
  // A NUL would cut the name short once it reaches the system as a C string.
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  fs::path p(name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  bool any = false;
  for (const auto& part : p) {
    // Refused wherever it stands, so "a/../b" fails although it would stay inside. "." alone fails
    // too, since it names no file; "saves/slot.json" passes.
    if (part == "..") return false;
    if (!part.empty() && part != ".") any = true;
  }
  return any;
}

// write may take fewer bytes than asked. If it takes 4096 of 10000, p moves on and 5904 are left
// for the next round.
bool writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Puts the rename itself on disk, not just the file's content. This is best effort: the file is
// already in place, so a failure is not reported.
void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::optional<std::string> readWhole(const fs::path& p) {
  std::error_code ec;
  if (p.empty() || !fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // Only the input is checked: for an empty file the insertion above sets the fail bit on out, yet
  // the right result is an empty string, not nullopt.
  if (in.bad()) return std::nullopt;
  return out.str();
}

}  // namespace

bool writeFileAtomic(const fs::path& target, const std::string& bytes) {
  if (target.empty() || !target.has_filename()) return false;
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (!fs::is_directory(parent, ec)) return false;

  // The temporary file sits beside the target because rename cannot cross file systems. mkstemp
  // writes the chosen name over the X's, hence the writable, NUL-terminated buffer.
  std::string tmpl = (parent / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return false;
  std::string tmp(buf.data());

  // The data must be on disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  ok = (::close(fd) == 0) && ok;
  // Replaces an existing target, which takes on the temporary file's 0600 mode. If the target is a
  // link, the link itself is replaced.
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  syncDirectory(parent);
  return true;
}

Storage& Storage::instance() {
  static Storage s;
  return s;
}

Storage::Storage() : documents_(defaultDocumentsDir()), resource_(defaultResourceDir()) {}

Storage::~Storage() {
  // A kept cache directory outlives the run; only a scratch one is deleted.
  if (temporaryIsScratch_ && !temporary_.empty()) {
    std::error_code ec;
    fs::remove_all(temporary_, ec);
  }
}

// Kept absolute, so paths made from them do not change meaning with the working directory.
void Storage::setDocumentsDir(const fs::path& p) {
  std::error_code ec;
  documents_ = fs::absolute(p, ec);
}
void Storage::setResourceDir(const fs::path& p) {
  std::error_code ec;
  resource_ = fs::absolute(p, ec);
}

void Storage::setTemporaryDir(const fs::path& p) {
  std::error_code ec;
  // The scratch directory goes before its path is forgotten. Clearing temporary_ makes the next
  // temporaryDir() call choose again.
  if (temporaryIsScratch_ && !temporary_.empty()) fs::remove_all(temporary_, ec);
  temporary_.clear();
  temporaryIsScratch_ = false;
  temporaryChoice_ = p.empty() ? fs::path() : fs::absolute(p, ec);
}

const fs::path& Storage::temporaryDir() const {
  if (temporary_.empty()) {
    fs::path kept = temporaryChoice_.empty() ? defaultCacheDir() : temporaryChoice_;
    if (!kept.empty() && makePrivateDir(kept)) {
      temporary_ = kept;
      return temporary_;
    }
    log("The cache directory " + kept.string() + " is not a private directory of ours; this run uses a scratch one");
    std::string base = envOr("TMPDIR");
    std::error_code ec;
    if (base.empty() || !fs::is_directory(base, ec)) base = "/tmp";
    std::string tmpl = (fs::path(base) / "tarnwick-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
      log("Could not create the temporary directory: " + std::string(std::strerror(errno)));
      // Still empty, so path() fails for Dir::Temporary and the next call tries again.
      return temporary_;
    }
    ::chmod(buf.data(), 0700);
    temporary_ = fs::path(buf.data());
    temporaryIsScratch_ = true;
  }
  return temporary_;
}

fs::path Storage::dir(Dir d) const {
  switch (d) {
    case Dir::Documents: return documents_;
    // Asking for this directory may create it.
    case Dir::Temporary: return temporaryDir();
    case Dir::Resource: return resource_;
  }
  return {};
}

fs::path Storage::path(const std::string& name, Dir d) const {
  if (!safeName(name)) return {};
  fs::path base = dir(d);
  if (base.empty()) return {};
  return (base / fs::path(name)).lexically_normal();
}

bool Storage::saveTable(const nlohmann::ordered_json& table, const std::string& name, Dir d) {
  fs::path p = path(name, d);
  if (p.empty()) return false;
  std::string text;
  try {
    // Compact output on one line. Invalid UTF-8 in a string becomes the replacement character
    // instead of making the whole save fail.
    text = table.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception&) {
    return false;
  }
  if (!writeFileAtomic(p, text)) {
    log("Could not save " + p.string());
    return false;
  }
  return true;
}

std::optional<nlohmann::ordered_json> Storage::loadTable(const std::string& name, Dir d, std::size_t* unreadable) {
  // Set before anything can fail, so a count of 0 goes with an empty result too; callers must look
  // at the result first.
  if (unreadable) *unreadable = 0;
  try {
    fs::path p = path(name, d);
    if (p.empty()) return std::nullopt;
    std::optional<std::string> text = readWhole(p);
    if (!text) return std::nullopt;
    auto members = readObjectMembers(*text);
    if (!members) {
      log("Unreadable table in " + p.string());
      return std::nullopt;
    }
    if (members->unreadable > 0)
      log(std::to_string(members->unreadable) + " unreadable value(s) left out of " + p.string());
    if (unreadable) *unreadable = members->unreadable;
    return std::move(members->object);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool Storage::fileExists(const std::string& name, Dir d) const {
  fs::path p = path(name, d);
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

std::optional<std::string> Storage::readFile(const std::string& name, Dir d) const {
  try {
    return readWhole(path(name, d));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool Storage::writeFile(const std::string& name, Dir d, const std::string& bytes) {
  fs::path p = path(name, d);
  return !p.empty() && writeFileAtomic(p, bytes);
}

// Answers for directories as well, unlike fileExists, and follows links.
std::optional<Storage::Attributes> Storage::attributes(const std::string& name, Dir d) const {
  fs::path p = path(name, d);
  if (p.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return Attributes{static_cast<std::int64_t>(st.st_mtime), static_cast<std::int64_t>(st.st_size)};
}

bool Storage::excludeFromBackup(const std::string& name, Dir d) {
  fs::path p = path(name, d);
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

// Holds the whole file in memory and carries over its content only, not its times or mode.
bool Storage::copyFile(const std::string& from, Dir fromDir, const std::string& to, Dir toDir) {
  std::optional<std::string> bytes = readFile(from, fromDir);
  if (!bytes) return false;
  return writeFile(to, toDir, *bytes);
}

bool Storage::removeFile(const std::string& name, Dir d) {
  fs::path p = path(name, d);
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec) && fs::remove(p, ec);
}

// An existing file at the new name is replaced. Missing parent directories of the new name are
// made first.
bool Storage::renameFile(const std::string& from, const std::string& to, Dir d) {
  fs::path a = path(from, d), b = path(to, d);
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(a, ec)) return false;
  if (b.has_parent_path()) fs::create_directories(b.parent_path(), ec);
  return ::rename(a.c_str(), b.c_str()) == 0;
}

std::string Storage::keepAside(const std::string& name, Dir d) {
  if (!fileExists(name, d)) return {};
  std::string base = name + ".unreadable-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string target = base;
  // Keeps files set aside within the same second apart: if save.json.unreadable-500 is taken,
  // save.json.unreadable-500-1 is tried, then -2.
  for (int i = 1; fileExists(target, d) && i < 100; ++i) target = base + "-" + std::to_string(i);
  if (!renameFile(name, target, d)) return {};
  log("Kept the unreadable file " + name + " aside as " + target);
  return target;
}

}  // namespace platform
