// The accounts of the simulated broker and the sessions logged in to them. A session is what a
// login (connect_mt5) creates: it is keyed by the caller's account id and lasts until a disconnect
// or the bridge's exit. MT5 logins need the MT5 component in the bridge folder, MT4 logins the MT4
// one, as a real bridge needs its broker client libraries.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account.h"
#include "accounts_config.h"
#include "market.h"
#include "outcome.h"

namespace zolt::sim {

struct Session {
  std::string id;
  Account *account = nullptr;
  std::vector<std::string> access_points;  // "host:port"
  std::size_t current = 0;
  int64_t since_utc_ms = 0;
};

class Brokerage {
 public:
  Brokerage(std::vector<AccountConfig> configs, std::string config_error, Market &market, uint64_t seed,
            std::filesystem::path root, int connect_delay_ms);

  Outcome connect(const json &login);
  // Ends the session of `id`, or every session when `id` is blank; the ids that were ended.
  std::vector<std::string> disconnect(const std::string &id);
  std::vector<std::string> session_ids();
  std::optional<Session> session(const std::string &id);
  // The session ids that trade on `account` (an account may be logged in under several ids).
  std::vector<std::string> sessions_of(const Account *account);
  Outcome access_scan(const std::string &id);
  Outcome access_switch(const std::string &id, const std::string &host, int64_t port);
  // A latency for the session's access point, steady for a few seconds at a time.
  int ping_ms(const Session &session) const;

  const std::vector<std::unique_ptr<Account>> &accounts() const { return accounts_; }
  // The component file the platform needs, whether it exists and where it was looked for.
  std::filesystem::path component_path(const std::string &platform) const;

 private:
  Market &market_;
  std::filesystem::path root_;
  int connect_delay_ms_;
  std::string config_error_;
  std::atomic<int64_t> tickets_{0};
  std::vector<std::unique_ptr<Account>> accounts_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;
};

}  // namespace zolt::sim
