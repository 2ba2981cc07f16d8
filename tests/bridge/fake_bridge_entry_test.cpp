// A scripted stand-in for the trading bridge, for faults the shared stand-in does not offer. The
// test binary runs it when started through the script that BridgeHarness installs as the bridge
// executable (ZOLT_FAKE_BRIDGE=1 in its environment). It reads its script from
// $PAIRS_TRADING_ROOT/fake-bridge.json and appends every line it receives to
// $PAIRS_TRADING_ROOT/trace.log and its process id to launches.log.
//
// Script keys:
//   rules:    [{type, nth (1-based count of that type in this child; 0 = every), launch (n-th
//             child only; 0 = every), action, ms, error, reply, lines}]
//             actions: "hang", "delay", "exit", "error", "reply" (the given object plus the id),
//             "raw" (write `lines` instead of a reply), "exit_after" (reply, then exit),
//             "await_gate" (answer, with `reply` when given, once the file `gate` under the root
//             exists; default name "release")
//   sessions: account ids listed by "status" at the start
//   connect:  object merged into the data of a connect_mt5 reply ({"connected": false}, ...)
//   gate:     a file name under the root; standard input is not read until it exists
//   shuffle:  hold the first N replies and send them in shuffled order
//   pushes:   quote pushes written after each push_sub reply, per symbol
//   stderr_echo_password: write the login's password on standard error (tests of masking)
#include "app/json.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using zolt::json;
namespace fs = std::filesystem;

std::mutex out_mu;

void write_fd(int fd, const std::string &text) {
  std::lock_guard lock(out_mu);
  const char *p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) std::_Exit(9);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void write_line(const json &j) { write_fd(1, j.dump() + "\n"); }

struct Fake {
  fs::path root;
  json script = json::object();
  int launch = 0;
  std::map<std::string, int> seen;
  std::set<std::string> sessions;
  std::vector<json> held;
  std::size_t shuffle = 0;
  std::mutex mu;

  const json *rule_for(const std::string &type, int count) const {
    if (!script.contains("rules")) return nullptr;
    for (const auto &r : script["rules"]) {
      if (r.value("type", "") != type) continue;
      int nth = r.value("nth", 0), only_launch = r.value("launch", 0);
      if (nth && nth != count) continue;
      if (only_launch && only_launch != launch) continue;
      return &r;
    }
    return nullptr;
  }

  json default_reply(const json &req, const std::string &type) {
    json data = {{"type", type}, {"echo", req}};
    std::lock_guard lock(mu);
    if (type == "status") {
      data["sessions"] = json(std::vector<std::string>(sessions.begin(), sessions.end()));
    } else if (type == "connect_mt5") {
      const json &acc = req.value("account", json::object());
      std::string key = acc.value("accountId", "");
      if (key.empty()) key = acc.value("platform", "MT5") + ":" + acc.value("server", "") + ":" + acc.value("login", "");
      data = {{"accountId", key}, {"connected", true}};
      if (script.contains("connect")) data.update(script["connect"]);
      if (data["connected"] == true) sessions.insert(key);
    } else if (type == "disconnect") {
      if (req.contains("accountId")) sessions.erase(req["accountId"].get<std::string>());
      else sessions.clear();
    } else if (type == "ping") {
      data["pong"] = true;
      data["pingMs"] = 1;
      data["root"] = std::getenv("PAIRS_TRADING_ROOT");
      data["cwd"] = fs::current_path().string();
      data["pid"] = ::getpid();
    }
    return {{"id", req.value("id", "")}, {"ok", true}, {"data", data}};
  }

  void send_reply(json reply) {
    std::unique_lock lock(mu);
    if (shuffle > 0) {
      held.push_back(std::move(reply));
      if (held.size() < shuffle) return;
      std::mt19937 rng(42);
      std::shuffle(held.begin(), held.end(), rng);
      auto out = std::move(held);
      held.clear();
      shuffle = 0;
      lock.unlock();
      for (auto &r : out) write_line(r);
      return;
    }
    lock.unlock();
    write_line(reply);
  }

  void after_reply(const json &req, const std::string &type) {
    if (type != "push_sub" || !script.contains("pushes")) return;
    int count = script["pushes"].get<int>();
    for (const auto &symbol : req.value("symbols", json::array()))
      for (int i = 0; i < count; ++i)
        write_line({{"type", "push_quote"}, {"accountId", req.value("accountId", "")}, {"symbol", symbol},
                    {"bid", 1.1}, {"ask", 1.2}, {"seq", i}});
  }

  void handle(const std::string &line) {
    {
      std::ofstream trace(root / "trace.log", std::ios::app);
      trace << line << "\n";
    }
    json req = json::parse(line, nullptr, false);
    if (!req.is_object()) return;
    const std::string type = req.value("type", "");
    int count;
    {
      std::lock_guard lock(mu);
      count = ++seen[type];
    }
    if (type == "connect_mt5" && script.value("stderr_echo_password", false))
      write_fd(2, "login attempt password=" + req["account"].value("password", "") + "\n");
    const json *rule = rule_for(type, count);
    const std::string action = rule ? rule->value("action", "") : "";
    if (action == "hang") return;
    if (action == "exit") std::_Exit(3);
    if (action == "raw") {
      for (const auto &l : (*rule)["lines"]) write_fd(1, l.get<std::string>() + "\n");
      return;
    }
    json reply;
    if (action == "error") {
      reply = {{"id", req.value("id", "")}, {"ok", false}};
      if (rule->contains("error")) reply["error"] = (*rule)["error"];
      if (rule->value("echo_password", false))
        reply["error"] = "bad password " + req["account"].value("password", "");
    } else if (action == "reply" || (action == "await_gate" && rule->contains("reply"))) {
      reply = (*rule)["reply"];
      reply["id"] = req.value("id", "");
    } else {
      reply = default_reply(req, type);
    }
    if (action == "await_gate") {
      const fs::path gate = root / rule->value("gate", "release");
      std::thread([this, reply, gate] {
        while (!fs::exists(gate)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        send_reply(reply);
      }).detach();
      return;
    }
    if (action == "delay") {
      int ms = rule->value("ms", 0);
      std::thread([this, reply, ms, req, type] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        send_reply(reply);
        after_reply(req, type);
      }).detach();
      return;
    }
    send_reply(reply);
    after_reply(req, type);
    if (action == "exit_after") std::_Exit(4);
  }

  int run() {
    const char *r = std::getenv("PAIRS_TRADING_ROOT");
    if (!r) return 2;
    root = r;
    {
      std::ifstream in(root / "fake-bridge.json");
      if (in) script = json::parse(in, nullptr, false);
      if (!script.is_object()) script = json::object();
    }
    {
      std::ifstream in(root / "launches.log");
      std::string l;
      while (std::getline(in, l)) ++launch;
      ++launch;
      std::ofstream out(root / "launches.log", std::ios::app);
      out << ::getpid() << "\n";
    }
    for (const auto &s : script.value("sessions", json::array())) sessions.insert(s.get<std::string>());
    shuffle = script.value("shuffle", 0);
    if (script.contains("gate")) {
      while (!fs::exists(root / script["gate"].get<std::string>()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string buffer;
    char chunk[65536];
    while (true) {
      ssize_t n = ::read(0, chunk, sizeof chunk);
      if (n <= 0) return 0;
      buffer.append(chunk, static_cast<std::size_t>(n));
      std::size_t pos;
      while ((pos = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, pos);
        buffer.erase(0, pos + 1);
        handle(line);
      }
    }
  }
};

// Runs before the tests' main when this binary was started as the fake bridge.
const bool kStartedAsFakeBridge = [] {
  if (!std::getenv("ZOLT_FAKE_BRIDGE")) return false;
  static Fake fake;
  std::_Exit(fake.run());
}();

}  // namespace
