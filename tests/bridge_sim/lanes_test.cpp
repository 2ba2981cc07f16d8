// Where requests wait: probes never behind heavy work, one account's trades in order, and the
// cancellation of heavy work.
#include <thread>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

using Clock = std::chrono::steady_clock;

json heavy(const std::string &account) {
  return json{{"type", "get_rate_before"}, {"accountId", account}, {"symbol", "EURUSD"}, {"timeframe", "M1"},
              {"count", 2000}, {"untilTime", 1710300000}};
}

TEST(SimLanes, ProbesAreAnsweredWhileTwentyHeavyRequestsRun) {
  // "#*" delays every such request by 3 seconds, which keeps all twenty unfinished while the
  // probes run.
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "get_rate_before#*:delay=3000"}});
  sim.login_mt5();
  std::vector<std::string> heavy_ids;
  for (int i = 0; i < 20; ++i) heavy_ids.push_back(sim.send(heavy(kMt5Id)));
  auto t0 = Clock::now();
  for (json probe : {json{{"type", "status"}}, json{{"type", "ping"}, {"accountId", kMt5Id}}}) {
    EXPECT_EQ(sim.call(probe, 1000ms)["ok"], true);
  }
  json stats = sim.ok_data({{"type", "stats"}});
  // The depth covers both waiting and running requests, so it is the full twenty however many run
  // at once.
  EXPECT_EQ(stats["dataLaneDepth"], 20);
  // Light data requests have a pool of their own.
  EXPECT_EQ(sim.call({{"type", "get_symbol_quote"}, {"accountId", kMt5Id}, {"symbol", "EURUSD"}}, 1000ms)["ok"], true);
  EXPECT_LT(Clock::now() - t0, 1000ms);
  for (const auto &id : heavy_ids) EXPECT_EQ(sim.reply_count(id), 0u);

  // cancel_heavy ends them all at once, waiting or running.
  EXPECT_EQ(sim.ok_data({{"type", "cancel_heavy"}, {"accountId", kMt5Id}})["cancelled"], 20);
  for (const auto &id : heavy_ids) {
    auto r = sim.wait_reply(id, 1000ms);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ((*r)["error"], "heavy request cancelled (cancel_heavy)");
  }
  // This is less than the 3000 ms delay, so the replies came from the cancellation and not from
  // the delays running out.
  EXPECT_LT(Clock::now() - t0, 2500ms);
}

TEST(SimLanes, CancelHeavyStopsOnlyTheNamedAccount) {
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "get_rate_before#*:delay=500"}});
  sim.login_mt5();
  sim.login_mt4();
  std::string mine = sim.send(heavy(kMt5Id)), theirs = sim.send(heavy(kMt4Id));
  // Gives both requests time to arrive before the cancellation.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sim.ok_data({{"type", "cancel_heavy"}, {"accountId", kMt5Id}})["cancelled"], 1);
  EXPECT_EQ((*sim.wait_reply(mine))["ok"], false);
  auto other = sim.wait_reply(theirs);
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)["ok"], true);
  // The suffixed name shows that the surviving request was served with the MT4 account's own
  // symbols.
  EXPECT_EQ((*other)["data"]["resolved"], "EURUSDm");
}

TEST(SimLanes, OneAccountsOrdersRunInOrderWhileOthersGoOn) {
  // Only the first order is slow. The 300 ms limits below are shorter than its delay, so a request
  // queued behind it would time out.
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "order_send#1:delay=500"}});
  sim.login_mt5();
  sim.login_mt4();
  std::string slow = sim.send(market_order(kMt5Id, "EURUSD", 0.1, "BUY"));
  std::string next = sim.send(market_order(kMt5Id, "EURUSD", 0.2, "BUY"));
  // Reads and another account's trades do not queue behind the slow order.
  EXPECT_EQ(sim.call({{"type", "get_positions"}, {"accountId", kMt5Id}}, 300ms)["data"]["positions"].size(), 0u);
  EXPECT_EQ(sim.call(market_order(kMt4Id, "EURUSD", 0.1, "BUY"), 300ms)["ok"], true);
  EXPECT_EQ(sim.reply_count(next), 0u) << "the second order overtook the first";
  auto first = sim.wait_reply(slow), second = sim.wait_reply(next);
  ASSERT_TRUE(first && second);
  // The lower ticket belongs to the delayed order, so it was executed first and not merely
  // answered first.
  EXPECT_LT((*first)["data"]["ticket"].get<int64_t>(), (*second)["data"]["ticket"].get<int64_t>());
}

}  // namespace
}  // namespace zolt::sim_test
