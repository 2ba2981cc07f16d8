/*
 * Locates the folder that holds the bridge's libraries and its executable, and reports which of
 * them are present. The root is settled first, the executable is then looked for below it, and the
 * status report builds on both. A root or executable that was found is remembered in the
 * BridgePaths object, each under its own mutex; a fallback answer is not, so the next call
 * searches the disk again.
 */
#include "bridge/bridge_paths.h"

#include "app/settings.h"

#include <array>
#include <string_view>

namespace zolt::bridge {
namespace {

namespace fs = std::filesystem;

#ifdef ZOLT_DEVELOPMENT
constexpr bool kDevelopmentBuild = true;
#else
constexpr bool kDevelopmentBuild = false;
#endif

constexpr std::string_view kMt5Preferred = "DLL_New/MicroZOLTNet2.so";
constexpr std::string_view kMt5Fallback = "DLL_New/mt5api.so";
constexpr std::string_view kMt4Preferred = "DLL_New/MicroZOLTNet1.so";
constexpr std::string_view kMt4Fallback = "DLL_New/MT4ServerAPI.so";
constexpr std::string_view kInstalledExe = "ZOLTcore/ZOLTcore";

// Build outputs of a checkout's bridge project, probed before the installed names in development.
constexpr std::array<std::string_view, 3> kDevelopmentExes = {
    "bridge/ZOLTcore-publish/ZOLTcore",
    "bridge/ZOLTcore/bin/Release/net8.0/linux-x64/publish/ZOLTcore",
    "bridge/ZOLTcore/bin/Release/net8.0/ZOLTcore",
};
constexpr std::array<std::string_view, 4> kInstalledExes = {
    kInstalledExe,
    "ZOLTcore/ZeDirOdor",
    "ZeDirOdor/ZeDirOdor",
    "ZeDirOdor/ZOLTcore",
};

// The error_code overload does not throw: a path that cannot be examined counts as absent.
bool path_exists(const fs::path &p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A development run is usually started from the checkout's CMake build folder ("build",
// "build-bridge", ...); the bridge folder then sits in the checkout above it.
bool is_build_folder_name(const std::string &name) { return name == "build" || name.rfind("build-", 0) == 0; }

// Started in /src/zolt/build-bridge this gives /src/zolt; from any other folder, the folder
// itself. Empty when the current directory cannot be read, which adds no candidate.
fs::path start_directory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return {};
  if (is_build_folder_name(cwd.filename().string()) && cwd.has_parent_path() && cwd.parent_path() != cwd)
    return cwd.parent_path();
  return cwd;
}

}  // namespace

bool development_paths_enabled() { return kDevelopmentBuild || setting_flag("bridge.dev_paths"); }

// One marker is enough. An empty path is refused first, since joining it would probe relative to
// the current directory.
bool is_bridge_root(const fs::path &dir) {
  if (dir.empty()) return false;
  return path_exists(dir / kMt5Preferred) || path_exists(dir / kMt5Fallback) || path_exists(dir / kInstalledExe);
}

json to_json(const DllStatus &s) {
  return {{"root", s.root.string()},         {"mt5Dll", s.mt5_dll.string()},   {"mt4Dll", s.mt4_dll.string()},
          {"mt5Exists", s.mt5_exists},       {"mt4Exists", s.mt4_exists},      {"bridgeExe", s.bridge_exe.string()},
          {"bridgeExists", s.bridge_exists}};
}

BridgePaths::BridgePaths(std::optional<bool> development) : development_(development) {}

// Without an explicit choice the setting is asked at each call.
bool BridgePaths::development() const { return development_ ? *development_ : development_paths_enabled(); }

fs::path BridgePaths::resolve_root_dir(AppHost &host) {
  std::lock_guard lock(root_mu_);
  if (root_) return *root_;
  const fs::path resources = host.resource_dir();
  const fs::path start = development() ? start_directory() : fs::path();
  std::vector<fs::path> candidates;
  // First match wins, so in development a checkout goes before the installed resources.
  if (!start.empty()) candidates.push_back(start);
  if (!resources.empty()) {
    candidates.push_back(resources);
    candidates.push_back(resources / "resources");
  }
  for (const auto &dir : candidates) {
    if (is_bridge_root(dir)) {
      root_ = dir;
      return dir;
    }
  }
  // Nothing matched: still a folder to build paths on, though empty when both are.
  return !resources.empty() ? resources : start;
}

fs::path BridgePaths::find_bridge_exe(AppHost &host) {
  {
    // Released before the root is resolved, so the two mutexes are never held together.
    std::lock_guard lock(exe_mu_);
    if (exe_) return *exe_;
  }
  const fs::path root = resolve_root_dir(host);
  std::vector<std::string_view> names;
  if (development()) names.insert(names.end(), kDevelopmentExes.begin(), kDevelopmentExes.end());
  names.insert(names.end(), kInstalledExes.begin(), kInstalledExes.end());
  for (auto name : names) {
    fs::path candidate = root / name;
    if (path_exists(candidate)) {
      std::lock_guard lock(exe_mu_);
      // Later calls return this path without probing it again; ensure_bridge_running looks at the
      // file itself.
      exe_ = candidate;
      return candidate;
    }
  }
  // Callers get a path even when no executable exists, so they must check it, as build_dll_status
  // does.
  return root / kInstalledExe;
}

DllStatus BridgePaths::build_dll_status(AppHost &host) {
  DllStatus s;
  s.root = resolve_root_dir(host);
  // With neither library present the fallback name is reported, and the exists flag is false.
  s.mt5_dll = path_exists(s.root / kMt5Preferred) ? s.root / kMt5Preferred : s.root / kMt5Fallback;
  s.mt5_exists = path_exists(s.mt5_dll);
  s.mt4_dll = path_exists(s.root / kMt4Preferred) ? s.root / kMt4Preferred : s.root / kMt4Fallback;
  s.mt4_exists = path_exists(s.mt4_dll);
  s.bridge_exe = find_bridge_exe(host);
  s.bridge_exists = path_exists(s.bridge_exe);
  return s;
}

}  // namespace zolt::bridge
