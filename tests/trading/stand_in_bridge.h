// The stand-in trading bridge behind the real native bridge, for the tests of the trading, market
// and login commands: a core with the bridge set up as the terminal sets it up, the stand-in at
// <build>/resources/ZOLTcore/ZOLTcore started by the first request, a vault of its own, a fixed
// trade-server clock and a request trace. Header-only; included by tests/login, tests/market and
// tests/trading.
#pragma once

#include "accounts/seamless_login_command.h"
#include "accounts/vault_login_source.h"
#include "app/command.h"
#include "bridge/bridge_call.h"
#include "bridge/bridge_setup.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/stand_in.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zolt::testing {

namespace fs = std::filesystem;

// The test accounts (same logins and servers as the shipped ones, with passwords of our own).
inline constexpr const char *kMt5Id = "MT5:ZoltSim-Demo:5001001";
inline constexpr const char *kMt5Server = "ZoltSim-Demo";
inline constexpr const char *kMt5Login = "5001001";
inline constexpr const char *kMt5Password = "road test 密码 5";
inline constexpr const char *kMt4Id = "MT4:ZoltSim-Demo4:4001001";
inline constexpr const char *kMt4Password = "road-test-mt4";
// The access points the stand-in's MT5 test account knows.
inline constexpr const char *kMt5AccessA = "road-a.zoltsim.test:443";
inline constexpr const char *kMt5AccessB = "road-b.zoltsim.test:1950";
// Wednesday 2024-03-13 10:00:00 UTC: markets open, 13:00 on the trade server's clock.
inline constexpr long long kWednesdayUtc = 1710324000;

// Sets (or unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char *old = ::getenv(name_.c_str())) old_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A vault of its own (entries and master key in a temporary folder, the key-file source).
class IsolatedVault {
 public:
  IsolatedVault()
      : dir_("ZOLT_VAULT_DIR", (scratch_.path / "cred").string()),
        source_("ZOLT_VAULT_KEY_SOURCE", "file"),
        key_("ZOLT_VAULT_KEY_FILE", (scratch_.path / "master.key").string()) {}
  fs::path dir() const { return scratch_.path / "cred"; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir(), ec)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  zolt::testing::TempDir scratch_{"zolt-trading"};
  ScopedEnv dir_, source_, key_;
};

// One accounts file per test process.
inline fs::path stand_in_accounts_file() {
  static zolt::testing::TempDir dir{"zolt-trading"};
  static fs::path path = [] {
    fs::path p = dir.path / "accounts.json";
    std::ofstream(p) << stand_in_accounts_text(kMt5Password, kMt4Password, {kMt5AccessA, kMt5AccessB});
    return p;
  }();
  return path;
}

// A core whose bridge is the stand-in. The environment is set before the first request starts
// the child, which inherits it.
class StandInBridge {
 public:
  explicit StandInBridge(std::map<std::string, std::string> extra_env = {}) {
    set("ZOLT_SIM_ACCOUNTS", stand_in_accounts_file().string());
    set("ZOLT_SIM_NOW", std::to_string(kWednesdayUtc));
    set("ZOLT_SIM_SEED", "11");
    set("ZOLT_SIM_SPEED", "1");
    set("ZOLT_SIM_CONNECT_MS", "0");
    set("ZOLT_SIM_PUSH_MS", "1000");
    set("ZOLT_SIM_FAULTS", "");
    set("ZOLT_SIM_TRACE", trace_file().string());
    // The directory is not asked unless a test points this at a mock.
    env_.push_back(std::make_unique<ScopedEnv>("ZOLT_BROKER_DIRECTORY_URL", std::nullopt));
    for (auto &[k, v] : extra_env) set(k, v);
    test = std::make_unique<TestApp>();
    test->host.resources = ZOLT_BUILD_DIR;
    bridge::setup_bridge(test->app, accounts::vault_login_source());
  }

  ~StandInBridge() { test.reset(); }

  AppContext &app() { return test->app; }
  std::shared_ptr<bridge::BridgeState> state() { return bridge::bridge_state_of(test->app); }
  fs::path trace_file() const { return scratch.path / "sim-trace.log"; }

  CommandAnswer call(Prepare prepare, const json &args) { return call_command(test->app, prepare, args); }

  // Logs the MT5 test account in with its typed password; fails the test when it does not connect.
  void login_mt5() {
    CommandAnswer a = call(accounts::prepare_mt_seamless_login,
                           {{"account", {{"platform", "MT5"}, {"server", kMt5Server}, {"login", kMt5Login},
                                         {"password", kMt5Password}, {"accountId", kMt5Id}}}});
    ASSERT_TRUE(a.ok) << a.error();
    ASSERT_EQ(a.value["data"]["connected"], true) << a.value.dump();
  }

  // Every request the stand-in received, in order (its trace lines).
  std::vector<json> received() const {
    std::vector<json> out;
    std::ifstream in(trace_file());
    std::string line;
    while (std::getline(in, line))
      if (auto j = json::parse(line, nullptr, false); j.is_object() && j.contains("type")) out.push_back(j);
    return out;
  }
  int received_count(const std::string &type) const {
    int n = 0;
    for (const json &j : received())
      if (j.value("type", "") == type) ++n;
    return n;
  }

  // Every line of the trace, the stand-in's notes of unreadable lines included.
  std::vector<json> trace_lines() const {
    std::vector<json> out;
    std::ifstream in(trace_file());
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line, nullptr, false));
    return out;
  }

  zolt::testing::TempDir scratch{"zolt-trading"};
  IsolatedVault vault;

 private:
  void set(const std::string &k, const std::string &v) { env_.push_back(std::make_unique<ScopedEnv>(k, v)); }
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<TestApp> test;
};

}  // namespace zolt::testing
