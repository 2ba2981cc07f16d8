// The market-data and swap commands against the stand-in bridge, through the real native bridge:
// what comes back for each, and what the bridge received.
#include "market/market_data_commands.h"
#include "market/symbol_swaps_command.h"
#include "trading/stand_in_bridge.h"

#include <gtest/gtest.h>

namespace zolt::market {
namespace {

using testing::CommandAnswer;
using testing::kMt5Id;

class MarketData : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(sim.login_mt5()); }

  // Checks both layers: that the command succeeded and that the reply itself says ok. ASSERT
  // macros cannot be used in a function that returns a value, so a failure is recorded and an
  // empty object returned; asking that for "data" gives null and the test goes on to its own
  // checks.
  json ok(Prepare prepare, const json &args) {
    CommandAnswer a = sim.call(prepare, args);
    EXPECT_TRUE(a.ok) << a.error();
    EXPECT_EQ(a.value.value("ok", false), true) << a.value.dump();
    return a.ok ? a.value : json::object();
  }
  json bars(const json &request) { return ok(prepare_mt_rate_one, {{"request", request}}); }
  // Later matches overwrite earlier ones, so the newest request of the type wins. The result is
  // null if none was received.
  json last_received(const std::string &type) {
    json found;
    for (const json &j : sim.received())
      if (j.value("type", "") == type) found = j;
    return found;
  }

  testing::StandInBridge sim;
};

TEST_F(MarketData, BarsOfEveryTimeframeWithM15ByDefault) {
  // The timeframe is left out, yet the request the bridge received already names M15. The default
  // is therefore filled in on this side and not by the bridge.
  json none = bars({{"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"count", 30}});
  EXPECT_EQ(none["data"]["timeframe"], "M15");
  EXPECT_EQ(last_received("get_rate_one")["timeframe"], "M15");
  for (const char *tf : {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"}) {
    SCOPED_TRACE(tf);
    json reply = bars({{"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"timeframe", tf}, {"count", 30}});
    const json &d = reply["data"];
    EXPECT_EQ(d["timeframe"], tf);
    // Has to be fatal, since the loop below indexes the series.
    ASSERT_EQ(d["times"].size(), 30u);
    for (const char *series : {"opens", "highs", "lows", "closes"}) EXPECT_EQ(d[series].size(), 30u) << series;
    // Starts at 1 to compare each bar with the one before: times must rise strictly, with no
    // duplicates.
    for (std::size_t i = 1; i < d["times"].size(); ++i) EXPECT_LT(d["times"][i - 1], d["times"][i]);
  }
}

TEST_F(MarketData, CountClampsReachTheBridge) {
  // The count of 5 is raised to 20 before sending, while minBars 9 goes through unchanged. So the
  // clamp applies to count alone here.
  json few = bars({{"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"timeframe", "M1"}, {"count", 5}, {"minBars", 9}});
  EXPECT_EQ(few["data"]["closes"].size(), 20u);
  json sent = last_received("get_rate_one");
  EXPECT_EQ(sent["count"], 20);
  EXPECT_EQ(sent["minBars"], 9);

  // At the other end 9000 is cut to 5000. The missing minBars is sent as 50.
  bars({{"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"timeframe", "M1"}, {"count", 9000}});
  sent = last_received("get_rate_one");
  EXPECT_EQ(sent["count"], 5000);
  EXPECT_EQ(sent["minBars"], 50);

  // Paging has a higher floor than the latest bars: a count of 10 becomes 100, not 20.
  ok(prepare_mt_rate_before,
     {{"request", {{"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"count", 10}, {"untilTime", 1710300000}}}});
  sent = last_received("get_rate_before");
  EXPECT_EQ(sent["count"], 100);
  EXPECT_EQ(sent["timeframe"], "M15");
}

TEST_F(MarketData, OlderBarsStrictlyBeforeUntilTimeAndConsistentWithTheLatest) {
  // ok() returns a temporary, so the data is copied into a value. A reference to it would dangle
  // after this statement.
  json latest = bars({{"accountId", kMt5Id}, {"symbol", "XAUUSD"}, {"timeframe", "H1"}, {"count", 150}})["data"];
  ASSERT_EQ(latest["times"].size(), 150u);
  // Index 120 is the 121st bar. The 100 bars before it should be those at 20 to 119 of the latest
  // window, so the page must end at index 119, and the bar at untilTime itself must not come back.
  const json until = latest["times"][120];
  json older = ok(prepare_mt_rate_before, {{"request", {{"accountId", kMt5Id},
                                                         {"symbol", "XAUUSD"},
                                                         {"timeframe", "H1"},
                                                         {"count", 100},
                                                         {"untilTime", until}}}})["data"];
  ASSERT_EQ(older["times"].size(), 100u);
  for (const json &t : older["times"]) EXPECT_LT(t, until);
  // Paging never changes history: the page ends where the latest window had its 120th bar.
  EXPECT_EQ(older["times"].back(), latest["times"][119]);
  EXPECT_EQ(older["closes"].back(), latest["closes"][119]);
}

TEST_F(MarketData, QuotesOfManySymbols) {
  json one = ok(prepare_mt_symbol_quote, {{"request", {{"accountId", kMt5Id}, {"symbol", "EURUSD"}}}})["data"];
  EXPECT_GT(one["ask"].get<double>(), one["bid"].get<double>());
  EXPECT_TRUE(one.contains("ts"));

  // Two of the six names are blank and are dropped before sending. The other four keep their
  // order, so XAUUSD moves up to index 1, and symbolCount is the count after dropping.
  json many = ok(prepare_mt_symbol_quotes,
                 {{"request", {{"accountId", kMt5Id}, {"symbols", {"EURUSD", " ", "XAUUSD", "GBPUSD", "USDJPY", ""}}}}});
  ASSERT_EQ(many["data"]["quotes"].size(), 4u);
  EXPECT_EQ(many["data"]["quotes"][1]["symbol"], "XAUUSD");
  EXPECT_EQ(last_received("get_symbol_quotes")["symbolCount"], 4);
}

TEST_F(MarketData, SymbolListSpecificationAndServerTime) {
  json list = ok(prepare_mt_list_symbols, {{"request", {{"accountId", kMt5Id}}}})["data"];
  EXPECT_EQ(list["fromAccount"], true);
  EXPECT_NE(std::find(list["symbols"].begin(), list["symbols"].end(), "EURUSD"), list["symbols"].end());

  json terms = ok(prepare_mt_symbol_trade, {{"request", {{"accountId", kMt5Id}, {"symbol", "EURUSD"}}}})["data"];
  EXPECT_GT(terms["dollar_per_lot"].get<double>(), 0);
  EXPECT_GT(terms["volume_step"].get<double>(), 0);
  EXPECT_GT(terms["volume_min"].get<double>(), 0);

  json time = ok(prepare_mt_server_time_get, {{"accountId", kMt5Id}})["data"];
  // rfind with position 0 tests for a prefix. It leaves the last digit of the minute open, so any
  // time from 13:00 to 13:09 passes while the test runs.
  EXPECT_EQ(time["serverTime"].get<std::string>().rfind("2024.03.13 13:0", 0), 0u) << time.dump();
  EXPECT_EQ(time["serverTimeOffsetHours"], 3);
}

TEST_F(MarketData, Swaps) {
  // Without a symbols list the answer covers more than the three asked for below, and the request
  // leaves symbolCount out instead of sending 0.
  json all = ok(prepare_mt_symbol_swaps_get, {{"request", {{"accountId", kMt5Id}}}})["data"]["symbols"];
  EXPECT_GT(all.size(), 3u);
  EXPECT_FALSE(last_received("get_symbol_swaps").contains("symbolCount"));
  json three = ok(prepare_mt_symbol_swaps_get,
                  {{"request", {{"accountId", kMt5Id}, {"symbols", {"EURUSD", "XAUUSD", "GBPUSD"}}}}})["data"]["symbols"];
  ASSERT_EQ(three.size(), 3u);
  for (const json &row : three)
    for (const char *field : {"symbol", "swapLong", "swapShort", "swapMode", "point", "digits", "tickValue", "tickSize"})
      EXPECT_TRUE(row.contains(field)) << field << " in " << row.dump();
}

TEST_F(MarketData, ABridgeRefusalIsTheErrorText) {
  CommandAnswer a = sim.call(prepare_mt_symbol_quote, {{"request", {{"accountId", kMt5Id}, {"symbol", "NOPE"}}}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "symbol not found: NOPE");
}

TEST_F(MarketData, ASymbolWithQuotesAndLineBreaksStaysOneRequest) {
  // The symbol holds a quote, line breaks and what looks like a request of its own. Requests
  // travel one to a line, so an unescaped line break would split this one and the bridge would
  // read an order_send.
  const std::string symbol = "EUR\"USD\n{\"type\":\"order_send\"}\r";
  CommandAnswer a = sim.call(prepare_mt_symbol_quote, {{"request", {{"accountId", kMt5Id}, {"symbol", symbol}}}});
  EXPECT_FALSE(a.ok);
  // The bridge read one whole request carrying the symbol as sent, and nothing else.
  EXPECT_EQ(last_received("get_symbol_quote")["symbol"], symbol);
  EXPECT_EQ(sim.received_count("order_send"), 0);
  // Looks through the whole trace, because a split request would also leave a broken line that no
  // count by type would show.
  for (const json &j : sim.trace_lines()) EXPECT_FALSE(j.value("invalid", false)) << j.dump();
}

}  // namespace
}  // namespace zolt::market
