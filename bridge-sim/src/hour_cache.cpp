/*
 * Stores hourly bars in day blocks, with a list ordered by last use and an index from symbol and
 * day to the list entry. Both find and store split an hour into day and slot and move the block to
 * the front, all under one mutex.
 */
#include "hour_cache.h"

namespace zolt::sim {

namespace {

int64_t floor_div(int64_t a, int64_t b) {
  // Rounds down, so hour -1 falls in day -1, slot 23, and slots stay within 0 to 23.
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::size_t HourCache::KeyHash::operator()(const Key &k) const {
  uint64_t x = k.symbol ^ (static_cast<uint64_t>(k.day) * 0x9e3779b97f4a7c15ull);
  x ^= x >> 29;
  return static_cast<std::size_t>(x * 0xbf58476d1ce4e5b9ull);
}

// Rounds down to whole days: a limit of 30 hours keeps one day, and one below 24 keeps none.
HourCache::HourCache(std::size_t limit_hours) : max_days_(limit_hours / kHoursPerDay) {}

std::optional<MinuteBar> HourCache::find(uint64_t symbol_key, int64_t hour) {
  int64_t day = floor_div(hour, kHoursPerDay);
  int slot = static_cast<int>(hour - day * kHoursPerDay);
  std::lock_guard lock(mutex_);
  auto it = index_.find(Key{symbol_key, day});
  if (it == index_.end() || !(it->second->known & (1u << slot))) return std::nullopt;
  // splice relinks the node without copying, so the iterators held in the index stay valid.
  days_.splice(days_.begin(), days_, it->second);
  return it->second->hours[slot];
}

void HourCache::store(uint64_t symbol_key, int64_t hour, const MinuteBar &bar) {
  if (max_days_ == 0) return;
  int64_t day = floor_div(hour, kHoursPerDay);
  int slot = static_cast<int>(hour - day * kHoursPerDay);
  Key key{symbol_key, day};
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) {
    if (days_.size() >= max_days_) {
      // The least recently used day makes room; its block is reused for the new one.
      days_.splice(days_.begin(), days_, std::prev(days_.end()));
      // Must happen before the key is overwritten, or the index would keep an entry for the
      // evicted day.
      index_.erase(days_.front().key);
      ++evicted_days_;
    } else {
      days_.emplace_front();
    }
    days_.front().key = key;
    // Clearing the bits hides the bars left over from the block's former day.
    days_.front().known = 0;
    it = index_.emplace(key, days_.begin()).first;
  } else {
    days_.splice(days_.begin(), days_, it->second);
  }
  it->second->hours[slot] = bar;
  it->second->known |= 1u << slot;
}

std::size_t HourCache::hours() const {
  std::lock_guard lock(mutex_);
  return days_.size() * kHoursPerDay;
}

uint64_t HourCache::evicted_hours() const {
  std::lock_guard lock(mutex_);
  return evicted_days_ * kHoursPerDay;
}

}  // namespace zolt::sim
