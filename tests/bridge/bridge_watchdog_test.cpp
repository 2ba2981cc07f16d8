// The watchdog: an idle bridge whose probe hangs is recycled; a busy one is left alone.
#include "bridge/bridge_watchdog.h"
#include "bridge_harness.h"
#include "fakes/stderr_capture.h"

#include <future>

namespace zolt::bridge::testing {
namespace {

using zolt::testing::StderrCapture;

// Drives the watchdog against a scripted child that, on its first launch, never answers a status
// line and holds an order_send for 1.5 s. Since the script names launch 1 only, a replacement
// child answers normally. The tests judge the result from outside: by the captured standard error,
// the process id in ping replies and the lines the child received.
json hang_status_in_first_child() {
  return json{{"rules", {{{"type", "status"}, {"action", "hang"}, {"launch", 1}},
                         {{"type", "order_send"}, {"action", "delay"}, {"ms", 1500}}}}};
}

// Ping has no rule in these scripts, so it is answered even while status hangs. A failed request
// gives -1.
int child_pid(BridgeHarness &h) {
  Reply r = h.request({{"type", "ping"}});
  return r.ok() ? r.value()["data"].value("pid", -1) : -1;
}

// With the real intervals: first probe 5 s after the start, its limit 8 s, then the recycle.
TEST(BridgeWatchdog, AHungStatusWhileIdleIsRecycledWithinThirteenSeconds) {
  StderrCapture err;
  const auto start = Clock::now();
  BridgeHarness h(hang_status_in_first_child(), {}, {.watchdog = true});
  const int first = child_pid(h);
  ASSERT_TRUE(eventually([&] { return err.text().find("通信超时，回收 ZOLTcore 子进程") != std::string::npos; }, 15s));
  const int second = child_pid(h);
  // The limit covers 5 s plus 8 s, with half a second left for starting two children and the
  // second ping.
  EXPECT_LT(Clock::now() - start, 13500ms);
  EXPECT_NE(second, first);
  EXPECT_NE(err.text().find("[bridge-watchdog] ping 失败: Bridge 通信超时（status，8s）"), std::string::npos);
  EXPECT_NE(err.text().find("[bridge-watchdog] 连续 ping 失败 streak=1"), std::string::npos);
}

TEST(BridgeWatchdog, NoRecycleWhileAnOrderIsInFlight) {
  StderrCapture err;
  BridgeTimings quick;
  quick.watchdog_interval = 300ms;
  quick.watchdog_probe = 1s;
  BridgeHarness h(hang_status_in_first_child(), quick, {.watchdog = true});
  const int pid = child_pid(h);
  ASSERT_TRUE(eventually([&] { return h.count_received("status") == 1; }));  // the probe is out
  // The order goes out after the probe and takes 1.5 s, so it is still open when the 1 s probe
  // limit passes.
  auto order = std::async(std::launch::async, [&] { return h.request({{"type", "order_send"}, {"order", json::object()}}, 10s); });
  ASSERT_TRUE(eventually([&] { return err.text().find("跳过回收") != std::string::npos; }));
  EXPECT_NE(err.text().find("[bridge-watchdog] ping 失败，但 订单操作 进行中 —— 跳过回收: Bridge 通信超时（status，1s）"),
            std::string::npos);
  reply_of(order.get());
  EXPECT_EQ(err.text().find("回收 ZOLTcore 子进程"), std::string::npos);
  EXPECT_EQ(child_pid(h), pid);
}

TEST(BridgeWatchdog, NeverProbesWhileARequestIsPendingOrNoChildLives) {
  BridgeTimings quick;
  quick.watchdog_interval = 100ms;
  BridgeHarness h(json{{"rules", {{{"type", "get_history_orders"}, {"action", "delay"}, {"ms", 800}}}}}, quick,
                  {.watchdog = true});
  std::this_thread::sleep_for(400ms);  // no child yet
  EXPECT_TRUE(h.launches().empty());
  // The 800 ms reply spans about eight watchdog intervals, none of which may send a probe.
  reply_of(h.request({{"type", "get_history_orders"}}));
  EXPECT_EQ(h.count_received("status"), 0);
  EXPECT_TRUE(eventually([&] { return h.count_received("status") >= 1; }));  // idle again: probed
}

}  // namespace
}  // namespace zolt::bridge::testing
