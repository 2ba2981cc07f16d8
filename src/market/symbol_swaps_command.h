// mt_symbol_swaps_get: the swap terms and price granularity of the account's symbols (all of
// them, or the names asked for), for the carry ranking and the price specifications.
#pragma once

#include "app/command.h"
#include "bridge/command_plan.h"
#include "bridge/trading_requests.h"

namespace zolt::market {

bridge::CommandPlan plan_symbol_swaps(const bridge::SymbolSwapsRequest &request);

Prepared prepare_mt_symbol_swaps_get(AppContext &app, const json &args);

}  // namespace zolt::market
