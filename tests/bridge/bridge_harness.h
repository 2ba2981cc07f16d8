// A bridge state wired to a scripted bridge child in a temporary root folder, for the tests of the
// request path, sessions, watchdog and commands.
#pragma once

#include "app/json.h"
#include "bridge/bridge_io.h"
#include "bridge/pipe_lines.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_state.h"
#include "bridge/bridge_watchdog.h"
#include "bridge/saved_login_source.h"
#include "fakes/fake_host.h"
#include "fakes/stand_in.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zolt::bridge::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Passwords "in the vault" and the endpoints a server resolves to.
class FakeSavedLogins : public SavedLoginSource {
 public:
  Result<std::string> load_password(const std::string &account_id) override {
    std::lock_guard lock(mu);
    ++loads;
    auto it = passwords.find(account_id);
    if (it == passwords.end()) return Failure{"凭据不存在"};
    return it->second;
  }
  std::vector<std::string> resolve_endpoints(const std::string &server, const std::string &, const std::string &) override {
    std::lock_guard lock(mu);
    resolved_servers.push_back(server);
    if (resolve_throws) throw std::runtime_error("directory down");
    return endpoints;
  }
  std::mutex mu;
  std::map<std::string, std::string> passwords;
  std::vector<std::string> endpoints;
  std::vector<std::string> resolved_servers;
  bool resolve_throws = false;
  int loads = 0;
};

// Steady time that a test can move forward.
struct ManualClock {
  std::atomic<long long> offset_ms{0};
  Clock::time_point now() const { return Clock::now() + Millis(offset_ms.load()); }
  void advance(Millis by) { offset_ms += by.count(); }
};

inline fs::path make_temp_root() {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / ("zolt-bridge-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

// Writes the script that makes this test binary act as the bridge.
inline fs::path install_fake_bridge(const fs::path &root, const std::string &relative = "ZOLTcore/ZOLTcore") {
  fs::path exe = root / relative;
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "#!/bin/sh\nZOLT_FAKE_BRIDGE=1 exec '" << fs::read_symlink("/proc/self/exe").string() << "'\n";
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return exe;
}

// ---------------------------------------------------------------- the shared stand-in bridge

using zolt::testing::stand_in_built;
using zolt::testing::stand_in_executable;
using zolt::testing::stand_in_password_hash;

constexpr const char *kStandInMt5 = "MT5:ZoltSim-Demo:5001001";
// Our own test password for the stand-in's demo account (see stand_in_accounts_file).
constexpr const char *kStandInPassword = "bridge-tests-mt5";

// The shipped demo logins with a password of these tests, written once per process.
inline fs::path stand_in_accounts_file() {
  static const fs::path path = [] {
    fs::path dir = make_temp_root();
    json doc = {{"accounts",
                 {{{"platform", "MT5"},
                   {"server", "ZoltSim-Demo"},
                   {"login", "5001001"},
                   {"passwordHash", stand_in_password_hash(kStandInPassword)},
                   {"accessPoints", {"a.example.test:443"}}}}}};
    std::ofstream(dir / "accounts.json") << doc.dump(2);
    return dir / "accounts.json";
  }();
  return path;
}

// Installs a launcher of the stand-in as the bridge under `root`: it records its process id in
// launches.log, traces requests to trace.log and passes `env` (fault switches) to the stand-in.
inline fs::path install_stand_in(const fs::path &root, std::map<std::string, std::string> env) {
  env.emplace("ZOLT_SIM_TRACE", (root / "trace.log").string());
  env.emplace("ZOLT_SIM_ACCOUNTS", stand_in_accounts_file().string());
  env.emplace("ZOLT_SIM_CONNECT_MS", "0");
  env.emplace("ZOLT_SIM_NOW", "1710324000");  // a Wednesday: the simulated market is open and ticking
  fs::path exe = root / "ZOLTcore" / "ZOLTcore";
  fs::create_directories(exe.parent_path());
  std::error_code ec;
  fs::create_directory_symlink(stand_in_executable().parent_path().parent_path() / "DLL_New", root / "DLL_New", ec);
  std::ofstream script(exe);
  script << "#!/bin/sh\necho $$ >> '" << (root / "launches.log").string() << "'\n";
  for (const auto &[k, v] : env) script << k << "='" << v << "' ";
  script << "exec '" << stand_in_executable().string() << "'\n";
  script.close();
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return exe;
}

struct HarnessOptions {
  bool install = true;
  bool watchdog = false;
  bool start_writer = true;
};

struct BridgeHarness {
  explicit BridgeHarness(json script = json::object(), BridgeTimings timings = {}, HarnessOptions options = {})
      : root(make_temp_root()) {
    test.host.resources = root;
    platform::ignore_sigpipe();
    write_script(script);
    if (options.install) exe = install_fake_bridge(root);
    auto bridge = std::make_shared<Bridge>(false, [c = clock] { return c->now(); });
    if (options.start_writer) start_stdin_writer(*bridge);
    state = std::make_shared<BridgeState>(bridge, saved, timings);
    if (options.watchdog) spawn_bridge_watchdog(*state, test.host);
    test.app.state.put<Bridge>(bridge);
    test.app.state.put<BridgeState>(state);
  }

  ~BridgeHarness() {
    bridge_shutdown(bridge(), true);
    state->watchdog.reset();
    test.runtime.shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  Bridge &bridge() { return *state->bridge; }
  AppHost &host() { return test.host; }

  void write_script(const json &script) { std::ofstream(root / "fake-bridge.json") << script.dump(); }

  Reply request(json r, Millis limit = 5s) { return bridge_request(*state, test.host, std::move(r), limit); }

  // Every line the bridge children received, in order.
  std::vector<json> trace() const {
    std::vector<json> out;
    std::ifstream in(root / "trace.log");
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line, nullptr, false));
    return out;
  }
  int count_received(const std::string &type) const {
    int n = 0;
    for (const auto &j : trace())
      if (j.is_object() && j.value("type", "") == type) ++n;
    return n;
  }
  std::vector<int> launches() const {
    std::vector<int> out;
    std::ifstream in(root / "launches.log");
    int pid;
    while (in >> pid) out.push_back(pid);
    return out;
  }
  void open_gate(const std::string &name = "gate") { std::ofstream(root / name) << "open"; }

  fs::path root;
  fs::path exe;
  zolt::testing::TestApp test;
  std::shared_ptr<FakeSavedLogins> saved = std::make_shared<FakeSavedLogins>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<BridgeState> state;
};

// Polls `done` every 5 ms for at most `limit`.
template <class Pred>
bool eventually(Pred done, Millis limit = 5s) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Every request waiting for a reply has been handed to the child (none is still queued).
inline bool all_pending_written(Bridge &bridge) {
  std::lock_guard lock(bridge.mu);
  for (const auto &[id, p] : bridge.inner.pending)
    if (p.written_to == 0) return false;
  return !bridge.inner.pending.empty();
}

inline std::string error_text(const Reply &r) {
  return !r.ok() ? r.error() : std::string("(no error: ") + r.value().dump() + ")";
}

inline json reply_of(const Reply &r) {
  if (!r.ok()) ADD_FAILURE() << "unexpected failure: " << r.error();
  return r.ok() ? r.value() : json();
}

}  // namespace zolt::bridge::testing
