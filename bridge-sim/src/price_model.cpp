/*
 * Computes prices as a pure function of seed, symbol and time, so any minute can be produced on
 * its own and comes out the same each time. Layers of smooth hashed noise give the price level at
 * each minute boundary. Two neighbouring levels become the open and close of a minute's shape,
 * which adds the high, the low and the path between them. Bars, partial bars and quotes are all
 * read from that shape, so they agree with each other. The walker yields the same bars faster when
 * minutes are visited in order.
 */
#include "price_model.h"

#include <algorithm>
#include <cmath>

#include "clock.h"

namespace zolt::sim {

namespace {

// Unsigned arithmetic wraps by definition, so the result is the same on every platform.
uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Keeps the top 53 bits, which a double holds exactly, so the result never rounds up to 1.
double unit(uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }  // [0, 1)
double signed_unit(uint64_t h) { return unit(h) * 2.0 - 1.0; }                 // [-1, 1)

// C++ division truncates towards zero, which would merge the cells on either side of it. Here -1 /
// 1440 gives -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr int kLayers = 9;  // periods 4^0 .. 4^8 minutes
// Each layer's amplitude: the square root of its period, 2^k, as a random walk grows.
constexpr double kAmplitude[kLayers] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
// Standard deviation of the summed layers over one day, measured once: scales daily_vol.
constexpr double kUnitDailySigma = 38.0;

}  // namespace

int64_t minute_of(int64_t wall_ms) { return floor_div(wall_ms, kMinuteMs); }

// Weekday 0 is Sunday and 6 is Saturday.
bool is_trading_minute(const SymbolSpec &symbol_info, int64_t minute) {
  if (symbol_info.trades_at_weekend()) return true;
  int wd = weekday_of_day(floor_div(minute, 1440));
  return wd != 0 && wd != 6;
}

// Minutes on a weekday come back unchanged; weekend minutes fall back to the end of Friday.
int64_t last_trading_minute(const SymbolSpec &symbol_info, int64_t minute) {
  if (symbol_info.trades_at_weekend()) return minute;
  int64_t day = floor_div(minute, 1440);
  int wd = weekday_of_day(day);
  if (wd == 6) return day * 1440 - 1;        // Saturday: Friday's last minute
  if (wd == 0) return (day - 1) * 1440 - 1;  // Sunday
  return minute;
}

// Mixes after each input, so swapping `a` and `b` gives a different value. The last argument keeps
// the uses apart: 1 for layers, 2 for shapes, 3 for tick counts, 1000 + k for jitter and 5000 + k
// for spreads. A new use needs its own number, or its values will be correlated with an existing
// one.
uint64_t PriceModel::hash(uint64_t key, uint64_t a, uint64_t b) const {
  return mix(mix(mix(seed_ ^ key) + a) + b);
}

double PriceModel::layer_value(const SymbolSpec &symbol_info, int layer, int64_t index) const {
  return signed_unit(hash(symbol_info.key + static_cast<uint64_t>(layer) * 0x51ed27ull, static_cast<uint64_t>(index), 1));
}

// The exponential keeps the price positive. Zero noise gives the base price, and noise of one
// daily sigma (38) multiplies it by exp(daily_vol).
double PriceModel::price_of(const SymbolSpec &symbol_info, double noise) {
  return symbol_info.base_price * std::exp(noise * symbol_info.daily_vol / kUnitDailySigma);
}

// Sums the layers, each interpolated between the hashed values at the edges of its cell.
// `Walker::level` repeats this arithmetic, so change both together or their bars will differ.
double PriceModel::level(const SymbolSpec &symbol_info, int64_t minute) const {
  double x = 0;
  int64_t period = 1;
  for (int k = 0; k < kLayers; ++k, period *= 4) {
    int64_t i = floor_div(minute, period);
    // Position inside the cell. For minute 70 and period 16 the cell is 4 and f = 6 / 16 = 0.375,
    // which the next line eases to about 0.316.
    double f = static_cast<double>(minute - i * period) / static_cast<double>(period);
    // This curve is flat at both ends, so neighbouring cells join without a kink.
    double s = f * f * (3 - 2 * f);
    double a = layer_value(symbol_info, k, i), b = layer_value(symbol_info, k, i + 1);
    x += kAmplitude[k] * (a + (b - a) * s);
  }
  return price_of(symbol_info, x);
}

// Same result as `PriceModel::level`, but keeps the two edge values of each layer's current cell.
// Long-period layers rarely change cell, so a walk in order needs few hashes.
double PriceModel::Walker::level(int64_t minute) {
  double x = 0;
  int64_t period = 1;
  for (int k = 0; k < kLayers; ++k, period *= 4) {
    int64_t i = floor_div(minute, period);
    Layer &layer = layers_[k];
    // Any minute may be asked for; a jump only costs recomputing both edges.
    if (layer.index != i) {
      // Moving one cell on reuses the old right edge as the new left one.
      layer.a = layer.index == i - 1 ? layer.b : model_.layer_value(spec_, k, i);
      layer.b = model_.layer_value(spec_, k, i + 1);
      layer.index = i;
    }
    double f = static_cast<double>(minute - i * period) / static_cast<double>(period);
    double s = f * f * (3 - 2 * f);
    x += kAmplitude[k] * (layer.a + (layer.b - layer.a) * s);
  }
  return price_of(spec_, x);
}

// One minute's close is the next one's open, so consecutive calls compute one level each instead
// of two.
MinuteBar PriceModel::Walker::bar(int64_t minute) {
  double open = cached_minute_ == minute ? cached_level_ : level(minute);
  double close = level(minute + 1);
  // The cached level belongs to the minute boundary after this bar, hence the + 1.
  cached_minute_ = minute + 1;
  cached_level_ = close;
  return model_.bar_of(spec_, minute, model_.shape_between(spec_, minute, open, close));
}

PriceModel::Shape PriceModel::shape(const SymbolSpec &symbol_info, int64_t minute) const {
  return shape_between(symbol_info, minute, level(symbol_info, minute), level(symbol_info, minute + 1));
}

// Takes open and close from the caller so that the walker can pass its cached levels. The high
// never falls below either of them, and the low never rises above.
PriceModel::Shape PriceModel::shape_between(const SymbolSpec &symbol_info, int64_t minute, double open, double close) const {
  Shape s{};
  s.open = open;
  s.close = close;
  double sigma = s.open * symbol_info.daily_vol / kUnitDailySigma;
  uint64_t h1 = hash(symbol_info.key, static_cast<uint64_t>(minute), 2);
  uint64_t h2 = mix(h1), h3 = mix(h2), h4 = mix(h3), h5 = mix(h4);
  // The power favours short wicks: a draw of 0.25 shrinks to 0.125 of the largest extension, which
  // is 0.6 sigma.
  s.high = std::max(s.open, s.close) + sigma * 0.6 * std::pow(unit(h1), 1.5);
  s.low = std::min(s.open, s.close) - sigma * 0.6 * std::pow(unit(h2), 1.5);
  // Gives samples 20 to 99, and the second vertex 140 to 219. The ranges do not meet, so the first
  // two path segments in `sample` never have zero length.
  s.first_vertex = 20 + static_cast<int>(unit(h3) * 80);    // 5 s .. 25 s
  s.second_vertex = 140 + static_cast<int>(unit(h4) * 80);  // 35 s .. 55 s
  s.high_first = (h5 & 1) != 0;
  s.jitter = sigma * 0.12;
  return s;
}

// Follows three straight segments: open to the first extreme, on to the other extreme, then to the
// close. `high_first` decides which extreme comes first.
double PriceModel::sample(const SymbolSpec &symbol_info, int64_t minute, const Shape &s, int k) const {
  const int last = kSamplesPerMinute - 1;
  double first = s.high_first ? s.high : s.low;
  double second = s.high_first ? s.low : s.high;
  double base;
  bool vertex = false;
  if (k <= s.first_vertex) {
    double f = static_cast<double>(k) / s.first_vertex;
    base = s.open + (first - s.open) * f;
    vertex = k == 0 || k == s.first_vertex;
  } else if (k <= s.second_vertex) {
    double f = static_cast<double>(k - s.first_vertex) / (s.second_vertex - s.first_vertex);
    base = first + (second - first) * f;
    vertex = k == s.second_vertex;
  } else {
    double f = static_cast<double>(k - s.second_vertex) / (last - s.second_vertex);
    base = second + (s.close - second) * f;
    vertex = k == last;
  }
  // Endpoints and turning points get no jitter, so the path really touches the bar's open, high,
  // low and close.
  if (!vertex) {
    double j = signed_unit(hash(symbol_info.key, static_cast<uint64_t>(minute), 1000 + static_cast<uint64_t>(k)));
    // The clamp keeps jittered samples inside the bar's range.
    base = std::clamp(base + j * s.jitter, s.low, s.high);
  }
  return round_to_digits(base, symbol_info.digits);
}

// A fixed spread overrides the model. Otherwise the spread varies from 0.8 to just under 1.3 times
// the nominal one, so 10 points gives 8 to 13, and never less than 1.
int PriceModel::spread_points(const SymbolSpec &symbol_info, int64_t minute, int k) const {
  if (fixed_spread_) return *fixed_spread_;
  double u = unit(hash(symbol_info.key, static_cast<uint64_t>(minute), 5000 + static_cast<uint64_t>(k)));
  return std::max(1, static_cast<int>(std::lround(symbol_info.spread * (0.8 + 0.5 * u))));
}

// An upper bound for `spread_points`: a nominal 10 gives 13 + 1 = 14. Keep the factor in step with
// the 0.8 + 0.5 used there.
int PriceModel::widest_spread_points(const SymbolSpec &symbol_info) const {
  if (fixed_spread_) return *fixed_spread_;
  return static_cast<int>(std::ceil(symbol_info.spread * 1.3)) + 1;
}

MinuteBar PriceModel::bar_of(const SymbolSpec &symbol_info, int64_t minute, const Shape &s) const {
  MinuteBar bar;
  bar.open = round_to_digits(s.open, symbol_info.digits);
  bar.close = round_to_digits(s.close, symbol_info.digits);
  bar.high = round_to_digits(s.high, symbol_info.digits);
  bar.low = round_to_digits(s.low, symbol_info.digits);
  // Between 30 and 119 ticks, fixed for a given minute.
  bar.ticks = 30 + static_cast<int64_t>(hash(symbol_info.key, static_cast<uint64_t>(minute), 3) % 90);
  return bar;
}

MinuteBar PriceModel::minute_bar(const SymbolSpec &symbol_info, int64_t minute) const {
  return bar_of(symbol_info, minute, shape(symbol_info, minute));
}

// Builds the bar as it stands after `last_sample`, from the samples up to that point. An index
// outside the minute is clamped.
MinuteBar PriceModel::partial_minute(const SymbolSpec &symbol_info, int64_t minute, int last_sample) const {
  last_sample = std::clamp(last_sample, 0, kSamplesPerMinute - 1);
  // A finished minute takes the direct route and so equals the historical bar exactly.
  if (last_sample == kSamplesPerMinute - 1) return minute_bar(symbol_info, minute);
  Shape s = shape(symbol_info, minute);
  MinuteBar bar;
  bar.open = round_to_digits(s.open, symbol_info.digits);
  // Sample 0 is the open itself, so the loop can start at 1.
  bar.high = bar.low = bar.open;
  for (int k = 1; k <= last_sample; ++k) {
    double v = sample(symbol_info, minute, s, k);
    bar.high = std::max(bar.high, v);
    bar.low = std::min(bar.low, v);
  }
  bar.close = sample(symbol_info, minute, s, last_sample);
  // Must use the same hash inputs as `bar_of`, so that the count grows towards the finished bar's
  // total. Halfway through a 60-tick minute it shows 30.
  int64_t full_ticks = 30 + static_cast<int64_t>(hash(symbol_info.key, static_cast<uint64_t>(minute), 3) % 90);
  bar.ticks = std::max<int64_t>(1, full_ticks * (last_sample + 1) / kSamplesPerMinute);
  return bar;
}

// The bid is the path sample for that moment, and the ask adds the spread.
Quote PriceModel::quote_at(const SymbolSpec &symbol_info, int64_t wall_ms) const {
  int64_t minute = minute_of(wall_ms);
  int k = static_cast<int>((wall_ms - minute * kMinuteMs) / kSampleMs);
  Quote q;
  // While the market is closed the quote freezes on the last sample of the last trading minute,
  // which is Friday's close.
  if (!is_trading_minute(symbol_info, minute)) {
    minute = last_trading_minute(symbol_info, minute);
    k = kSamplesPerMinute - 1;
    q.market_open = false;
  }
  Shape s = shape(symbol_info, minute);
  q.bid = sample(symbol_info, minute, s, k);
  q.ask = round_to_digits(q.bid + spread_points(symbol_info, minute, k) * symbol_info.point(), symbol_info.digits);
  // The start of the sample, not the time asked for, so calls within one sample report the same
  // tick. At a weekend this is a time on Friday.
  q.tick_wall_ms = minute * kMinuteMs + static_cast<int64_t>(k) * kSampleMs;
  return q;
}

}  // namespace zolt::sim
