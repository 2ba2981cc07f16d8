// The request path against a running bridge child: concurrency and reply routing, queue order,
// time limits, the child's exit, relaunch and shutdown.
#include "bridge/bridge_launch.h"
#include "bridge_harness.h"
#include "fakes/stderr_capture.h"

#include <signal.h>

#include <future>

namespace zolt::bridge::testing {
namespace {

using zolt::testing::StderrCapture;

// Keys in extra are merged last and replace those of the same name. rule("order_send", "exit",
// {{"launch", 1}}) gives type, action and launch in one object.
json rule(const char *type, const char *action, json extra = json::object()) {
  json r = {{"type", type}, {"action", action}};
  r.update(extra);
  return r;
}

// Asks the child itself for its pid, so two calls tell whether the same process still answers. The
// ping starts a child when none runs, and it adds a line to the trace. A failed request or a reply
// without a pid gives -1.
int child_pid(BridgeHarness &h) {
  Reply r = h.request({{"type", "ping"}});
  return r.ok() ? r.value()["data"].value("pid", -1) : -1;
}

// A line longer than the pipe holds: while the bridge does not read, the writer stays inside
// this write and every later line waits in the queues.
json blocking_request() { return {{"type", "get_history_orders"}, {"padding", std::string(1 << 20, 'p')}}; }

// The fake bridge is set to shuffle 50 replies, so arrival order says nothing about whose reply it
// is and only the id can route it. Every caller uses its own accountId, which the echo returns.
TEST(BridgeRequests, FiftyConcurrentRequestsAnsweredShuffledReachTheirOwnCallers) {
  BridgeHarness h(json{{"shuffle", 50}});
  std::vector<std::future<Reply>> calls;
  for (int i = 0; i < 50; ++i)
    calls.push_back(std::async(std::launch::async, [&h, i] {
      // i is captured by value because the loop goes on changing it while the thread starts.
      return h.request({{"type", "get_positions"}, {"accountId", "acct-" + std::to_string(i)}});
    }));
  for (int i = 0; i < 50; ++i) {
    json reply = reply_of(calls[i].get());
    EXPECT_EQ(reply["data"]["echo"]["accountId"], "acct-" + std::to_string(i));
    // The id on the reply must be the one the child read in the request it echoes.
    EXPECT_EQ(reply["id"], reply["data"]["echo"]["id"]);
  }
  auto trace = h.trace();
  ASSERT_EQ(trace.size(), 50u);
  std::set<std::string> ids;
  for (const auto &t : trace) ids.insert(t["id"].get<std::string>());
  // A repeated id would collapse in the set and leave fewer than 50.
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_TRUE(ids.count("r1"));  // the first request of a bridge is r1
}

TEST(BridgeRequests, AQueuedHighLineIsWrittenBeforeEarlierLowLines) {
  // The closed gate keeps the child from reading, so lines pile up on this side until open_gate.
  BridgeHarness h(json{{"gate", "gate"}});
  auto blocker = std::async(std::launch::async, [&] { return h.request(blocking_request()); });
  ASSERT_TRUE(eventually([&] { return pending_count(h.bridge()) == 1; }));
  ASSERT_TRUE(eventually([&] { return all_pending_written(h.bridge()); }));  // the writer is inside the long write
  std::vector<std::future<Reply>> calls;
  auto queue = [&](json r) {
    // Waiting for the pending count to grow before the next call fixes the order in which lines
    // enter the queues. Without it the six threads would race and the expected order would mean
    // nothing.
    const std::size_t before = pending_count(h.bridge());
    calls.push_back(std::async(std::launch::async, [&h, r] { return h.request(r); }));
    ASSERT_TRUE(eventually([&] { return pending_count(h.bridge()) == before + 1; }));
  };
  // Only the high-priority types overtake: a one-day history, trade terms and a cancel wait in turn.
  queue({{"type", "get_rate_before"}, {"n", 1}});
  queue({{"type", "get_symbol_swaps"}, {"n", 2}});
  queue({{"type", "get_history_orders"}, {"days", 1}});
  queue({{"type", "cancel_heavy"}});
  queue({{"type", "get_symbol_trade"}, {"symbol", "EURUSD"}});
  queue({{"type", "ping"}});
  h.open_gate();
  // Every reply is collected before the trace is read, so all seven lines are in it.
  for (auto &c : calls) reply_of(c.get());
  reply_of(blocker.get());
  std::vector<std::string> order;
  for (const auto &t : h.trace()) order.push_back(t["type"]);
  // The long line was already being written, so nothing can overtake it. The ping was queued last
  // and comes second; the other five keep the order they were queued in.
  EXPECT_EQ(order, (std::vector<std::string>{"get_history_orders", "ping", "get_rate_before", "get_symbol_swaps",
                                             "get_history_orders", "cancel_heavy", "get_symbol_trade"}));
}

TEST(BridgeRequests, TheBridgeExitingDuringAnOrderFailsEveryWaiterAtOnce) {
  // The two queries hang, so nothing but the child's exit can end them early. The exit rule
  // applies to the first launch only.
  BridgeHarness h(json{{"rules",
                    {rule("get_history_orders", "hang"), rule("get_rate_before", "hang"),
                     rule("order_send", "exit", {{"launch", 1}})}}});
  const int first_pid = child_pid(h);
  auto history = std::async(std::launch::async, [&] { return h.request({{"type", "get_history_orders"}}, 30s); });
  auto bars = std::async(std::launch::async, [&] { return h.request({{"type", "get_rate_before"}}, 30s); });
  // Three lines are the ping from child_pid and the two queries, so both queries have reached the
  // child before the order makes it exit.
  ASSERT_TRUE(eventually([&] { return h.trace().size() == 3; }));

  const auto start = Clock::now();
  Reply order = h.request({{"type", "order_send"}, {"order", {{"symbol", "EURUSD"}}}}, 60s);
  // The order reached the bridge: whether it was carried out is not known.
  EXPECT_EQ(error_text(order), "Bridge 进程已退出" + std::string(kOrderOutcomeUnknown));
  EXPECT_EQ(error_text(history.get()), "Bridge 进程已退出");
  EXPECT_EQ(error_text(bars.get()), "Bridge 进程已退出");
  // The limits are 30 s and 60 s; ending within 200 ms shows that the exit itself woke the
  // callers. The queries carry no unknown-outcome text, as that is kept for orders.
  EXPECT_LT(Clock::now() - start, 200ms);

  const int second_pid = child_pid(h);
  EXPECT_NE(second_pid, first_pid);
  EXPECT_EQ(h.launches().size(), 2u);
  // The order is not sent again to the second child, which could carry it out twice.
  EXPECT_EQ(h.count_received("order_send"), 1);
}

// The gate is never opened, so the child reads nothing. Callers must wait on their own limits and
// not on the pipe.
TEST(BridgeRequests, ABridgeThatStopsReadingNeverHoldsACallerPastItsLimit) {
  BridgeHarness h(json{{"gate", "gate"}});
  std::vector<std::future<Reply>> calls;
  const auto start = Clock::now();
  // 100 KB in all: more than the pipe holds, so some writes would block if a caller made them.
  for (int i = 0; i < 100; ++i)
    calls.push_back(std::async(std::launch::async, [&h] {
      return h.request({{"type", "get_positions"}, {"padding", std::string(1000, 'p')}}, 500ms);
    }));
  // The limit of 500 ms is printed in whole seconds, rounded down, hence 0s.
  for (auto &c : calls) EXPECT_EQ(error_text(c.get()), "Bridge 通信超时（get_positions，0s）");
  // The hundred limits run side by side. Waiting one after another would take 100 × 0.5 s = 50 s.
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(BridgeRequests, AnOrderStillQueuedAtItsTimeOutNeverReachesTheBridge) {
  BridgeHarness h(json{{"gate", "gate"}});
  auto blocker = std::async(std::launch::async, [&] { return h.request(blocking_request()); });
  ASSERT_TRUE(eventually([&] { return all_pending_written(h.bridge()); }));

  // The writer is still busy with the long line when the second runs out, so the order never left
  // its queue. The error therefore lacks the unknown-outcome text, and the caller may take the
  // order as not sent.
  Reply order = h.request({{"type", "order_send"}, {"order", {{"symbol", "EURUSD"}}}}, 1s);
  EXPECT_EQ(error_text(order), "Bridge 通信超时（order_send，1s）");

  h.open_gate();
  reply_of(blocker.get());
  reply_of(h.request({{"type", "ping"}}));  // the bridge has drained everything before this
  EXPECT_EQ(h.count_received("order_send"), 0);
  // The ping was recorded, so the zero above is not just the result of an empty trace.
  EXPECT_EQ(h.count_received("ping"), 1);
}

TEST(BridgeRequests, AWrittenOrderThatTimesOutHasAnUnknownOutcomeAndItsLateReplyIsLogged) {
  // Declared before the harness, so it catches output from the harness's start and is still there
  // while the harness is taken down.
  StderrCapture err;
  // The reply comes after 1500 ms against a limit of 1 s, about half a second after the caller has
  // given up.
  BridgeHarness h(json{{"rules", {rule("order_send", "delay", {{"ms", 1500}})}}});
  Reply order = h.request({{"type", "order_send"}, {"order", {{"symbol", "EURUSD"}}}}, 1s);
  EXPECT_EQ(error_text(order), std::string("Bridge 通信超时（order_send，1s）") + std::string(kOrderOutcomeUnknown));
  // The caller has its answer before the late reply arrives, so the log line has to be waited for.
  EXPECT_TRUE(eventually([&] { return err.text().find("订单超时后的迟到响应 id=r1 type=order_send ok=true") != std::string::npos; }));
  EXPECT_NE(err.text().find("业务请求超时（type=order_send 1s），保留 ZOLTcore（避免强制重连）"), std::string::npos);
  // A timed-out order leaves the child running; ending it could cut off an order still being
  // carried out.
  EXPECT_EQ(h.launches().size(), 1u);
}

// A late order reply goes to the interface as bridge://order-late, with what was sent of the order
// and what the bridge answered; only order operations are told this way.
TEST(BridgeRequests, ALateOrderReplyIsToldToTheInterface) {
  struct Case {
    const char *name;
    json request, reply, payload;  // its id is the one the trace shows for the request
  };
  // The empty id is a placeholder filled in from the trace below. accountId comes from inside
  // order or close, or from the top level for a close-all. ticket appears only when the reply's
  // data has one, so closed is left out, as is note from the request. A null payload means that no
  // event is expected.
  const Case cases[] = {
      {"a filled order carries its ticket",
       {{"type", "order_send"}, {"order", {{"accountId", "A"}, {"symbol", "EURUSD"}, {"volume", 0.1}}}},
       {{"ok", true}, {"data", {{"ticket", 50000001}, {"price", 1.1}}}},
       {{"accountId", "A"}, {"order", {{"accountId", "A"}, {"symbol", "EURUSD"}, {"volume", 0.1}}},
        {"type", "order_send"}, {"id", ""}, {"ok", true}, {"ticket", 50000001}}},
      {"a refusal carries the bridge's text",
       {{"type", "order_close"}, {"close", {{"accountId", "B"}, {"ticket", 7}}}},
       {{"ok", false}, {"error", "市场休市，暂停交易: EURUSD"}},
       {{"accountId", "B"}, {"close", {{"accountId", "B"}, {"ticket", 7}}}, {"type", "order_close"}, {"id", ""}, {"ok", false},
        {"error", "市场休市，暂停交易: EURUSD"}}},
      {"a close-all names its account and symbol and nothing else of the request",
       {{"type", "order_close_all"}, {"accountId", "C"}, {"symbol", "XAUUSD"}, {"note", "not for the page"}},
       {{"ok", true}, {"data", {{"closed", 2}}}},
       {{"accountId", "C"}, {"symbol", "XAUUSD"}, {"type", "order_close_all"}, {"id", ""}, {"ok", true}}},
      {"a late reply to a query is only logged", {{"type", "get_positions"}, {"accountId", "A"}},
       {{"ok", true}, {"data", json::object()}}, nullptr},
  };
  json rules = json::array();
  // Each row has its own request type, so the type alone picks the rule here and finds the event
  // and the trace line further down.
  for (const auto &c : cases)
    rules.push_back(rule(c.request["type"].get<std::string>().c_str(), "await_gate", {{"reply", c.reply}}));
  BridgeHarness h(json{{"rules", rules}});
  std::vector<std::future<Reply>> calls;
  for (const auto &c : cases) calls.push_back(std::async(std::launch::async, [&h, r = c.request] { return h.request(r, 1s); }));
  for (auto &call : calls) EXPECT_NE(error_text(call.get()).find("Bridge 通信超时"), std::string::npos);
  // Opened only after all four calls have timed out, so that every one of the replies is late.
  h.open_gate("release");

  auto late = [&] { return h.test.host.events_named("bridge://order-late"); };
  // Three events for four late replies: the query's is logged and not told.
  ASSERT_TRUE(eventually([&] { return late().size() == 3; }));
  reply_of(h.request({{"type", "ping"}}));  // every late reply has been read before this answer
  // Taken again after the ping, so that an unwanted fourth event would be seen too.
  const auto events = late();
  ASSERT_EQ(events.size(), 3u);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string type = c.request["type"];
    std::string sent_id;
    for (const auto &t : h.trace())
      if (t.value("type", "") == type) sent_id = t["id"];
    // Points into events, which stays unchanged to the end of the test; the third tuple element is
    // the payload.
    const json *found = nullptr;
    for (const auto &e : events)
      if (std::get<2>(e)["type"] == type) found = &std::get<2>(e);
    if (c.payload.is_null()) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    json expected = c.payload;
    expected["id"] = sent_id;
    // The whole object is compared, so a field too many fails as surely as a missing one.
    EXPECT_EQ(*found, expected);
  }
}

// The child ends under an order it was given, a long line it was still being given and an order
// still queued behind that line: only the first may have been carried out.
TEST(BridgeRequests, WhenTheChildEndsOnlyOrdersThatReachedItHaveAnUnknownOutcome) {
  struct Case {
    const char *name;
    bool killed;  // else the bridge is shut down
    const char *reason;
  };
  const Case cases[] = {{"the child is killed", true, "Bridge 进程已退出"},
                        {"the bridge is shut down", false, "Bridge 已关闭"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BridgeHarness h(json{{"gate", "gate"}});  // the child never reads: lines stay in the pipe
    // The comment's length decides where the line ends up: small fits the pipe, 1 MiB does not.
    // The 30 s limit is far beyond the test's length, so no time-out mixes into the results.
    auto order = [&h](std::string comment) {
      json r = {{"type", "order_send"}, {"order", {{"symbol", "EURUSD"}, {"comment", std::move(comment)}}}};
      return std::async(std::launch::async, [&h, r] { return h.request(r, 30s); });
    };
    auto in_pipe = order("small");
    ASSERT_TRUE(eventually([&] {
      // The writer thread changes pending entries, so they are read under the bridge's lock.
      std::lock_guard lock(h.bridge().mu);
      auto it = h.bridge().inner.pending.find("r1");
      // A non-zero written_to with in_write off means that the write has ended and the whole line
      // lies in the pipe, though the child has not read it.
      return it != h.bridge().inner.pending.end() && it->second.written_to != 0 && !it->second.in_write;
    }));
    auto half_written = order(std::string(1 << 20, 'p'));  // more than the pipe holds
    // A line counts as written from the moment its write starts. Two pending with both written
    // therefore means that the writer is inside the long line.
    ASSERT_TRUE(eventually([&] { return pending_count(h.bridge()) == 2 && all_pending_written(h.bridge()); }));
    auto queued = order("queued");
    // With the writer stuck, the third order can only be waiting in a queue.
    ASSERT_TRUE(eventually([&] { return pending_count(h.bridge()) == 3; }));

    if (c.killed) {
      // The pid is taken from the launch record because a ping would never be answered behind the
      // closed gate.
      ASSERT_TRUE(eventually([&] { return h.launches().size() == 1; }));
      ::kill(h.launches()[0], SIGKILL);
    } else {
      bridge_shutdown(h.bridge(), false);
    }
    // The child could have read this line at any moment, so its outcome is unknown however the
    // child ended.
    EXPECT_EQ(error_text(in_pipe.get()), c.reason + std::string(kOrderOutcomeUnknown));
    // Shut down, a line that was being written counts as given; killed, the writer sees it cut off.
    EXPECT_EQ(error_text(half_written.get()), c.killed ? c.reason : c.reason + std::string(kOrderOutcomeUnknown));
    // This order was never offered to the child, so the plain reason is enough.
    EXPECT_EQ(error_text(queued.get()), c.reason);
    // The gate stayed closed, so no order was read. The first is still reported as unknown because
    // this side cannot tell.
    EXPECT_EQ(h.count_received("order_send"), 0);
  }
}

// A slow query says little about the child's health, and a restart would drop its sessions. The
// equal pid shows that it was kept.
TEST(BridgeRequests, ABusinessTimeOutKeepsTheChild) {
  BridgeHarness h(json{{"rules", {rule("get_history_orders", "hang")}}});
  const int pid = child_pid(h);
  EXPECT_EQ(error_text(h.request({{"type", "get_history_orders"}}, 1s)), "Bridge 通信超时（get_history_orders，1s）");
  EXPECT_EQ(child_pid(h), pid);
}

TEST(BridgeRequests, AShortProbeTimeOutRecyclesTheChildOnlyWhenNoOrderOrLoginIsInFlight) {
  struct Case {
    const char *name;
    const char *in_flight;  // request waiting while the probe times out, or nullptr
    bool recycled;
  };
  // Ending the child would lose an order's result or break off a login, so a failed status probe
  // recycles it only when neither is waiting.
  const Case cases[] = {{"idle bridge", nullptr, true}, {"login in flight", "connect_mt5", false},
                        {"order in flight", "order_send", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture err;
    BridgeHarness h(json{{"rules", {rule("status", "hang"), rule("connect_mt5", "hang"), rule("order_send", "hang")}}});
    const int pid = child_pid(h);
    std::future<Reply> busy;
    if (c.in_flight) {
      // status hangs here, so a login that first asked for the session list would never reach the
      // bridge. The same body serves the order row, where account plays no part.
      json r = {{"type", c.in_flight}, {"account", {{"accountId", ":x:"}}}};  // a key that skips the login merge
      // The limit is half a second longer than the probe's, so this request is still in flight
      // when the probe runs out.
      busy = std::async(std::launch::async, [&h, r] { return h.request(r, 1500ms); });
      ASSERT_TRUE(eventually([&] { return h.count_received(c.in_flight) == 1; }));
    }
    EXPECT_EQ(error_text(h.request({{"type", "status"}}, 1s)), "Bridge 通信超时（status，1s）");
    if (c.recycled) {
      EXPECT_NE(err.text().find("通信超时（短探测 1s），回收 ZOLTcore 子进程"), std::string::npos);
      EXPECT_NE(child_pid(h), pid);
    } else {
      EXPECT_EQ(err.text().find("回收 ZOLTcore 子进程"), std::string::npos);
      EXPECT_NE(err.text().find("跳过回收"), std::string::npos);
      EXPECT_EQ(child_pid(h), pid);
    }
    // The result does not matter here; the call only has to end before the harness goes away.
    if (busy.valid()) busy.get();
  }
}

// No ping comes first, so all sixteen callers may find no child running. One launch in total shows
// that starting is done by one caller while the others wait for its child.
TEST(BridgeRequests, SixteenConcurrentFirstRequestsStartOneChild) {
  BridgeHarness h;
  std::vector<std::future<Reply>> calls;
  for (int i = 0; i < 16; ++i) calls.push_back(std::async(std::launch::async, [&] { return h.request({{"type", "ping"}}); }));
  for (auto &c : calls) reply_of(c.get());
  EXPECT_EQ(h.launches().size(), 1u);
}

TEST(BridgeRequests, TouchingTheExecutableRelaunchesItAtTheNextRequest) {
  BridgeHarness h(json{{"rules", {rule("get_history_orders", "hang")}}});
  const int first = child_pid(h);
  auto waiting = std::async(std::launch::async, [&] { return h.request({{"type", "get_history_orders"}}, 30s); });
  // The query must be inside the first child before the file changes, or it would simply go to the
  // second.
  ASSERT_TRUE(eventually([&] { return h.count_received("get_history_orders") == 1; }));

  // Two whole seconds make the change visible even on file systems that store coarse times.
  fs::last_write_time(h.exe, fs::last_write_time(h.exe) + 2s);
  const int second = child_pid(h);
  EXPECT_NE(second, first);
  // The relaunch shuts the old child down on purpose, so the waiter hears the shutdown text and
  // not the one for an unexpected exit.
  EXPECT_EQ(error_text(waiting.get()), "Bridge 已关闭");
  EXPECT_EQ(child_pid(h), second);  // unchanged file: the child is kept
  EXPECT_EQ(h.launches().size(), 2u);
}

// A changed file normally means a restart at the next request, but that would cut off the order.
// The restart is put off until the order has its reply.
TEST(BridgeRequests, AChangedExecutableIsNotRelaunchedUnderAnOrderInFlight) {
  StderrCapture err;
  BridgeHarness h(json{{"rules", {rule("order_send", "await_gate", {{"reply", {{"ok", true}, {"data", {{"ticket", 9}}}}}})}}});
  const int first = child_pid(h);
  auto order = std::async(std::launch::async, [&] {
    return h.request({{"type", "order_send"}, {"order", {{"symbol", "EURUSD"}}}}, 30s);
  });
  ASSERT_TRUE(eventually([&] { return h.count_received("order_send") == 1; }));

  fs::last_write_time(h.exe, fs::last_write_time(h.exe) + 2s);
  EXPECT_EQ(child_pid(h), first);
  // Asked a second time so that the changed file is noticed twice, while the log may mention it
  // once.
  EXPECT_EQ(child_pid(h), first);
  const std::string deferred = "可执行文件已更新，但订单操作进行中 —— 暂缓重启";
  const std::string log = err.text();
  ASSERT_NE(log.find(deferred), std::string::npos);
  // The second search starts one byte after the first hit, so it can find only a repeat.
  EXPECT_EQ(log.find(deferred, log.find(deferred) + 1), std::string::npos) << "the deferral is noted once";

  h.open_gate("release");
  EXPECT_EQ(reply_of(order.get())["data"]["ticket"], 9);
  EXPECT_NE(child_pid(h), first);  // the order settled: the new file starts now
  EXPECT_EQ(h.launches().size(), 2u);
}

TEST(BridgeRequests, AfterTheExitShutdownNoRequestStartsAChild) {
  BridgeHarness h(json{{"rules", {rule("get_history_orders", "hang")}}});
  child_pid(h);
  auto waiting = std::async(std::launch::async, [&] { return h.request({{"type", "get_history_orders"}}, 30s); });
  // The ping has been answered and no longer counts, so the one pending request is the history
  // query.
  ASSERT_TRUE(eventually([&] { return pending_count(h.bridge()) == 1; }));
  bridge_shutdown(h.bridge(), true);
  EXPECT_EQ(error_text(waiting.get()), "Bridge 已关闭");
  // A request already waiting hears 已关闭, one made afterwards hears 正在关闭 and is refused before any
  // launch.
  EXPECT_EQ(error_text(h.request({{"type", "ping"}})), "Bridge 正在关闭");
  // Neither a recycle nor the watchdog's restart lifts it.
  recycle_bridge(h.bridge());
  EXPECT_EQ(error_text(h.request({{"type", "ping"}})), "Bridge 正在关闭");
  EXPECT_EQ(h.launches().size(), 1u);
}

// With no child yet there is nothing to end, but the exit shutdown still has to be remembered, or
// the next request would start a child while the program closes.
TEST(BridgeRequests, ExitShutdownBeforeAnyRequestFailsNothing) {
  BridgeHarness h;
  bridge_shutdown(h.bridge(), true);
  EXPECT_EQ(error_text(h.request({{"type", "ping"}})), "Bridge 正在关闭");
  EXPECT_TRUE(h.launches().empty());
}

TEST(BridgeRequests, AMissingExecutableIsNamedAndFoundOnceInstalled) {
  BridgeHarness h(json{}, {}, {.install = false});
  // The path named is the default one under the fallback root, since nothing is installed there.
  EXPECT_EQ(error_text(h.request({{"type", "ping"}})),
            "ZOLTcore.exe not found: " + (h.root / "ZOLTcore/ZOLTcore").string() + ". Run npm run build:bridge first.");
  h.exe = install_fake_bridge(h.root);
  // The same bridge finds the new file without a restart, because a failed search is not
  // remembered.
  reply_of(h.request({{"type", "ping"}}));
}

TEST(BridgeRequests, TheChildRunsInItsOwnFolderWithTheRootInItsEnvironment) {
  StderrCapture err;
  BridgeHarness h;
  json data = reply_of(h.request({{"type", "ping"}}))["data"];
  EXPECT_EQ(data["root"], h.root.string());
  EXPECT_EQ(fs::path(data["cwd"].get<std::string>()), fs::canonical(h.root / "ZOLTcore"));
  // The pid in the log line is compared with the one the child reports of itself, so the log names
  // the process that really answers.
  EXPECT_NE(err.text().find("[bridge] ZOLTcore 已启动 pid=" + std::to_string(data["pid"].get<int>()) +
                            " exe=" + h.exe.string()),
            std::string::npos);
}

TEST(BridgeRequests, TheChildsStandardErrorIsEchoed) {
  StderrCapture err;
  BridgeHarness h(json{{"stderr_echo_password", true}});
  reply_of(h.request({{"type", "connect_mt5"}, {"account", {{"accountId", ":x:"}, {"password", "pw"}}}}));
  // Standard error and replies travel through separate pipes, so the reply may come first and the
  // echoed line is waited for.
  EXPECT_TRUE(eventually([&] { return err.text().find("[ZOLTcore] login attempt password=pw\n") != std::string::npos; }));
}

}  // namespace
}  // namespace zolt::bridge::testing
