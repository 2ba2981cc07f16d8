// Temporary folders for tests, and the mode bits of what they hold.
//
// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace zolt::testing {

struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string &prefix = "zolt-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    path = ::mkdtemp(pattern.data());
  }
  TempDir(const TempDir &) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The permission bits of a file or folder (0600, 0700, ...), for tests of owner-only storage.
inline unsigned mode_of(const std::filesystem::path &p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace zolt::testing
