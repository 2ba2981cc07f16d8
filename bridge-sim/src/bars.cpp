/*
 * Builds price bars of a chosen timeframe from a symbol's minute series. A request becomes a
 * cursor, the minute and sample reached now, and a walk backwards from period to period, each
 * aggregated from minutes or from whole hours. Only hours that have ended by the cursor go through
 * the cache; the forming hour is rebuilt from its minutes. The inner arithmetic is in wall
 * minutes, converted from milliseconds or seconds on the way in and to seconds on the finished
 * bar.
 */
#include "bars.h"

#include <algorithm>
#include <cctype>

#include "clock.h"

namespace zolt::sim {

namespace {

// Rounds toward minus infinity where C++ division rounds toward zero, so times before 1970 land in
// the right period: -1 over 1440 gives day -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Bars older than 2000-01-01 are never built (a guard for absurd requests).
constexpr int64_t kOldestMinute = 946684800 / 60;

// `next` must be the later bar, since its close wins while the open of the first is kept. The
// first bar is copied whole because `into` holds no real prices yet.
void merge(MinuteBar &into, const MinuteBar &next, bool first) {
  if (first) {
    into = next;
    return;
  }
  into.high = std::max(into.high, next.high);
  into.low = std::min(into.low, next.low);
  into.close = next.close;
  into.ticks += next.ticks;
}

}  // namespace

std::optional<Timeframe> parse_timeframe(std::string_view code) {
  std::string c;
  for (char ch : code)
    if (!std::isspace(static_cast<unsigned char>(ch))) c += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (c.empty() || c == "M15") return Timeframe::M15;
  if (c == "M1") return Timeframe::M1;
  if (c == "M5") return Timeframe::M5;
  if (c == "M30") return Timeframe::M30;
  if (c == "H1") return Timeframe::H1;
  if (c == "H4") return Timeframe::H4;
  if (c == "D1") return Timeframe::D1;
  if (c == "W1") return Timeframe::W1;
  if (c == "MN1" || c == "MN") return Timeframe::MN1;
  return std::nullopt;
}

std::string timeframe_code(Timeframe tf) {
  switch (tf) {
    case Timeframe::M1: return "M1";
    case Timeframe::M5: return "M5";
    case Timeframe::M15: return "M15";
    case Timeframe::M30: return "M30";
    case Timeframe::H1: return "H1";
    case Timeframe::H4: return "H4";
    case Timeframe::D1: return "D1";
    case Timeframe::W1: return "W1";
    case Timeframe::MN1: return "MN1";
  }
  return "M15";
}

Period period_of(Timeframe tf, int64_t minute) {
  auto fixed = [&](int64_t len) {
    int64_t start = floor_div(minute, len) * len;
    return Period{start, start + len};
  };
  switch (tf) {
    case Timeframe::M1: return fixed(1);
    case Timeframe::M5: return fixed(5);
    case Timeframe::M15: return fixed(15);
    case Timeframe::M30: return fixed(30);
    case Timeframe::H1: return fixed(60);
    case Timeframe::H4: return fixed(240);
    case Timeframe::D1: return fixed(1440);
    case Timeframe::W1: {
      int64_t day = floor_div(minute, 1440);
      // Weekdays count from 0 for Sunday, so subtracting gives the Sunday that opens the week: day
      // 4, Monday 5 January 1970, goes back to day 3.
      int64_t sunday = day - weekday_of_day(day);
      return Period{sunday * 1440, (sunday + 7) * 1440};
    }
    case Timeframe::MN1: {
      int64_t year;
      unsigned month, day;
      civil_from_days(floor_div(minute, 1440), year, month, day);
      int64_t first = days_from_civil(year, month, 1);
      int64_t next = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
      return Period{first * 1440, next * 1440};
    }
  }
  return fixed(15);
}

std::optional<MinuteBar> BarSource::minutes(const SymbolSpec &symbol_info, int64_t first, int64_t end, Cursor now) {
  MinuteBar out;
  bool any = false;
  PriceModel::Walker walker(model_, symbol_info);
  for (int64_t m = first; m < end && m <= now.minute; ++m) {
    if (!is_trading_minute(symbol_info, m)) {
      // Jump over a closed weekend in one step.
      int64_t day = floor_div(m, 1440);
      int wd = weekday_of_day(day);
      // Relies on a closed minute meaning that the rest of its day is closed too. From Saturday
      // (6) the next try is Monday 00:00, from another day the next midnight. The loop's own
      // increment makes up for the 1 taken off below.
      int64_t reopen = (day + (wd == 6 ? 2 : 1)) * 1440;
      m = reopen - 1;
      continue;
    }
    MinuteBar bar = m < now.minute ? walker.bar(m) : model_.partial_minute(symbol_info, m, now.sample);
    merge(out, bar, !any);
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

std::optional<MinuteBar> BarSource::completed_hour(const SymbolSpec &symbol_info, int64_t hour) {
  if (auto cached = hours_.find(symbol_info.key, hour)) {
    // A stored bar with 0 ticks stands for an hour without trading, so closed hours are remembered
    // too.
    if (cached->ticks == 0) return std::nullopt;
    return cached;
  }
  // The far cursor makes every minute count as finished, so callers must ask only for hours that
  // have ended; otherwise a half-formed hour would be cached as final.
  auto built = minutes(symbol_info, hour * 60, hour * 60 + 60, Cursor{INT64_MAX, kSamplesPerMinute - 1});
  hours_.store(symbol_info.key, hour, built ? *built : MinuteBar{});
  return built;
}

std::optional<Bar> BarSource::aggregate(const SymbolSpec &symbol_info, Period period, Cursor now) {
  std::optional<MinuteBar> total;
  if (period.end - period.start <= 60) {
    total = minutes(symbol_info, period.start, period.end, now);
  } else {
    // Longer periods are whole hours: completed ones from the cache, the forming one from minutes.
    for (int64_t hour = floor_div(period.start, 60); hour * 60 < period.end && hour * 60 <= now.minute; ++hour) {
      // With the cursor at minute 125, hours 0 and 1 have ended and come from completed_hour,
      // while hour 2, starting at 120, is built up to the cursor.
      std::optional<MinuteBar> part = (hour * 60 + 60 <= now.minute) ? completed_hour(symbol_info, hour)
                                                                     : minutes(symbol_info, hour * 60, hour * 60 + 60, now);
      if (!part) continue;
      if (!total) total = part;
      else merge(*total, *part, false);
    }
  }
  if (!total) return std::nullopt;
  return Bar{period.start * 60, total->open, total->high, total->low, total->close, total->ticks};
}

// Steps from the start of one period to the last trading minute before it, so closed stretches are
// passed over. Fewer than `count` bars come back when the oldest allowed minute is reached. A
// cancel discards the bars gathered, while a count of 0 or less gives an empty list, not nothing.
std::optional<std::vector<Bar>> BarSource::walk_back(const SymbolSpec &symbol_info, Timeframe tf, int count,
                                                     int64_t from_minute, Cursor now, bool completed_only,
                                                     const CancelFlag &cancel) {
  std::vector<Bar> bars;
  if (count <= 0) return bars;
  bars.reserve(static_cast<std::size_t>(count));
  int64_t m = last_trading_minute(symbol_info, std::min(from_minute, now.minute));
  while (static_cast<int>(bars.size()) < count && m >= kOldestMinute) {
    if (is_cancelled(cancel)) return std::nullopt;
    Period p = period_of(tf, m);
    bool complete = p.end <= now.minute;
    // A forming bar that is skipped here does not use up `count`.
    if (!completed_only || complete) {
      if (auto bar = aggregate(symbol_info, p, now)) bars.push_back(*bar);
    }
    m = last_trading_minute(symbol_info, p.start - 1);
  }
  std::reverse(bars.begin(), bars.end());
  return bars;
}

std::optional<std::vector<Bar>> BarSource::latest(const SymbolSpec &symbol_info, Timeframe tf, int count,
                                                  int64_t now_wall_ms, const CancelFlag &cancel) {
  Cursor now{minute_of(now_wall_ms), static_cast<int>((now_wall_ms - minute_of(now_wall_ms) * kMinuteMs) / kSampleMs)};
  return walk_back(symbol_info, tf, count, now.minute, now, false, cancel);
}

std::optional<std::vector<Bar>> BarSource::before(const SymbolSpec &symbol_info, Timeframe tf, int count,
                                                  int64_t until_wall_s, int64_t now_wall_ms,
                                                  const CancelFlag &cancel) {
  Cursor now{minute_of(now_wall_ms), static_cast<int>((now_wall_ms - minute_of(now_wall_ms) * kMinuteMs) / kSampleMs)};
  // The newest bar that may be returned opens at or before the minute just ahead of untilTime.
  int64_t from = floor_div(until_wall_s - 1, 60);
  // The second taken off for `from` keeps the limit exclusive: 3600 gives minute 59, which leaves
  // out the H1 bar opening at 3600, while 3601 gives minute 60 and lets it in once completed.
  std::optional<std::vector<Bar>> bars = walk_back(symbol_info, tf, count, from, now, true, cancel);
  if (!bars) return bars;
  // A period opening before untilTime is taken whole; drop anything that opens at or after it.
  bars->erase(std::remove_if(bars->begin(), bars->end(), [&](const Bar &b) { return b.time >= until_wall_s; }),
              bars->end());
  return bars;
}

}  // namespace zolt::sim
