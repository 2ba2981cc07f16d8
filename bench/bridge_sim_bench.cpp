// Hand-run benchmark of the stand-in bridge over its pipes, as the terminal drives it:
//   ping round trips per second with pipelined requests (target > 100,000),
//   quote pushes per second with continuous pushing (target > 50,000),
//   status latency while 20 heavy bar requests run (target < 50 ms),
//   the bridge's peak memory in each run.
// Run: <build>/bench/zolt_bridge_sim_bench [pings] (default 300000)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace platform = zolt::platform;

const fs::path kExe = fs::path(ZOLT_BUILD_DIR) / "resources" / "ZOLTcore" / "ZOLTcore";
const char *kAccount = "MT5:ZoltSim-Demo:5001001";
const char *kPassword = "bench-password";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

fs::path bench_accounts() {
  fs::path dir = fs::temp_directory_path() / ("zolt-sim-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = "printf '%s' '" + std::string(kPassword) + "' | '" + kExe.string() + "' --hash-password > '" +
                    (dir / "hash").string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::string hash;
  std::getline(std::ifstream(dir / "hash"), hash);
  json doc{{"accounts",
            {{{"platform", "MT5"}, {"server", "ZoltSim-Demo"}, {"login", "5001001"}, {"passwordHash", hash},
              {"cashflow", {{{"time", "2024-01-08 09:30:00"}, {"type", "deposit"}, {"amount", 10000}}}}}}}};
  std::ofstream(dir / "accounts.json") << doc.dump();
  return dir / "accounts.json";
}

// A running bridge with a line reader calling `on_line` for every stdout line.
class Bridge {
 public:
  Bridge(const fs::path &accounts, std::map<std::string, std::string> env,
         std::function<void(const std::string &)> on_line)
      : on_line_(std::move(on_line)) {
    platform::SpawnOptions o;
    o.executable = kExe;
    o.working_dir = kExe.parent_path();
    o.add_env = {{"PAIRS_TRADING_ROOT", kExe.parent_path().parent_path().string()},
                 {"ZOLT_SIM_ACCOUNTS", accounts.string()},
                 {"ZOLT_SIM_CONNECT_MS", "0"},
                 {"ZOLT_SIM_FAULTS", ""},
                 {"ZOLT_SIM_TRACE", ""}};
    for (auto &[k, v] : env) o.add_env[k] = v;
    auto started = platform::spawn_process(o);
    if (!started.child) {
      std::fprintf(stderr, "cannot start %s: %s\n", kExe.c_str(), started.error.c_str());
      std::exit(1);
    }
    child_ = std::move(*started.child);
    in_ = child_.take_stdin();
    int out = child_.take_stdout(), err = child_.take_stderr();
    reader_ = std::thread([this, out] {
      std::string pending;
      std::vector<char> buf(1 << 20);
      ssize_t n;
      while ((n = ::read(out, buf.data(), buf.size())) > 0) {
        pending.append(buf.data(), static_cast<std::size_t>(n));
        std::size_t start = 0, nl;
        while ((nl = pending.find('\n', start)) != std::string::npos) {
          on_line_(pending.substr(start, nl - start));
          start = nl + 1;
        }
        pending.erase(0, start);
      }
      platform::close_fd(out);
    });
    stderr_ = std::thread([err] {
      char buf[8192];
      while (::read(err, buf, sizeof buf) > 0) {
      }
      platform::close_fd(err);
    });
  }
  ~Bridge() {
    platform::close_fd(in_);
    if (!child_.wait_for(std::chrono::milliseconds(3000))) child_.kill_and_reap();
    reader_.join();
    stderr_.join();
  }
  void send(const std::string &lines) { platform::write_all(in_, lines.data(), lines.size()); }
  // Peak resident memory of the bridge, in MiB.
  double peak_mib() const {
    std::ifstream status("/proc/" + std::to_string(child_.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
  }

 private:
  std::function<void(const std::string &)> on_line_;
  platform::ChildProcess child_;
  int in_ = -1;
  std::thread reader_, stderr_;
};

// Collects replies by id for the runs that wait on single answers.
struct Replies {
  std::mutex mutex;
  std::map<std::string, Clock::time_point> at;
  std::atomic<long> pushes{0};
  void take(const std::string &line) {
    if (line.rfind("{\"type\":\"push_", 0) == 0 || line.find("\"type\":\"push_") != std::string::npos) {
      ++pushes;
      return;
    }
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("id") && j["id"].is_string()) {
      std::lock_guard lock(mutex);
      at.emplace(j["id"].get<std::string>(), Clock::now());
    }
  }
  bool wait(const std::string &id, Clock::time_point &when, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      {
        std::lock_guard lock(mutex);
        if (auto it = at.find(id); it != at.end()) {
          when = it->second;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
};

std::string login_line(const std::string &id) {
  return json{{"type", "connect_mt5"},
              {"id", id},
              {"account", {{"platform", "MT5"}, {"server", "ZoltSim-Demo"}, {"login", "5001001"}, {"password", kPassword}}}}
             .dump() +
         "\n";
}

void ping_throughput(const fs::path &accounts, long count) {
  std::atomic<long> replies{0};
  Clock::time_point last;
  Bridge bridge(accounts, {}, [&](const std::string &) {
    if (++replies == count) last = Clock::now();
  });
  std::string batch;
  auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    batch += "{\"type\":\"ping\",\"accountId\":\"";
    batch += kAccount;
    batch += "\",\"id\":\"p" + std::to_string(i) + "\"}\n";
    if (batch.size() > (1 << 16)) {
      bridge.send(batch);
      batch.clear();
    }
  }
  bridge.send(batch);
  while (replies < count && seconds(Clock::now() - start) < 60) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double s = seconds(last - start);
  std::printf("ping round trips:   %ld in %.3f s = %.0f per second (target > 100000)  peak %.1f MiB\n",
              replies.load(), s, replies / s, bridge.peak_mib());
}

void push_rate(const fs::path &accounts) {
  Replies replies;
  Bridge bridge(accounts, {{"ZOLT_SIM_PUSH_MS", "0"}}, [&](const std::string &l) { replies.take(l); });
  bridge.send(login_line("login"));
  Clock::time_point t;
  replies.wait("login", t, std::chrono::milliseconds(5000));
  json symbols = json::array();
  for (const char *s : {"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCAD", "USDCHF", "NZDUSD", "EURJPY", "GBPJPY",
                        "EURGBP", "XAUUSD", "XAGUSD", "US30", "US500", "NAS100", "GER40", "BTCUSD", "ETHUSD"})
    symbols.push_back(s);
  bridge.send(json{{"type", "push_sub"}, {"id", "sub"}, {"accountId", kAccount}, {"symbols", symbols}}.dump() + "\n");
  replies.wait("sub", t, std::chrono::milliseconds(5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long before = replies.pushes;
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  long pushed = replies.pushes - before;
  double s = seconds(Clock::now() - start);
  std::printf("quote pushes:       %ld in %.2f s = %.0f per second (target > 50000)  peak %.1f MiB\n", pushed, s,
              pushed / s, bridge.peak_mib());
}

void status_under_heavy_load(const fs::path &accounts) {
  Replies replies;
  Bridge bridge(accounts, {}, [&](const std::string &l) { replies.take(l); });
  bridge.send(login_line("login"));
  Clock::time_point t;
  replies.wait("login", t, std::chrono::milliseconds(5000));
  // Twenty cold daily-bar downloads: each builds years of minutes.
  const char *symbols[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "US30", "BTCUSD", "ETHUSD", "GER40", "AUDUSD",
                           "NAS100"};
  std::string heavy;
  for (int i = 0; i < 20; ++i)
    heavy += json{{"type", "get_rate_one"}, {"id", "h" + std::to_string(i)}, {"accountId", kAccount},
                  {"symbol", symbols[i % 10]}, {"timeframe", i < 10 ? "D1" : "H4"}, {"count", 5000}}
                 .dump() +
             "\n";
  auto heavy_start = Clock::now();
  bridge.send(heavy);
  std::vector<double> ms;
  for (int i = 0; i < 100; ++i) {
    std::string id = "s" + std::to_string(i);
    auto sent = Clock::now();
    bridge.send("{\"type\":\"status\",\"id\":\"" + id + "\"}\n");
    if (replies.wait(id, t, std::chrono::milliseconds(5000))) ms.push_back(std::chrono::duration<double, std::milli>(t - sent).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int heavy_done = 0;
  for (int i = 0; i < 20; ++i) heavy_done += replies.wait("h" + std::to_string(i), t, std::chrono::seconds(60));
  double heavy_s = seconds(Clock::now() - heavy_start);
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms.empty() ? 0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))]; };
  std::printf("status under load:  %zu probes, p50 %.2f ms, p99 %.2f ms, max %.2f ms (target < 50 ms); "
              "20 heavy requests done in %.1f s (%d answered)  peak %.1f MiB\n",
              ms.size(), pct(0.5), pct(0.99), ms.empty() ? 0 : ms.back(), heavy_s, heavy_done, bridge.peak_mib());
}

}  // namespace

int main(int argc, char **argv) {
  long pings = argc > 1 ? std::atol(argv[1]) : 300000;
  fs::path accounts = bench_accounts();
  if (accounts.empty()) {
    std::fprintf(stderr, "cannot prepare an accounts file with %s\n", kExe.c_str());
    return 1;
  }
  ping_throughput(accounts, pings);
  push_rate(accounts);
  status_under_heavy_load(accounts);
  std::error_code ec;
  fs::remove_all(accounts.parent_path(), ec);
  return 0;
}
