/*
 * Turns a command's settled arguments into a plan that holds either a refusal text or one bridge
 * call, then wraps that plan in a traced command body. Both kinds leave through run_plan, so a
 * refused command is traced too, though it never reaches the bridge.
 */
#include "bridge/command_plan.h"

#include "app/trace.h"
#include "app/unicode_text.h"
#include "bridge/bridge_call.h"

#include <memory>

namespace zolt::bridge {

std::optional<std::string> session_account(const std::string &account_id) {
  if (text::is_blank(account_id)) return std::nullopt;
  return account_id;
}

CommandPlan planned_call(std::string detail, BridgeCall call) { return {std::move(detail), std::move(call)}; }

CommandPlan planned_refusal(std::string detail, std::string text) { return {std::move(detail), Failure{std::move(text)}}; }

CommandPlan account_call(std::string detail, const std::string &account_id, json request,
                         std::optional<Millis> limit) {
  auto account = session_account(account_id);
  if (!account) return planned_refusal(std::move(detail), kNoAccountId);
  return planned_call(std::move(detail), {std::move(request), std::move(account), limit});
}

Prepared run_plan(AppContext &app, std::string_view name, CommandPlan plan) {
  // Shared: command bodies are copyable functions, and the guard must end exactly once.
  auto trace = std::make_shared<CommandTraceGuard>(name, plan.detail);
  // The guard lives until the last copy of this body is gone, and app, held by reference, must
  // outlive them all.
  return CommandBody([&app, trace, run = std::move(plan.run)](Responder reply) {
    if (!run.ok()) return reply.reject(run.error());
    const BridgeCall &call = run.value();
    answer(reply, run_bridge_blocking(app, call.request, call.account_id, call.limit));
  });
}

}  // namespace zolt::bridge
