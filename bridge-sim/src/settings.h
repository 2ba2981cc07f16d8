// Everything the bridge reads from its environment and its own location (see README.md).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hour_cache.h"

namespace zolt::sim {

struct Settings {
  std::filesystem::path root;           // PAIRS_TRADING_ROOT, else the executable folder's parent
  std::filesystem::path accounts_file;  // ZOLT_SIM_ACCOUNTS, else accounts.json beside the executable
  uint64_t seed = 1;                    // ZOLT_SIM_SEED
  std::optional<int64_t> start_utc;     // ZOLT_SIM_NOW (Unix seconds)
  double speed = 1.0;                   // ZOLT_SIM_SPEED
  std::string trace_file;               // ZOLT_SIM_TRACE
  std::string faults;                   // ZOLT_SIM_FAULTS
  std::string faults_file;              // ZOLT_SIM_FAULTS_FILE (request faults armed while running)
  int push_interval_ms = 250;           // ZOLT_SIM_PUSH_MS (0: push continuously)
  int connect_delay_ms = 50;            // ZOLT_SIM_CONNECT_MS
  std::size_t hour_cache_hours = HourCache::kDefaultLimitHours;  // ZOLT_SIM_HOUR_CACHE
  std::optional<int> spread_points;     // ZOLT_SIM_SPREAD (points, every symbol); absent: each symbol's own
  bool verbose = false;                 // ZOLT_SIM_LOG=debug
  std::vector<std::string> problems;    // values that could not be read (logged at start)
};

Settings read_settings();

}  // namespace zolt::sim
