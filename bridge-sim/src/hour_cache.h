// Completed hours of bars, kept for the requests that page through them again. The cache holds
// whole days (24 hours to a block) and is bounded by a count of hours: when a new day would pass
// the bound, the day used least recently goes, so memory stays level however far back requests
// reach, and what is in use stays.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "price_model.h"

namespace zolt::sim {

class HourCache {
 public:
  // About 40 MiB: some four years of hours of every symbol.
  static constexpr std::size_t kDefaultLimitHours = 1'000'000;

  // `limit_hours` 0 keeps nothing.
  explicit HourCache(std::size_t limit_hours);

  // The hour of that symbol if cached; an hour without trading is cached with ticks == 0.
  std::optional<MinuteBar> find(uint64_t symbol_key, int64_t hour);
  void store(uint64_t symbol_key, int64_t hour, const MinuteBar &bar);

  // Hours the cache holds room for now (its days times 24) and may hold at most; hours evicted.
  std::size_t hours() const;
  std::size_t limit_hours() const { return max_days_ * kHoursPerDay; }
  uint64_t evicted_hours() const;

 private:
  static constexpr int kHoursPerDay = 24;
  struct Key {
    uint64_t symbol;
    int64_t day;
    bool operator==(const Key &o) const { return symbol == o.symbol && day == o.day; }
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const;
  };
  struct Day {
    Key key;
    uint32_t known = 0;  // bit h: hours[h] is cached
    MinuteBar hours[kHoursPerDay];
  };

  std::size_t max_days_;
  mutable std::mutex mutex_;
  std::list<Day> days_;  // most recently used first
  std::unordered_map<Key, std::list<Day>::iterator, KeyHash> index_;
  uint64_t evicted_days_ = 0;
};

}  // namespace zolt::sim
