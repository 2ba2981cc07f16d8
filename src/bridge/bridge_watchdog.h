// Probes an idle bridge every few seconds and replaces a child that stopped answering.
#pragma once

#include "bridge/bridge_state.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zolt::bridge {

// One check: nothing while no child lives or any request is pending; otherwise a "status" probe,
// and on its failure a recycle, unless an order operation or a login is in flight.
void watchdog_tick(BridgeState &state, AppHost &host);

// The watchdog thread: the first tick one interval after the start, then one per interval.
class BridgeWatchdog {
 public:
  BridgeWatchdog(BridgeState &state, AppHost &host);
  ~BridgeWatchdog();  // stops and joins the thread
  BridgeWatchdog(const BridgeWatchdog &) = delete;
  BridgeWatchdog &operator=(const BridgeWatchdog &) = delete;

 private:
  void loop();
  BridgeState &state_;
  AppHost &host_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

// Starts the watchdog of `state` (setup).
void spawn_bridge_watchdog(BridgeState &state, AppHost &host);

}  // namespace zolt::bridge
