// The account's open positions, pending orders and closed-order history. Each refuses a blank
// account id before anything is sent.
#pragma once

#include "app/command.h"
#include "bridge/command_plan.h"

#include <cstdint>
#include <optional>

namespace zolt::trading {

using bridge::CommandPlan;

inline constexpr std::int64_t kDefaultHistoryDays = 30;
inline constexpr std::int64_t kMinHistoryDays = 1, kMaxHistoryDays = 365;

// `days` absent → 30, else clamped to 1..365.
std::int64_t history_days(std::optional<std::int64_t> days);

CommandPlan plan_positions(const std::string &account_id);
CommandPlan plan_pending_orders(const std::string &account_id);
CommandPlan plan_history_orders(const std::string &account_id, std::optional<std::int64_t> days, bool force);

Prepared prepare_mt_positions_get(AppContext &app, const json &args);
Prepared prepare_mt_pending_orders_get(AppContext &app, const json &args);
Prepared prepare_mt_history_orders_get(AppContext &app, const json &args);

}  // namespace zolt::trading
