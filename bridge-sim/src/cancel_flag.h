// Heavy work checks one of these now and then so that cancel_heavy can stop it part-way.
#pragma once

#include <atomic>
#include <memory>

namespace zolt::sim {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }
inline bool is_cancelled(const CancelFlag &flag) { return flag && flag->load(std::memory_order_relaxed); }

}  // namespace zolt::sim
