#include "bridge/bridge_commands.h"

#include "app/trace.h"
#include "app/unicode_text.h"
#include "bridge/bridge_call.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"
#include "bridge/command_plan.h"
#include "bridge/trading_requests.h"

namespace zolt::bridge {
namespace {

using namespace std::chrono_literals;

constexpr Millis kProbeLimit = 5s;
constexpr Millis kPushLimit = 6s;
constexpr Millis kDisconnectLimit = 20s;
constexpr const char *kNoState = "Bridge 未初始化";

// A command without arguments that sends one fixed request.
Prepared fixed_request(AppContext &app, std::string_view name, const char *type, Millis limit) {
  return run_plan(app, name, planned_call("", {{{"type", type}}, std::nullopt, limit}));
}

// mt_ping and mt_cancel_heavy: one account id, a short probe, no account check and no session
// step. Whatever the bridge answers for an unknown or blank id is the answer.
enum class BlankId { Sent, LeftOut };

Prepared account_probe(AppContext &app, std::string_view name, const json &args, const char *type, BlankId blank) {
  return text_command(app, name, "accountId", args, [type, blank](const std::string &id) {
    json request = {{"type", type}};
    if (blank == BlankId::Sent || !text::is_blank(id)) request["accountId"] = id;
    return planned_call(id, {std::move(request), std::nullopt, kProbeLimit});
  });
}

// After the ensure, the status reply carries the session list to the interface.
CommandPlan plan_session_ensure(const SessionEnsureRequest &in) {
  return account_call(in.account_id, in.account_id, {{"type", "status"}}, kDefaultBridgeLimit);
}

CommandPlan plan_push_sub(const PushSubRequest &in) {
  if (text::is_blank(in.account_id) || in.symbols.empty())
    return planned_refusal(in.account_id, "未指定 accountId 或 symbols");
  json request = {{"type", "push_sub"}, {"accountId", in.account_id}, {"symbols", in.symbols}};
  return planned_call(in.account_id, {std::move(request), std::nullopt, kPushLimit});
}

// Any id is sent as it is; the symbol list of the argument is not used.
CommandPlan plan_push_unsub(const PushSubRequest &in) {
  json request = {{"type", "push_unsub"}, {"accountId", in.account_id}};
  return planned_call(in.account_id, {std::move(request), std::nullopt, kPushLimit});
}

}  // namespace

Prepared prepare_mt_bridge_status(AppContext &app, const json &) {
  return fixed_request(app, "mt_bridge_status", "status", kProbeLimit);
}

Prepared prepare_mt_bridge_stats(AppContext &app, const json &) {
  return fixed_request(app, "mt_bridge_stats", "stats", kProbeLimit);
}

Prepared prepare_mt_ping(AppContext &app, const json &args) {
  return account_probe(app, "mt_ping", args, "ping", BlankId::Sent);
}

Prepared prepare_mt_cancel_heavy(AppContext &app, const json &args) {
  return account_probe(app, "mt_cancel_heavy", args, "cancel_heavy", BlankId::LeftOut);
}

Prepared prepare_mt_session_ensure(AppContext &app, const json &args) {
  return record_command<SessionEnsureRequest>(app, "mt_session_ensure", "request", args,
                                              decode_session_ensure_request, plan_session_ensure);
}

// The synchronous commands below wait for the bridge on their own lane, without a session ensure.

Prepared prepare_mt_push_sub(AppContext &app, const json &args) {
  return record_command<PushSubRequest>(app, "mt_push_sub", "request", args, decode_push_sub_request, plan_push_sub);
}

Prepared prepare_mt_push_unsub(AppContext &app, const json &args) {
  return record_command<PushSubRequest>(app, "mt_push_unsub", "request", args, decode_push_sub_request,
                                        plan_push_unsub);
}

Prepared prepare_mt_disconnect(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_disconnect";
  ArgReader r(kName, args);
  auto id = r.optional_text("accountId");
  if (r.failed()) return r.rejection();
  auto trace = std::make_shared<CommandTraceGuard>(kName, *id);  // shared: bodies are copyable
  return CommandBody([&app, trace, id = *id](Responder reply) {
    auto state = bridge_state_of(app);
    if (!state) return reply.reject(kNoState);
    json request = {{"type", "disconnect"}};
    const std::string key = text::trim(id);
    // The local steps hold even when the bridge call fails: the account is logged out here.
    if (!key.empty()) {
      request["accountId"] = id;
      state->logins->forget(key);
      clear_verified_session(*state->bridge);
      tombstone_account(*state, key);
    } else {
      state->logins->forget_all();
      clear_verified_session(*state->bridge);
    }
    answer(reply, bridge_request(*state, app.host, std::move(request), kDisconnectLimit));
  });
}

Prepared prepare_dll_status(AppContext &app, const json &) {
  auto trace = std::make_shared<CommandTraceGuard>("dll_status", "");
  return CommandBody([&app, trace](Responder reply) {
    auto state = bridge_state_of(app);
    if (!state) return reply.resolve(to_json(BridgePaths().build_dll_status(app.host)));
    reply.resolve(to_json(state->bridge->paths().build_dll_status(app.host)));
  });
}

}  // namespace zolt::bridge
