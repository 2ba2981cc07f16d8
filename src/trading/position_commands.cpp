/*
 * Builds the bridge requests that read an account's positions, pending orders and history. The
 * first two commands need only an account id, so text_command reads it and calls the plan
 * function; history has more arguments, reads them itself and passes the finished plan to
 * run_plan. Time limits differ by request: 15 seconds, the call's default and 45 seconds.
 */
#include "trading/position_commands.h"

#include <algorithm>
#include <limits>

namespace zolt::trading {
namespace {

using namespace std::chrono_literals;
using bridge::account_call;

constexpr std::string_view kPositions = "mt_positions_get";
constexpr std::string_view kPending = "mt_pending_orders_get";
constexpr std::string_view kHistory = "mt_history_orders_get";

}  // namespace

// Zero does not mean the default: 0 and -7 become 1, 400 becomes 365, and only an absent value
// gives 30.
std::int64_t history_days(std::optional<std::int64_t> days) {
  if (!days) return kDefaultHistoryDays;
  return std::clamp(*days, kMinHistoryDays, kMaxHistoryDays);
}

CommandPlan plan_positions(const std::string &account_id) {
  return account_call(account_id, account_id, {{"type", "get_positions"}, {"accountId", account_id}}, 15s);
}

CommandPlan plan_pending_orders(const std::string &account_id) {
  return account_call(account_id, account_id, {{"type", "get_pending_orders"}, {"accountId", account_id}},
                      std::nullopt);
}

CommandPlan plan_history_orders(const std::string &account_id, std::optional<std::int64_t> days, bool force) {
  return account_call(
      account_id, account_id,
      {{"type", "get_history_orders"}, {"accountId", account_id}, {"days", history_days(days)}, {"force", force}},
      45s);
}

Prepared prepare_mt_positions_get(AppContext &app, const json &args) {
  return bridge::text_command(app, kPositions, "accountId", args, plan_positions);
}

Prepared prepare_mt_pending_orders_get(AppContext &app, const json &args) {
  return bridge::text_command(app, kPending, "accountId", args, plan_pending_orders);
}

Prepared prepare_mt_history_orders_get(AppContext &app, const json &args) {
  ArgReader r(kHistory, args);
  auto account_id = r.text("accountId");
  // A signed 32-bit count: anything wider is refused rather than wrapped into a small one.
  auto days = r.optional_integer("days", std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
  auto force = r.optional_boolean("force");
  // This check must stay ahead of the dereferences below, since a rejected argument has no value
  // to read. days may still be absent here; history_days settles that.
  if (r.failed()) return r.rejection();
  return bridge::run_plan(app, kHistory, plan_history_orders(*account_id, days, *force));
}

}  // namespace zolt::trading
