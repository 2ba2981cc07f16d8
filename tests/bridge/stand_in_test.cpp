// The request path, sessions and watchdog against the shared stand-in bridge and its fault
// switches (ZOLT_SIM_FAULTS), counting what reached it in its request trace.
#include "bridge/bridge_session.h"
#include "bridge_harness.h"
#include "fakes/command_call.h"
#include "fakes/stderr_capture.h"

#include <future>
#include <random>

namespace zolt::bridge::testing {
namespace {

using zolt::testing::StderrCapture;

using Env = std::map<std::string, std::string>;

struct StandIn : BridgeHarness {
  // The base is told not to install its scripted child. The environment is handed over at
  // installation, so faults have to be known here and cannot be added by a test later.
  explicit StandIn(std::map<std::string, std::string> env = {}, BridgeTimings timings = {}, bool watchdog = false)
      : BridgeHarness(json::object(), timings, {.install = false, .watchdog = watchdog}) {
    exe = install_stand_in(root, std::move(env));
  }
  int launched() const { return static_cast<int>(launches().size()); }
  // Only the password varies, so two calls name the same account and differ at most in the secret.
  json login(const std::string &password = kStandInPassword) {
    return {{"type", "connect_mt5"},
            {"account", {{"accountId", kStandInMt5}, {"platform", "MT5"}, {"server", "ZoltSim-Demo"},
                         {"login", "5001001"}, {"password", password}}}};
  }
};

// This has to be expanded in the test body itself, because GTEST_SKIP returns from the function it
// stands in. Placed first, it skips before any harness is built.
#define REQUIRE_STAND_IN() \
  if (!stand_in_built()) GTEST_SKIP() << "the stand-in bridge is not built"

// One mebibyte of padding is far more than a pipe holds by default, so writing this line blocks
// for as long as the bridge does not read.
json big_low_request() { return {{"type", "get_history_orders"}, {"accountId", "x"}, {"padding", std::string(1 << 20, 'p')}}; }

TEST(StandIn, FiftyConcurrentRequestsAnsweredShuffledReachTheirOwnCallers) {
  REQUIRE_STAND_IN();
  std::string faults;
  std::mt19937 rng(5);
  // Each of the 50 pings gets its own delay of 0 to 59 ms, which makes replies overtake one
  // another. The fixed seed repeats the same delays in every run.
  for (int n = 1; n <= 50; ++n) faults += "ping#" + std::to_string(n) + ":delay=" + std::to_string(rng() % 60) + ";";
  StandIn h(Env{{"ZOLT_SIM_FAULTS", faults}});
  std::vector<std::future<Reply>> calls;
  for (int i = 0; i < 50; ++i)
    calls.push_back(std::async(std::launch::async, [&h, i] {
      return h.request({{"type", "ping"}, {"accountId", "acct-" + std::to_string(i)}});
    }));
  // The account id is unique to the call and comes back in its reply, so a reply handed to the
  // wrong caller shows up as a different number.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(reply_of(calls[i].get())["data"]["accountId"], "acct-" + std::to_string(i));
  EXPECT_EQ(h.count_received("ping"), 50);
}

TEST(StandIn, AQueuedHighLineIsWrittenBeforeEarlierLowLines) {
  REQUIRE_STAND_IN();
  StandIn h(Env{{"ZOLT_SIM_FAULTS", "pause_stdin=1500@1"}});
  reply_of(h.request({{"type", "status"}}));  // the first line; the bridge then stops reading a while
  auto big = std::async(std::launch::async, [&] { return h.request(big_low_request(), 10s); });
  ASSERT_TRUE(eventually([&] { return all_pending_written(h.bridge()); }));  // the writer is inside the long write
  std::vector<std::future<Reply>> calls;
  for (json r : {json{{"type", "get_symbol_swaps"}, {"accountId", "x"}}, json{{"type", "get_rate_before"}, {"accountId", "x"}},
                 json{{"type", "cancel_heavy"}}, json{{"type", "ping"}}}) {
    // Each call runs on its own thread. Waiting until the pending count has grown by one before
    // starting the next fixes the order in which they are queued, without which the expected trace
    // would depend on scheduling.
    const auto before = pending_count(h.bridge());
    calls.push_back(std::async(std::launch::async, [&h, r] { return h.request(r, 10s); }));
    ASSERT_TRUE(eventually([&] { return pending_count(h.bridge()) == before + 1; }));
  }
  for (auto &c : calls) c.get();
  big.get();
  std::vector<std::string> order;
  for (const auto &t : h.trace()) order.push_back(t.value("type", "?"));
  // The long line was already being written and cannot be overtaken. Ping was queued last of the
  // four yet comes next, while the other three keep the order they were queued in.
  EXPECT_EQ(order, (std::vector<std::string>{"status", "get_history_orders", "ping", "get_symbol_swaps",
                                             "get_rate_before", "cancel_heavy"}));
}

TEST(StandIn, TheBridgeExitingDuringAnOrderSendFailsEveryWaiterWithinTwoHundredMilliseconds) {
  REQUIRE_STAND_IN();
  // Both reads hang, so neither can finish by itself before the order makes the process exit.
  StandIn h(Env{{"ZOLT_SIM_FAULTS", "get_history_orders:hang;get_rate_before:hang;order_send#1:exit"}});
  reply_of(h.request({{"type", "status"}}));
  auto history = std::async(std::launch::async, [&] { return h.request({{"type", "get_history_orders"}, {"accountId", "x"}}, 30s); });
  auto bars = std::async(std::launch::async, [&] { return h.request({{"type", "get_rate_before"}, {"accountId", "x"}}, 30s); });
  // Three lines are the status and the two reads. Only then is it certain that both waiters have
  // requests inside the bridge when it exits.
  ASSERT_TRUE(eventually([&] { return h.trace().size() == 3; }));

  const auto start = Clock::now();
  Reply order = h.request({{"type", "order_send"}, {"order", {{"accountId", kStandInMt5}, {"symbol", "EURUSD"}}}}, 60s);
  // Only the order carries the suffix about an unknown outcome: it had reached the bridge before
  // the exit. The two reads get the bare message.
  EXPECT_EQ(error_text(order), "Bridge 进程已退出" + std::string(kOrderOutcomeUnknown));
  EXPECT_EQ(error_text(history.get()), "Bridge 进程已退出");
  EXPECT_EQ(error_text(bars.get()), "Bridge 进程已退出");
  EXPECT_LT(Clock::now() - start, 200ms);

  reply_of(h.request({{"type", "status"}}));
  EXPECT_EQ(h.launched(), 2);
  // The trace spans both children, so a count of one shows that the relaunch did not send the
  // order again.
  EXPECT_EQ(h.count_received("order_send"), 1);
}

TEST(StandIn, AnOrderSendStillQueuedAtItsTimeOutNeverReachesTheBridge) {
  REQUIRE_STAND_IN();
  StandIn h(Env{{"ZOLT_SIM_FAULTS", "pause_stdin=2000@1"}});
  reply_of(h.request({{"type", "status"}}));
  auto big = std::async(std::launch::async, [&] { return h.request(big_low_request(), 10s); });
  ASSERT_TRUE(eventually([&] { return all_pending_written(h.bridge()); }));
  // The 1 s limit passes while the writer is still held up by the long line. The error has no
  // unknown-outcome suffix, because nothing of this order was written.
  Reply order = h.request({{"type", "order_send"}, {"order", {{"accountId", kStandInMt5}, {"symbol", "EURUSD"}}}}, 1s);
  EXPECT_EQ(error_text(order), "Bridge 通信超时（order_send，1s）");
  big.get();
  reply_of(h.request({{"type", "ping"}}));  // everything before it has drained
  EXPECT_EQ(h.count_received("order_send"), 0);
}

TEST(StandIn, AHungStatusWhileIdleIsRecycledByTheWatchdogWithinThirteenSeconds) {
  REQUIRE_STAND_IN();
  StderrCapture err;
  const auto start = Clock::now();
  StandIn h(Env{{"ZOLT_SIM_FAULTS", "status#1:hang"}}, {}, true);
  reply_of(h.request({{"type", "ping"}}));
  // The wait allows 15 s, more than the 13.5 s checked below, so a slightly late recycle fails on
  // the measured time and not on this wait.
  ASSERT_TRUE(eventually([&] { return err.text().find("[bridge-watchdog] ping 失败: ") != std::string::npos; }, 15s));
  reply_of(h.request({{"type", "ping"}}));
  EXPECT_LT(Clock::now() - start, 13500ms);
  EXPECT_EQ(h.launched(), 2);
}

TEST(StandIn, NoWatchdogRecycleWhileAnOrderIsInFlight) {
  REQUIRE_STAND_IN();
  StderrCapture err;
  BridgeTimings quick;
  quick.watchdog_interval = 300ms;
  quick.watchdog_probe = 1s;
  StandIn h(Env{{"ZOLT_SIM_FAULTS", "status#1:hang;order_send:delay=1500"}}, quick, true);
  reply_of(h.request({{"type", "ping"}}));
  // The order may start only once the probe is out, since a pending request would keep the
  // watchdog from probing at all.
  ASSERT_TRUE(eventually([&] { return h.count_received("status") == 1; }));
  Reply order = h.request({{"type", "order_send"}, {"order", {{"accountId", kStandInMt5}, {"symbol", "EURUSD"}}}}, 10s);
  // No account was logged in, so the order itself may be refused. What must not appear is a
  // transport error, and those name the Bridge in their text.
  EXPECT_TRUE(order.ok() || error_text(order).find("Bridge") == std::string::npos) << error_text(order);
  // No waiting is needed: the order's reply took 1.5 s, longer than the 1 s probe limit, so the
  // skip has been logged by now.
  EXPECT_NE(err.text().find("跳过回收"), std::string::npos);
  EXPECT_EQ(err.text().find("回收 ZOLTcore 子进程"), std::string::npos);
  EXPECT_EQ(h.launched(), 1);
}

TEST(StandIn, SixteenConcurrentFirstRequestsStartOneChild) {
  REQUIRE_STAND_IN();
  StandIn h;
  std::vector<std::future<Reply>> calls;
  // Nothing has started the child yet, so all sixteen threads compete to be the one that launches
  // it.
  for (int i = 0; i < 16; ++i) calls.push_back(std::async(std::launch::async, [&] { return h.request({{"type", "status"}}); }));
  for (auto &c : calls) reply_of(c.get());
  EXPECT_EQ(h.launched(), 1);
}

TEST(StandIn, TouchingTheExecutableRelaunchesItAtTheNextRequest) {
  REQUIRE_STAND_IN();
  StandIn h;
  reply_of(h.request({{"type", "status"}}));
  reply_of(h.request({{"type", "status"}}));
  EXPECT_EQ(h.launched(), 1);
  // Two statuses with an untouched file shared one child. Moving the modification time by whole
  // seconds is visible even where file times are coarse.
  fs::last_write_time(h.exe, fs::last_write_time(h.exe) + 2s);
  reply_of(h.request({{"type", "status"}}));
  EXPECT_EQ(h.launched(), 2);
}

TEST(StandIn, TwoSimultaneousLoginsOfOneAccountMakeOneLoginAndAListedOneIsReused) {
  REQUIRE_STAND_IN();
  // The slowed login leaves time for the second request to arrive while the first is still open.
  StandIn h(Env{{"ZOLT_SIM_CONNECT_MS", "300"}});
  reply_of(h.request({{"type", "status"}}));
  auto a = std::async(std::launch::async, [&] { return h.request(h.login(), 10s); });
  auto b = std::async(std::launch::async, [&] { return h.request(h.login(), 10s); });
  json first = reply_of(a.get()), second = reply_of(b.get());
  // The replies are compared whole: the second caller shares the first one's result instead of
  // getting a separate answer.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first["data"]["connected"], true);
  EXPECT_EQ(h.count_received("connect_mt5"), 1);

  json again = reply_of(h.request(h.login(), 10s));
  // This reply is marked as reused, and the connect count stays at one, so it was given without
  // asking the bridge.
  EXPECT_EQ(again, json::parse(R"({"ok":true,"data":{"accountId":"MT5:ZoltSim-Demo:5001001","connected":true,"reused":true}})"));
  EXPECT_EQ(h.count_received("connect_mt5"), 1);
}

// A live session only says that some login opened it: a login with another password is put to
// the bridge, which refuses a wrong one and leaves the live session as it was.
TEST(StandIn, ALiveSessionIsReusedOnlyForThePasswordThatOpenedIt) {
  REQUIRE_STAND_IN();
  StandIn h;
  ASSERT_EQ(reply_of(h.request(h.login(), 10s))["data"]["connected"], true);
  const std::string refused = "登录失败：账号、密码或服务器不正确（MT5 5001001@ZoltSim-Demo）";
  const json reused = json::parse(R"({"ok":true,"data":{"accountId":"MT5:ZoltSim-Demo:5001001","connected":true,"reused":true}})");

  // The steps build on each other and the counts add up from the login above: reuse keeps 1, two
  // refusals make 2 and 3, the right password is checked as 4, and the last reuse leaves 4.
  struct Step {
    const char *name;
    std::string password;
    const char *outcome;  // "reused", "connected" or the refusal
    int connects;         // connect_mt5 lines the stand-in has received after the step
  } steps[] = {
      {"the password that opened it", kStandInPassword, "reused", 1},
      {"a wrong one is checked and refused", "not-the-password", "refused", 2},
      {"a wrong one again, not taken from the refusal", "not-the-password", "refused", 3},
      {"after a refusal the right one is checked again", kStandInPassword, "connected", 4},
      {"and then reused", kStandInPassword, "reused", 4},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    Reply r = h.request(h.login(s.password), 10s);
    if (std::string(s.outcome) == "refused") {
      EXPECT_EQ(error_text(r), refused);
    } else if (std::string(s.outcome) == "reused") {
      EXPECT_EQ(reply_of(r), reused);
    } else {
      json data = reply_of(r)["data"];
      EXPECT_EQ(data["connected"], true);
      // Without the reused mark, the success is the bridge's own answer and not one taken from the
      // standing session.
      EXPECT_FALSE(data.contains("reused"));
    }
    EXPECT_EQ(h.count_received("connect_mt5"), s.connects);
    // A refused login never ends the session that stands.
    EXPECT_EQ(session_list(reply_of(h.request({{"type", "status"}}))), std::vector<std::string>{kStandInMt5});
  }
}

TEST(StandIn, AfterADisconnectTheTombstoneHoldsNinetySecondsThenTheVaultPasswordReconnects) {
  REQUIRE_STAND_IN();
  StandIn h;
  reply_of(h.request(h.login(), 10s));
  MtAccountLogin stale;
  stale.account_id = kStandInMt5;
  stale.platform = "MT5";
  stale.server = "ZoltSim-Demo";
  stale.login = "5001001";
  stale.password = "an-old-password";
  // The remembered login holds an outdated password and the saved one is correct, so the later
  // reconnect succeeds only if the remembered one is gone.
  h.state->logins->remember(kStandInMt5, stale);
  h.saved->passwords[kStandInMt5] = kStandInPassword;

  ASSERT_TRUE(zolt::testing::call_command(h.test.app, "mt_disconnect", {{"accountId", kStandInMt5}}).ok);
  EXPECT_EQ(h.state->logins->size(), 0u);

  Done refused = ensure_session(*h.state, h.host(), kStandInMt5);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::string("Account session recently disconnected: ") + kStandInMt5 +
                               "（账户切换中，拒绝自动重连旧会话）");
  // The harness clock is moved, so the test does not wait. Exactly 90 s is already enough for the
  // refusal to lapse.
  h.clock->advance(90s);
  Done back = ensure_session(*h.state, h.host(), kStandInMt5);
  EXPECT_TRUE(back.ok()) << back.error();
  // The two are the first login and this reconnect; the refused attempt sent none.
  EXPECT_EQ(h.count_received("connect_mt5"), 2);
  EXPECT_TRUE(session_recently_verified(*h.state, kStandInMt5));
}

TEST(StandIn, QuotePushesBecomeEvents) {
  REQUIRE_STAND_IN();
  StandIn h(Env{{"ZOLT_SIM_PUSH_MS", "20"}});
  reply_of(h.request(h.login(), 10s));
  reply_of(h.request({{"type", "push_sub"}, {"accountId", kStandInMt5}, {"symbols", {"EURUSD"}}}, 6s));
  ASSERT_TRUE(eventually([&] { return h.test.host.events_named("bridge://quote").size() >= 3; }));
  json quote = std::get<2>(h.test.host.events_named("bridge://quote")[0]);
  // The event name stands in for the type field of the pushed line, while the account id stays in
  // the payload.
  EXPECT_FALSE(quote.contains("type"));
  EXPECT_EQ(quote["accountId"], kStandInMt5);
}

// With the clock frozen no quote changes: a name gets its quote once when subscribed, and a
// renewal of the same names or a new name beside it pushes it nothing more.
TEST(StandIn, ASubscriptionPushesTheNewNamesOnlyAndAnUnchangedQuoteNeverAgain) {
  REQUIRE_STAND_IN();
  StandIn h(Env{{"ZOLT_SIM_PUSH_MS", "20"}, {"ZOLT_SIM_SPEED", "0"}});
  reply_of(h.request(h.login(), 10s));
  // The braced names become a JSON array even when there is only one.
  const auto sub = [&](json names) {
    reply_of(h.request({{"type", "push_sub"}, {"accountId", kStandInMt5}, {"symbols", names}}, 6s));
  };
  const auto pushed = [&](const std::string &symbol) {
    int n = 0;
    for (const auto &e : h.test.host.events_named("bridge://quote")) n += std::get<2>(e).value("symbol", "") == symbol;
    return n;
  };
  sub({"EURUSD"});
  ASSERT_TRUE(eventually([&] { return pushed("EURUSD") == 1; }));
  sub({"EURUSD"});
  sub({"USDJPY"});
  // An absent push cannot be waited for. The USDJPY quote serves as the marker: once it is here, a
  // repeated EURUSD push from the earlier renewal has had its chance to arrive.
  ASSERT_TRUE(eventually([&] { return pushed("USDJPY") == 1; }));
  EXPECT_EQ(pushed("EURUSD"), 1);
}

}  // namespace
}  // namespace zolt::bridge::testing
