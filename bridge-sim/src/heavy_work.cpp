/*
 * Keeps a shared cancel flag for each running request, so that a request polling its flag can be
 * stopped from another thread; every enlist needs a matching finish with the same flag.
 */
#include "heavy_work.h"

namespace zolt::sim {

CancelFlag HeavyWork::enlist(const std::string &account) {
  CancelFlag flag = make_cancel_flag();
  std::lock_guard lock(mutex_);
  active_.emplace(account, flag);
  return flag;
}

void HeavyWork::finish(const std::string &account, const CancelFlag &flag) {
  std::lock_guard lock(mutex_);
  auto range = active_.equal_range(account);
  for (auto it = range.first; it != range.second; ++it) {
    // Compares pointers, so only this request's entry goes when an account has several.
    if (it->second == flag) {
      active_.erase(it);
      return;
    }
  }
}

int HeavyWork::cancel(const std::string &account) {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto &[key, flag] : active_) {
    if (!account.empty() && key != account) continue;
    // Counts only flags that were not already set.
    if (!flag->exchange(true)) ++n;
  }
  return n;
}

int HeavyWork::cancelling() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto &[key, flag] : active_)
    if (flag->load()) ++n;
  return n;
}

}  // namespace zolt::sim
