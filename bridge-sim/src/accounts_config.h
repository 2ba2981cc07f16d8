// The accounts the simulated broker knows, read from its configuration file (accounts.json in the
// bridge folder, or the file named by ZOLT_SIM_ACCOUNTS). Passwords are stored there only as salted
// hashes (see password.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "symbols.h"

namespace zolt::sim {

struct CashflowConfig {
  std::string time;  // "YYYY-MM-DD HH:MM:SS", server wall clock
  bool deposit = true;
  double amount = 0;
  std::string method = "Bank Transfer";
  std::string comment;
};

// A time in the accounts file: a server wall-clock text, or seconds from where the simulated clock
// starts (negative: before it), so a test can place trades on "today" whatever clock it runs under.
struct FileTime {
  std::string text;           // "YYYY-MM-DD HH:MM:SS", server wall clock
  double from_start_s = 0;    // used when `text` is empty
};

// A closed trade written out in the accounts file, with the result it had.
struct ClosedTradeConfig {
  std::string symbol;         // broker or canonical name; checked against the catalog on loading
  bool buy = true;
  double volume = 0;
  FileTime open_time, close_time;
  std::optional<double> open_price, close_price;  // absent: what the price series quoted then
  double profit = 0;          // gross, the price move alone
  double swap = 0, commission = 0;
  std::string comment;
  int64_t magic = 0;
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
  std::vector<SymbolAlias> symbol_aliases;  // extra names listed after the catalogue's
  std::vector<std::string> symbols_unlisted;  // catalogue names (upper case) the listing leaves out
  double commission_per_lot = 0;      // charged when a forex or metal position closes
  std::vector<std::string> access_points;  // "host:port"
  std::string registration;           // "YYYY-MM-DD"
  std::vector<CashflowConfig> cashflow;
  int seed_trades = 0;                // closed trades made up for the last 30 days at start
  std::vector<ClosedTradeConfig> history;  // closed trades given in the file

  std::string account_id() const { return platform + ":" + server + ":" + login; }
};

struct AccountsFile {
  std::vector<AccountConfig> accounts;
  std::string error;  // empty when the file was read
};

AccountsFile load_accounts(const std::filesystem::path &path);

}  // namespace zolt::sim
