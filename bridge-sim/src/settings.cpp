/*
 * Collects the start-up configuration from environment variables, falling back to defaults and to
 * paths derived from the executable's location. A value that fails its check does not stop the
 * start: it is recorded as NAME=value in the problems list and the default stays in force.
 */
#include "settings.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace zolt::sim {

namespace {

// A variable set to an empty value counts as unset.
std::optional<std::string> env(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<double> number(const std::string &text) {
  char *end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::filesystem::path executable_dir() {
  char buf[4096];
  // readlink writes no terminator, so one byte of the buffer is kept for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::filesystem::current_path();
  buf[n] = '\0';
  return std::filesystem::path(buf).parent_path();
}

template <typename T>
void read_whole(const char *name, T &into, double min, double max, Settings &s) {
  if (auto v = env(name)) {
    auto n = number(*v);
    // The range is checked before the cast because converting an out-of-range double to an integer
    // is undefined. ZOLT_SIM_PUSH_MS=2.5 is reported and the interval stays 250.
    if (!n || *n < min || *n > max || std::floor(*n) != *n) s.problems.push_back(std::string(name) + "=" + *v);
    else into = static_cast<T>(*n);
  }
}

}  // namespace

Settings read_settings() {
  Settings s;
  std::filesystem::path exe_dir = executable_dir();
  s.root = env("PAIRS_TRADING_ROOT").value_or(exe_dir.parent_path().string());
  if (auto a = env("ZOLT_SIM_ACCOUNTS")) {
    s.accounts_file = *a;
  } else {
    std::error_code ec;
    std::filesystem::path in_root = s.root / "ZOLTcore" / "accounts.json";
    // The error_code overload keeps an unreadable path from throwing; the file beside the
    // executable is then used.
    s.accounts_file = std::filesystem::is_regular_file(in_root, ec) ? in_root : exe_dir / "accounts.json";
  }
  read_whole("ZOLT_SIM_SEED", s.seed, 0, 9e15, s);
  if (auto v = env("ZOLT_SIM_NOW")) {
    auto n = number(*v);
    if (!n || *n < 0 || *n > 4e9) s.problems.push_back("ZOLT_SIM_NOW=" + *v);
    else s.start_utc = static_cast<int64_t>(*n);
  }
  if (auto v = env("ZOLT_SIM_SPEED")) {
    auto n = number(*v);
    if (!n || *n < 0 || *n > 1e7) s.problems.push_back("ZOLT_SIM_SPEED=" + *v);
    else s.speed = *n;
  }
  s.trace_file = env("ZOLT_SIM_TRACE").value_or("");
  s.faults = env("ZOLT_SIM_FAULTS").value_or("");
  s.faults_file = env("ZOLT_SIM_FAULTS_FILE").value_or("");
  read_whole("ZOLT_SIM_PUSH_MS", s.push_interval_ms, 0, 60000, s);
  read_whole("ZOLT_SIM_CONNECT_MS", s.connect_delay_ms, 0, 60000, s);
  read_whole("ZOLT_SIM_HOUR_CACHE", s.hour_cache_hours, 0, 1e9, s);
  if (env("ZOLT_SIM_SPREAD")) {
    int points = 0;
    // An unchanged problem count means the value was accepted; otherwise the spread stays absent
    // instead of becoming 0.
    std::size_t problems = s.problems.size();
    read_whole("ZOLT_SIM_SPREAD", points, 0, 100000, s);
    if (s.problems.size() == problems) s.spread_points = points;
  }
  s.verbose = env("ZOLT_SIM_LOG").value_or("") == "debug";
  return s;
}

}  // namespace zolt::sim
