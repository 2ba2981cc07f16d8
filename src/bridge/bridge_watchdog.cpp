#include "bridge/bridge_watchdog.h"

#include "app/panic.h"
#include "app/trace.h"
#include "bridge/bridge_launch.h"
#include "bridge/bridge_request.h"

namespace zolt::bridge {
namespace {

constexpr std::uint32_t kRestartStreak = 3;

void watchdog_log(const std::string &text) { write_stderr_line("[bridge-watchdog] " + escape_for_line(text)); }

// A child counts as live unless there is none or it has exited (a failed poll counts as live).
// Idle: nothing pending and no caller on its way in (one may be starting the child).
bool idle_locked(BridgeInner &inner) {
  const bool live = inner.child && !inner.child->process.poll();
  return live && inner.pending.empty() && inner.active_requests == 0;
}

bool idle_with_live_child(Bridge &bridge) {
  std::lock_guard lock(bridge.mu);
  if (!idle_locked(bridge.inner)) {
    bridge.inner.failure_streak = 0;
    return false;
  }
  return true;
}

std::string skip_reason(RecycleOutcome blocker) {
  return blocker == RecycleOutcome::OrderInFlight ? "订单操作" : "connect_mt5";
}

}  // namespace

void watchdog_tick(BridgeState &state, AppHost &host) {
  Bridge &bridge = *state.bridge;
  if (!idle_with_live_child(bridge)) return;
  // Sent only if still idle when it is queued: a request that came in meanwhile is not probed over.
  Reply probe = send_and_wait(bridge, {{"type", "status"}}, state.timings.watchdog_probe, idle_locked);
  if (!probe.ok() && probe.error() == kNotAdmitted) return;
  if (probe.ok()) {
    std::lock_guard lock(bridge.mu);
    bridge.inner.failure_streak = 0;
    return;
  }
  const std::string error = probe.error();
  // Looked at again right before the recycle: an order or a login may have started during the probe.
  std::optional<RecycleOutcome> blocker;
  {
    std::lock_guard lock(bridge.mu);
    blocker = recycle_blocker_locked(bridge.inner);
  }
  if (!blocker) {
    watchdog_log("ping 失败: " + error);
    blocker = recycle_bridge(bridge);
    if (*blocker == RecycleOutcome::Recycled) blocker.reset();
  }
  if (blocker) watchdog_log("ping 失败，但 " + skip_reason(*blocker) + " 进行中 —— 跳过回收: " + error);

  std::uint32_t streak;
  {
    std::lock_guard lock(bridge.mu);
    streak = ++bridge.inner.failure_streak;
  }
  if (streak < kRestartStreak) {
    watchdog_log("连续 ping 失败 streak=" + std::to_string(streak));
    return;
  }
  watchdog_log("ping 连续失败 " + std::to_string(streak) + " 次，仅重启 Bridge（由下次操作自动重连）");
  {
    std::lock_guard lock(bridge.mu);
    if (auto busy = recycle_blocker_locked(bridge.inner)) {
      // Not now: the restart is tried again at the next failed probe.
      watchdog_log("重启推迟: " + skip_reason(*busy) + " 进行中");
      return;
    }
    shutdown_locked(bridge.inner, false, "Bridge 已关闭");
    bridge.inner.failure_streak = 0;
  }
  (void)ensure_bridge_running(bridge, host);
  std::lock_guard lock(bridge.mu);
  bridge.inner.verified_session.reset();
  bridge.inner.failure_streak = 0;
}

BridgeWatchdog::BridgeWatchdog(BridgeState &state, AppHost &host) : state_(state), host_(host) {
  thread_ = std::thread([this] { run_guarded("bridge-watchdog", [this] { loop(); }); });
}

BridgeWatchdog::~BridgeWatchdog() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BridgeWatchdog::loop() {
  while (true) {
    {
      std::unique_lock lock(mu_);
      if (cv_.wait_for(lock, state_.timings.watchdog_interval, [&] { return stopping_; })) return;
    }
    watchdog_tick(state_, host_);
  }
}

void spawn_bridge_watchdog(BridgeState &state, AppHost &host) {
  if (!state.watchdog) state.watchdog = std::make_unique<BridgeWatchdog>(state, host);
}

}  // namespace zolt::bridge
