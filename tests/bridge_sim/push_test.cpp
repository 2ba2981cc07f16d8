// Quote pushes follow the subscription; MT5 accounts hear of their position changes.
#include <thread>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

// An empty `symbol` counts the quotes of all symbols. The type is tested first, so `symbol` is
// read only from quote pushes.
std::size_t quote_pushes(SimBridge &sim, const std::string &symbol = "") {
  std::size_t n = 0;
  for (const auto &p : sim.pushes())
    if (p["type"] == "push_quote" && (symbol.empty() || p["symbol"] == symbol)) ++n;
  return n;
}

TEST(SimPushes, QuotesArePushedOnlyForSubscribedSymbolsWhileSubscribed) {
  SimBridge sim(Env{{"ZOLT_SIM_PUSH_MS", "20"}});
  sim.login_mt5();
  // At one push every 20 ms this is room for fifteen, so silence here means that the login alone
  // subscribes to nothing.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(quote_pushes(sim), 0u) << "nothing subscribed yet";

  // The reply gives the names in the broker's spelling and in the order asked. An unknown symbol
  // is listed under `missing` and does not fail the request or hold back the others.
  json sub = sim.ok_data({{"type", "push_sub"}, {"accountId", kMt5Id}, {"symbols", {"EURUSD", "xauusd", "NOPE"}}});
  EXPECT_EQ(sub["subscribed"], json({"EURUSD", "XAUUSD"}));
  EXPECT_EQ(sub["missing"], json({"NOPE"}));
  ASSERT_TRUE(sim.wait_push([](const json &p) { return p["type"] == "push_quote" && p["symbol"] == "XAUUSD"; }));
  ASSERT_TRUE(sim.wait_push([](const json &p) { return p["type"] == "push_quote" && p["symbol"] == "EURUSD"; }));
  for (const auto &p : sim.pushes()) {
    if (p["type"] != "push_quote") continue;
    EXPECT_EQ(p["accountId"], kMt5Id);
    EXPECT_TRUE(p["symbol"] == "EURUSD" || p["symbol"] == "XAUUSD") << p.dump();
    EXPECT_EQ(p["resolved"], p["symbol"]);
    EXPECT_GT(p["ask"].get<double>(), p["bid"].get<double>());
    EXPECT_GT(p["mid"].get<double>(), p["bid"].get<double>());
    // `ts` is on the server's clock, three hours ahead of UTC, so a push stamped in UTC near the
    // start would fall below this bound.
    EXPECT_GE(p["ts"].get<int64_t>(), kWednesdayUtc + 3 * 3600);
  }

  // An empty list ends the whole subscription; both symbols have to fall silent.
  sim.ok_data({{"type", "push_unsub"}, {"accountId", kMt5Id}, {"symbols", json::array()}});
  std::this_thread::sleep_for(100ms);  // pushes already written may still arrive
  std::size_t after_unsub = quote_pushes(sim);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(quote_pushes(sim), after_unsub);

  // A disconnect ends the account's subscription too.
  sim.ok_data({{"type", "push_sub"}, {"accountId", kMt5Id}, {"symbols", {"BTCUSD"}}});
  ASSERT_TRUE(sim.wait_push([](const json &p) { return p["symbol"] == "BTCUSD"; }));
  sim.ok_data({{"type", "disconnect"}, {"accountId", kMt5Id}});
  std::this_thread::sleep_for(100ms);
  std::size_t after_disconnect = quote_pushes(sim, "BTCUSD");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(quote_pushes(sim, "BTCUSD"), after_disconnect);
}

TEST(SimPushes, OnlyMt5AccountsPushTheirPositionsAfterAChange) {
  SimBridge sim;
  sim.login_mt5();
  sim.login_mt4();
  json sent = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.1, "BUY"));
  ASSERT_TRUE(sim.wait_push([&](const json &p) {
    return p["type"] == "push_position" && p["accountId"] == kMt5Id &&
           row_with_ticket(p["positions"], sent["ticket"]).is_object();
  }));
  // Placed between two waits for MT5 pushes, so a push wrongly made for the MT4 order has time to
  // arrive before the pushes are searched.
  sim.ok_data(market_order(kMt4Id, "EURUSD", 0.1, "BUY"));
  sim.ok_data(close_request(kMt5Id, sent["ticket"], "EURUSD", 0.1, "BUY"));
  ASSERT_TRUE(sim.wait_push([&](const json &p) {
    return p["type"] == "push_position" && p["accountId"] == kMt5Id && p["positions"].empty();
  }));
  for (const auto &p : sim.pushes()) EXPECT_NE(p["accountId"], kMt4Id) << p.dump().substr(0, 200);
  // The push comes after the reply that caused it.
  auto lines = sim.raw_lines();
  // `lines.size()` means not found yet, and both searches keep their first hit. That matters for
  // the reply, because the close may answer with the same ticket later. If no reply matches, the
  // comparison at the end fails.
  std::size_t reply_at = lines.size(), push_at = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    json j = json::parse(lines[i]);
    if (j.value("id", "") != "" && j.contains("data") && j["data"].value("ticket", int64_t{0}) == sent["ticket"] &&
        reply_at == lines.size())
      reply_at = i;
    if (j.value("type", "") == "push_position" && push_at == lines.size()) push_at = i;
  }
  EXPECT_LT(reply_at, push_at);
}

}  // namespace
}  // namespace zolt::sim_test
