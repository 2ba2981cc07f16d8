// Orders and positions: what a broker accepts, how fills, closes, stops and money come out.
#include <cmath>
#include <thread>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

// Brings a computed amount to whole cents as the bridge reports it, for example -2.4999999 to
// -2.5. Without it the exact comparisons below could fail on binary remainders.
double round2(double v) { return std::round(v * 100) / 100; }

json quote(SimBridge &sim, const std::string &symbol, const std::string &account = kMt5Id) {
  return sim.ok_data({{"type", "get_symbol_quote"}, {"accountId", account}, {"symbol", symbol}});
}
json positions(SimBridge &sim, const std::string &account = kMt5Id) {
  return sim.ok_data({{"type", "get_positions"}, {"accountId", account}})["positions"];
}
json history(SimBridge &sim, const std::string &account = kMt5Id) {
  return sim.ok_data({{"type", "get_history_orders"}, {"accountId", account}, {"days", 30}})["orders"];
}
json summary(SimBridge &sim) {
  return sim.ok_data({{"type", "get_account_info"}, {"accountId", kMt5Id}, {"includeCashflow", false}});
}
// Counts bytes, not characters. A Chinese character takes three bytes in UTF-8, so 15 covers five
// characters and 12 covers four.
std::string starts(const std::string &text, std::size_t n) { return text.substr(0, n); }

// A frozen clock makes every price below exact.
Env frozen() { return Env{{"ZOLT_SIM_SPEED", "0"}}; }

TEST(SimTrading, ASentOrderShowsUpInThePositionsWithWhatItCarried) {
  SimBridge sim(frozen());
  sim.login_mt5();
  // Read before the order is sent. With the clock frozen the order meets the same quote, so the
  // fill can be compared exactly.
  json q = quote(sim, "EURUSD");
  json buy = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.25, "BUY", nullptr, nullptr, 4242, "grid-7"));
  json sell = sim.ok_data(market_order(kMt5Id, "XAUUSD", 0.1, "SELL"));
  EXPECT_EQ(buy["price"], q["ask"]);  // buys fill at the ask
  // Later orders get higher tickets within the account.
  EXPECT_GT(sell["ticket"].get<int64_t>(), buy["ticket"].get<int64_t>());

  json row = row_with_ticket(positions(sim), buy["ticket"]);
  ASSERT_FALSE(row.is_null());
  EXPECT_EQ(row["symbol"], "EURUSD");
  EXPECT_EQ(row["side"], "BUY");
  EXPECT_DOUBLE_EQ(row["volume"].get<double>(), 0.25);
  EXPECT_EQ(row["openPrice"], q["ask"]);
  // A buy is valued at the bid, the price at which it would be closed, which is why a new position
  // starts with a loss.
  EXPECT_EQ(row["currentPrice"], q["bid"]);
  EXPECT_EQ(row["magic"], 4242);
  EXPECT_EQ(row["comment"], "grid-7");
  // The clock is set to 10:00 UTC, but the row shows the server's time, three hours ahead.
  EXPECT_EQ(row["time"], "2024.03.13 13:00:00");
  // Its profit is the spread lost: (bid - ask) x 0.25 lot x 100000.
  EXPECT_DOUBLE_EQ(row["profit"].get<double>(),
                   round2((q["bid"].get<double>() - q["ask"].get<double>()) * 25000));
  EXPECT_EQ(row_with_ticket(positions(sim), sell["ticket"])["side"], "SELL");
}

TEST(SimTrading, RefusesVolumesABrokerRefuses) {
  SimBridge sim(frozen());
  sim.login_mt5();
  struct Case {
    const char *symbol;
    double volume;
    const char *error;
  };
  // Each instrument has its own minimum and step. For US30, 0.05 lies below the minimum of 0.1,
  // while 0.15 is above it but is not a multiple of 0.1; the two get different messages.
  const Case cases[] = {
      {"EURUSD", 0, "手数无效: 0"},
      {"EURUSD", -1, "手数无效: -1"},
      {"EURUSD", 0.001, "手数 0.001 小于最小手数 0.01"},
      {"EURUSD", 150, "手数 150 大于最大手数 100"},
      {"EURUSD", 0.015, "手数 0.015 不是步长 0.01 的整数倍"},
      {"US30", 0.05, "手数 0.05 小于最小手数 0.1"},
      {"US30", 0.15, "手数 0.15 不是步长 0.1 的整数倍"},
      {"JP225", 1.5, "手数 1.5 不是步长 1 的整数倍"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.volume));
    EXPECT_EQ(sim.error_of(market_order(kMt5Id, c.symbol, c.volume, "BUY")), c.error);
  }
  // An empty side has to be refused, not taken as a buy or a sell.
  json no_side = market_order(kMt5Id, "EURUSD", 0.1, "");
  EXPECT_EQ(sim.error_of(no_side), "未指定 side（BUY 或 SELL）");
  EXPECT_EQ(sim.error_of(pending_order(kMt5Id, "EURUSD", 0.1, "BUY_STOP_LIMIT", 1.2)),
            "不支持的订单类型: BUY_STOP_LIMIT");
  EXPECT_EQ(sim.error_of(market_order(kMt5Id, "EURXYZ", 0.1, "BUY")), "symbol not found: EURXYZ");
  // Only the first five characters are compared here, and the volume of 10 is one that gets past
  // the volume checks, so the refusal comes from the margin.
  EXPECT_EQ(starts(sim.error_of(market_order(kMt5Id, "BTCUSD", 10, "BUY")), 15), "保证金不足");
  // None of the refused requests may have opened a position.
  EXPECT_TRUE(positions(sim).empty());
}

TEST(SimTrading, RefusesStopsOnTheWrongSideOrInsideTheStopLevel) {
  SimBridge sim(frozen());
  sim.login_mt5();
  json q = quote(sim, "EURUSD");
  // Prices are written as a number of points from bid or ask. The level of 10 points is 0.0001 in
  // price.
  const double bid = q["bid"], ask = q["ask"], pt = 0.00001;  // stop level: 10 points
  struct Case {
    const char *what;
    json order;
    const char *error_start;  // nullptr: accepted
  };
  // Stops of a market order are measured from the price that would close it: the bid for a buy,
  // the ask for a sell. With a bid of 1.10000 a buy's stop-loss may be 1.09990 at most, so 1.10020
  // and 1.09995 are refused and 1.09990 passes. Stops of a pending order are measured from its own
  // price, as the last two cases show.
  const Case cases[] = {
      {"buy stop-loss above the bid", market_order(kMt5Id, "EURUSD", 0.1, "BUY", bid + 20 * pt), "止损 "},
      {"buy stop-loss inside the level", market_order(kMt5Id, "EURUSD", 0.1, "BUY", bid - 5 * pt), "止损 "},
      {"buy stop-loss at the level", market_order(kMt5Id, "EURUSD", 0.1, "BUY", bid - 10 * pt), nullptr},
      {"buy take-profit below the bid", market_order(kMt5Id, "EURUSD", 0.1, "BUY", nullptr, bid - 20 * pt), "止盈 "},
      {"sell stop-loss below the ask", market_order(kMt5Id, "EURUSD", 0.1, "SELL", ask - 20 * pt), "止损 "},
      {"sell take-profit above the ask", market_order(kMt5Id, "EURUSD", 0.1, "SELL", nullptr, ask + 20 * pt), "止盈 "},
      {"sell with both stops right", market_order(kMt5Id, "EURUSD", 0.1, "SELL", ask + 50 * pt, ask - 50 * pt), nullptr},
      {"buy limit above the ask", pending_order(kMt5Id, "EURUSD", 0.1, "BUY_LIMIT", ask + 20 * pt), "挂单价 "},
      {"buy stop below the ask", pending_order(kMt5Id, "EURUSD", 0.1, "BUY_STOP", ask - 20 * pt), "挂单价 "},
      {"sell limit below the bid", pending_order(kMt5Id, "EURUSD", 0.1, "SELL_LIMIT", bid - 20 * pt), "挂单价 "},
      {"sell stop inside the level", pending_order(kMt5Id, "EURUSD", 0.1, "SELL_STOP", bid - 5 * pt), "挂单价 "},
      {"pending without price", pending_order(kMt5Id, "EURUSD", 0.1, "SELL_STOP", 0), "挂单须指定有效价格"},
      {"buy limit whose stop-loss is above its price",
       pending_order(kMt5Id, "EURUSD", 0.1, "BUY_LIMIT", bid - 100 * pt, bid - 50 * pt), "止损 "},
      {"buy limit with stops around its price",
       pending_order(kMt5Id, "EURUSD", 0.1, "BUY_LIMIT", bid - 100 * pt, bid - 200 * pt, bid), nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Uses call() because ok_data and error_of each record a failure for one of the two outcomes
    // expected here.
    json r = sim.call(c.order);
    if (c.error_start) {
      // Must be an ASSERT: an accepted order has no error text, and converting the missing value
      // to a string would throw.
      ASSERT_EQ(r["ok"], false);
      std::string e = r["error"];
      EXPECT_EQ(e.rfind(c.error_start, 0), 0u) << e;
    } else {
      EXPECT_EQ(r["ok"], true) << r.dump();
    }
  }
  // The text names the limit and the reference price.
  char limit[32];
  // Five decimals, as EURUSD is quoted. The limit is 10 points under the bid, while the order
  // below puts its stop-loss on the bid itself and is refused.
  std::snprintf(limit, sizeof limit, "%.5f", bid - 10 * pt);
  std::string e = sim.error_of(market_order(kMt5Id, "EURUSD", 0.1, "BUY", bid));
  EXPECT_NE(e.find(std::string("买单止损须不高于 ") + limit), std::string::npos) << e;
}

TEST(SimTrading, APartialCloseReducesThePositionAndPutsTheClosedPartInHistory) {
  SimBridge sim(frozen());
  sim.login_mt5();
  int64_t ticket = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.3, "BUY"))["ticket"];
  // The position can be split only in steps of 0.01, so 0.015 is refused. This and the next two
  // refusals must leave the 0.3 lots untouched, or the remaining volume checked below would be
  // wrong.
  EXPECT_EQ(starts(sim.error_of(close_request(kMt5Id, ticket, "EURUSD", 0.015, "BUY")), 12), "部分平仓");
  EXPECT_EQ(sim.error_of(close_request(kMt5Id, ticket, "EURUSD", 0.5, "BUY")), "平仓手数 0.5 大于持仓手数 0.3");
  EXPECT_EQ(sim.error_of(close_request(kMt5Id, ticket, "EURUSD", -0.1, "BUY")), "手数无效: -0.1");
  json part = sim.ok_data(close_request(kMt5Id, ticket, "EURUSD", 0.1, "BUY"));
  EXPECT_DOUBLE_EQ(part["closedVolume"].get<double>(), 0.1);
  // In binary 0.3 - 0.1 is slightly less than 0.2; EXPECT_DOUBLE_EQ allows for that small
  // difference.
  EXPECT_DOUBLE_EQ(part["remainingVolume"].get<double>(), 0.2);
  json open = row_with_ticket(positions(sim), ticket);  // MT5 keeps the ticket
  ASSERT_FALSE(open.is_null());
  EXPECT_DOUBLE_EQ(open["volume"].get<double>(), 0.2);
  // The closed part is listed under the position's ticket, so the same number is in the open
  // positions and in the history at once.
  json closed = row_with_ticket(history(sim), ticket);
  ASSERT_FALSE(closed.is_null());
  EXPECT_DOUBLE_EQ(closed["volume"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(closed["commission"].get<double>(), -0.7);  // 7 per lot
  // Closing a buy sells at the bid. The quote may be taken after the close only because the clock
  // is frozen.
  EXPECT_EQ(closed["closePrice"], quote(sim, "EURUSD")["bid"]);

  sim.ok_data(close_request(kMt5Id, ticket, "EURUSD", 0, "BUY"));  // volume 0 closes the rest
  EXPECT_TRUE(positions(sim).empty());
  // Two closes have to give two rows with the same ticket. row_with_ticket would return the first
  // one only, so they are counted here.
  int rows = 0;
  for (const auto &r : history(sim)) rows += r["ticket"] == ticket;
  EXPECT_EQ(rows, 2);
  // Once the rest is closed the ticket no longer names a position, although the history still has
  // it.
  EXPECT_EQ(sim.error_of(close_request(kMt5Id, ticket, "EURUSD", 0.1, "BUY")),
            "未找到持仓 #" + std::to_string(ticket));
}

TEST(SimTrading, AnMt4PartialCloseReopensTheRemainderUnderANewTicket) {
  SimBridge sim(frozen());
  sim.login_mt4();
  // The order says EURUSD, but this server lists the pair as EURUSDm, the name the position and
  // the close request below carry. The bridge finds the server's name for the plain one.
  int64_t ticket = sim.ok_data(market_order(kMt4Id, "EURUSD", 0.3, "SELL"))["ticket"];
  // Unlike on MT5, the old ticket is used up by a partial close. The reply gives the new one,
  // which a caller must use from then on.
  json part = sim.ok_data(close_request(kMt4Id, ticket, "EURUSDm", 0.1, "SELL"));
  int64_t reopened = part["newTicket"];
  EXPECT_GT(reopened, ticket);
  json rows = positions(sim, kMt4Id);
  // One row only: the remainder replaces the old position and does not stand beside it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ticket"], reopened);
  EXPECT_EQ(rows[0]["symbol"], "EURUSDm");
  EXPECT_DOUBLE_EQ(rows[0]["volume"].get<double>(), 0.2);
  // The comment is the link from the remainder back to the ticket it came from.
  EXPECT_EQ(rows[0]["comment"], "from #" + std::to_string(ticket));
  // The closed 0.1 lot stays in the history under the original ticket.
  EXPECT_DOUBLE_EQ(row_with_ticket(history(sim, kMt4Id), ticket)["volume"].get<double>(), 0.1);
}

TEST(SimTrading, CloseByNetsTwoOppositePositions) {
  SimBridge sim(frozen());
  sim.login_mt5();
  json buy = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.3, "BUY"));
  json sell = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.1, "SELL"));
  // A second buy, there only to be offered as a partner of the wrong direction.
  json other = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.1, "BUY"));
  EXPECT_EQ(sim.error_of(close_request(kMt5Id, buy["ticket"], "EURUSD", 0.1, "BUY", other["ticket"])),
            "对冲平仓须为方向相反的两个持仓");
  // The sell of 0.1 lot is used up whole and the buy drops from 0.3 to 0.2. The factor 10000 below
  // is 0.1 lot x 100000, so opens that lie 0.00010 apart come to 1.00.
  json done = sim.ok_data(close_request(kMt5Id, buy["ticket"], "EURUSD", 0.1, "BUY", sell["ticket"]));
  EXPECT_DOUBLE_EQ(done["closedVolume"].get<double>(), 0.1);
  // The pair's result is the difference of the two opens, with no second spread paid.
  EXPECT_DOUBLE_EQ(done["profit"].get<double>(),
                   round2((sell["price"].get<double>() - buy["price"].get<double>()) * 10000));
  json rows = positions(sim);
  EXPECT_DOUBLE_EQ(row_with_ticket(rows, buy["ticket"])["volume"].get<double>(), 0.2);
  EXPECT_TRUE(row_with_ticket(rows, sell["ticket"]).is_null());
  // The sell ends up in the history like an ordinary close, and the reason field tells the two
  // apart.
  EXPECT_EQ(row_with_ticket(history(sim), sell["ticket"])["reason"], "close_by");
}

TEST(SimTrading, CloseAllCountsWhatItClosed) {
  SimBridge sim(frozen());
  sim.login_mt5();
  // Having nothing to close is a success with a total of 0, not an error.
  EXPECT_EQ(sim.ok_data({{"type", "order_close_all"}, {"accountId", kMt5Id}})["total"], 0);
  for (const char *symbol : {"EURUSD", "EURUSD", "XAUUSD"}) sim.ok_data(market_order(kMt5Id, symbol, 0.1, "BUY"));
  // The symbol limits the request: two of the three positions match and total counts just those.
  // remaining is 0 although the XAUUSD position is still open, so it too refers to the chosen
  // symbol.
  json eur = sim.ok_data({{"type", "order_close_all"}, {"accountId", kMt5Id}, {"symbol", "EURUSD"}});
  EXPECT_EQ(eur["closed"], 2);
  EXPECT_EQ(eur["total"], 2);
  EXPECT_EQ(eur["failed"], 0);
  EXPECT_EQ(eur["remaining"], 0);
  EXPECT_EQ(positions(sim).size(), 1u);
  // Without a symbol the request covers whatever is still open, here the one XAUUSD position.
  json all = sim.ok_data({{"type", "order_close_all"}, {"accountId", kMt5Id}});
  EXPECT_EQ(all["closed"], 1);
  EXPECT_TRUE(positions(sim).empty());
}

TEST(SimTrading, PendingOrdersArePlacedModifiedAndDeleted) {
  SimBridge sim(frozen());
  sim.login_mt5();
  double bid = quote(sim, "XAUUSD")["bid"];
  // For a sell limit the price lies above the bid, the stop-loss above that price and the
  // take-profit below it.
  json placed = sim.ok_data(pending_order(kMt5Id, "XAUUSD", 0.2, "SELL_LIMIT", bid + 5, bid + 10, bid - 5));
  int64_t ticket = placed["ticket"];
  json orders = sim.ok_data({{"type", "get_pending_orders"}, {"accountId", kMt5Id}})["orders"];
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["type"], "SELL_LIMIT");
  // XAUUSD has two decimals. The expected price is rounded because bid + 5 may carry a binary
  // remainder.
  EXPECT_DOUBLE_EQ(orders[0]["price"].get<double>(), std::round((bid + 5) * 100) / 100);
  EXPECT_TRUE(positions(sim).empty());

  // The request states the whole order again, not just the change. The zeros for sl and tp remove
  // the stops set at placing, as the check of sl below confirms.
  json modify{{"type", "order_modify"},
              {"modify", {{"accountId", kMt5Id}, {"ticket", ticket}, {"symbol", "XAUUSD"}, {"volume", 0.2},
                          {"side", "SELL"}, {"orderType", "SELL_LIMIT"}, {"price", bid + 8}, {"sl", 0}, {"tp", 0}}}};
  sim.ok_data(modify);
  orders = sim.ok_data({{"type", "get_pending_orders"}, {"accountId", kMt5Id}})["orders"];
  EXPECT_DOUBLE_EQ(orders[0]["price"].get<double>(), std::round((bid + 8) * 100) / 100);
  EXPECT_EQ(orders[0]["sl"], 0.0);

  json del{{"type", "order_delete"}, {"order", {{"accountId", kMt5Id}, {"ticket", ticket}, {"symbol", "XAUUSD"}}}};
  sim.ok_data(del);
  EXPECT_TRUE(sim.ok_data({{"type", "get_pending_orders"}, {"accountId", kMt5Id}})["orders"].empty());
  // The same request a second time: the order is gone, so it is reported as not found.
  EXPECT_EQ(sim.error_of(del), "未找到挂单 #" + std::to_string(ticket));
  // Reuses the modify request with a ticket that does not exist. The message names both positions
  // and pending orders, since a modify may be meant for either.
  modify["modify"]["ticket"] = 999;
  EXPECT_EQ(sim.error_of(modify), "未找到持仓或挂单 #999");
}

TEST(SimTrading, BalanceEquityAndMarginFollowTheOpenPositions) {
  SimBridge sim(frozen());
  sim.login_mt5();
  json before = summary(sim);
  EXPECT_DOUBLE_EQ(before["balance"].get<double>(), 9000);  // 10000 deposited, 1000 withdrawn
  EXPECT_DOUBLE_EQ(before["margin"].get<double>(), 0);
  json buy = sim.ok_data(market_order(kMt5Id, "EURUSD", 1, "BUY"));
  json during = summary(sim);
  // Taking the first row is enough, as this account has a single position.
  json row = positions(sim)[0];
  // Only the floating profit is added to the balance. The commission is not in the equity yet; it
  // enters the balance at the close below.
  EXPECT_DOUBLE_EQ(during["equity"].get<double>(), round2(9000 + row["profit"].get<double>()));
  // One lot of EURUSD at 1:100 holds about 1% of 100000 euros in dollars.
  EXPECT_NEAR(during["margin"].get<double>(), buy["price"].get<double>() * 1000, 5);
  // Rounded like the amounts in the summary, since the difference of two cent values need not be
  // an exact cent in binary.
  EXPECT_DOUBLE_EQ(during["marginFree"].get<double>(),
                   round2(during["equity"].get<double>() - during["margin"].get<double>()));
  // The level is a percentage: an equity of 9000 over a margin of 1090 gives about 825.69. The
  // tolerance covers the rounding of the reported figures.
  EXPECT_NEAR(during["marginLevel"].get<double>(),
              during["equity"].get<double>() / during["margin"].get<double>() * 100, 0.01);
  json closed = sim.ok_data(close_request(kMt5Id, buy["ticket"], "EURUSD", 1, "BUY"));
  json after = summary(sim);
  // The commission is a negative number, so it is added, not subtracted. With the position gone
  // its margin is released in full.
  EXPECT_DOUBLE_EQ(after["balance"].get<double>(),
                   round2(9000 + closed["profit"].get<double>() + closed["commission"].get<double>()));
  EXPECT_DOUBLE_EQ(after["margin"].get<double>(), 0);
}

TEST(SimTrading, SwapIsChargedAtRolloverThreeTimesOnWednesday) {
  // 20:00 Wednesday on the server, two simulated hours a second: midnight comes in two seconds, long
  // enough for the login and both orders to land on Wednesday on a loaded machine.
  SimBridge sim(Env{{"ZOLT_SIM_NOW", std::to_string(kWednesdayUtc + 7 * 3600)}, {"ZOLT_SIM_SPEED", "7200"}});
  sim.login_mt5();
  json buy = sim.ok_data(market_order(kMt5Id, "EURUSD", 1, "BUY"));
  json sell = sim.ok_data(market_order(kMt5Id, "EURUSD", 1, "SELL"));
  // If the buy had been opened after midnight it would miss Wednesday's rollover, so the test
  // stops here instead of reporting a wrong swap.
  ASSERT_EQ(std::string(buy["time"]).substr(0, 10), "2024.03.13");
  json reply;
  // Polls every 50 ms, about six simulated minutes, for some ten seconds at least. The loop
  // therefore ends soon after the first midnight and long before a second one could add another
  // night.
  for (int i = 0; i < 200; ++i) {
    reply = sim.ok_data({{"type", "get_positions"}, {"accountId", kMt5Id}});
    // The date and the positions are taken from the same reply, so the swap below belongs to the
    // moment at which the new day was first seen.
    if (std::string(reply["serverTime"]).substr(0, 10) != "2024.03.13") break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(std::string(reply["serverTime"]).substr(0, 10), "2024.03.14");
  // Three nights of -7.2 and +2.1 points on one lot of 100000.
  EXPECT_DOUBLE_EQ(row_with_ticket(reply["positions"], buy["ticket"])["swap"].get<double>(), -21.6);
  // A point on one lot is worth 0.00001 x 100000 = 1, so points read directly as money: 3 x 2.1 =
  // 6.3 for the sell, and 3 x -7.2 = -21.6 for the buy.
  EXPECT_DOUBLE_EQ(row_with_ticket(reply["positions"], sell["ticket"])["swap"].get<double>(), 6.3);
}

TEST(SimTrading, StopsAndPendingOrdersTriggerAsThePriceMoves) {
  // Ten simulated minutes a second: placing the orders costs seconds of market time at most, and
  // the seed's fixed price path reaches five pips either way within the wait.
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "600"}});
  sim.login_mt5();
  const double pt = 0.00001;
  double bid = quote(sim, "EURUSD")["bid"];
  // Fifty points either side is five pips, well outside the stop level of 10 points, so a small
  // move of the price before the order arrives does not get it refused.
  json guarded = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.1, "BUY", bid - 50 * pt, bid + 50 * pt));
  // Quoted again because the clock is running here: the pending prices must be measured from the
  // present ask and bid, not from those before the buy.
  json q = quote(sim, "EURUSD");
  json up = sim.ok_data(pending_order(kMt5Id, "EURUSD", 0.1, "BUY_STOP", q["ask"].get<double>() + 50 * pt));
  json down = sim.ok_data(pending_order(kMt5Id, "EURUSD", 0.1, "SELL_STOP", q["bid"].get<double>() - 50 * pt));

  json closed;
  // Up to 200 rounds of 50 ms, ending as soon as the ticket shows up in the history, which happens
  // only once the position is closed.
  for (int i = 0; i < 200 && closed.is_null(); ++i) {
    std::this_thread::sleep_for(50ms);
    closed = row_with_ticket(history(sim), guarded["ticket"]);
  }
  ASSERT_FALSE(closed.is_null()) << "neither the stop-loss nor the take-profit was reached";
  std::string reason = closed["reason"];
  if (reason == "tp") {
    // The close may be beyond the level if the price jumped past it, so the comparison is not for
    // equality. The level comes from the order's reply, not from the value computed above.
    EXPECT_GE(closed["closePrice"].get<double>(), guarded["tp"].get<double>());
  } else {
    EXPECT_EQ(reason, "sl");
    EXPECT_LE(closed["closePrice"].get<double>(), guarded["sl"].get<double>());
  }
  // A pending order becomes a position under its own ticket, filled at or beyond its price.
  json filled, order;
  for (int i = 0; i < 200 && filled.is_null(); ++i) {
    json rows = positions(sim);
    // Either order may fill first. If both have filled by now the second one wins, and filled and
    // order are set together so that they describe the same ticket.
    for (const json *p : {&up, &down}) {
      json row = row_with_ticket(rows, (*p)["ticket"]);
      if (!row.is_null()) {
        filled = row;
        order = *p;
      }
    }
    if (filled.is_null()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(filled.is_null());
  // A buy stop fills at its price or higher, a sell stop at its price or lower. The 1e-9 only
  // absorbs binary remainders and is far below one point.
  if (filled["side"] == "BUY") EXPECT_GE(filled["openPrice"].get<double>(), order["price"].get<double>() - 1e-9);
  else EXPECT_LE(filled["openPrice"].get<double>(), order["price"].get<double>() + 1e-9);
  // The MT5 account heard of it.
  EXPECT_TRUE(sim.wait_push([&](const json &p) {
    // The type has to be tested first: reading a missing key from a const json is undefined, and
    // other pushes need not have positions. A push that came before this call counts as well,
    // since all of them are kept.
    return p["type"] == "push_position" && row_with_ticket(p["positions"], filled["ticket"]).is_object();
  }));
}

}  // namespace
}  // namespace zolt::sim_test
