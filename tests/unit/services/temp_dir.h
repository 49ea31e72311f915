/*
 * Makes a uniquely named directory when constructed and deletes it with its contents when
 * destroyed.
 */
#pragma once
// A fresh directory for one test, removed at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tw-services-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable, NUL-terminated copy; if it fails,
    // path_ stays empty.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};
