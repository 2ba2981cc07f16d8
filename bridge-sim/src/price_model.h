// Prices as a pure function of (seed, symbol, time): the same seed gives the same history in every
// run, and any window of bars can be rebuilt on its own, so paging never changes what was shown.
//
// The bid of a symbol at the start of each wall-clock minute comes from a sum of smooth noise layers
// whose periods grow fourfold (1 minute to about six weeks) with amplitudes growing like a random
// walk. Inside a minute the bid follows a path open -> first extreme -> second extreme -> close,
// sampled every 250 ms with a small clamped jitter; a minute bar is exactly the range of that path,
// so every quote lies inside its bar and the close is the next minute's open.
#pragma once

#include <cstdint>
#include <climits>
#include <optional>

#include "symbols.h"

namespace zolt::sim {

constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kSampleMs = 250;
constexpr int kSamplesPerMinute = static_cast<int>(kMinuteMs / kSampleMs);

struct MinuteBar {
  double open = 0, high = 0, low = 0, close = 0;
  int64_t ticks = 0;
};

struct Quote {
  double bid = 0, ask = 0;
  int64_t tick_wall_ms = 0;  // when this price was quoted (the last tick before a close)
  bool market_open = true;
};

// Floor division of wall milliseconds into minutes, valid for negative times too.
int64_t minute_of(int64_t wall_ms);
bool is_trading_minute(const SymbolSpec &symbol_info, int64_t minute);
// The latest trading minute at or before `minute` (weekends skipped for symbols that close).
int64_t last_trading_minute(const SymbolSpec &symbol_info, int64_t minute);

class PriceModel {
 public:
  // `fixed_spread_points`: every symbol quotes this spread instead of its varying typical one (0 makes
  // the ask equal the bid, so a fill under a frozen clock floats at exactly 0).
  explicit PriceModel(uint64_t seed, std::optional<int> fixed_spread_points = std::nullopt)
      : seed_(seed), fixed_spread_(fixed_spread_points) {}

  // Builds the bars of consecutive minutes of one symbol, reusing the noise that neighbouring
  // minutes share; gives exactly what minute_bar gives.
  class Walker {
   public:
    Walker(const PriceModel &model, const SymbolSpec &symbol_info) : model_(model), spec_(symbol_info) {}
    MinuteBar bar(int64_t minute);

   private:
    double level(int64_t minute);
    struct Layer {
      int64_t index = INT64_MIN;
      double a = 0, b = 0;
    };
    const PriceModel &model_;
    const SymbolSpec &spec_;
    Layer layers_[9];
    int64_t cached_minute_ = INT64_MIN;
    double cached_level_ = 0;
  };

  // The whole of a minute.
  MinuteBar minute_bar(const SymbolSpec &symbol_info, int64_t minute) const;
  // A minute up to and including its sample `last_sample` (the forming bar).
  MinuteBar partial_minute(const SymbolSpec &symbol_info, int64_t minute, int last_sample) const;
  // The quote in force at a wall time; while the market is closed, the last quote before it closed.
  Quote quote_at(const SymbolSpec &symbol_info, int64_t wall_ms) const;
  // No quote of the symbol has a wider spread (points).
  int widest_spread_points(const SymbolSpec &symbol_info) const;

 private:
  struct Shape {
    double open, close, high, low;
    int first_vertex, second_vertex;  // sample indexes of the two extremes
    bool high_first;
    double jitter;
  };
  double level(const SymbolSpec &symbol_info, int64_t minute) const;
  double layer_value(const SymbolSpec &symbol_info, int layer, int64_t index) const;
  static double price_of(const SymbolSpec &symbol_info, double noise);
  Shape shape(const SymbolSpec &symbol_info, int64_t minute) const;
  Shape shape_between(const SymbolSpec &symbol_info, int64_t minute, double open, double close) const;
  MinuteBar bar_of(const SymbolSpec &symbol_info, int64_t minute, const Shape &s) const;
  double sample(const SymbolSpec &symbol_info, int64_t minute, const Shape &s, int k) const;
  int spread_points(const SymbolSpec &symbol_info, int64_t minute, int k) const;
  uint64_t hash(uint64_t key, uint64_t a, uint64_t b) const;

  uint64_t seed_;
  std::optional<int> fixed_spread_;
};

}  // namespace zolt::sim
