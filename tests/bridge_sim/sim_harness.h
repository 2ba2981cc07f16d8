// Runs the stand-in bridge executable as the terminal does (pipes, PAIRS_TRADING_ROOT) and talks
// its line protocol: requests get ids, replies are collected by id, pushes and every raw stdout
// line are kept, stderr is drained. Header-only: every *_test.cpp of this folder includes it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/stand_in.h"
#include "platform/process.h"

namespace zolt::sim_test {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Wednesday 2024-03-13 10:00:00 UTC: 13:00 on the (summer time, UTC+3) trade server's clock.
constexpr int64_t kWednesdayUtc = 1710324000;
// Platform, server and login joined by colons: the session id the bridge gives to a login that
// names no accountId.
constexpr const char *kMt5Id = "MT5:ZoltSim-Demo:5001001";
constexpr const char *kMt4Id = "MT4:ZoltSim-Demo4:4001001";
// The test accounts' passwords (a test fixture of our own; the demo passwords live in the README).
constexpr const char *kMt5Password = "conformance-mt5";
constexpr const char *kMt4Password = "conformance-mt4";

using zolt::testing::stand_in_executable;
using zolt::testing::stand_in_root;

// A folder of this test process, removed when it ends.
inline fs::path scratch_dir() {
  // The function-local static below creates the folder on the first call and removes it at normal
  // process exit. The process id in the name keeps test programs that run at the same time apart.
  struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("zolt-sim-tests-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
      std::error_code ec;
      // The overload with an error code reports a failed removal through ec instead of throwing,
      // which matters inside a destructor.
      fs::remove_all(dir, ec);
    }
  };
  static Scratch scratch;
  return scratch.dir;
}

// The accounts file of these tests: the shipped logins and servers with test passwords.
inline fs::path test_accounts_file() {
  // The lambda runs once per process, so the file is written on the first call and later bridges
  // reuse it. The temporary stream is closed before the path is returned.
  static fs::path path = [] {
    fs::path p = scratch_dir() / "accounts.json";
    std::ofstream(p) << zolt::testing::stand_in_accounts_text(kMt5Password, kMt4Password,
                                                              {"a.example.test:443", "b.example.test:443"});
    return p;
  }();
  return path;
}

// Names no accountId, so the session gets the default id kMt5Id. Tests change the returned json to
// add fields such as accountId or onlineAccess.
inline json mt5_login(const std::string &password = kMt5Password) {
  return json{{"type", "connect_mt5"},
              {"account", {{"platform", "MT5"}, {"server", "ZoltSim-Demo"}, {"login", "5001001"}, {"password", password}}}};
}
inline json mt4_login(const std::string &password = kMt4Password) {
  return json{{"type", "connect_mt5"},
              {"account", {{"platform", "MT4"}, {"server", "ZoltSim-Demo4"}, {"login", "4001001"}, {"password", password}}}};
}

using Env = std::map<std::string, std::string>;

// Owns one bridge process and two threads that read its output. The test thread writes requests to
// stdin; the stdout thread files each line under mutex_ and signals changed_, and the waiting
// methods sleep on that until their condition holds or the limit passes.
class SimBridge {
 public:
  // `env` adds to (or overrides) the defaults: fixed clock and seed, the test accounts, no login delay.
  explicit SimBridge(Env env = {}) {
    std::map<std::string, std::string> all{{"PAIRS_TRADING_ROOT", stand_in_root().string()},
                                           {"ZOLT_SIM_ACCOUNTS", test_accounts_file().string()},
                                           {"ZOLT_SIM_NOW", std::to_string(kWednesdayUtc)},
                                           {"ZOLT_SIM_SEED", "7"},
                                           {"ZOLT_SIM_SPEED", "1"},
                                           {"ZOLT_SIM_CONNECT_MS", "0"},
                                           {"ZOLT_SIM_PUSH_MS", "100"},
                                           {"ZOLT_SIM_FAULTS", ""},
                                           {"ZOLT_SIM_TRACE", ""},
                                           {"ZOLT_SIM_LOG", ""}};
    // Applied after the defaults, so a key given by the test replaces the default and new keys are
    // added.
    for (auto &[k, v] : env) all[k] = v;
    platform::SpawnOptions options;
    options.executable = stand_in_executable();
    options.add_env = all;
    options.working_dir = stand_in_executable().parent_path();
    auto started = platform::spawn_process(options);
    if (!started.child) {
      // ADD_FAILURE marks the test as failed but does not leave it. The constructor returns with
      // no threads started and stdin_fd_ still -1.
      ADD_FAILURE() << "cannot start the bridge: " << started.error;
      return;
    }
    child_ = std::move(*started.child);
    stdin_fd_ = child_.take_stdin();
    int out = child_.take_stdout(), err = child_.take_stderr();
    // The threads use this object's mutex and containers, which are fully constructed by the time
    // the constructor body runs.
    reader_ = std::thread([this, out] { read_stdout(out); });
    stderr_reader_ = std::thread([this, err] { read_stderr(err); });
  }

  // The order matters. Closing stdin tells the bridge that input has ended, it then gets three
  // seconds to exit, and after that it is killed. The readers are joined last because their loops
  // end when the pipes close.
  ~SimBridge() {
    close_stdin();
    if (!child_.wait_for(3000ms)) child_.kill_and_reap();
    if (reader_.joinable()) reader_.join();
    if (stderr_reader_.joinable()) stderr_reader_.join();
  }

  // Sends a request with a fresh id (unless it has one) and returns that id.
  std::string send(json request) {
    // Generated ids run t1, t2 and so on within one bridge. A test that sets its own id should
    // stay clear of that pattern.
    if (!request.contains("id")) request["id"] = "t" + std::to_string(++next_id_);
    // An id that is not a string is returned as its json text, 7 as "7". take_line files replies
    // under string ids only, so wait_reply can find such a reply only if the bridge answers with a
    // string.
    std::string id = request["id"].is_string() ? request["id"].get<std::string>() : request["id"].dump();
    send_raw(request.dump());
    return id;
  }
  void send_raw(const std::string &line) {
    // The newline ends the request. dump() without indentation writes one line and escapes
    // newlines inside strings, so a request cannot split in two.
    std::string text = line + "\n";
    platform::write_all(stdin_fd_, text.data(), text.size());
  }

  std::optional<json> wait_reply(const std::string &id, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a reply that came in between send and this call
    // is found at once. It stays in replies_, and asking again finds it again.
    if (!changed_.wait_for(lock, limit, [&] { return replies_.count(id) > 0; })) return std::nullopt;
    return replies_.find(id)->second;
  }

  // Sends and waits; a missing reply fails the test and returns null.
  json call(json request, std::chrono::milliseconds limit = 5000ms) {
    // Read before the request is moved away, because the failure message needs it.
    std::string type = request.value("type", "");
    auto reply = wait_reply(send(std::move(request)), limit);
    if (!reply) {
      ADD_FAILURE() << "no reply to " << type;
      return nullptr;
    }
    return *reply;
  }
  // The `data` of a reply that must be ok.
  json ok_data(json request) {
    std::string type = request.value("type", "");
    json r = call(std::move(request));
    // A reply without an ok field counts as a failure. EXPECT lets the test go on, so a refused
    // reply without data gives the caller null.
    EXPECT_EQ(r.value("ok", false), true) << type << ": " << r.dump().substr(0, 400);
    return r.is_object() && r.contains("data") ? r["data"] : json();
  }
  std::string error_of(json request) {
    std::string type = request.value("type", "");
    json r = call(std::move(request));
    // The default is true here, the reverse of ok_data, so that a reply without an ok field fails
    // this check as well.
    EXPECT_EQ(r.value("ok", true), false) << type << " should be refused: " << r.dump().substr(0, 300);
    return r.is_object() ? r.value("error", "") : "";
  }

  void login_mt5() { ok_data(mt5_login()); }
  void login_mt4() { ok_data(mt4_login()); }

  // Returns a copy taken under the lock, since the stdout thread may append at the same moment.
  std::vector<json> pushes() {
    std::lock_guard lock(mutex_);
    return pushes_;
  }
  // Waits until `pred` holds for some push received so far.
  bool wait_push(const std::function<bool(const json &)> &pred, std::chrono::milliseconds limit = 5000ms) {
    // Every wake-up scans from the first push, so one received before the call counts too. pred
    // runs while mutex_ is held: it must not call pushes(), raw_lines() or the like, which would
    // lock the same mutex again.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto &p : pushes_)
        if (pred(p)) return true;
      return false;
    });
  }
  std::vector<std::string> raw_lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Above 1 when the bridge answered the same id more than once; wait_reply alone would not show
  // that.
  std::size_t reply_count(const std::string &id) {
    std::lock_guard lock(mutex_);
    return replies_.count(id);
  }
  std::size_t stderr_lines() {
    std::lock_guard lock(mutex_);
    return stderr_lines_;
  }

  void close_stdin() {
    // Setting the descriptor to -1 makes a second call harmless, so a test may close stdin itself
    // before the destructor does.
    if (stdin_fd_ >= 0) {
      platform::close_fd(stdin_fd_);
      stdin_fd_ = -1;
    }
  }
  std::optional<int> wait_exit(std::chrono::milliseconds limit) { return child_.wait_for(limit); }
  int pid() const { return child_.pid(); }

 private:
  // A read can end in the middle of a line or hold several. Reading "a\nb" hands over "a" and
  // keeps "b" in pending until its newline arrives.
  void read_stdout(int fd) {
    std::string pending;
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      // Zero is the end of the stream and a negative value an error; both end the thread's loop.
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0, nl;
      while ((nl = pending.find('\n', start)) != std::string::npos) {
        take_line(pending.substr(start, nl - start));
        start = nl + 1;
      }
      // Drops the lines already handed over in one step. Text still without a newline when the
      // stream ends is never passed on.
      pending.erase(0, start);
    }
    platform::close_fd(fd);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }

  void take_line(std::string line) {
    // With exceptions switched off, bad json gives a discarded value. A throw here would escape
    // the reader thread and end the whole test program.
    json j = json::parse(line, nullptr, false);
    std::lock_guard lock(mutex_);
    if (!j.is_discarded() && j.is_object()) {
      // A push is recognised by its type: the prefix push_ and at least one more character. This
      // is tested before the id, so a push that also carries an id is not filed as a reply.
      if (j.contains("type") && j["type"].is_string() && j["type"].get<std::string>().rfind("push_", 0) == 0 &&
          j["type"].get<std::string>().size() > 5)
        pushes_.push_back(j);
      else if (j.contains("id") && j["id"].is_string())
        replies_.emplace(j["id"].get<std::string>(), j);
    }
    // Every line is kept, including those that are not json. It happens under the same lock as the
    // filing above, so a waiter that sees a reply also finds its raw line.
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }

  // Reading without pause keeps the pipe from filling up, which would block the bridge on its next
  // write. Only the number of newlines is kept, not the text.
  void read_stderr(int fd) {
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == '\n') ++stderr_lines_;
    }
    platform::close_fd(fd);
  }

  platform::ChildProcess child_;
  int stdin_fd_ = -1;
  int next_id_ = 0;
  // Guards replies_, pushes_, lines_ and stderr_lines_, which the reader threads fill. next_id_
  // and stdin_fd_ are outside it, so requests should be sent from one thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  // A multimap, so that a second reply to an id is kept and can be counted instead of being lost.
  std::multimap<std::string, json> replies_;
  std::vector<json> pushes_;
  std::vector<std::string> lines_;
  std::size_t stderr_lines_ = 0;
  std::thread reader_, stderr_reader_;
};

// Order requests in the shape the terminal writes them.
inline json market_order(const std::string &account, const std::string &symbol, double volume, const std::string &side,
                         json sl = nullptr, json tp = nullptr, int64_t magic = 0, const std::string &comment = "ZOLT") {
  // The null price marks a market order; pending_order fills it in. sl and tp stay null when no
  // stop is wanted.
  return json{{"type", "order_send"},
              {"order",
               {{"accountId", account}, {"symbol", symbol}, {"volume", volume}, {"side", side}, {"price", nullptr},
                {"sl", sl}, {"tp", tp}, {"comment", comment}, {"magic", magic}}}};
}

inline json pending_order(const std::string &account, const std::string &symbol, double volume,
                          const std::string &order_type, double price, json sl = nullptr, json tp = nullptr) {
  // The side follows from the start of the type: SELL_LIMIT gives SELL, and whatever does not
  // begin with SELL gives BUY. An unsupported type thus still gets a side and is refused for its
  // type.
  json o = market_order(account, symbol, volume, order_type.find("SELL") == 0 ? "SELL" : "BUY", sl, tp);
  o["order"]["orderType"] = order_type;
  o["order"]["price"] = price;
  return o;
}

// The side is that of the open position, not of the closing deal: a BUY position is closed with
// BUY. A volume of 0 asks for all that is left, and close_by names an opposite position to net
// against.
inline json close_request(const std::string &account, int64_t ticket, const std::string &symbol, double volume,
                          const std::string &side, json close_by = nullptr) {
  return json{{"type", "order_close"},
              {"close",
               {{"accountId", account}, {"ticket", ticket}, {"symbol", symbol}, {"volume", volume}, {"side", side},
                {"price", nullptr}, {"comment", "ZOLT_CLOSE"}, {"closeByTicket", close_by}}}};
}

// A row of `rows` with this ticket, or null.
inline json row_with_ticket(const json &rows, int64_t ticket) {
  // Returns a copy of the first match. A ticket closed in parts has several history rows, so
  // counting them needs a loop of its own. Null rows simply give null.
  for (const auto &r : rows)
    if (r.value("ticket", int64_t{0}) == ticket) return r;
  return nullptr;
}

}  // namespace zolt::sim_test
