// The road of one request: an id, a send queue, the writer, the child, the reader, the waiter;
// time limits, and the orderly end of every waiter when the child goes.
#pragma once

#include "bridge/bridge_state.h"

#include <string_view>

namespace zolt::bridge {

// The operations sent through the high queue, ahead of history downloads and bar fetches; the
// type alone decides, whatever else the request carries.
bool is_high_priority(std::string_view type);
// "ping" or "status" with a limit of at most 5 s: its time-out means the child stopped answering.
bool is_short_probe(std::string_view type, Millis limit);
// The `type` member of a request, or empty.
std::string request_type(const json &request);

// The one entry of every caller: starts the bridge if needed, merges concurrent logins of one
// account, sends the request and waits at most `limit` for its reply. Blocks the calling thread.
Reply bridge_request(BridgeState &state, AppHost &host, json request, Millis limit);

// Queues the request (the bridge must be running) and waits for its reply. With `admit`, the
// request is queued only if admit(inner) holds under the same lock that queues it; otherwise the
// answer is the failure kNotAdmitted and nothing is sent.
using AdmitFn = bool (*)(BridgeInner &);
inline constexpr const char *kNotAdmitted = "请求未发送：条件不满足";
Reply send_and_wait(Bridge &bridge, json request, Millis limit, AdmitFn admit = nullptr);

// Fails every waiter with "Bridge 已关闭" (an order already handed to the child with the
// unknown-outcome clause), empties the queues and ends the child. With `closing`
// (the application's exit) every later request is refused with "Bridge 正在关闭" and no child is
// started again.
void bridge_shutdown(Bridge &bridge, bool closing);

// Why a recycle did or did not happen.
enum class RecycleOutcome { Recycled, LoginInFlight, OrderInFlight };

// Ends the child after it stopped answering, unless an order operation or a login is in flight:
// killing the child then would leave their outcome unknown. Checked and done under one lock.
RecycleOutcome recycle_bridge(Bridge &bridge);

std::size_t pending_count(Bridge &bridge);
bool connect_in_progress(Bridge &bridge);
// An order operation or a connect_mt5 waiting for its reply (under the bridge lock).
std::optional<RecycleOutcome> recycle_blocker_locked(const BridgeInner &inner);
// An order operation waiting for its reply, queued or written (under the bridge lock).
bool order_in_flight_locked(const BridgeInner &inner);

}  // namespace zolt::bridge
