// Where the trading bridge lives on disk: the root folder (the one PAIRS_TRADING_ROOT names), the
// executable under it, and the component check that dll_status reports.
#pragma once

#include "app/app_context.h"
#include "app/json.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace zolt::bridge {

struct DllStatus {
  std::filesystem::path root, mt5_dll, mt4_dll, bridge_exe;
  bool mt5_exists = false, mt4_exists = false, bridge_exists = false;
};
json to_json(const DllStatus &status);

// Whether the working folder and a checkout's build outputs are probed as well: a development build
// (ZOLT_DEVELOPMENT) or the setting bridge.dev_paths. A release build only looks beside itself, so a
// folder the terminal happens to be started from cannot substitute the bridge.
bool development_paths_enabled();

// The probing caches. One per bridge state; a found root and executable are kept for the life of
// the process, a fallback is probed again on the next call.
class BridgePaths {
 public:
  // `development` overrides development_paths_enabled() (tests).
  explicit BridgePaths(std::optional<bool> development = std::nullopt);

  std::filesystem::path resolve_root_dir(AppHost &host);
  // Never fails: when nothing exists, ZOLTcore/ZOLTcore under the root (not cached).
  std::filesystem::path find_bridge_exe(AppHost &host);
  DllStatus build_dll_status(AppHost &host);

 private:
  bool development() const;
  std::optional<bool> development_;
  std::mutex root_mu_;
  std::optional<std::filesystem::path> root_;
  std::mutex exe_mu_;
  std::optional<std::filesystem::path> exe_;
};

// A folder holding any of the MT5 library names or the installed bridge.
bool is_bridge_root(const std::filesystem::path &dir);

}  // namespace zolt::bridge
