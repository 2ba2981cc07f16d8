// Bridge round trips, run by hand: ./build-bridge/bench/zolt_bridge_bench [pairs] [callers] [relay]
// (no argument: all three; a profiler run names one)
//   pairs:   the raw pipe round trip of the stand-in's ping (one line out, one line back, no
//            terminal code) and run_bridge_blocking's round trip of the same ping, taken in turn, and
//            what the native path adds (goal: under 50 us);
//   callers: run_bridge_blocking with 64 concurrent callers, requests per second and p50/p99
//            latency (goal: 20,000 req/s), beside the raw pipe kept 64 pings deep in the same run;
//   relay:   quote pushes relayed to bridge://quote events: from a child that writes push lines as
//            fast as the pipe takes them, and from the stand-in's own quote stream; events per second
//            and the resident memory along the way.
// ZOLT_BENCH_PAIRS sets the number of measured pairs (20000). The bridge's diagnostic lines go to
// /dev/null while measuring (they cost one write each).
#include "accounts/vault_login_source.h"
#include "app/app_context.h"
#include "app/runtime.h"
#include "bridge/bridge_call.h"
#include "bridge/bridge_io.h"
#include "bridge/bridge_launch.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_state.h"
#include "bridge/pipe_lines.h"
#include "fakes/stand_in.h"
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zolt;
using namespace zolt::bridge;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using BenchClock = std::chrono::steady_clock;

const fs::path kStandIn = testing::stand_in_executable();

struct CountingHost : AppHost {
  std::atomic<long long> events{0};
  fs::path resources;
  void emit(const std::string &, const json &) override { ++events; }
  void emit_to(const std::string &, const std::string &, const json &) override {}
  std::vector<std::string> window_labels() override { return {"main"}; }
  bool set_window_icon(const std::string &, const RgbaImage &) override { return true; }
  void request_exit(int) override {}
  fs::path resource_dir() override { return resources; }
};

struct Percentiles {
  double p50_us = 0, p99_us = 0;
};

Percentiles percentiles(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

double micros(BenchClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

long rss_kib() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Diagnostic lines off while measuring; the figures go to stdout.
struct QuietStderr {
  QuietStderr() : saved(dup(2)) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~QuietStderr() {
    dup2(saved, 2);
    close(saved);
  }
  int saved;
};

// The stand-in started directly, its ping spoken over the pipes with no terminal code between.
class RawStandIn {
 public:
  RawStandIn() {
    platform::SpawnOptions options;
    options.executable = kStandIn;
    options.working_dir = kStandIn.parent_path();
    options.add_env["PAIRS_TRADING_ROOT"] = kStandIn.parent_path().parent_path().string();
    options.pipe_stderr = false;
    auto started = platform::spawn_process(options);
    if (!started.child) {
      std::printf("raw: cannot start the stand-in: %s\n", started.error.c_str());
      return;
    }
    child_ = std::move(*started.child);
    out_ = std::make_unique<PipeLines>(child_.take_stdout());
  }
  ~RawStandIn() { child_.kill_and_reap(); }
  bool ok() const { return out_ != nullptr; }
  void round_trip() {
    send_ping();
    out_->next(line_);
  }
  // `depth` pings kept in flight for `length`, a new one written as each reply line arrives:
  // replies per second.
  double pipelined(int depth, BenchClock::duration length) {
    for (int i = 0; i < depth; ++i) send_ping();
    long long replies = 0;
    const auto start = BenchClock::now();
    auto now = start;
    while (now - start < length) {
      if (!out_->next(line_)) break;
      ++replies;
      send_ping();
      if ((replies & 255) == 0) now = BenchClock::now();
    }
    for (int i = 0; i < depth; ++i) out_->next(line_);  // the last ones in flight
    return replies / std::chrono::duration<double>(BenchClock::now() - start).count();
  }

 private:
  platform::ChildProcess child_;
  std::unique_ptr<PipeLines> out_;
  void send_ping() {
    std::string request = R"({"type":"ping","accountId":"","id":"q)" + std::to_string(++n_) + "\"}\n";
    platform::write_all(child_.stdin_fd(), request.data(), request.size());
  }
  std::string line_;
  long n_ = 0;
};

// Raw and native round trips taken in turn, so both see the same machine at the same moment.
void paired_round_trips(AppContext &app, int count) {
  RawStandIn raw;
  if (!raw.ok()) return;
  std::vector<double> raw_us, native_us, added_us;
  for (int i = 0; i < count + 500; ++i) {
    auto t0 = BenchClock::now();
    raw.round_trip();
    auto t1 = BenchClock::now();
    run_bridge_blocking(app, {{"type", "ping"}, {"accountId", ""}}, std::nullopt, 5s);
    auto t2 = BenchClock::now();
    if (i < 500) continue;  // warm-up
    raw_us.push_back(micros(t1 - t0));
    native_us.push_back(micros(t2 - t1));
    added_us.push_back(micros(t2 - t1) - micros(t1 - t0));
  }
  auto r = percentiles(raw_us), n = percentiles(native_us), a = percentiles(added_us);
  std::printf("raw pipe round trip (1 in flight):         p50=%.1f us  p99=%.1f us\n", r.p50_us, r.p99_us);
  std::printf("run_bridge_blocking, 1 caller, same turns: p50=%.1f us  p99=%.1f us\n", n.p50_us, n.p99_us);
  std::printf("native path added (p50 of pairs):          %.1f us  (difference of p50s: %.1f us; %.2fx the goal of "
              "50 us)\n",
              a.p50_us, n.p50_us - r.p50_us, a.p50_us / 50);
}

struct NativeRun {
  double rps = 0;
  Percentiles latency;
};

NativeRun through_bridge(AppContext &app, int callers, BenchClock::duration length) {
  std::vector<std::vector<double>> per(callers);
  std::atomic<bool> stop{false};
  std::atomic<long long> failures{0};
  std::vector<std::thread> threads;
  auto start = BenchClock::now();
  for (int c = 0; c < callers; ++c)
    threads.emplace_back([&, c] {
      while (!stop) {
        auto t0 = BenchClock::now();
        Reply r = run_bridge_blocking(app, {{"type", "ping"}, {"accountId", ""}}, std::nullopt, 5s);
        per[c].push_back(micros(BenchClock::now() - t0));
        if (!r.ok()) ++failures;
      }
    });
  std::this_thread::sleep_for(length);
  stop = true;
  for (auto &t : threads) t.join();
  double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
  std::vector<double> all;
  for (auto &v : per) all.insert(all.end(), v.begin(), v.end());
  if (failures) std::printf("  (%lld failed requests)\n", failures.load());
  return {all.size() / seconds, percentiles(all)};
}

void push_relay(const char *label, AppContext &app, CountingHost &host, BridgeState &state, json start_request) {
  // The relay is measured whatever the start gave; a failed start shows as no events.
  if (!start_request.is_null()) {
    (void)bridge_request(state, host, start_request, 10s);
  } else if (Done started = ensure_bridge_running(*state.bridge, host); !started.ok()) {
    std::printf("  bridge did not start: %s\n", started.error().c_str());
  }
  host.events = 0;
  long rss_start = rss_kib(), rss_peak = rss_start;
  auto t0 = BenchClock::now();
  long long seen = 0;
  for (int s = 0; s < 5; ++s) {
    std::this_thread::sleep_for(1s);
    rss_peak = std::max(rss_peak, rss_kib());
  }
  seen = host.events.load();
  double seconds = std::chrono::duration<double>(BenchClock::now() - t0).count();
  std::printf("%-42s %.0f events/s over %.1f s; RSS %ld KiB at start, %ld KiB peak, %ld KiB at end\n", label,
              seen / seconds, seconds, rss_start, rss_peak, rss_kib());
  bridge_shutdown(*state.bridge, false);
}

// The flooding child of the relay: push lines as fast as the pipe takes them, so the reader, the
// parse and the relay are the limit.
void relay_from_flooding_child(AppContext &app) {
  fs::path flood_root = fs::temp_directory_path() / ("zolt-bridge-bench-" + std::to_string(getpid()));
  fs::create_directories(flood_root / "ZOLTcore");
  {
    std::ofstream script(flood_root / "ZOLTcore" / "ZOLTcore");
    script << "#!/bin/sh\nexec yes '{\"type\":\"push_quote\",\"accountId\":\"MT5:ZoltSim-Demo:5001001\","
              "\"symbol\":\"EURUSD\",\"resolved\":\"EURUSD\",\"bid\":1.08512,\"ask\":1.08527,\"mid\":1.085195,"
              "\"ts\":1710324000}'\n";
  }
  fs::permissions(flood_root / "ZOLTcore" / "ZOLTcore", fs::perms::owner_all);
  {
    // The floor: the same child's lines read and counted, with no parse and no relay.
    platform::SpawnOptions options;
    options.executable = flood_root / "ZOLTcore" / "ZOLTcore";
    options.pipe_stdin = options.pipe_stderr = false;
    auto started = platform::spawn_process(options);
    if (started.child) {
      PipeLines lines(started.child->take_stdout());
      std::string_view line;
      long long count = 0;
      const auto t0 = BenchClock::now();
      auto now = t0;
      while (now - t0 < 5s && lines.next(line))
        if ((++count & 1023) == 0) now = BenchClock::now();
      const double seconds = std::chrono::duration<double>(BenchClock::now() - t0).count();
      std::printf("%-42s %.0f lines/s\n", "flooding child read raw (lines only):", count / seconds);
      started.child->kill_and_reap();
    }
  }
  {
    CountingHost flood_host;
    flood_host.resources = flood_root;
    auto flood_bridge = std::make_shared<Bridge>(false);
    start_stdin_writer(*flood_bridge);
    BridgeState flood_state(flood_bridge, nullptr);
    QuietStderr quiet;
    push_relay("quote pushes relayed (flooding child):", app, flood_host, flood_state, nullptr);
  }
  fs::remove_all(flood_root);
}

// The stand-in's own quote stream: every subscribed symbol on every loop of its pusher.
void relay_from_stand_in(AppContext &app, CountingHost &host, BridgeState &state) {
  const std::string password = "bench-password";
  fs::path accounts = fs::temp_directory_path() / ("zolt-bridge-bench-accounts-" + std::to_string(getpid()) + ".json");
  std::ofstream(accounts) << json{{"accounts",
                                   {{{"platform", "MT5"}, {"server", "ZoltSim-Demo"}, {"login", "5001001"},
                                     {"passwordHash", testing::stand_in_password_hash(password)}, {"accessPoints", {"a.test:443"}}}}}}
                                 .dump();
  setenv("ZOLT_SIM_ACCOUNTS", accounts.c_str(), 1);
  setenv("ZOLT_SIM_PUSH_MS", "0", 1);
  setenv("ZOLT_SIM_NOW", "1710324000", 1);
  setenv("ZOLT_SIM_CONNECT_MS", "0", 1);
  {
    QuietStderr quiet;
    const std::string id = "MT5:ZoltSim-Demo:5001001";
    bridge_request(state, host,
                   {{"type", "connect_mt5"},
                    {"account", {{"accountId", id}, {"platform", "MT5"}, {"server", "ZoltSim-Demo"}, {"login", "5001001"},
                                 {"password", password}}}},
                   10s);
    json symbols = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "AUDUSD", "USDCAD", "USDCHF", "NZDUSD"};
    push_relay("quote pushes relayed (stand-in, 8 symbols):", app, host, state,
               {{"type", "push_sub"}, {"accountId", id}, {"symbols", symbols}});
  }
  fs::remove(accounts);
}

}  // namespace

int main(int argc, char **argv) {
  platform::ignore_sigpipe();
  if (!fs::exists(kStandIn)) {
    std::printf("the stand-in bridge is not built: %s\n", kStandIn.c_str());
    return 1;
  }
  std::printf("stand-in: %s\n", kStandIn.c_str());
  auto wanted = [&](std::string_view section) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (section == argv[i]) return true;
    return false;
  };
  const char *pairs_env = std::getenv("ZOLT_BENCH_PAIRS");
  const int pairs = pairs_env ? std::max(1, std::atoi(pairs_env)) : 20000;

  CountingHost host;
  host.resources = kStandIn.parent_path().parent_path();
  Runtime runtime;
  AppContext app{host, runtime, {}};
  auto bridge = std::make_shared<Bridge>(false);
  start_stdin_writer(*bridge);
  auto state = std::make_shared<BridgeState>(bridge, accounts::vault_login_source());
  app.state.put<Bridge>(bridge);
  app.state.put<BridgeState>(state);
  if (wanted("pairs") || wanted("callers")) {
    QuietStderr quiet;
    through_bridge(app, 4, 1s);  // starts the child, warms up
    if (wanted("pairs")) paired_round_trips(app, pairs);
    if (wanted("callers")) {
      double raw_rps = 0;
      {
        RawStandIn raw;
        if (raw.ok()) raw_rps = raw.pipelined(64, 5s);
      }
      NativeRun many = through_bridge(app, 64, 5s);
      std::printf("raw pipe, 64 pings in flight:              %.0f req/s\n", raw_rps);
      std::printf("run_bridge_blocking, 64 callers:           %.0f req/s  p50=%.1f us  p99=%.1f us  (%.2fx the raw "
                  "pipe, %.2fx the goal of 20000)\n",
                  many.rps, many.latency.p50_us, many.latency.p99_us, raw_rps > 0 ? many.rps / raw_rps : 0.0,
                  many.rps / 20000);
    }
    std::fflush(stdout);
    bridge_shutdown(*bridge, false);
  }
  if (wanted("relay")) {
    relay_from_flooding_child(app);
    relay_from_stand_in(app, host, *state);
  }
  bridge_shutdown(*bridge, true);
  runtime.shutdown();
  return 0;
}
