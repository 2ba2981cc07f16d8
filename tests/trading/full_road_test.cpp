// The whole road of a trading day, through the real native bridge to the stand-in bridge spawned
// from <build>/resources/ZOLTcore/ZOLTcore: log in with a typed password, log out, log in with
// the saved one, read the account, trade a position from open to a close in two halves, place and
// delete a pending order, and close all of a symbol and then the rest.
#include "accounts/account_commands.h"
#include "accounts/cred_vault.h"
#include "accounts/seamless_login_command.h"
#include "bridge/bridge_commands.h"
#include "market/market_data_commands.h"
#include "trading/order_commands.h"
#include "trading/position_commands.h"
#include "trading/stand_in_bridge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zolt::trading {
namespace {

using testing::CommandAnswer;
using testing::kMt5Id;

class FullRoad : public ::testing::Test {
 protected:
  // The bridge's whole reply of a call that must succeed.
  json ok(Prepare prepare, const json &args) {
    // Success has two layers: `a.ok` says that the command itself went through, and the "ok" field
    // inside the value is the bridge's own verdict. Both are checked.
    CommandAnswer a = sim.call(prepare, args);
    EXPECT_TRUE(a.ok) << a.error() << " for " << args.dump();
    // An empty object lets callers go on indexing: a missing key then yields null instead of an
    // exception, and the failure is already recorded.
    if (!a.ok) return json::object();
    EXPECT_EQ(a.value["ok"], true) << a.value.dump();
    return a.value;
  }
  json positions() { return ok(prepare_mt_positions_get, {{"accountId", kMt5Id}})["data"]["positions"]; }
  // Fetches the whole list on each call and returns a copy of the match. A null json means that no
  // open position has this ticket, which the test uses to see that a position is gone.
  json position(std::int64_t ticket) {
    for (const json &p : positions())
      if (p["ticket"] == ticket) return p;
    return json();
  }
  json pending() { return ok(prepare_mt_pending_orders_get, {{"accountId", kMt5Id}})["data"]["orders"]; }
  // Sends neither a price nor an order type, which is what makes it a market order. The magic
  // number is fixed at 42 and is read back from the position later.
  json market_order(const char *symbol, const char *side, double volume, const char *comment = "road") {
    return ok(prepare_mt_order_send, {{"order",
                                       {{"accountId", kMt5Id},
                                        {"symbol", symbol},
                                        {"volume", volume},
                                        {"side", side},
                                        {"comment", comment},
                                        {"magic", 42}}}})["data"];
  }
  json quote(const char *symbol) {
    return ok(market::prepare_mt_symbol_quote, {{"request", {{"accountId", kMt5Id}, {"symbol", symbol}}}})["data"];
  }

  testing::StandInBridge sim;
};

TEST_F(FullRoad, LoginTradeAndHistory) {
  // ---- log in with a typed password: the vault is written
  json first = ok(accounts::prepare_mt_seamless_login,
                  {{"account", {{"platform", "MT5"},
                                {"server", testing::kMt5Server},
                                {"login", testing::kMt5Login},
                                {"password", testing::kMt5Password},
                                {"accountId", kMt5Id},
                                {"onlineAccess", {testing::kMt5AccessA}}}}});
  ASSERT_EQ(first["data"]["connected"], true);
  // The second login below sends an empty password, so it can only work if the first one stored an
  // entry here.
  ASSERT_TRUE(accounts::cred_vault_has(kMt5Id));

  // ---- log out, and back in with the saved password
  ok(bridge::prepare_mt_disconnect, {{"accountId", kMt5Id}});
  // Calls the bridge directly because ok() would report the refusal as a failure.
  CommandAnswer refused = sim.call(prepare_mt_positions_get, {{"accountId", kMt5Id}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error().find("Account session recently disconnected"), std::string::npos) << refused.error();
  // Same account with an empty password: the login has to take the saved one.
  json again = ok(accounts::prepare_mt_seamless_login,
                  {{"account", {{"platform", "MT5"},
                                {"server", testing::kMt5Server},
                                {"login", testing::kMt5Login},
                                {"password", ""},
                                {"accountId", kMt5Id},
                                {"onlineAccess", {testing::kMt5AccessA}}}}});
  ASSERT_EQ(again["data"]["connected"], true);
  // One connect for each login. The refused query in between did not reconnect by itself.
  EXPECT_EQ(sim.received_count("connect_mt5"), 2);

  // ---- account information, plain and with cash flow
  json summary = ok(accounts::prepare_mt_account_info_get, {{"accountId", kMt5Id}})["data"];
  EXPECT_EQ(summary["balance"], 9000.0);
  // The records are present only when the caller asks for them, as the next call does.
  EXPECT_FALSE(summary.contains("cashflowRecords"));
  json flows =
      ok(accounts::prepare_mt_account_info_get, {{"accountId", kMt5Id}, {"includeCashflow", true}})["data"];
  EXPECT_EQ(flows["cashflowRecords"].size(), 2u);
  EXPECT_EQ(flows["netDeposit"], 9000.0);

  // ---- a market order, in the positions
  json sent = market_order("EURUSD", "BUY", 0.2, "road \"test\"");
  // The ticket identifies this position through the modify, both closes and the history lookup
  // below.
  const std::int64_t ticket = sent["ticket"];
  EXPECT_EQ(sent["pending"], false);
  json open = position(ticket);
  // Without a position the following lines would only compare fields of a null value, so the test
  // stops and prints what is open.
  ASSERT_FALSE(open.is_null()) << positions().dump();
  EXPECT_EQ(open["volume"], 0.2);
  EXPECT_EQ(open["side"], "BUY");
  // The quotation marks must survive the way to the bridge and back.
  EXPECT_EQ(open["comment"], "road \"test\"");
  EXPECT_EQ(open["magic"], 42);

  // ---- its stops modified
  const double bid = quote("EURUSD")["bid"];
  // For a buy the stop loss lies below the bid and the take profit above it. Rounding to five
  // decimals removes the tail of the floating-point sum: a bid of 1.10003 gives 1.09003 and
  // 1.11003.
  const double sl = std::round((bid - 0.01) * 1e5) / 1e5, tp = std::round((bid + 0.01) * 1e5) / 1e5;
  ok(prepare_mt_order_modify, {{"modify",
                                {{"accountId", kMt5Id},
                                 {"ticket", ticket},
                                 {"symbol", "EURUSD"},
                                 {"volume", 0.2},
                                 {"side", "BUY"},
                                 {"sl", sl},
                                 {"tp", tp}}}});
  EXPECT_DOUBLE_EQ(position(ticket)["sl"].get<double>(), sl);
  EXPECT_DOUBLE_EQ(position(ticket)["tp"].get<double>(), tp);

  // ---- closed in two halves
  auto close = [&](double volume) {
    // `side` is the side of the position being closed, not that of the opposite deal.
    return ok(prepare_mt_order_close,
              {{"close",
                {{"accountId", kMt5Id}, {"ticket", ticket}, {"symbol", "EURUSD"}, {"volume", volume}, {"side", "BUY"}}}})
        ["data"];
  };
  // Half of 0.2: the ticket stays open with 0.1 left, so the second close can use it again.
  json half = close(0.1);
  EXPECT_EQ(half["closedVolume"], 0.1);
  // Compared with a tolerance, since the remainder may come from a floating-point subtraction.
  EXPECT_DOUBLE_EQ(half["remainingVolume"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(position(ticket)["volume"].get<double>(), 0.1);
  json rest = close(0.1);
  EXPECT_DOUBLE_EQ(rest["remainingVolume"].get<double>(), 0.0);
  EXPECT_TRUE(position(ticket).is_null());

  // ---- both closes in the history, with commission and swap
  json history = ok(prepare_mt_history_orders_get, {{"accountId", kMt5Id}, {"days", 1000}})["data"];
  // 1000 days were asked for and 365 were sent. `back()` is the history request only as long as no
  // other call comes between it and this line.
  EXPECT_EQ(sim.received().back()["days"], 365);
  std::vector<json> deals;
  // The history may hold other rows, so the two closes are found by the position they belong to.
  for (const json &row : history["orders"])
    if (row["positionId"] == ticket) deals.push_back(row);
  ASSERT_EQ(deals.size(), 2u) << history.dump();
  for (const json &d : deals) {
    EXPECT_DOUBLE_EQ(d["volume"].get<double>(), 0.1);
    // 0.1 lot at 7 per lot gives 0.7. The sign is dropped, so the check holds whether the cost is
    // reported as negative or positive.
    EXPECT_DOUBLE_EQ(std::fabs(d["commission"].get<double>()), 0.7);  // 7 per lot
    EXPECT_TRUE(d["swap"].is_number());
    EXPECT_TRUE(d["profit"].is_number());
  }

  // ---- a pending order placed and deleted
  const double ask = quote("EURUSD")["ask"];
  // A buy limit has to lie below the ask to wait instead of filling: an ask of 1.10015 gives
  // 1.09515.
  const double limit_price = std::round((ask - 0.005) * 1e5) / 1e5;
  // Written out in full because market_order() has no way to pass a price or an order type.
  json placed = ok(prepare_mt_order_send, {{"order",
                                            {{"accountId", kMt5Id},
                                             {"symbol", "EURUSD"},
                                             {"volume", 0.1},
                                             {"side", "BUY"},
                                             {"price", limit_price},
                                             {"orderType", "BUY_LIMIT"}}}})["data"];
  EXPECT_EQ(placed["pending"], true);
  const std::int64_t order = placed["ticket"];
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0]["ticket"], order);
  json deleted = ok(prepare_mt_order_delete, {{"order", {{"accountId", kMt5Id}, {"ticket", order}}}})["data"];
  EXPECT_EQ(deleted["deleted"], true);
  EXPECT_TRUE(pending().empty());

  // ---- close all of one symbol, then every other
  market_order("EURUSD", "BUY", 0.1);
  // Opposite sides on one symbol stay two separate positions, so with the gold one there are
  // three.
  market_order("EURUSD", "SELL", 0.3);
  market_order("XAUUSD", "BUY", 0.01);
  ASSERT_EQ(positions().size(), 3u);
  json eurusd = ok(prepare_mt_order_close_all, {{"request", {{"accountId", kMt5Id}, {"symbol", " EURUSD "}}}})["data"];
  EXPECT_EQ(eurusd["closed"], 2);
  // Counts only what is left of the requested symbol: the XAUUSD position is still open at this
  // point.
  EXPECT_EQ(eurusd["remaining"], 0);
  ASSERT_EQ(positions().size(), 1u);
  EXPECT_EQ(positions()[0]["symbol"], "XAUUSD");
  // A blank symbol means no filter, so this closes whatever remains.
  json everything = ok(prepare_mt_order_close_all, {{"request", {{"accountId", kMt5Id}, {"symbol", "  "}}}})["data"];
  EXPECT_EQ(everything["closed"], 1);
  EXPECT_TRUE(positions().empty());

  // Every order operation reached the bridge exactly once.
  EXPECT_EQ(sim.received_count("order_send"), 5);
  // The five sends were the 0.2 buy, the limit order and the three positions opened for closing
  // all.
  EXPECT_EQ(sim.received_count("order_modify"), 1);
  EXPECT_EQ(sim.received_count("order_close"), 2);
  EXPECT_EQ(sim.received_count("order_delete"), 1);
  EXPECT_EQ(sim.received_count("order_close_all"), 2);
}

}  // namespace
}  // namespace zolt::trading
