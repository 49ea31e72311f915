#pragma once
// The program's three directories and whole-file reads and writes inside them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

enum class Dir { Documents, Temporary, Resource };

class Storage {
public:
  static Storage& instance();                            // the one service of the run
  void setDocumentsDir(const std::filesystem::path&);   // --data-dir, tests
  void setResourceDir(const std::filesystem::path&);
  // The temporary directory, kept across runs: $XDG_CACHE_HOME/tarnwick, else ~/.cache/tarnwick, made
  // private (0700) on first use. Tests give their own; an empty path goes back to the default.
  void setTemporaryDir(const std::filesystem::path&);
  std::filesystem::path dir(Dir) const;
  std::filesystem::path path(const std::string& name, Dir) const;  // empty path when name escapes the dir
  bool saveTable(const nlohmann::ordered_json& table, const std::string& name,
                 Dir d = Dir::Documents);                                           // atomic
  // The object a file holds, with every member it can read (see readObjectMembers); `unreadable`, when
  // given, gets the count of those left out. Nothing when the file holds no object. Never throws.
  std::optional<nlohmann::ordered_json> loadTable(const std::string& name, Dir d = Dir::Documents,
                                                  std::size_t* unreadable = nullptr);
  bool fileExists(const std::string& name, Dir d = Dir::Documents) const;
  std::optional<std::string> readFile(const std::string& name, Dir d) const;
  bool writeFile(const std::string& name, Dir d, const std::string& bytes);  // atomic
  struct Attributes {
    std::int64_t modificationTime;  // seconds since the epoch
    std::int64_t size;              // bytes
  };
  std::optional<Attributes> attributes(const std::string& name, Dir d) const;
  bool excludeFromBackup(const std::string& name, Dir d);

  // Whole-file helpers; false when a name escapes its directory or the operation fails.
  bool copyFile(const std::string& from, Dir fromDir, const std::string& to, Dir toDir);
  bool removeFile(const std::string& name, Dir d);
  bool renameFile(const std::string& from, const std::string& to, Dir d);
  // Moves an unreadable file out of the way as "<name>.unreadable-<seconds>"; returns the new name,
  // empty on failure.
  std::string keepAside(const std::string& name, Dir d = Dir::Documents);

  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

private:
  Storage();
  ~Storage();
  const std::filesystem::path& temporaryDir() const;

  std::filesystem::path documents_;
  std::filesystem::path resource_;
  std::filesystem::path temporaryChoice_;     // set by setTemporaryDir; empty = the user's cache
  mutable std::filesystem::path temporary_;  // made on first use
  mutable bool temporaryIsScratch_ = false;  // a fresh directory of this run only, removed at exit
};

inline Storage& storage() { return Storage::instance(); }

// Atomic whole-file write at an absolute path: temporary file beside it, fsync, rename.
bool writeFileAtomic(const std::filesystem::path& target, const std::string& bytes);

}  // namespace platform
