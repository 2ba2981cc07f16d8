/*
 * Turns a page's arguments into one bridge request about one trading account. Each prepare
 * function passes a command name, a decoder and a plan function to record_command, except the
 * server time, whose bare text goes through text_command. The plan functions settle defaults and
 * limits, build the detail text and the JSON request, and end in market_call, which returns either
 * a refusal or a planned call with its time limit. They keep no state, so a plan depends on its
 * input alone.
 */
#include "market/market_data_commands.h"

#include "app/unicode_text.h"

#include <algorithm>

namespace zolt::market {
namespace {

using namespace std::chrono_literals;
using namespace bridge;  // the records, their decoders and the command road
using text::is_blank;

constexpr std::string_view kRateOne = "mt_rate_one";
constexpr std::string_view kRateBefore = "mt_rate_before";
constexpr std::string_view kSymbolQuote = "mt_symbol_quote";
constexpr std::string_view kSymbolQuotes = "mt_symbol_quotes";
constexpr std::string_view kListSymbols = "mt_list_symbols";
constexpr std::string_view kSymbolTrade = "mt_symbol_trade";
constexpr std::string_view kServerTime = "mt_server_time_get";

// The default stands in only for an absent count and already lies within the bounds, so it is not
// clamped.
constexpr std::uint32_t kRateOneMinCount = 20, kRateOneMaxCount = 5000, kRateOneDefaultCount = 300;
constexpr std::uint32_t kDefaultMinBars = 50;
constexpr std::uint32_t kRateBeforeMinCount = 100, kRateBeforeMaxCount = 5000, kRateBeforeDefaultCount = 2000;

// What a command checks besides its account: a symbol that must not be blank, and the refusal of
// its own check when that failed.
struct Checks {
  // Null for a command without a single symbol. It borrows the request's string, which has to live
  // only until market_call returns.
  const std::string *symbol = nullptr;
  // Null when the command has no check of its own or that check passed.
  const char *own_refusal = nullptr;
};

// Every market-data call is about one account. The checks run in a fixed order (the account, the
// symbol, the command's own) and the first failure is the answer; a call that passes them has its
// account's session ensured first.
CommandPlan market_call(std::string detail, const std::string &account_id, Checks checks, json request, Millis limit) {
  // Starts from the lowest-ranking refusal and lets the others overwrite it. A blank account with
  // until_time 0 begins as kNoUntilTime and ends as kNoAccountId.
  const char *refusal = checks.own_refusal;
  if (is_blank(account_id)) refusal = kNoAccountId;
  else if (checks.symbol && is_blank(*checks.symbol)) refusal = kNoSymbol;
  if (refusal) return planned_refusal(std::move(detail), refusal);
  return planned_call(std::move(detail), {std::move(request), account_id, limit});
}

}  // namespace

CommandPlan plan_rate_one(const bridge::RateOneRequest &in) {
  const std::string timeframe = in.timeframe.value_or(kDefaultTimeframe);
  // An absent count gives 300, while an explicit 0 is clamped to 20 and 9000 to 5000.
  const std::uint32_t count = in.count ? std::clamp(*in.count, kRateOneMinCount, kRateOneMaxCount) : kRateOneDefaultCount;
  // Never ask for more bars to be guaranteed than are asked for; no floor: 0 stays 0.
  const std::uint32_t min_bars = std::min(count, in.min_bars.value_or(kDefaultMinBars));
  std::string detail = in.account_id + " " + in.symbol + " " + timeframe + " n=" + std::to_string(count);
  // With count clamped to 20 and min_bars absent, minBars goes out as 20, not as the default 50.
  json request = {{"type", "get_rate_one"}, {"accountId", in.account_id}, {"symbol", in.symbol},
                  {"timeframe", timeframe},  {"count", count},             {"minBars", min_bars}};
  return market_call(std::move(detail), in.account_id, {&in.symbol}, std::move(request), 25s);
}

CommandPlan plan_rate_before(const bridge::RateBeforeRequest &in) {
  const std::string timeframe = in.timeframe.value_or(kDefaultTimeframe);
  // Older bars have a higher floor: a count of 50 becomes 100 here, though plan_rate_one would
  // keep it.
  const std::uint32_t count =
      in.count ? std::clamp(*in.count, kRateBeforeMinCount, kRateBeforeMaxCount) : kRateBeforeDefaultCount;
  // The until part shows the value as given, even one that is then refused, because a refusal
  // carries the detail too.
  std::string detail = in.account_id + " " + in.symbol + " " + timeframe + " n=" + std::to_string(count) +
                       " until=" + std::to_string(in.until_time);
  json request = {{"type", "get_rate_before"}, {"accountId", in.account_id}, {"symbol", in.symbol},
                  {"timeframe", timeframe},     {"count", count},             {"untilTime", in.until_time}};
  // Zero and negative times are refused, but market_call reports this only when account and symbol
  // are both filled in.
  const char *no_until = in.until_time <= 0 ? kNoUntilTime : nullptr;
  return market_call(std::move(detail), in.account_id, {&in.symbol, no_until}, std::move(request), 25s);
}

CommandPlan plan_symbol_quote(const bridge::SymbolQuoteRequest &in) {
  json request = {{"type", "get_symbol_quote"}, {"accountId", in.account_id}, {"symbol", in.symbol}};
  return market_call(in.account_id + " " + in.symbol, in.account_id, {&in.symbol}, std::move(request), 12s);
}

CommandPlan plan_symbol_quotes(const bridge::SymbolQuotesRequest &in) {
  // Counts the names as received: two names of which one is blank give n=2, though only one is
  // sent.
  std::string detail = in.account_id + " n=" + std::to_string(in.symbols.size());
  // Blank names are dropped, the rest kept as given; a list of only blanks goes out empty.
  json symbols = json::array();
  for (const std::string &s : in.symbols)
    if (!is_blank(s)) symbols.push_back(s);
  json request = {{"type", "get_symbol_quotes"}, {"accountId", in.account_id}, {"symbols", std::move(symbols)}};
  // Tests the received list, not the filtered one, so an empty list is refused while a single
  // blank name passes.
  const char *no_symbols = in.symbols.empty() ? kNoSymbols : nullptr;
  return market_call(std::move(detail), in.account_id, {nullptr, no_symbols}, std::move(request), 8s);
}

CommandPlan plan_list_symbols(const bridge::ListSymbolsRequest &in) {
  json request = {{"type", "list_symbols"}, {"accountId", in.account_id}};
  // Empty checks leave the account as the sole condition.
  return market_call(in.account_id, in.account_id, {}, std::move(request), 30s);
}

// Takes the same record as the quote and differs in the request type and the longer limit, 20
// seconds against 12.
CommandPlan plan_symbol_trade(const bridge::SymbolQuoteRequest &in) {
  json request = {{"type", "get_symbol_trade"}, {"accountId", in.account_id}, {"symbol", in.symbol}};
  return market_call(in.account_id + " " + in.symbol, in.account_id, {&in.symbol}, std::move(request), 20s);
}

CommandPlan plan_server_time(const std::string &account_id) {
  json request = {{"type", "get_server_time"}, {"accountId", account_id}};
  return market_call(account_id, account_id, {}, std::move(request), 8s);
}

Prepared prepare_mt_rate_one(AppContext &app, const json &args) {
  return record_command<RateOneRequest>(app, kRateOne, "request", args, decode_rate_one_request, plan_rate_one);
}

Prepared prepare_mt_rate_before(AppContext &app, const json &args) {
  return record_command<RateBeforeRequest>(app, kRateBefore, "request", args, decode_rate_before_request,
                                           plan_rate_before);
}

Prepared prepare_mt_symbol_quote(AppContext &app, const json &args) {
  return record_command<SymbolQuoteRequest>(app, kSymbolQuote, "request", args, decode_symbol_quote_request,
                                            plan_symbol_quote);
}

Prepared prepare_mt_symbol_quotes(AppContext &app, const json &args) {
  return record_command<SymbolQuotesRequest>(app, kSymbolQuotes, "request", args, decode_symbol_quotes_request,
                                             plan_symbol_quotes);
}

Prepared prepare_mt_list_symbols(AppContext &app, const json &args) {
  return record_command<ListSymbolsRequest>(app, kListSymbols, "request", args, decode_list_symbols_request,
                                            plan_list_symbols);
}

Prepared prepare_mt_symbol_trade(AppContext &app, const json &args) {
  return record_command<SymbolQuoteRequest>(app, kSymbolTrade, "request", args, decode_symbol_quote_request,
                                            plan_symbol_trade);
}

Prepared prepare_mt_server_time_get(AppContext &app, const json &args) {
  // A plain text argument, not a record.
  return bridge::text_command(app, kServerTime, "accountId", args, plan_server_time);
}

}  // namespace zolt::market
