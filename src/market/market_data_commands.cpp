#include "market/market_data_commands.h"

#include <algorithm>

namespace zolt::market {
namespace {

using namespace std::chrono_literals;
using trading::BridgeCall;
using trading::CommandPlan;
using trading::is_blank;
using trading::kNoAccountId;
using trading::planned_call;
using trading::planned_refusal;
using trading::session_account;

constexpr std::string_view kRateOne = "mt_rate_one";
constexpr std::string_view kRateBefore = "mt_rate_before";
constexpr std::string_view kSymbolQuote = "mt_symbol_quote";
constexpr std::string_view kSymbolQuotes = "mt_symbol_quotes";
constexpr std::string_view kListSymbols = "mt_list_symbols";
constexpr std::string_view kSymbolTrade = "mt_symbol_trade";
constexpr std::string_view kServerTime = "mt_server_time_get";

constexpr std::uint32_t kRateOneMinCount = 20, kRateOneMaxCount = 5000, kRateOneDefaultCount = 300;
constexpr std::uint32_t kDefaultMinBars = 50;
constexpr std::uint32_t kRateBeforeMinCount = 100, kRateBeforeMaxCount = 5000, kRateBeforeDefaultCount = 2000;

// The first failing check of an account and (when the command has one) a symbol.
std::optional<std::string> account_and_symbol_check(const std::string &account_id, const std::string *symbol) {
  if (is_blank(account_id)) return kNoAccountId;
  if (symbol && is_blank(*symbol)) return kNoSymbol;
  return std::nullopt;
}

CommandPlan checked(std::string detail, std::optional<std::string> refusal, BridgeCall call) {
  if (refusal) return planned_refusal(std::move(detail), std::move(*refusal));
  return planned_call(std::move(detail), std::move(call));
}

// Decodes the one named record argument and runs the plan it gives.
template <class T, class Decode, class Plan>
Prepared record_command(AppContext &app, std::string_view name, const json &args, Decode decode, Plan plan) {
  ArgReader r(name, args);
  auto request = r.record<T>("request", decode);
  if (r.failed()) return r.rejection();
  return trading::run_plan(app, name, plan(*request));
}

}  // namespace

CommandPlan plan_rate_one(const bridge::RateOneRequest &in) {
  const std::string timeframe = in.timeframe.value_or(kDefaultTimeframe);
  const std::uint32_t count = in.count ? std::clamp(*in.count, kRateOneMinCount, kRateOneMaxCount) : kRateOneDefaultCount;
  // Never ask for more bars to be guaranteed than are asked for; no floor: 0 stays 0.
  const std::uint32_t min_bars = std::min(count, in.min_bars.value_or(kDefaultMinBars));
  std::string detail = in.account_id + " " + in.symbol + " " + timeframe + " n=" + std::to_string(count);
  json request = {{"type", "get_rate_one"}, {"accountId", in.account_id}, {"symbol", in.symbol},
                  {"timeframe", timeframe},  {"count", count},             {"minBars", min_bars}};
  return checked(std::move(detail), account_and_symbol_check(in.account_id, &in.symbol),
                 {std::move(request), session_account(in.account_id), 25s});
}

CommandPlan plan_rate_before(const bridge::RateBeforeRequest &in) {
  const std::string timeframe = in.timeframe.value_or(kDefaultTimeframe);
  const std::uint32_t count =
      in.count ? std::clamp(*in.count, kRateBeforeMinCount, kRateBeforeMaxCount) : kRateBeforeDefaultCount;
  std::string detail = in.account_id + " " + in.symbol + " " + timeframe + " n=" + std::to_string(count) +
                       " until=" + std::to_string(in.until_time);
  auto refusal = account_and_symbol_check(in.account_id, &in.symbol);
  if (!refusal && in.until_time <= 0) refusal = kNoUntilTime;
  json request = {{"type", "get_rate_before"}, {"accountId", in.account_id}, {"symbol", in.symbol},
                  {"timeframe", timeframe},     {"count", count},             {"untilTime", in.until_time}};
  return checked(std::move(detail), std::move(refusal), {std::move(request), session_account(in.account_id), 25s});
}

CommandPlan plan_symbol_quote(const bridge::SymbolQuoteRequest &in) {
  json request = {{"type", "get_symbol_quote"}, {"accountId", in.account_id}, {"symbol", in.symbol}};
  return checked(in.account_id + " " + in.symbol, account_and_symbol_check(in.account_id, &in.symbol),
                 {std::move(request), session_account(in.account_id), 12s});
}

CommandPlan plan_symbol_quotes(const bridge::SymbolQuotesRequest &in) {
  std::string detail = in.account_id + " n=" + std::to_string(in.symbols.size());
  auto refusal = account_and_symbol_check(in.account_id, nullptr);
  if (!refusal && in.symbols.empty()) refusal = kNoSymbols;
  // Blank names are dropped, the rest kept as given; a list of only blanks goes out empty.
  json symbols = json::array();
  for (const std::string &s : in.symbols)
    if (!is_blank(s)) symbols.push_back(s);
  json request = {{"type", "get_symbol_quotes"}, {"accountId", in.account_id}, {"symbols", std::move(symbols)}};
  return checked(std::move(detail), std::move(refusal), {std::move(request), session_account(in.account_id), 8s});
}

CommandPlan plan_list_symbols(const bridge::ListSymbolsRequest &in) {
  json request = {{"type", "list_symbols"}, {"accountId", in.account_id}};
  return checked(in.account_id, account_and_symbol_check(in.account_id, nullptr),
                 {std::move(request), session_account(in.account_id), 30s});
}

CommandPlan plan_symbol_trade(const bridge::SymbolQuoteRequest &in) {
  json request = {{"type", "get_symbol_trade"}, {"accountId", in.account_id}, {"symbol", in.symbol}};
  return checked(in.account_id + " " + in.symbol, account_and_symbol_check(in.account_id, &in.symbol),
                 {std::move(request), session_account(in.account_id), 20s});
}

CommandPlan plan_server_time(const std::string &account_id) {
  json request = {{"type", "get_server_time"}, {"accountId", account_id}};
  return checked(account_id, account_and_symbol_check(account_id, nullptr),
                 {std::move(request), session_account(account_id), 8s});
}

Prepared prepare_mt_rate_one(AppContext &app, const json &args) {
  return record_command<bridge::RateOneRequest>(app, kRateOne, args, bridge::decode_rate_one_request, plan_rate_one);
}

Prepared prepare_mt_rate_before(AppContext &app, const json &args) {
  return record_command<bridge::RateBeforeRequest>(app, kRateBefore, args, bridge::decode_rate_before_request,
                                                   plan_rate_before);
}

Prepared prepare_mt_symbol_quote(AppContext &app, const json &args) {
  return record_command<bridge::SymbolQuoteRequest>(app, kSymbolQuote, args, bridge::decode_symbol_quote_request,
                                                    plan_symbol_quote);
}

Prepared prepare_mt_symbol_quotes(AppContext &app, const json &args) {
  return record_command<bridge::SymbolQuotesRequest>(app, kSymbolQuotes, args, bridge::decode_symbol_quotes_request,
                                                     plan_symbol_quotes);
}

Prepared prepare_mt_list_symbols(AppContext &app, const json &args) {
  return record_command<bridge::ListSymbolsRequest>(app, kListSymbols, args, bridge::decode_list_symbols_request,
                                                    plan_list_symbols);
}

Prepared prepare_mt_symbol_trade(AppContext &app, const json &args) {
  return record_command<bridge::SymbolQuoteRequest>(app, kSymbolTrade, args, bridge::decode_symbol_quote_request,
                                                    plan_symbol_trade);
}

Prepared prepare_mt_server_time_get(AppContext &app, const json &args) {
  // A plain text argument, not a record.
  ArgReader r(kServerTime, args);
  auto account_id = r.text("accountId");
  if (r.failed()) return r.rejection();
  return trading::run_plan(app, kServerTime, plan_server_time(*account_id));
}

}  // namespace zolt::market
