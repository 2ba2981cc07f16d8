// Heavy requests (bars, history, cash flow) in flight, by account, so that cancel_heavy can stop the
// ones of an account (or all) while they wait or run.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "cancel_flag.h"

namespace zolt::sim {

class HeavyWork {
 public:
  CancelFlag enlist(const std::string &account);
  void finish(const std::string &account, const CancelFlag &flag);
  // Flags the heavy requests of `account` (every account when blank); how many were flagged.
  int cancel(const std::string &account);
  // Flagged requests that have not finished yet.
  int cancelling() const;

 private:
  mutable std::mutex mutex_;
  std::multimap<std::string, CancelFlag> active_;
};

}  // namespace zolt::sim
