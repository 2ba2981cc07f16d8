// The logged-in account: its summary (with the deposits and withdrawals on request), the latency
// of each of its access points, and the move of its session to another access point.
#pragma once

#include "app/command.h"
#include "bridge/command_plan.h"

#include <cstdint>

namespace zolt::accounts {

struct AccountInfoArgs {
  std::string account_id;
  bool include_cashflow = false;
  bool force = false;
};

bridge::CommandPlan plan_account_info(const AccountInfoArgs &args);
bridge::CommandPlan plan_access_scan(const std::string &account_id);
bridge::CommandPlan plan_access_switch(const std::string &account_id, const std::string &host, std::int32_t port);

// Its three plain arguments, or `request` replacing all three.
Result<AccountInfoArgs> decode_account_info_args(const json &args);

Prepared prepare_mt_account_info_get(AppContext &app, const json &args);
Prepared prepare_mt_access_scan(AppContext &app, const json &args);
Prepared prepare_mt_access_switch(AppContext &app, const json &args);

}  // namespace zolt::accounts
