// Stop-loss, take-profit and pending orders: between two checks the bridge replays every quote of
// the elapsed time (minute bars let it skip minutes that cannot reach a level), so a fast simulated
// clock or a pause never lets a level be jumped over unnoticed.
#include <algorithm>
#include <cmath>
#include <optional>

#include "account.h"
#include "order_rules.h"

namespace zolt::sim {

namespace {

constexpr int64_t kDayMs = 86400000;

struct Level {
  bool on_ask;       // buys fill and sells close at the ask; the rest at the bid
  bool at_or_above;  // reached when the price is >= level (else <=)
  double level;
};

bool reached(const Level &lv, const Quote &q) {
  double price = lv.on_ask ? q.ask : q.bid;
  return lv.at_or_above ? price >= lv.level : price <= lv.level;
}

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The first quote after `from_ms` and at or before `to_ms` that reaches the level.
std::optional<Quote> first_touch(const PriceModel &model, const SymbolSpec &symbol_info, int64_t from_ms, int64_t to_ms,
                                 const Level &lv) {
  if (to_ms <= from_ms) return std::nullopt;
  from_ms = std::max(from_ms, to_ms - 370 * kDayMs);
  int64_t first_sample = floor_div(from_ms, kSampleMs) * kSampleMs + kSampleMs;
  const double widest_spread = model.widest_spread_points(symbol_info) * symbol_info.point();
  for (int64_t m = minute_of(first_sample); m <= minute_of(to_ms); ++m) {
    if (!is_trading_minute(symbol_info, m)) {
      m = (floor_div(m, 1440) + 1) * 1440 - 1;  // the whole day is closed
      continue;
    }
    int64_t start = m * kMinuteMs;
    int64_t k0 = std::max<int64_t>(0, (first_sample - start + kSampleMs - 1) / kSampleMs);
    int64_t k1 = std::min<int64_t>(kSamplesPerMinute - 1, floor_div(to_ms - start, kSampleMs));
    if (k0 > k1) continue;
    MinuteBar bar = model.minute_bar(symbol_info, m);
    double hi = bar.high + (lv.on_ask ? widest_spread : 0), lo = bar.low;
    if (lv.at_or_above ? hi < lv.level : lo > lv.level) continue;
    for (int64_t k = k0; k <= k1; ++k) {
      Quote q = model.quote_at(symbol_info, start + k * kSampleMs);
      if (reached(lv, q)) return q;
    }
  }
  return std::nullopt;
}

Level pending_level(const PendingOrder &o) {
  switch (o.kind) {
    case PendingKind::BuyLimit: return {true, false, o.price};
    case PendingKind::BuyStop: return {true, true, o.price};
    case PendingKind::SellLimit: return {false, true, o.price};
    case PendingKind::SellStop: return {false, false, o.price};
  }
  return {true, false, o.price};
}

}  // namespace

bool Account::apply_triggers() {
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  int64_t from = last_trigger_check_ms_;
  last_trigger_check_ms_ = now;
  if (now <= from || (positions_.empty() && pending_.empty())) return false;
  bool changed = false;

  for (std::size_t i = 0; i < pending_.size();) {
    PendingOrder o = pending_[i];
    std::optional<Quote> q = first_touch(market_.model(), *o.symbol_info, std::max(from, o.placed_ms), now, pending_level(o));
    if (!q) {
      ++i;
      continue;
    }
    Position p;
    p.ticket = o.ticket;  // the order becomes the position under the same ticket
    p.symbol_info = o.symbol_info;
    p.symbol = o.symbol;
    p.buy = is_buy(o.kind);
    p.volume = o.volume;
    p.open_price = p.buy ? q->ask : q->bid;
    p.sl = o.sl;
    p.tp = o.tp;
    p.open_ms = q->tick_wall_ms;
    p.comment = o.comment;
    p.magic = o.magic;
    positions_.push_back(p);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    ++positions_version_;
    changed = true;
  }

  for (std::size_t i = 0; i < positions_.size();) {
    const Position &p = positions_[i];
    int64_t since = std::max(from, p.open_ms);
    std::optional<Quote> hit;
    std::string reason;
    // A buy closes at the bid: its stop is below, its target above; a sell the other way at the ask.
    if (p.sl > 0) {
      if (auto q = first_touch(market_.model(), *p.symbol_info, since, now, {!p.buy, !p.buy, p.sl})) {
        hit = q;
        reason = "sl";
      }
    }
    if (p.tp > 0) {
      int64_t until = hit ? hit->tick_wall_ms : now;
      if (auto q = first_touch(market_.model(), *p.symbol_info, since, until, {!p.buy, p.buy, p.tp});
          q && (!hit || q->tick_wall_ms < hit->tick_wall_ms)) {
        hit = q;
        reason = "tp";
      }
    }
    if (!hit) {
      ++i;
      continue;
    }
    close_part(i, p.volume, p.buy ? hit->bid : hit->ask, hit->tick_wall_ms, reason);
    changed = true;
  }
  return changed;
}

}  // namespace zolt::sim
