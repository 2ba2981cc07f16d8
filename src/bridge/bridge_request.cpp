#include "bridge/bridge_request.h"

#include "bridge/bridge_io.h"
#include "bridge/bridge_launch.h"
#include "bridge/bridge_log.h"
#include "bridge/login_merge.h"

#include <algorithm>
#include <array>
#include <future>
#include <thread>

namespace zolt::bridge {
namespace {

// What a trader waits on: the connection, orders, positions, the account and quotes. Everything
// else (histories, trade terms, swaps, scans, cancels, subscriptions) takes the low queue.
constexpr std::array<std::string_view, 19> kHighPriority = {
    "ping", "status", "disconnect", "connect_mt5", "calc_volume",
    "order_send", "order_close", "order_close_all", "order_modify", "order_delete",
    "get_positions", "get_pending_orders", "get_account_info", "get_server_time",
    "get_symbol_quote", "get_symbol_quotes", "get_pair_quotes", "get_rate_one", "list_symbols",
};

// Waking a sleeping thread costs tens of microseconds here, as much as a quick bridge takes to
// answer. A request alone in flight (the usual case for a trader's click) whose replies lately
// came that quickly looks at its reply for a while before its caller sleeps, yielding the processor
// at each look so that other runnable work goes first. A bridge that answers slowly (a broker
// across the network) is not looked at: against milliseconds the wake-up is noise. With others in
// flight the caller sleeps at once: the waits overlap, and looking would only cost processor time.
constexpr long long kLookWhenRepliesWithinUs = 1000;
constexpr long long kFirstLookUs = 300;

bool answered_while_looking(const std::future<Reply> &reply, long long recent_reply_us) {
  if (recent_reply_us > kLookWhenRepliesWithinUs) return false;
  const long long look_us =
      recent_reply_us > 0 ? std::min(2 * recent_reply_us + 50, kLookWhenRepliesWithinUs) : kFirstLookUs;
  const auto until = Clock::now() + std::chrono::microseconds(look_us);
  do {
    if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
    std::this_thread::yield();
  } while (Clock::now() < until);
  return false;
}

// The moving average over about the last eight lone replies. A slow one counts as no slower than
// four times the looking bound, so that a long login does not stop the looks for long after it.
void note_lone_reply(Bridge &bridge, Clock::time_point since) {
  const long long us = std::min<long long>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count(), 4 * kLookWhenRepliesWithinUs);
  const long long average = bridge.lone_reply_us.load(std::memory_order_relaxed);
  bridge.lone_reply_us.store(average == 0 ? std::max(us, 1LL) : average + (us - average) / 8, std::memory_order_relaxed);
}

long long whole_seconds(Millis limit) { return std::chrono::duration_cast<std::chrono::seconds>(limit).count(); }

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<Millis>(Clock::now() - since).count();
}

std::string ok_text(const json &reply) {
  auto it = reply.find("ok");
  return it == reply.end() ? "-" : it->dump();
}

void remove_queued(BridgeInner &inner, const std::string &id) {
  for (auto *queue : {&inner.high_queue, &inner.low_queue}) {
    for (auto it = queue->begin(); it != queue->end(); ++it) {
      if (it->id == id) {
        queue->erase(it);
        return;
      }
    }
  }
}

Reply delivered(std::future<Reply> &reply, const std::string &type, const std::string &id, Clock::time_point start) {
  Reply out = [&]() -> Reply {
    try {
      return reply.get();
    } catch (const std::future_error &) {
      return Failure{"Bridge 响应通道已断开"};
    }
  }();
  if (!out.ok()) {
    bridge_log("done type=" + type + " id=" + id + " ERR " + out.error() + " " + std::to_string(elapsed_ms(start)) + "ms");
  } else {
    bridge_log("done type=" + type + " id=" + id + " ok=" + ok_text(out.value()) + " " +
               std::to_string(elapsed_ms(start)) + "ms");
  }
  return out;
}

}  // namespace

bool is_high_priority(std::string_view type) {
  for (auto t : kHighPriority)
    if (t == type) return true;
  return false;
}

bool is_short_probe(std::string_view type, Millis limit) {
  return (type == "ping" || type == "status") && limit <= Millis(5000);
}

std::string request_type(const json &request) {
  if (!request.is_object()) return {};
  auto it = request.find("type");
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool order_in_flight_locked(const BridgeInner &inner) {
  for (const auto &[id, p] : inner.pending)
    if (is_order_operation(p.type)) return true;
  return false;
}

std::optional<RecycleOutcome> recycle_blocker_locked(const BridgeInner &inner) {
  std::optional<RecycleOutcome> blocker;
  for (const auto &[id, p] : inner.pending) {
    if (is_order_operation(p.type)) return RecycleOutcome::OrderInFlight;
    if (p.type == "connect_mt5") blocker = RecycleOutcome::LoginInFlight;
  }
  return blocker;
}

namespace {

// Counts the caller in bridge_request for as long as it is there.
class ActiveRequest {
 public:
  explicit ActiveRequest(Bridge &bridge) : bridge_(bridge) {
    std::lock_guard lock(bridge_.mu);
    ++bridge_.inner.active_requests;
  }
  ~ActiveRequest() {
    std::lock_guard lock(bridge_.mu);
    --bridge_.inner.active_requests;
  }
  ActiveRequest(const ActiveRequest &) = delete;
  ActiveRequest &operator=(const ActiveRequest &) = delete;

 private:
  Bridge &bridge_;
};

}  // namespace

Reply bridge_request(BridgeState &state, AppHost &host, json request, Millis limit) {
  ActiveRequest active(*state.bridge);
  if (auto running = ensure_bridge_running(*state.bridge, host); !running.ok()) return running.failure();
  if (request_type(request) == "connect_mt5") return merged_login(state, std::move(request), limit);
  return send_and_wait(*state.bridge, std::move(request), limit);
}

Reply send_and_wait(Bridge &bridge, json request, Millis limit, AdmitFn admit) {
  const std::string id = bridge.next_request_id();
  const std::string type = request_type(request);
  if (request.is_object()) request["id"] = id;
  const bool high = is_high_priority(type);
  std::string line = dump_json(request);
  line.push_back('\n');

  std::future<Reply> reply;
  std::size_t pending_before = 0;
  ClaimedPipe own_pipe;
  {
    std::lock_guard lock(bridge.mu);
    if (bridge.inner.closing) return Failure{"Bridge 正在关闭"};
    if (admit && !admit(bridge.inner)) return Failure{kNotAdmitted};
    pending_before = bridge.inner.pending.size();
    PendingRequest p;
    p.type = type;
    reply = p.reply.get_future();
    bridge.inner.pending.emplace(id, std::move(p));
    own_pipe = claim_idle_pipe_locked(bridge.inner, id, line.size());
    if (!own_pipe) (high ? bridge.inner.high_queue : bridge.inner.low_queue).push_back({id, std::move(line)});
  }
  const std::string log_line = ">>> type=" + type + " id=" + id + " timeout=" + std::to_string(whole_seconds(limit)) +
                               "s queue=" + (high ? "high" : "low") + " pending=" + std::to_string(pending_before);
  if (own_pipe) {
    // The line first: its log lines go out after it, in one write.
    write_claimed_line(bridge, own_pipe, {id, std::move(line)}, log_line);
  } else {
    // The writer first, the log line while it writes: the line is off the request's critical path.
    bridge.writer_wake.send();
    bridge_log(log_line);
  }

  const auto start = Clock::now();
  const bool alone = pending_before == 0;
  if ((alone && answered_while_looking(reply, bridge.lone_reply_us.load(std::memory_order_relaxed))) ||
      reply.wait_until(start + limit) == std::future_status::ready) {
    if (alone) note_lone_reply(bridge, start);
    return delivered(reply, type, id, start);
  }

  // The limit passed. Whoever takes a pending entry out under the bridge lock answers it (the reader
  // right after the lock), so an entry that is gone by now has its answer in the channel or on its
  // way: a reply at the deadline is kept.
  bool answered = false, written = false;
  std::size_t pending_after = 0;
  const bool short_probe = is_short_probe(type, limit);
  {
    std::lock_guard lock(bridge.mu);
    auto it = bridge.inner.pending.find(id);
    if (it == bridge.inner.pending.end()) {
      answered = true;
    } else {
      written = it->second.written_to != 0;
      bridge.inner.pending.erase(it);
      // Never written: take the line back, so the bridge never acts on a request its caller gave up.
      if (!written) remove_queued(bridge.inner, id);
      if (short_probe) bridge.inner.verified_session.reset();
      if (written && is_order_operation(type)) bridge.inner.late_orders.remember({id, type, late_order_fields(request)});
    }
    pending_after = bridge.inner.pending.size();
  }
  if (answered) return delivered(reply, type, id, start);

  const auto secs = whole_seconds(limit);
  bridge_log("TIMEOUT type=" + type + " id=" + id + " after " + std::to_string(elapsed_ms(start)) +
             "ms pending=" + std::to_string(pending_after));
  if (short_probe) {
    switch (recycle_bridge(bridge)) {
      case RecycleOutcome::LoginInFlight:
        bridge_log("短探测超时，但 connect_mt5 进行中 —— 跳过回收（连接属设计内长操作）");
        break;
      case RecycleOutcome::OrderInFlight:
        bridge_log("短探测超时，但订单操作进行中 —— 跳过回收（避免订单结果不明）");
        break;
      case RecycleOutcome::Recycled:
        bridge_log("通信超时（短探测 " + std::to_string(secs) + "s），回收 ZOLTcore 子进程");
        break;
    }
  } else {
    bridge_log("业务请求超时（type=" + type + " " + std::to_string(secs) + "s），保留 ZOLTcore（避免强制重连）");
  }
  return Failure{lost_request_text("Bridge 通信超时（" + type + "，" + std::to_string(secs) + "s）", type, written)};
}

void bridge_shutdown(Bridge &bridge, bool closing) {
  std::lock_guard lock(bridge.mu);
  shutdown_locked(bridge.inner, closing, "Bridge 已关闭");
}

RecycleOutcome recycle_bridge(Bridge &bridge) {
  {
    std::lock_guard lock(bridge.mu);
    if (auto blocker = recycle_blocker_locked(bridge.inner)) return *blocker;
    shutdown_locked(bridge.inner, false, "Bridge 已关闭");
  }
  bridge_log("通信超时，回收 ZOLTcore 子进程");
  return RecycleOutcome::Recycled;
}

std::size_t pending_count(Bridge &bridge) {
  std::lock_guard lock(bridge.mu);
  return bridge.inner.pending.size();
}

bool connect_in_progress(Bridge &bridge) {
  std::lock_guard lock(bridge.mu);
  for (const auto &[id, p] : bridge.inner.pending)
    if (p.type == "connect_mt5") return true;
  return false;
}

}  // namespace zolt::bridge
