// Bars of every timeframe, all aggregated from the one minute series, so an H1 bar is exactly the
// aggregate of its sixty minutes and a D1 bar of its hours. Periods without a trading minute (the
// weekend of symbols that close) have no bar. Completed hours are cached (within a bound, see
// HourCache); everything else is rebuilt on demand, which is cheap and keeps the history
// independent of what was asked before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cancel_flag.h"
#include "hour_cache.h"
#include "price_model.h"

namespace zolt::sim {

enum class Timeframe { M1, M5, M15, M30, H1, H4, D1, W1, MN1 };

// A blank code means M15, the charts' default; unknown codes give nothing.
std::optional<Timeframe> parse_timeframe(std::string_view code);
std::string timeframe_code(Timeframe tf);

struct Period {
  int64_t start, end;  // wall minutes, end exclusive
};
// The period of `tf` holding `minute`; weeks open on Sunday 00:00 as in MetaTrader, months on the 1st.
Period period_of(Timeframe tf, int64_t minute);

struct Bar {
  int64_t time = 0;  // open, wall seconds
  double open = 0, high = 0, low = 0, close = 0;
  int64_t ticks = 0;
};

class BarSource {
 public:
  BarSource(const PriceModel &model, std::size_t cache_limit_hours) : model_(model), hours_(cache_limit_hours) {}

  // The latest `count` bars, oldest first; the last one is still forming when the market is open.
  // Nothing when cancelled.
  std::optional<std::vector<Bar>> latest(const SymbolSpec &symbol_info, Timeframe tf, int count, int64_t now_wall_ms,
                                         const CancelFlag &cancel);
  // Up to `count` completed bars whose open is strictly before `until_wall_s`, oldest first.
  std::optional<std::vector<Bar>> before(const SymbolSpec &symbol_info, Timeframe tf, int count, int64_t until_wall_s,
                                         int64_t now_wall_ms, const CancelFlag &cancel);

  const HourCache &hour_cache() const { return hours_; }

 private:
  struct Cursor {
    int64_t minute;  // the minute being formed now
    int sample;      // its last sample so far
  };
  std::optional<Bar> aggregate(const SymbolSpec &symbol_info, Period period, Cursor now);
  std::optional<MinuteBar> minutes(const SymbolSpec &symbol_info, int64_t first, int64_t end, Cursor now);
  std::optional<MinuteBar> completed_hour(const SymbolSpec &symbol_info, int64_t hour);
  std::optional<std::vector<Bar>> walk_back(const SymbolSpec &symbol_info, Timeframe tf, int count, int64_t from_minute,
                                            Cursor now, bool completed_only, const CancelFlag &cancel);

  const PriceModel &model_;
  HourCache hours_;
};

}  // namespace zolt::sim
