/*
 * Carries a settled plan to its answer: a refusal is rejected without touching the bridge, a call
 * runs to its end on the body's thread and its result is passed to the responder.
 */
#include "trading/account_bound_call.h"

#include "accounts/unicode_text.h"
#include "app/trace.h"
#include "bridge/bridge_call.h"

#include <memory>

namespace zolt::trading {

bool is_blank(std::string_view text) { return accounts::trim_unicode(text).empty(); }

std::optional<std::string> session_account(const std::string &account_id) {
  // Trimming serves only the blank test; an id such as " 7 " is returned with its spaces.
  if (is_blank(account_id)) return std::nullopt;
  return account_id;
}

CommandPlan planned_call(std::string detail, BridgeCall call) { return {std::move(detail), std::move(call)}; }

CommandPlan planned_refusal(std::string detail, std::string text) { return {std::move(detail), std::move(text)}; }

Prepared run_plan(AppContext &app, std::string_view name, CommandPlan plan) {
  // Shared: command bodies are copyable functions, and the guard must end exactly once.
  auto trace = std::make_shared<CommandTraceGuard>(name, plan.detail);
  // `app` is captured by reference and must outlive the body, while the plan's call or refusal is
  // moved in.
  return CommandBody([&app, trace, run = std::move(plan.run)](Responder reply) {
    if (auto *refusal = std::get_if<std::string>(&run)) return reply.reject(*refusal);
    const BridgeCall &call = std::get<BridgeCall>(run);
    bridge::answer(reply, bridge::run_bridge_blocking(app, call.request, call.account_id, call.limit));
  });
}

}  // namespace zolt::trading
