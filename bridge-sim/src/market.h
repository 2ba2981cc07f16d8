// The simulated market as one object: its clock, price series, bars and the currency conversions
// that turn a symbol's profit currency into an account's deposit currency.
#pragma once

#include <optional>
#include <string>

#include "bars.h"
#include "clock.h"
#include "price_model.h"

namespace zolt::sim {

class Market {
 public:
  Market(uint64_t seed, std::optional<int64_t> start_utc_seconds, double speed,
         std::size_t hour_cache_limit = HourCache::kDefaultLimitHours,
         std::optional<int> fixed_spread_points = std::nullopt)
      : clock_(start_utc_seconds, speed), model_(seed, fixed_spread_points), bars_(model_, hour_cache_limit) {}

  const SimClock &clock() const { return clock_; }
  const PriceModel &model() const { return model_; }
  BarSource &bars() { return bars_; }
  const BarSource &bars() const { return bars_; }

  int64_t wall_ms() const { return clock_.wall_ms(); }
  Quote quote(const SymbolSpec &symbol_info, int64_t wall_ms) const { return model_.quote_at(symbol_info, wall_ms); }
  Quote quote_now(const SymbolSpec &symbol_info) const { return quote(symbol_info, wall_ms()); }

  // `amount` in `currency` converted to `account_currency` at the mid prices of `wall_ms`
  // (USD through the majors; HKD is pegged).
  double convert(const std::string &currency, const std::string &account_currency, double amount,
                 int64_t wall_ms) const;

 private:
  double usd_per_unit(const std::string &currency, int64_t wall_ms) const;

  SimClock clock_;
  PriceModel model_;
  BarSource bars_;
};

}  // namespace zolt::sim
