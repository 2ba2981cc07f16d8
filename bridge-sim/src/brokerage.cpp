/*
 * Plays the part of a broker's login desk: it checks logins against the configured accounts and
 * keeps a map of live sessions, each with its access points and the index of the one in use. The
 * constructor builds the accounts, connect matches one and stores a session, and the lookup, scan
 * and switch methods then find that session by its trimmed id. The session map is read and written
 * only under mutex_, while the account list is filled in the constructor and not changed
 * afterwards, so it is read without the lock.
 */
#include "brokerage.h"

#include <chrono>
#include <thread>

#include "log.h"
#include "password.h"
#include "request_fields.h"

namespace zolt::sim {

namespace {

// Tickets start high enough to look like a broker's and never repeat within a run.
constexpr int64_t kFirstTicket = 50'000'001;

bool same_text_ignoring_case(const std::string &a, const std::string &b) {
  return upper_copy(trim_copy(a)) == upper_copy(trim_copy(b));
}

// Mixes in one byte at a time and lets the unsigned product wrap. The result depends on the text
// alone, so an access point keeps the same base latency from run to run.
uint64_t text_hash(const std::string &text) {
  uint64_t h = 1469598103934665603ull;
  // Reading as unsigned char keeps bytes above 127 from being sign-extended before the xor.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool split_access(const std::string &access, std::string &host, int64_t &port) {
  // Searching from the right makes the last colon the separator, so a host that itself holds
  // colons stays whole: "a:b:443" gives host "a:b" and port 443.
  std::size_t colon = access.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = access.substr(0, colon);
  try {
    // stoll throws on text without a leading number and on overflow; both count as a bad access
    // point. The host has already been written by then, so callers must not use it after a false
    // result.
    port = std::stoll(access.substr(colon + 1));
  } catch (...) {
    return false;
  }
  return port > 0 && port <= 65535;
}

}  // namespace

Brokerage::Brokerage(std::vector<AccountConfig> configs, std::string config_error, Market &market, uint64_t seed,
                     std::filesystem::path root, int connect_delay_ms)
    : market_(market), root_(std::move(root)), connect_delay_ms_(connect_delay_ms),
      config_error_(std::move(config_error)) {
  // Set before the loop, because every Account is constructed with tickets_.
  tickets_ = kFirstTicket;
  for (auto &c : configs) accounts_.push_back(std::make_unique<Account>(std::move(c), market_, tickets_, seed));
}

std::filesystem::path Brokerage::component_path(const std::string &platform) const {
  std::filesystem::path dir = root_ / "DLL_New";
  std::filesystem::path preferred = dir / (platform == "MT4" ? "MicroZOLTNet1.so" : "MicroZOLTNet2.so");
  std::filesystem::path other = dir / (platform == "MT4" ? "MT4ServerAPI.so" : "mt5api.so");
  // The error_code overloads report a missing folder as "not a file" instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_regular_file(preferred, ec)) return preferred;
  if (std::filesystem::is_regular_file(other, ec)) return other;
  // With neither file present the preferred path is still returned, so that connect can name the
  // file it wanted in its message.
  return preferred;
}

// Checks run from cheap to costly: the form of the request, the component file, the account, then
// the password. Nothing is stored until all have passed, so a refused login leaves an existing
// session with the same id as it was.
Outcome Brokerage::connect(const json &login) {
  if (!login.is_object()) return Outcome::failure("connect_mt5 缺少 account 对象");
  std::string platform = upper_copy(trim_copy(field_text(login, "platform").value_or("")));
  std::string server = trim_copy(field_text(login, "server").value_or(""));
  std::string number = trim_copy(field_text(login, "login").value_or(""));
  std::string password = field_text(login, "password").value_or("");
  if (platform != "MT4" && platform != "MT5") return Outcome::failure("不支持的平台: " + platform);
  if (server.empty()) return Outcome::failure("登录参数缺少 server");
  if (number.empty()) return Outcome::failure("登录参数缺少 login");
  // Only the blank test trims the password; verification gets it exactly as sent, since spaces may
  // belong to it.
  if (trim_copy(password).empty()) return Outcome::failure("密码不能为空");
  std::error_code ec;
  std::filesystem::path component = component_path(platform);
  if (!std::filesystem::is_regular_file(component, ec))
    return Outcome::failure(platform + " 组件缺失: " + component.string() + "，无法登录 " + platform + " 账户");
  // A configuration error blocks logins only when no account was loaded at all; otherwise the
  // loaded ones stay usable.
  if (!config_error_.empty() && accounts_.empty()) return Outcome::failure("账户配置不可用: " + config_error_);

  std::string group = trim_copy(field_text(login, "serverGroup").value_or(""));
  Account *account = nullptr;
  for (const auto &a : accounts_) {
    const AccountConfig &c = a->config();
    // Platform and login number must match exactly, while the configured server may equal either
    // the server or the serverGroup of the request. The loop has no break, so the last matching
    // account wins.
    if (c.platform == platform && c.login == number &&
        (same_text_ignoring_case(c.server, server) || (!group.empty() && same_text_ignoring_case(c.server, group))))
      account = a.get();
  }
  // One answer for an unknown account and a wrong password, as brokers give.
  const std::string refused = "登录失败：账号、密码或服务器不正确（" + platform + " " + number + "@" + server + "）";
  if (!account) {
    log_line("login refused for " + platform + " " + number + "@" + server + ": unknown account");
    return Outcome::failure(refused);
  }
  if (!verify_password(password, account->config().password_hash)) {
    log_line("login refused for " + platform + " " + number + "@" + server + ": wrong password");
    return Outcome::failure(refused);
  }
  // The delay applies only to accepted logins and is slept before the lock is taken, so other
  // sessions stay reachable meanwhile.
  if (connect_delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(connect_delay_ms_));

  Session s;
  s.account = account;
  std::string wanted = trim_copy(field_text(login, "accountId").value_or(""));
  s.id = wanted.empty() ? account->config().account_id() : wanted;
  // Access points come from the first source that yields one: valid onlineAccess entries, then
  // host and port, then the account's configuration, then a name made from the server. The list is
  // therefore never empty, which the [0] below and the indexing in ping_ms rely on.
  if (auto list = field_text_list(login, "onlineAccess")) {
    for (auto &p : *list) {
      std::string host;
      int64_t port;
      if (split_access(trim_copy(p), host, port)) s.access_points.push_back(trim_copy(p));
    }
  }
  std::string host = trim_copy(field_text(login, "host").value_or(""));
  if (s.access_points.empty() && !host.empty()) {
    int64_t port = field_integer(login, "port").value_or(443);
    s.access_points.push_back(host + ":" + std::to_string(port));
  }
  if (s.access_points.empty()) s.access_points = account->config().access_points;
  if (s.access_points.empty()) s.access_points.push_back(upper_copy(server) + ".zoltsim.local:443");
  s.since_utc_ms = market_.clock().utc_ms();
  {
    std::lock_guard lock(mutex_);
    // Logging in again under the same id replaces the old session, which also resets its chosen
    // access point to the first.
    sessions_[s.id] = s;
  }
  log_line("session " + s.id + " logged in via " + s.access_points[0]);
  const AccountConfig &c = account->config();
  json access = json::array();
  for (const auto &p : s.access_points) access.push_back(p);
  return Outcome::success(json{{"accountId", s.id},
                               {"connected", true},
                               {"platform", c.platform},
                               {"server", c.server},
                               {"login", c.login},
                               {"name", c.name},
                               {"company", c.company},
                               {"broker", c.company},
                               {"currency", c.currency},
                               {"leverage", c.leverage},
                               {"symbolSuffix", c.symbol_suffix},
                               {"access", s.access_points[0]},
                               {"onlineAccess", access}});
}

std::vector<std::string> Brokerage::disconnect(const std::string &id) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ended;
  std::string key = trim_copy(id);
  // A blank id ends everything, so the keys are copied out before the map is cleared. An unknown
  // id gives an empty list.
  if (key.empty()) {
    for (const auto &[k, _] : sessions_) ended.push_back(k);
    sessions_.clear();
  } else if (sessions_.erase(key)) {
    ended.push_back(key);
  }
  return ended;
}

std::vector<std::string> Brokerage::session_ids() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto &[k, _] : sessions_) ids.push_back(k);
  return ids;
}

// Returns a copy, so the caller can go on using it after the lock is released, even if the session
// is ended or switched. The account pointer inside stays good as long as the Brokerage lives.
std::optional<Session> Brokerage::session(const std::string &id) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(trim_copy(id));
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Brokerage::sessions_of(const Account *account) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto &[k, s] : sessions_)
    if (s.account == account) ids.push_back(k);
  return ids;
}

// Takes no lock, so access_switch can call it while holding mutex_. The session's current index
// must lie within its access points.
int Brokerage::ping_ms(const Session &session) const {
  const std::string &access = session.access_points[session.current];
  uint64_t base = text_hash(access);
  // The clock divided by 5000 changes once per five simulated seconds, and the wobble with it. The
  // sum ranges from 12 + 0 + 0 = 12 to 12 + 89 + 8 = 109 ms.
  uint64_t wobble = text_hash(access + std::to_string(market_.clock().utc_ms() / 5000));
  return 12 + static_cast<int>(base % 90) + static_cast<int>(wobble % 9);
}

Outcome Brokerage::access_scan(const std::string &id) {
  std::optional<Session> s = session(id);
  if (!s) return Outcome::failure("账户会话未连接: " + trim_copy(id));
  json rows = json::array();
  for (std::size_t i = 0; i < s->access_points.size(); ++i) {
    // ping_ms measures the current access point, so each row asks it through a copy with a
    // different index; the stored session is not switched.
    Session probe = *s;
    probe.current = i;
    std::string host;
    int64_t port = 0;
    split_access(s->access_points[i], host, port);
    rows.push_back(json{{"access", s->access_points[i]},
                        {"host", host},
                        {"port", port},
                        {"pingMs", ping_ms(probe)},
                        {"current", i == s->current}});
  }
  return Outcome::success(json{{"accountId", s->id}, {"rows", rows}, {"current", s->access_points[s->current]}});
}

Outcome Brokerage::access_switch(const std::string &id, const std::string &host, int64_t port) {
  std::string h = trim_copy(host);
  if (h.empty()) return Outcome::failure("未指定接入点 host");
  if (port <= 0 || port > 65535) return Outcome::failure("接入点端口无效: " + std::to_string(port));
  // Held to the end because s refers into the map. Calling session() from here would lock the same
  // non-recursive mutex twice.
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(trim_copy(id));
  if (it == sessions_.end()) return Outcome::failure("账户会话未连接: " + trim_copy(id));
  Session &s = it->second;
  std::string access = h + ":" + std::to_string(port);
  // The size serves as "not found". If it is unchanged after the search, the push_back below makes
  // that very index valid, so a new access point is added and a known one is reused.
  std::size_t index = s.access_points.size();
  for (std::size_t i = 0; i < s.access_points.size(); ++i)
    if (same_text_ignoring_case(s.access_points[i], access)) index = i;
  if (index == s.access_points.size()) s.access_points.push_back(access);
  s.current = index;
  log_line("session " + s.id + " switched to " + access);
  return Outcome::success(json{{"accountId", s.id}, {"access", s.access_points[index]}, {"host", h},
                               {"port", port}, {"connected", true}, {"pingMs", ping_ms(s)}});
}

}  // namespace zolt::sim
