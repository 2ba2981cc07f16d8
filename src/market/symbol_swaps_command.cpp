#include "market/symbol_swaps_command.h"

namespace zolt::market {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kName = "mt_symbol_swaps_get";

}  // namespace

bridge::CommandPlan plan_symbol_swaps(const bridge::SymbolSwapsRequest &in) {
  std::string detail = in.account_id + " n=" + std::to_string(in.symbols ? in.symbols->size() : 0);
  json request = {{"type", "get_symbol_swaps"}, {"accountId", in.account_id}};
  // The names go out exactly as given, an empty list included; no key means every symbol.
  if (in.symbols) request["symbols"] = *in.symbols;
  return bridge::account_call(std::move(detail), in.account_id, std::move(request), 30s);
}

Prepared prepare_mt_symbol_swaps_get(AppContext &app, const json &args) {
  return bridge::record_command<bridge::SymbolSwapsRequest>(app, kName, "request", args,
                                                            bridge::decode_symbol_swaps_request, plan_symbol_swaps);
}

}  // namespace zolt::market
