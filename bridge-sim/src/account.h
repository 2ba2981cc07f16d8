// One broker account: its balance, open positions, pending orders, closed deals and cash flow, and
// the trading operations on them. Hedging: every order opens its own position. Market orders fill
// at the ask (buy) or bid (sell); stops, take-profits and pending orders trigger on the first quote
// that reaches their level. Every public member takes the account's own lock, so callers may come
// from any thread; the bridge still runs one account's trading requests one after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "accounts_config.h"
#include "market.h"
#include "outcome.h"

namespace zolt::sim {

enum class PendingKind { BuyLimit, SellLimit, BuyStop, SellStop };

struct Position {
  int64_t ticket = 0;
  const SymbolSpec *symbol_info = nullptr;
  std::string symbol;  // the broker's name
  bool buy = true;
  double volume = 0, open_price = 0, sl = 0, tp = 0;
  int64_t open_ms = 0;  // wall
  std::string comment;
  int64_t magic = 0;
};

struct PendingOrder {
  int64_t ticket = 0;
  const SymbolSpec *symbol_info = nullptr;
  std::string symbol;
  PendingKind kind = PendingKind::BuyLimit;
  double volume = 0, price = 0, sl = 0, tp = 0;
  int64_t placed_ms = 0;
  std::string comment;
  int64_t magic = 0;
};

struct ClosedDeal {
  int64_t ticket = 0;       // the position's ticket (MT4: the order that was closed)
  int64_t deal = 0;         // the closing deal's own ticket
  int64_t position_id = 0;
  const SymbolSpec *symbol_info = nullptr;
  std::string symbol;
  bool buy = true;
  double volume = 0, open_price = 0, close_price = 0, sl = 0, tp = 0;
  int64_t open_ms = 0, close_ms = 0;
  double swap = 0, commission = 0, profit = 0;
  std::string comment;        // the position's
  std::string close_comment;  // the closing request's (empty for stops, take-profits and close-by)
  int64_t magic = 0;
  std::string reason;  // "client", "sl", "tp", "close_by"
};

struct CashflowEntry {
  int64_t ticket = 0;
  int64_t time_ms = 0;  // wall
  bool deposit = true;
  double amount = 0;
  std::string method, comment;
};

class Account {
 public:
  Account(AccountConfig config, Market &market, std::atomic<int64_t> &tickets, uint64_t seed);

  const AccountConfig &config() const { return config_; }
  bool is_mt5() const { return config_.platform == "MT5"; }

  Outcome send_order(const json &order);
  Outcome modify_order(const json &modify);
  Outcome close_position(const json &close);
  Outcome close_all(const std::string &symbol);  // blank: every symbol
  Outcome delete_order(const json &order);

  json positions_data();
  json pending_data();
  json history_data(int days);
  json summary_data(bool include_cashflow);
  json position_rows();

  // Carries out every stop-loss, take-profit and pending order reached since the last call. True when
  // the open positions changed.
  bool apply_triggers();
  // Counts changes of the open positions (opened, closed, changed stops); drives position pushes.
  uint64_t positions_version();

 private:
  double profit_of(const Position &p, double close_price, int64_t at_ms) const;
  double swap_of(const SymbolSpec &symbol_info, bool buy, double volume, int64_t open_ms, int64_t until_ms) const;
  double margin_of(const Position &p, int64_t at_ms) const;
  double commission_of(const SymbolSpec &symbol_info, double volume) const;
  double balance_locked() const;
  json position_row(const Position &p, int64_t now_ms) const;
  // Closes `volume` of the position at index `i` at `price`; returns the deal written to history.
  // `reopened` receives the ticket of an MT4 remainder (0 when none).
  ClosedDeal close_part(std::size_t i, double volume, double price, int64_t at_ms, const std::string &reason,
                        int64_t *reopened = nullptr);
  void seed_history(uint64_t seed);
  void book_file_history(int64_t start_wall_ms);
  int64_t next_ticket() { return tickets_.fetch_add(1); }

  AccountConfig config_;
  Market &market_;
  std::atomic<int64_t> &tickets_;
  std::mutex mutex_;
  std::vector<Position> positions_;
  std::vector<PendingOrder> pending_;
  std::vector<ClosedDeal> history_;
  std::vector<CashflowEntry> cashflow_;
  int64_t last_trigger_check_ms_ = 0;
  uint64_t positions_version_ = 0;
};

std::string pending_kind_name(PendingKind kind);  // "BUY_LIMIT", ...

}  // namespace zolt::sim
