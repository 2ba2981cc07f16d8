/*
 * Keeps one simulated trading account: its cash flow, closed deals, open positions and pending
 * orders, and renders them as JSON rows and totals. Construction books the cash flow, then
 * generated trades, then the trades given in the config, taking ticket numbers from a counter
 * passed in by reference. Balance is never stored; it is summed from cash flow and closed deals on
 * request, while floating profit, swap and margin are priced from the market at the moment asked
 * for. The public readers lock the account's mutex and read the clock once, so the figures in one
 * reply belong together.
 */
#include "account.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clock.h"
#include "order_rules.h"

namespace zolt::sim {

namespace {

constexpr int64_t kDayMs = 86400000;

// Rounds toward minus infinity where plain division rounds toward zero, so times before the epoch
// land in the right day: -1 ms over a day's length gives -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Halves round away from zero, on both sides: -0.125 becomes -0.13.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Scrambles 64 bits using wrapping unsigned arithmetic, so results are the same on every run. The
// addition comes first because zero would otherwise pass through the shifts and multiplications
// unchanged.
uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them into 0 up to but not
// including 1.
double unit(uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

// Reads the characters as unsigned, so non-ASCII text hashes alike whether or not plain char is
// signed.
uint64_t text_hash(const std::string &text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string pending_kind_name(PendingKind kind) {
  switch (kind) {
    case PendingKind::BuyLimit: return "BUY_LIMIT";
    case PendingKind::SellLimit: return "SELL_LIMIT";
    case PendingKind::BuyStop: return "BUY_STOP";
    case PendingKind::SellStop: return "SELL_STOP";
  }
  // Reached only by a value outside the four enumerators.
  return "BUY_LIMIT";
}

Account::Account(AccountConfig config, Market &market, std::atomic<int64_t> &tickets, uint64_t seed)
    : config_(std::move(config)), market_(market), tickets_(tickets) {
  for (const auto &f : config_.cashflow) {
    CashflowEntry e;
    e.ticket = next_ticket();
    // A time that cannot be parsed becomes 0, the epoch; the entry still counts in the balance.
    e.time_ms = wall_ms_of_text(f.time).value_or(0);
    e.deposit = f.deposit;
    e.amount = f.amount;
    e.method = f.method;
    e.comment = f.comment.empty() ? (f.deposit ? "Deposit" : "Withdrawal") : f.comment;
    cashflow_.push_back(e);
  }
  // Generated trades come before the configured ones, so they take the lower tickets. The second
  // call then sorts the combined history.
  seed_history(seed);
  book_file_history(market_.wall_ms());
  last_trigger_check_ms_ = market_.wall_ms();
}

// The closed trades the accounts file gives, booked with exactly the results it gives (prices it
// leaves out come from the series), so tests can fix a day's result to the cent.
void Account::book_file_history(int64_t start_wall_ms) {
  if (config_.history.empty()) return;
  // Text takes precedence over the offset. Without text, the time is relative to the account's
  // start: an offset of -3600 s means one hour before it.
  auto at = [&](const FileTime &t) {
    if (!t.text.empty()) return wall_ms_of_text(t.text).value_or(0);
    return start_wall_ms + static_cast<int64_t>(std::llround(t.from_start_s * 1000));
  };
  std::vector<const ClosedTradeConfig *> trades;
  for (const auto &t : config_.history) trades.push_back(&t);
  // Tickets grow with the open time, as a broker's would.
  std::stable_sort(trades.begin(), trades.end(),
                   [&](const ClosedTradeConfig *a, const ClosedTradeConfig *b) { return at(a->open_time) < at(b->open_time); });
  for (const ClosedTradeConfig *t : trades) {
    auto resolved = resolve_symbol(t->symbol, config_.symbol_suffix, config_.symbol_aliases);
    if (!resolved) continue;  // the loader refuses such a file
    ClosedDeal d;
    // Two numbers are drawn per trade, first for the position and then for the deal that closed
    // it.
    d.ticket = next_ticket();
    d.deal = next_ticket();
    d.position_id = d.ticket;
    d.symbol_info = resolved->symbol_info;
    d.symbol = resolved->broker_name;
    d.buy = t->buy;
    d.volume = t->volume;
    d.open_ms = at(t->open_time);
    // A close time earlier than the open is raised to the open, so the holding time is never
    // negative.
    d.close_ms = std::max(d.open_ms, at(t->close_time));
    Quote open_q = market_.quote(*d.symbol_info, d.open_ms), close_q = market_.quote(*d.symbol_info, d.close_ms);
    // A buy opens at the ask and closes at the bid, a sell the reverse. Prices filled in here do
    // not affect the profit, which is copied from the config.
    d.open_price = t->open_price.value_or(d.buy ? open_q.ask : open_q.bid);
    d.close_price = t->close_price.value_or(d.buy ? close_q.bid : close_q.ask);
    d.profit = t->profit;
    d.swap = t->swap;
    d.commission = t->commission;
    d.comment = t->comment;
    d.magic = t->magic;
    d.reason = "client";
    history_.push_back(d);
  }
  // Puts generated and configured trades into one sequence by close time, which history_data walks
  // backwards. Trades closing at the same instant keep their booking order.
  std::stable_sort(history_.begin(), history_.end(),
                   [](const ClosedDeal &a, const ClosedDeal &b) { return a.close_ms < b.close_ms; });
}

// A month of made-up closed trades, priced from the same series the charts show, so a new demo
// account has a history and statistics to look at. Deterministic for a seed and start time.
void Account::seed_history(uint64_t seed) {
  if (config_.seed_trades <= 0) return;
  // Each name must be one that find_canonical knows, because the loop dereferences its result
  // directly.
  static const char *kNames[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "US30", "BTCUSD", "AUDUSD", "NAS100"};
  const int64_t now = market_.wall_ms();
  // Mixing in the account id gives accounts with the same seed different trades.
  uint64_t h = mix(seed ^ text_hash(config_.account_id()));
  struct Draft {
    const SymbolSpec *symbol_info;
    bool buy;
    double volume;
    int64_t open_ms, close_ms;
  };
  std::vector<Draft> drafts;
  for (int i = 0; i < config_.seed_trades; ++i) {
    // Every random choice advances the same chain, so adding, removing or reordering a draw
    // changes all the trades after it.
    h = mix(h);
    const SymbolSpec *symbol_info = find_canonical(kNames[h % (sizeof kNames / sizeof kNames[0])]);
    h = mix(h);
    // Opens fall from 30 days ago to just under 1 day ago, before the move to a trading minute.
    int64_t open_ms = now - 30 * kDayMs + static_cast<int64_t>(unit(h) * 29 * kDayMs);
    open_ms = last_trading_minute(*symbol_info, minute_of(open_ms)) * kMinuteMs + 15000;
    h = mix(h);
    // Squaring the draw favours short holds: a draw of 0.5 gives a quarter of two days, 12 hours,
    // plus the 5-minute minimum.
    int64_t hold = 300000 + static_cast<int64_t>(unit(h) * unit(h) * 2 * kDayMs);
    int64_t close_ms = last_trading_minute(*symbol_info, minute_of(open_ms + hold)) * kMinuteMs + 45000;
    // Moving both times to trading minutes can put the close at or before the open; the trade then
    // lasts 20 s.
    if (close_ms <= open_ms) close_ms = open_ms + 20000;
    // Trades that would close within the last minute or in the future are dropped, so the account
    // may get fewer than seed_trades.
    if (close_ms >= now - 60000) continue;
    h = mix(h);
    // Takes 1 to 20 times the minimum volume, caps it, then rounds to the volume step. With a
    // minimum of 0.01 and a remainder of 4 this is 0.05.
    double lots = symbol_info->volume_min * static_cast<double>(1 + h % 20);
    lots = std::min(lots, symbol_info->volume_max);
    drafts.push_back({symbol_info, (h >> 8) % 2 == 0, std::round(lots / symbol_info->volume_step) * symbol_info->volume_step, open_ms,
                      close_ms});
  }
  // Tickets are drawn in the next loop, so sorting first makes them grow with the open time.
  std::sort(drafts.begin(), drafts.end(), [](const Draft &a, const Draft &b) { return a.open_ms < b.open_ms; });
  for (const auto &d : drafts) {
    Quote open_q = market_.quote(*d.symbol_info, d.open_ms), close_q = market_.quote(*d.symbol_info, d.close_ms);
    // A temporary position lets profit_of price the trade by the same formula as open positions.
    Position p;
    p.ticket = next_ticket();
    p.symbol_info = d.symbol_info;
    p.symbol = d.symbol_info->name + config_.symbol_suffix;
    p.buy = d.buy;
    p.volume = d.volume;
    p.open_price = d.buy ? open_q.ask : open_q.bid;
    p.open_ms = d.open_ms;
    p.comment = "ZOLT";
    double close_price = d.buy ? close_q.bid : close_q.ask;
    ClosedDeal deal;
    deal.ticket = p.ticket;
    deal.deal = next_ticket();
    deal.position_id = p.ticket;
    deal.symbol_info = p.symbol_info;
    deal.symbol = p.symbol;
    deal.buy = p.buy;
    deal.volume = p.volume;
    deal.open_price = p.open_price;
    deal.close_price = close_price;
    deal.open_ms = p.open_ms;
    deal.close_ms = d.close_ms;
    deal.swap = round2(swap_of(*p.symbol_info, p.buy, p.volume, p.open_ms, d.close_ms));
    deal.commission = round2(commission_of(*p.symbol_info, p.volume));
    deal.profit = round2(profit_of(p, close_price, d.close_ms));
    deal.comment = p.comment;
    deal.reason = "client";
    history_.push_back(deal);
  }
  std::sort(history_.begin(), history_.end(),
            [](const ClosedDeal &a, const ClosedDeal &b) { return a.close_ms < b.close_ms; });
}

// Price result alone, without swap or commission, converted at the rate of at_ms. Selling 0.5 lots
// of contract size 100000 from 1.1000 to 1.0980 gives 0.0020 * 0.5 * 100000 = 100 in the profit
// currency.
double Account::profit_of(const Position &p, double close_price, int64_t at_ms) const {
  double move = (close_price - p.open_price) * (p.buy ? 1 : -1);
  return market_.convert(p.symbol_info->profit_currency, config_.currency, move * p.volume * p.symbol_info->contract_size, at_ms);
}

// Swap is charged at each server midnight the position is held over, for the trading day that
// ends there, three times on the symbol's triple-swap day.
double Account::swap_of(const SymbolSpec &symbol_info, bool buy, double volume, int64_t open_ms, int64_t until_ms) const {
  // A position opened exactly at midnight is not charged for that midnight, but one still held at
  // exactly midnight is. Held from Wednesday 23:00 to Thursday 01:00, it crosses one, and the day
  // that ended is Wednesday.
  int64_t first_midnight = floor_div(open_ms, kDayMs) + 1;
  int64_t last_midnight = floor_div(until_ms, kDayMs);
  if (last_midnight < first_midnight) return 0;
  // Bounds the loop for very long holds by counting only the latest midnights.
  if (last_midnight - first_midnight > 3660) first_midnight = last_midnight - 3660;
  double nights = 0;
  for (int64_t d = first_midnight; d <= last_midnight; ++d) {
    int ended = weekday_of_day(d - 1);
    if (!symbol_info.trades_at_weekend() && (ended == 0 || ended == 6)) continue;
    nights += ended == symbol_info.swap_rollover3 ? 3 : 1;
  }
  // The swap rate is in points per lot and keeps its sign: -5 points of 0.00001 on one lot of
  // 100000 is -5 a night, or -15 for a triple night.
  double per_night = (buy ? symbol_info.swap_long : symbol_info.swap_short) * symbol_info.point() * symbol_info.contract_size * volume;
  // All nights are converted at the rate of until_ms, so swap already accrued on an open position
  // can move with the exchange rate.
  return market_.convert(symbol_info.profit_currency, config_.currency, nights * per_night, until_ms);
}

// Uses the mid price at at_ms, not the open price, so margin moves with the market. At 0.1 lots of
// 100000, price 1.10, margin rate 1 and leverage 100, it is 11000 / 100 = 110. Leverage must not
// be zero.
double Account::margin_of(const Position &p, int64_t at_ms) const {
  Quote q = market_.quote(*p.symbol_info, at_ms);
  double notional = p.volume * p.symbol_info->contract_size * (q.bid + q.ask) / 2;
  return market_.convert(p.symbol_info->profit_currency, config_.currency, notional, at_ms) * p.symbol_info->margin_rate /
         config_.leverage;
}

// Negative, so callers add it like any other result: 7 per lot on 0.5 lots gives -3.5. Assets
// other than forex and metals pay none.
double Account::commission_of(const SymbolSpec &symbol_info, double volume) const {
  if (symbol_info.asset != AssetClass::Forex && symbol_info.asset != AssetClass::Metal) return 0;
  return -config_.commission_per_lot * volume;
}

// The caller must hold mutex_. Open positions do not enter the sum; their result counts only once
// it is in history_.
double Account::balance_locked() const {
  double b = 0;
  for (const auto &c : cashflow_) b += c.deposit ? c.amount : -c.amount;
  for (const auto &d : history_) b += d.profit + d.swap + d.commission;
  return b;
}

// Takes the time from the caller so that all rows of one reply are priced at the same moment. The
// current price is the one the position would close at: bid for a buy, ask for a sell.
json Account::position_row(const Position &p, int64_t now_ms) const {
  Quote q = market_.quote(*p.symbol_info, now_ms);
  double current = p.buy ? q.bid : q.ask;
  return json{{"ticket", p.ticket},
              {"positionId", p.ticket},
              {"symbol", p.symbol},
              {"side", p.buy ? "BUY" : "SELL"},
              {"type", p.buy ? "buy" : "sell"},
              {"volume", p.volume},
              {"openPrice", p.open_price},
              {"currentPrice", current},
              {"sl", p.sl},
              {"tp", p.tp},
              {"swap", round2(swap_of(*p.symbol_info, p.buy, p.volume, p.open_ms, now_ms))},
              {"commission", 0.0},
              {"profit", round2(profit_of(p, current, now_ms))},
              {"comment", p.comment},
              {"magic", p.magic},
              {"time", wall_text(p.open_ms)},
              {"timeUnix", floor_div(p.open_ms, 1000)},
              {"digits", p.symbol_info->digits}};
}

json Account::position_rows() {
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  json rows = json::array();
  for (const auto &p : positions_) rows.push_back(position_row(p, now));
  return rows;
}

json Account::positions_data() {
  // position_rows takes the lock itself, so it is not taken here.
  json rows = position_rows();
  // Counted before the rows are moved into the reply.
  std::size_t count = rows.size();
  return json{{"positions", std::move(rows)}, {"count", count}};
}

json Account::pending_data() {
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  json rows = json::array();
  for (const auto &o : pending_) {
    // An order's current price is the side it would open at, ask for a buy and bid for a sell, the
    // opposite of a position row.
    Quote q = market_.quote(*o.symbol_info, now);
    rows.push_back(json{{"ticket", o.ticket},
                        {"symbol", o.symbol},
                        {"type", pending_kind_name(o.kind)},
                        {"orderType", pending_kind_name(o.kind)},
                        {"side", is_buy(o.kind) ? "BUY" : "SELL"},
                        {"volume", o.volume},
                        {"price", o.price},
                        {"currentPrice", is_buy(o.kind) ? q.ask : q.bid},
                        {"sl", o.sl},
                        {"tp", o.tp},
                        {"time", wall_text(o.placed_ms)},
                        {"timeUnix", floor_div(o.placed_ms, 1000)},
                        {"status", "pending"},
                        {"comment", o.comment},
                        {"magic", o.magic},
                        {"expiration", ""}});
  }
  std::size_t count = rows.size();
  return json{{"orders", std::move(rows)}, {"count", count}};
}

json Account::history_data(int days) {
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  int64_t since = now - static_cast<int64_t>(days) * kDayMs;
  json rows = json::array();
  // Walks backwards so the latest close comes first.
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    const ClosedDeal &d = *it;
    // Skips instead of stopping, so the result does not depend on the order for correctness.
    if (d.close_ms < since) continue;
    rows.push_back(json{{"ticket", d.ticket},
                        {"deal", d.deal},
                        {"positionId", d.position_id},
                        {"symbol", d.symbol},
                        {"type", d.buy ? "buy" : "sell"},
                        {"side", d.buy ? "BUY" : "SELL"},
                        {"volume", d.volume},
                        {"openTime", wall_text(d.open_ms)},
                        {"closeTime", wall_text(d.close_ms)},
                        {"openPrice", d.open_price},
                        {"closePrice", d.close_price},
                        {"sl", d.sl},
                        {"tp", d.tp},
                        {"swap", d.swap},
                        {"commission", d.commission},
                        {"profit", d.profit},
                        {"holdSeconds", floor_div(d.close_ms - d.open_ms, 1000)},
                        {"comment", d.comment},
                        {"closeComment", d.close_comment},
                        {"magic", d.magic},
                        {"reason", d.reason}});
  }
  std::size_t count = rows.size();
  return json{{"orders", std::move(rows)}, {"count", count}, {"days", days}, {"fromCache", false},
              {"fetchOk", true}};
}

json Account::summary_data(bool include_cashflow) {
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  double balance = balance_locked(), profit = 0, swap = 0, margin = 0;
  for (const auto &p : positions_) {
    Quote q = market_.quote(*p.symbol_info, now);
    profit += profit_of(p, p.buy ? q.bid : q.ask, now);
    swap += swap_of(*p.symbol_info, p.buy, p.volume, p.open_ms, now);
    margin += margin_of(p, now);
  }
  // The summary's profit includes swap, whereas a position row lists the two separately.
  double floating = profit + swap;
  double equity = balance + floating;
  // Sums stay unrounded until here. Balance 10000, profit 50 and swap -2 give equity 10048; with
  // margin 110, free margin is 9938 and the level 9134.55 percent. Without margin the level is
  // reported as 0, which avoids a division by zero.
  json data{{"accountId", config_.account_id()},
            {"login", config_.login},
            {"server", config_.server},
            {"platform", config_.platform},
            {"name", config_.name},
            {"company", config_.company},
            {"currency", config_.currency},
            {"leverage", config_.leverage},
            {"balance", round2(balance)},
            {"equity", round2(equity)},
            {"profit", round2(floating)},
            {"credit", 0.0},
            {"margin", round2(margin)},
            {"marginFree", round2(equity - margin)},
            {"freeMargin", round2(equity - margin)},
            {"marginLevel", margin > 0 ? round2(equity / margin * 100) : 0.0},
            {"positions", positions_.size()},
            {"pendingOrders", pending_.size()},
            {"tradeAllowed", true},
            {"registration", config_.registration}};
  if (include_cashflow) {
    double deposits = 0, withdrawals = 0;
    json records = json::array();
    std::string first_deposit;
    for (const auto &c : cashflow_) {
      (c.deposit ? deposits : withdrawals) += c.amount;
      // The first deposit in list order, which is the config's order and need not be the earliest
      // by time.
      if (c.deposit && first_deposit.empty()) first_deposit = wall_text(c.time_ms);
      records.push_back(json{{"ticket", c.ticket},
                             {"time", wall_text(c.time_ms)},
                             {"type", c.deposit ? "deposit" : "withdraw"},
                             {"amount", c.amount},
                             {"method", c.method},
                             {"status", "completed"},
                             {"comment", c.comment}});
    }
    data["totalDeposit"] = round2(deposits);
    data["totalWithdrawal"] = round2(withdrawals);
    data["netDeposit"] = round2(deposits - withdrawals);
    data["firstDepositDate"] = first_deposit;
    data["cashflowRecords"] = std::move(records);
  }
  return data;
}

// The lock covers this read only: a version and rows fetched by separate calls can belong to
// different moments.
uint64_t Account::positions_version() {
  std::lock_guard lock(mutex_);
  return positions_version_;
}

}  // namespace zolt::sim
