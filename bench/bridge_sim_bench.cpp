// Hand-run benchmark of the stand-in bridge over its pipes, as the terminal drives it:
//   pipelined pings: round trips per second and CPU per ping of the stand-in, beside two minimal
//     peers run the same way in the same run (a bare line echo, and a peer that parses each
//     request and answers it with the same JSON library); goal: at least 0.8x that peer's rate,
//   quote pushes per second with continuous pushing (target > 50,000),
//   status latency while 20 heavy bar requests run (target < 50 ms),
//   memory after history requests reaching further back in stages (goal: it levels off),
//   a quote request's cost per symbol, beside building and writing the same reply with the JSON
//     library alone,
//   the bridge's peak memory in each run.
// Run: <build>/bench/zolt_bridge_sim_bench [pings (default 300000)] [pings|pushes|status|history|quotes]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "bridge/bridge_io.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_state.h"
#include "platform/process.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace platform = zolt::platform;

const fs::path kExe = fs::path(ZOLT_BUILD_DIR) / "resources" / "ZOLTcore" / "ZOLTcore";
const fs::path kEchoPeer = fs::path(ZOLT_BUILD_DIR) / "bench" / "zolt_ping_echo_peer";
const fs::path kJsonPeer = fs::path(ZOLT_BUILD_DIR) / "bench" / "zolt_ping_json_peer";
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
         std::function<void(const std::string &)> on_line, const fs::path &exe = kExe)
      : on_line_(std::move(on_line)) {
    platform::SpawnOptions o;
    o.executable = exe;
    o.working_dir = kExe.parent_path();
    o.add_env = {{"PAIRS_TRADING_ROOT", kExe.parent_path().parent_path().string()},
                 {"ZOLT_SIM_ACCOUNTS", accounts.string()},
                 {"ZOLT_SIM_CONNECT_MS", "0"},
                 {"ZOLT_SIM_FAULTS", ""},
                 {"ZOLT_SIM_TRACE", ""}};
    for (auto &[k, v] : env) o.add_env[k] = v;
    auto started = platform::spawn_process(o);
    if (!started.child) {
      std::fprintf(stderr, "cannot start %s: %s\n", exe.c_str(), started.error.c_str());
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
  // Peak and current resident memory of the bridge, in MiB.
  double peak_mib() const { return status_mib("VmHWM:"); }
  double resident_mib() const { return status_mib("VmRSS:"); }
  // CPU seconds the child has used so far, in user mode and in the kernel.
  std::pair<double, double> cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(child_.pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold blanks): state is field 3, utime 14, stime 15.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return {0, 0};
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
      if (c == ' ') fields.push_back(std::move(field)), field.clear();
      else field += c;
    }
    if (fields.size() < 13) return {0, 0};
    double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {std::atof(fields[11].c_str()) / tick, std::atof(fields[12].c_str()) / tick};
  }

 private:
  std::function<void(const std::string &)> on_line_;
  double status_mib(const char *key) const {
    std::ifstream status("/proc/" + std::to_string(child_.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
  }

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

struct PingRun {
  double wall_s = 0, user_s = 0, kernel_s = 0, peak_mib = 0;
  long replies = 0;
};

// `count` pings written in 64 KiB blocks without waiting, to `exe`; CPU is counted from the
// first answer (the start-up of each peer is not part of it) to the last.
PingRun pipelined_pings(const fs::path &accounts, const fs::path &exe, long count) {
  std::atomic<long> replies{0};
  std::atomic<bool> warm{false}, finished{false};
  Clock::time_point last;  // written before `finished` is set
  Bridge bridge(
      accounts, {},
      [&](const std::string &) {
        if (!warm) {
          warm = true;
          return;
        }
        if (++replies == count) {
          last = Clock::now();
          finished = true;
        }
      },
      exe);
  auto ping = [](const std::string &id) {
    return "{\"type\":\"ping\",\"accountId\":\"" + std::string(kAccount) + "\",\"id\":\"" + id + "\"}\n";
  };
  bridge.send(ping("warm"));
  for (int i = 0; i < 5000 && !warm; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto [user0, kernel0] = bridge.cpu_seconds();
  std::string batch;
  auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    batch += ping("p" + std::to_string(i));
    if (batch.size() > (1 << 16)) {
      bridge.send(batch);
      batch.clear();
    }
  }
  bridge.send(batch);
  while (!finished && seconds(Clock::now() - start) < 60) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto [user1, kernel1] = bridge.cpu_seconds();
  PingRun run;
  run.replies = replies;
  run.wall_s = finished ? seconds(last - start) : seconds(Clock::now() - start);
  run.user_s = user1 - user0;
  run.kernel_s = kernel1 - kernel0;
  run.peak_mib = bridge.peak_mib();
  return run;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void ping_throughput(const fs::path &accounts, long count) {
  struct Peer {
    const char *name = "";
    fs::path exe;
    std::vector<double> rate, cpu_us, user_us, kernel_us;
    double peak = 0;
  };
  Peer peers[3];
  peers[0].name = "minimal echo", peers[0].exe = kEchoPeer;
  peers[1].name = "same-library peer", peers[1].exe = kJsonPeer;
  peers[2].name = "stand-in", peers[2].exe = kExe;
  // Interleaved rounds, so a burst of load elsewhere on the machine hits every peer alike.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    for (auto &p : peers) {
      PingRun r = pipelined_pings(accounts, p.exe, count);
      if (r.replies < count) std::printf("  %s answered only %ld of %ld pings\n", p.name, r.replies, count);
      p.rate.push_back(r.replies / r.wall_s);
      p.cpu_us.push_back((r.user_s + r.kernel_s) * 1e6 / count);
      p.user_us.push_back(r.user_s * 1e6 / count);
      p.kernel_us.push_back(r.kernel_s * 1e6 / count);
      p.peak = std::max(p.peak, r.peak_mib);
    }
  }
  std::printf("pipelined pings, %ld per run, medians of %d interleaved rounds:\n", count, kRounds);
  for (auto &p : peers)
    std::printf("  %-18s %8.0f per second, CPU %5.2f us per ping (user %5.2f, kernel %5.2f)  peak %.1f MiB\n", p.name,
                median(p.rate), median(p.cpu_us), median(p.user_us), median(p.kernel_us), p.peak);
  const Peer &echo = peers[0], &same = peers[1], &sim = peers[2];
  std::printf("  stand-in against the same-library peer: %.2fx its rate, %.2fx its CPU per ping as efficiency "
              "(goal >= 0.8x); against the echo: %.2fx its rate",
              median(sim.rate) / median(same.rate), median(same.cpu_us) / median(sim.cpu_us),
              median(sim.rate) / median(echo.rate));
  // The kernel counts CPU in clock ticks (10 ms): the echo often spends less than one on a run.
  if (median(echo.cpu_us) > 0) std::printf(", %.1fx its CPU per ping\n", median(sim.cpu_us) / median(echo.cpu_us));
  else std::printf(" (the echo used less CPU than one clock tick)\n");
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

const char *const kAllSymbols[] = {"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCAD", "USDCHF", "NZDUSD",
                                   "EURJPY", "GBPJPY", "EURGBP", "EURCHF", "AUDJPY", "CADJPY", "EURAUD",
                                   "XAUUSD", "XAGUSD", "US30",   "US500",  "NAS100", "GER40",  "UK100",
                                   "JP225",  "HK50",   "BTCUSD", "ETHUSD", "SOLUSD", "XRPUSD"};

// A fixed clock for the runs whose requests name times: Monday 2026-01-05 12:00 UTC, frozen.
constexpr int64_t kFixedUtc = 1767614400;

// History pages of every symbol reaching further back stage by stage: each stage is new ground,
// so a cache without a bound grows by the same amount every stage.
void deep_history_memory(const fs::path &accounts) {
  Replies replies;
  std::mutex cache_mutex;
  std::string cache_line;
  Bridge bridge(accounts, {{"ZOLT_SIM_NOW", std::to_string(kFixedUtc)}, {"ZOLT_SIM_SPEED", "0"}},
                [&](const std::string &l) {
                  if (l.find("\"hourCache") != std::string::npos) {
                    std::lock_guard lock(cache_mutex);
                    cache_line = l;
                  }
                  replies.take(l);
                });
  bridge.send(login_line("login"));
  Clock::time_point t;
  replies.wait("login", t, std::chrono::milliseconds(5000));
  constexpr int64_t kDays = 2000;  // D1 bars per request: about 48,000 hours of each symbol
  std::printf("memory after deep history (D1, %lld bars of each of %zu symbols per stage, each stage further back):\n",
              static_cast<long long>(kDays), std::size(kAllSymbols));
  std::printf("  start: resident %.1f MiB\n", bridge.resident_mib());
  for (int stage = 0; stage < 4; ++stage) {
    // Server seconds run two or three hours ahead of UTC; a day either way changes nothing here.
    int64_t until = kFixedUtc - static_cast<int64_t>(stage) * kDays * 86400;
    std::string lines;
    for (std::size_t i = 0; i < std::size(kAllSymbols); ++i)
      lines += json{{"type", "get_rate_before"}, {"id", "d" + std::to_string(stage) + "-" + std::to_string(i)},
                    {"accountId", kAccount}, {"symbol", kAllSymbols[i]}, {"timeframe", "D1"}, {"count", kDays},
                    {"untilTime", until}}
                   .dump() +
               "\n";
    auto start = Clock::now();
    bridge.send(lines);
    int answered = 0;
    for (std::size_t i = 0; i < std::size(kAllSymbols); ++i)
      answered += replies.wait("d" + std::to_string(stage) + "-" + std::to_string(i), t, std::chrono::seconds(120));
    double s = seconds(Clock::now() - start);
    std::string id = "st" + std::to_string(stage);
    bridge.send("{\"type\":\"stats\",\"id\":\"" + id + "\"}\n");
    replies.wait(id, t, std::chrono::milliseconds(5000));
    std::string held = "-";
    {
      std::lock_guard lock(cache_mutex);
      json stats = json::parse(cache_line, nullptr, false);
      if (stats.is_object() && stats.contains("data"))
        held = std::to_string(stats["data"].value("hourCacheHours", 0)) + " of " +
               std::to_string(stats["data"].value("hourCacheLimit", 0)) + " hours cached";
    }
    std::printf("  stage %d (to %lld days back): %d answered in %.1f s, resident %.1f MiB, peak %.1f MiB, %s\n",
                stage + 1, static_cast<long long>((stage + 1) * kDays), answered, s, bridge.resident_mib(),
                bridge.peak_mib(), held.c_str());
  }
}

// A quote request for 1 and for 1,000 names: the difference is the cost of 999 quotes. The floor
// beside it is building and writing the same 1,000 quotes with the JSON library alone.
void quote_cost(const fs::path &accounts) {
  std::mutex mutex;
  std::map<std::string, std::pair<Clock::time_point, std::string>> got;
  std::condition_variable arrived;
  Bridge bridge(accounts, {}, [&](const std::string &l) {
    // Replies begin with their id; nothing else here is parsed, so the reader costs next to nothing.
    if (l.rfind("{\"id\":\"", 0) != 0) return;
    std::size_t end = l.find('"', 7);
    std::lock_guard lock(mutex);
    got[l.substr(7, end - 7)] = {Clock::now(), l};
    arrived.notify_all();
  });
  auto ask = [&](const std::string &line, const std::string &id) {
    auto sent = Clock::now();
    bridge.send(line);
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return got.count(id) > 0; });
    auto it = got.find(id);
    return it == got.end() ? std::pair<double, std::string>{-1, ""}
                           : std::pair<double, std::string>{seconds(it->second.first - sent) * 1e6, it->second.second};
  };
  ask(login_line("login"), "login");
  auto quotes_line = [&](const std::string &id, int names) {
    json symbols = json::array();
    for (int i = 0; i < names; ++i) symbols.push_back(kAllSymbols[i % std::size(kAllSymbols)]);
    return json{{"type", "get_symbol_quotes"}, {"id", id}, {"accountId", kAccount}, {"symbols", symbols}}.dump() + "\n";
  };
  constexpr int kNames = 1000, kRounds = 31;
  std::vector<double> one, many;
  std::string reply;
  auto [user0, kernel0] = bridge.cpu_seconds();
  for (int i = 0; i < kRounds; ++i) {
    one.push_back(ask(quotes_line("q1-" + std::to_string(i), 1), "q1-" + std::to_string(i)).first);
    auto [us, text] = ask(quotes_line("qn-" + std::to_string(i), kNames), "qn-" + std::to_string(i));
    many.push_back(us);
    reply = text;
  }
  auto [user1, kernel1] = bridge.cpu_seconds();
  double per_symbol = (median(many) - median(one)) / (kNames - 1);
  double cpu_per_symbol = (user1 - user0 + kernel1 - kernel0) * 1e6 / (kRounds * (kNames + 1.0));
  // The floor: the same reply's data built as a tree and written, in this process.
  json data = json::parse(reply, nullptr, false).value("data", json::object());
  std::vector<double> floor_us;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    json copy = data;
    std::string text = copy.dump();
    floor_us.push_back(seconds(Clock::now() - start) * 1e6 / kNames);
  }
  std::printf("quote request: 1 name %.0f us, %d names %.0f us (medians of %d): %.2f us per symbol, stand-in CPU "
              "%.2f us per symbol; floor (build and write the same reply with the library) %.2f us per symbol\n",
              median(one), kNames, median(many), kRounds, per_symbol, cpu_per_symbol, median(floor_us));
}

// The same quote requests through the terminal's own bridge request path (its writer, reader,
// reply parse and waiter), as the market commands send them: what a page waits for, less the page.
struct QuietHost : zolt::AppHost {
  fs::path resources = fs::path(ZOLT_BUILD_DIR) / "resources";
  void emit(const std::string &, const zolt::json &) override {}
  void emit_to(const std::string &, const std::string &, const zolt::json &) override {}
  std::vector<std::string> window_labels() override { return {"main"}; }
  bool set_window_icon(const std::string &, const zolt::RgbaImage &) override { return true; }
  void request_exit(int) override {}
  fs::path resource_dir() override { return resources; }
};

void quote_cost_through_core(const fs::path &accounts) {
  namespace zb = zolt::bridge;
  using CoreJson = zolt::json;
  ::setenv("ZOLT_SIM_ACCOUNTS", accounts.c_str(), 1);
  ::setenv("ZOLT_SIM_CONNECT_MS", "0", 1);
  ::setenv("ZOLT_SIM_FAULTS", "", 1);
  ::setenv("ZOLT_SIM_TRACE", "", 1);
  QuietHost host;
  auto bridge = std::make_shared<zb::Bridge>(false);
  zb::start_stdin_writer(*bridge);
  zb::BridgeState state(bridge, nullptr);
  // The core's diagnostic lines cost a write each: off while measuring.
  int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  ::close(null);
  zb::Reply login = zb::bridge_request(
      state, host,
      CoreJson{{"type", "connect_mt5"},
               {"account",
                {{"platform", "MT5"}, {"server", "ZoltSim-Demo"}, {"login", "5001001"}, {"password", kPassword}}}},
      std::chrono::seconds(10));
  constexpr int kNames = 1000, kRounds = 31;
  auto quotes = [&](int names) {
    CoreJson symbols = CoreJson::array();
    for (int i = 0; i < names; ++i) symbols.push_back(kAllSymbols[i % std::size(kAllSymbols)]);
    auto start = Clock::now();
    zb::Reply r = zb::bridge_request(
        state, host, CoreJson{{"type", "get_symbol_quotes"}, {"accountId", kAccount}, {"symbols", symbols}},
        std::chrono::seconds(8));
    return r.ok() ? seconds(Clock::now() - start) * 1e6 : -1.0;
  };
  std::vector<double> one, many;
  for (int i = 0; i < kRounds && login.ok(); ++i) {
    one.push_back(quotes(1));
    many.push_back(quotes(kNames));
  }
  zb::bridge_shutdown(*bridge, true);
  ::dup2(saved, 2);
  ::close(saved);
  if (!login.ok()) {
    std::printf("quote request through the core: the login failed\n");
    return;
  }
  std::printf("quote request through the core's bridge path: 1 name %.0f us, %d names %.0f us: %.2f us per symbol\n",
              median(one), kNames, median(many), (median(many) - median(one)) / (kNames - 1));
}

}  // namespace

int main(int argc, char **argv) {
  long pings = argc > 1 ? std::atol(argv[1]) : 300000;
  fs::path accounts = bench_accounts();
  if (accounts.empty()) {
    std::fprintf(stderr, "cannot prepare an accounts file with %s\n", kExe.c_str());
    return 1;
  }
  std::string only = argc > 2 ? argv[2] : "";
  auto runs = [&](const char *part) { return only.empty() || only == part; };
  if (runs("pings")) ping_throughput(accounts, pings);
  if (runs("pushes")) push_rate(accounts);
  if (runs("status")) status_under_heavy_load(accounts);
  if (runs("history")) deep_history_memory(accounts);
  if (runs("quotes")) {
    quote_cost(accounts);
    quote_cost_through_core(accounts);
  }
  std::error_code ec;
  fs::remove_all(accounts.parent_path(), ec);
  return 0;
}
