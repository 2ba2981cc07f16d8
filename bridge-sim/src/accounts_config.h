// The accounts the simulated broker knows, read from its configuration file (accounts.json in the
// bridge folder, or the file named by ZOLT_SIM_ACCOUNTS). Passwords are stored there only as salted
// hashes (see password.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zolt::sim {

struct CashflowConfig {
  std::string time;  // "YYYY-MM-DD HH:MM:SS", server wall clock
  bool deposit = true;
  double amount = 0;
  std::string method = "Bank Transfer";
  std::string comment;
};

struct AccountConfig {
  std::string platform;  // "MT4" or "MT5"
  std::string server;
  std::string login;
  std::string password_hash;
  std::string name;
  std::string company;
  std::string currency = "USD";
  int leverage = 100;
  std::string symbol_suffix;          // appended to every symbol name, e.g. "m" for EURUSDm
  double commission_per_lot = 0;      // charged when a forex or metal position closes
  std::vector<std::string> access_points;  // "host:port"
  std::string registration;           // "YYYY-MM-DD"
  std::vector<CashflowConfig> cashflow;
  int seed_trades = 0;                // closed trades made up for the last 30 days at start

  std::string account_id() const { return platform + ":" + server + ":" + login; }
};

struct AccountsFile {
  std::vector<AccountConfig> accounts;
  std::string error;  // empty when the file was read
};

AccountsFile load_accounts(const std::filesystem::path &path);

}  // namespace zolt::sim
