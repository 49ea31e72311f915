#pragma once
// A scratch directory of the program's own (mode 0700, a fresh name in the temporary directory), removed
// with everything in it at destruction. Header-only, so that programs without the game (the platform and
// server tests, the fuzz targets) use it too.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tw::test {

class TempDir {
public:
  explicit TempDir(const std::string& prefix = "tw-test-") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace tw::test
