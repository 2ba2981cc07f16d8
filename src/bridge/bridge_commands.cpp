#include "bridge/bridge_commands.h"

#include "app/trace.h"
#include "bridge/bridge_call.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"
#include "bridge/trading_requests.h"

namespace zolt::bridge {
namespace {

using namespace std::chrono_literals;

constexpr Millis kProbeLimit = 5s;
constexpr Millis kPushLimit = 6s;
constexpr Millis kDisconnectLimit = 20s;
constexpr const char *kNoState = "Bridge 未初始化";

using Trace = std::shared_ptr<CommandTraceGuard>;  // shared: command bodies are copyable functions

Trace trace(std::string_view name, std::string_view detail) { return std::make_shared<CommandTraceGuard>(name, detail); }

// A command without arguments that sends one fixed request.
Prepared fixed_request(AppContext &app, std::string_view name, const char *type, Millis limit) {
  Trace guard = trace(name, "");
  return CommandBody([&app, guard, type, limit](Responder reply) {
    answer(reply, run_bridge_blocking(app, {{"type", type}}, std::nullopt, limit));
  });
}

// The synchronous commands wait for the bridge on their own lane, without a session ensure.
void answer_direct(AppContext &app, const Responder &reply, json request, Millis limit) {
  auto state = bridge_state_of(app);
  if (!state) return reply.reject(kNoState);
  answer(reply, bridge_request(*state, app.host, std::move(request), limit));
}

}  // namespace

Prepared prepare_mt_bridge_status(AppContext &app, const json &) {
  return fixed_request(app, "mt_bridge_status", "status", kProbeLimit);
}

Prepared prepare_mt_bridge_stats(AppContext &app, const json &) {
  return fixed_request(app, "mt_bridge_stats", "stats", kProbeLimit);
}

Prepared prepare_mt_ping(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_ping";
  ArgReader r(kName, args);
  auto id = r.text("accountId");
  if (r.failed()) return r.rejection();
  Trace guard = trace(kName, *id);
  // No account check: whatever the bridge answers for an unknown account is the answer.
  return CommandBody([&app, guard, id = *id](Responder reply) {
    answer(reply, run_bridge_blocking(app, {{"type", "ping"}, {"accountId", id}}, std::nullopt, kProbeLimit));
  });
}

Prepared prepare_mt_cancel_heavy(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_cancel_heavy";
  ArgReader r(kName, args);
  auto id = r.text("accountId");
  if (r.failed()) return r.rejection();
  Trace guard = trace(kName, *id);
  return CommandBody([&app, guard, id = *id](Responder reply) {
    json request = {{"type", "cancel_heavy"}};
    if (!trimmed(id).empty()) request["accountId"] = id;
    answer(reply, run_bridge_blocking(app, std::move(request), std::nullopt, kProbeLimit));
  });
}

Prepared prepare_mt_session_ensure(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_session_ensure";
  ArgReader r(kName, args);
  auto request = r.record<SessionEnsureRequest>("request", decode_session_ensure_request);
  if (r.failed()) return r.rejection();
  Trace guard = trace(kName, request->account_id);
  return CommandBody([&app, guard, id = request->account_id](Responder reply) {
    // The ensure itself refuses a blank id; the status reply then carries the session list.
    if (trimmed(id).empty()) return reply.reject("未指定 accountId");
    answer(reply, run_bridge_blocking(app, {{"type", "status"}}, id, kDefaultBridgeLimit));
  });
}

Prepared prepare_mt_push_sub(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_push_sub";
  ArgReader r(kName, args);
  auto request = r.record<PushSubRequest>("request", decode_push_sub_request);
  if (r.failed()) return r.rejection();
  Trace guard = trace(kName, request->account_id);
  return CommandBody([&app, guard, request = *request](Responder reply) {
    if (trimmed(request.account_id).empty() || request.symbols.empty())
      return reply.reject("未指定 accountId 或 symbols");
    answer_direct(app, reply,
                  {{"type", "push_sub"}, {"accountId", request.account_id}, {"symbols", request.symbols}},
                  kPushLimit);
  });
}

Prepared prepare_mt_push_unsub(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_push_unsub";
  ArgReader r(kName, args);
  auto request = r.record<PushSubRequest>("request", decode_push_sub_request);
  if (r.failed()) return r.rejection();
  Trace guard = trace(kName, request->account_id);
  return CommandBody([&app, guard, id = request->account_id](Responder reply) {
    answer_direct(app, reply, {{"type", "push_unsub"}, {"accountId", id}}, kPushLimit);
  });
}

Prepared prepare_mt_disconnect(AppContext &app, const json &args) {
  static constexpr std::string_view kName = "mt_disconnect";
  ArgReader r(kName, args);
  auto id = r.optional_text("accountId");
  if (r.failed()) return r.rejection();
  Trace guard = trace(kName, *id);
  return CommandBody([&app, guard, id = *id](Responder reply) {
    auto state = bridge_state_of(app);
    if (!state) return reply.reject(kNoState);
    json request = {{"type", "disconnect"}};
    const std::string key = trimmed(id);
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
  Trace guard = trace("dll_status", "");
  return CommandBody([&app, guard](Responder reply) {
    auto state = bridge_state_of(app);
    if (!state) return reply.resolve(to_json(BridgePaths().build_dll_status(app.host)));
    reply.resolve(to_json(state->bridge->paths().build_dll_status(app.host)));
  });
}

}  // namespace zolt::bridge
