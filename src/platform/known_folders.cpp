/*
 * Works out the user's folders from environment variables, falling back to fixed places below the
 * home folder. The data, config and downloads lookups all build on home_dir, and app_data_dir
 * builds on data_dir. Only downloads_dir checks that its result exists; nothing here creates a
 * folder.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zolt::platform {
namespace {

// Unset, empty and relative values all give an empty path, which callers take as the signal to use
// their fallback.
std::filesystem::path env_path(const char *name) {
  const char *v = std::getenv(name);
  if (v && *v == '/') return v;
  return {};
}

}  // namespace

std::filesystem::path home_dir() {
  if (auto h = env_path("HOME"); !h.empty()) return h;
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::filesystem::path data_dir() {
  if (auto d = env_path("XDG_DATA_HOME"); !d.empty()) return d;
  return home_dir() / ".local" / "share";
}

std::filesystem::path config_dir() {
  if (auto d = env_path("XDG_CONFIG_HOME"); !d.empty()) return d;
  return home_dir() / ".config";
}

std::filesystem::path downloads_dir() {
  // user-dirs.dirs holds lines like XDG_DOWNLOAD_DIR="$HOME/Downloads".
  std::ifstream in(config_dir() / "user-dirs.dirs");
  std::string line;
  // An absent file ends the loop at once. A matching line whose folder does not exist is passed
  // over, so a later one can still win.
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOWNLOAD_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home /home/u, "$HOME/Downloads" becomes /home/u/Downloads; substr(5) drops the five
    // characters of $HOME.
    if (value.rfind("$HOME", 0) == 0) value = home_dir().string() + value.substr(5);
    if (!value.empty() && value.front() == '/') {
      std::error_code ec;
      if (std::filesystem::is_directory(value, ec)) return value;
    }
  }
  std::error_code ec;
  auto fallback = home_dir() / "Downloads";
  if (std::filesystem::is_directory(fallback, ec)) return fallback;
  return {};
}

std::filesystem::path app_data_dir() { return data_dir() / "com.zolt.trading.terminal"; }

// Follows the link Linux keeps to the running binary; if it can't be read, the current directory
// stands in.
std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace zolt::platform
