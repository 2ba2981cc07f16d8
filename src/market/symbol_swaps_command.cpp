#include "market/symbol_swaps_command.h"

namespace zolt::market {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kName = "mt_symbol_swaps_get";

}  // namespace

trading::CommandPlan plan_symbol_swaps(const bridge::SymbolSwapsRequest &in) {
  std::string detail = in.account_id + " n=" + std::to_string(in.symbols ? in.symbols->size() : 0);
  if (trading::is_blank(in.account_id)) return trading::planned_refusal(std::move(detail), trading::kNoAccountId);
  json request = {{"type", "get_symbol_swaps"}, {"accountId", in.account_id}};
  // The names go out exactly as given, an empty list included; no key means every symbol.
  if (in.symbols) request["symbols"] = *in.symbols;
  return trading::planned_call(std::move(detail), {std::move(request), in.account_id, 30s});
}

Prepared prepare_mt_symbol_swaps_get(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto request = r.record<bridge::SymbolSwapsRequest>("request", bridge::decode_symbol_swaps_request);
  if (r.failed()) return r.rejection();
  return trading::run_plan(app, kName, plan_symbol_swaps(*request));
}

}  // namespace zolt::market
