// The market-data commands: bars (latest and older), quotes, the symbol list, a symbol's
// trading terms and the trade server's time. Each settles defaults and clamps, checks its fields
// in a fixed order and sends one bridge request; all market-data logic lives in the client.
#pragma once

#include "app/command.h"
#include "bridge/command_plan.h"
#include "bridge/trading_requests.h"

namespace zolt::market {

inline constexpr const char *kDefaultTimeframe = "M15";
inline constexpr const char *kNoSymbol = "未指定 symbol";
inline constexpr const char *kNoUntilTime = "未指定 untilTime";
inline constexpr const char *kNoSymbols = "未指定 symbols";

bridge::CommandPlan plan_rate_one(const bridge::RateOneRequest &request);
bridge::CommandPlan plan_rate_before(const bridge::RateBeforeRequest &request);
bridge::CommandPlan plan_symbol_quote(const bridge::SymbolQuoteRequest &request);
bridge::CommandPlan plan_symbol_quotes(const bridge::SymbolQuotesRequest &request);
bridge::CommandPlan plan_list_symbols(const bridge::ListSymbolsRequest &request);
bridge::CommandPlan plan_symbol_trade(const bridge::SymbolQuoteRequest &request);
bridge::CommandPlan plan_server_time(const std::string &account_id);

Prepared prepare_mt_rate_one(AppContext &app, const json &args);
Prepared prepare_mt_rate_before(AppContext &app, const json &args);
Prepared prepare_mt_symbol_quote(AppContext &app, const json &args);
Prepared prepare_mt_symbol_quotes(AppContext &app, const json &args);
Prepared prepare_mt_list_symbols(AppContext &app, const json &args);
Prepared prepare_mt_symbol_trade(AppContext &app, const json &args);
Prepared prepare_mt_server_time_get(AppContext &app, const json &args);

}  // namespace zolt::market
