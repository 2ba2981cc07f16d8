// What a test can fix in advance: closed trades with exact results in the accounts file, one spread
// for every symbol, and the closing request's comment kept on its deal.
#include <algorithm>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

// The test accounts with `mt5` / `mt4` merged into their entries, written to a file of this test.
fs::path accounts_with(const json &mt5, const json &mt4 = json::object(), const std::string &name = "scripted") {
  // Entry 0 is the MT5 account and entry 1 the MT4 one. `update` replaces a member as a whole, so
  // a given `history` takes the place of one already there and is not appended to it.
  json doc = json::parse(zolt::testing::stand_in_accounts_text(kMt5Password, kMt4Password, {"a.example.test:443"}));
  doc["accounts"][0].update(mt5);
  doc["accounts"][1].update(mt4);
  // A second call with the same name overwrites the first file, so tests that must not share one
  // pass a name of their own.
  fs::path p = scratch_dir() / (name + ".json");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before its path is handed to a bridge.
  std::ofstream(p) << doc.dump();
  return p;
}

json history(SimBridge &sim, int days, const std::string &account = kMt5Id) {
  return sim.ok_data({{"type", "get_history_orders"}, {"accountId", account}, {"days", days}})["orders"];
}
json summary(SimBridge &sim, const std::string &account = kMt5Id) {
  return sim.ok_data({{"type", "get_account_info"}, {"accountId", account}, {"includeCashflow", false}});
}

// --- closed trades given in the accounts file --------------------------------------------------

TEST(SimScriptedAccount, FileTradesAreBookedAsGivenAndCountInTheBalance) {
  // The clock starts Wednesday 2024-03-13 13:00 on the server; relative times count from there.
  json trades = json::array({
      {{"symbol", "EURUSD"}, {"side", "BUY"}, {"volume", 0.1}, {"openTime", "2024-03-12 09:00:00"},
       {"closeTime", "2024-03-12 10:30:00"}, {"openPrice", 1.09}, {"closePrice", 1.095}, {"profit", 50},
       {"swap", -1.25}, {"commission", -0.7}, {"comment", "file-a"}, {"magic", 7}},
      {{"symbol", "xauusd"}, {"side", "sell"}, {"volume", 0.25}, {"openTime", -7200}, {"closeTime", -1800},
       {"profit", -20.02}},
      // Outside a week's window, still in the balance.
      {{"symbol", "GBPUSD"}, {"side", "SELL"}, {"volume", 1}, {"closeTime", "2024-02-20 16:00:00"}, {"profit", 100}},
  });
  // Relative times are seconds before the server's 13:00 start: opened at 12:50 and closed at
  // 12:59.
  json mt4_trades = json::array({{{"symbol", "EURUSD"}, {"side", "BUY"}, {"volume", 0.5}, {"openTime", -600},
                                  {"closeTime", -60}, {"profit", 12.5}, {"commission", -3.5}}});
  // Speed 0 freezes the clock. If it ran on, nothing would keep the windows and the balances tied
  // to the times written above.
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"},
                 {"ZOLT_SIM_ACCOUNTS",
                  accounts_with({{"history", trades}}, {{"history", mt4_trades}}, "booked").string()}});
  sim.login_mt5();
  sim.login_mt4();

  // Cash flow 10000 - 1000, then each trade's profit + swap + commission.
  EXPECT_DOUBLE_EQ(summary(sim)["balance"].get<double>(), 9000 + (50 - 1.25 - 0.7) - 20.02 + 100);
  // 5009 in all; the swap is not given and counts as 0. The MT5 sum above comes to 9128.03, with
  // the February trade included.
  EXPECT_DOUBLE_EQ(summary(sim, kMt4Id)["balance"].get<double>(), 5000 + 12.5 - 3.5);

  // Seven days back from 13 March reaches 6 March, so the trade closed on 20 February drops out.
  // The 30 days asked for further down reach 12 February and bring it back.
  json week = history(sim, 7);
  ASSERT_EQ(week.size(), 2u) << week.dump();
  // Both are references into `week`, which must stay unchanged while they are in use.
  const json &gold = week[0], &euro = week[1];  // newest first
  EXPECT_EQ(gold["symbol"], "XAUUSD");
  EXPECT_EQ(gold["side"], "SELL");
  // -7200 is two hours before 13:00 and -1800 half an hour before it, which leaves 12:30 - 11:00 =
  // 5400 seconds held. The symbol and side were given in lower case and come back in upper case.
  EXPECT_EQ(gold["openTime"], "2024.03.13 11:00:00");
  EXPECT_EQ(gold["closeTime"], "2024.03.13 12:30:00");
  EXPECT_EQ(gold["holdSeconds"], 5400);
  EXPECT_DOUBLE_EQ(gold["profit"].get<double>(), -20.02);
  EXPECT_DOUBLE_EQ(gold["swap"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(gold["commission"].get<double>(), 0);
  EXPECT_GT(gold["openPrice"].get<double>(), 1000);  // left out: the series' price then
  EXPECT_EQ(gold["comment"], "");

  EXPECT_EQ(euro["openTime"], "2024.03.12 09:00:00");
  EXPECT_EQ(euro["closeTime"], "2024.03.12 10:30:00");
  EXPECT_DOUBLE_EQ(euro["openPrice"].get<double>(), 1.09);
  EXPECT_DOUBLE_EQ(euro["closePrice"].get<double>(), 1.095);
  EXPECT_DOUBLE_EQ(euro["profit"].get<double>(), 50);
  EXPECT_DOUBLE_EQ(euro["swap"].get<double>(), -1.25);
  EXPECT_DOUBLE_EQ(euro["commission"].get<double>(), -0.7);
  EXPECT_EQ(euro["comment"], "file-a");
  EXPECT_EQ(euro["magic"], 7);
  EXPECT_LT(euro["ticket"].get<int64_t>(), gold["ticket"].get<int64_t>());  // tickets follow the open time

  EXPECT_EQ(history(sim, 30).size(), 3u);
  json mt4 = history(sim, 1, kMt4Id);
  ASSERT_EQ(mt4.size(), 1u);
  EXPECT_EQ(mt4[0]["symbol"], "EURUSDm");  // the broker's name
  EXPECT_EQ(mt4[0]["closeTime"], "2024.03.13 12:59:00");
}

TEST(SimScriptedAccount, AnUnbookableFileTradeRefusesTheWholeFile) {
  // Bookable as it stands, so each refusal comes down to the one member the case changes. It is
  // also the file's first row, so an error that names history[1] shows that the faulty row was
  // singled out.
  const json good = {{"symbol", "EURUSD"}, {"side", "BUY"}, {"volume", 0.1}, {"closeTime", -60}, {"profit", 1}};
  struct Case {
    const char *what;
    json change;  // merged into the good row; a null member removes it
    const char *error;
  };
  const Case cases[] = {
      {"unknown symbol", {{"symbol", "EURXYZ"}}, "symbol not found: EURXYZ"},
      {"side", {{"side", "LONG"}}, "side must be BUY or SELL"},
      {"no volume", {{"volume", 0}}, "volume must be above 0"},
      {"unreadable time", {{"closeTime", "yesterday"}}, "closeTime must be"},
      {"no close time", {{"closeTime", nullptr}}, "closeTime is missing"},
      {"no result", {{"profit", nullptr}}, "profit is missing"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    json row = good;
    for (auto &[key, value] : c.change.items()) {
      // The null serves only as a mark here: the key is removed, so the bridge sees a missing
      // member and not a null one.
      if (value.is_null()) row.erase(key);
      else row[key] = value;
    }
    // The counter gives each case its own file, bad1 to bad6.
    fs::path file = accounts_with({{"history", json::array({good, row})}}, json::object(), "bad" + std::to_string(++n));
    SimBridge sim(Env{{"ZOLT_SIM_ACCOUNTS", file.string()}});
    // The bridge still starts with a bad file; the error comes out as the answer to the login.
    std::string error = sim.error_of(mt5_login());
    EXPECT_NE(error.find("账户配置不可用"), std::string::npos) << error;
    // Searched for rather than compared, as some cases give only the beginning of the message. The
    // index counts from 0, which makes the changed row history[1].
    EXPECT_NE(error.find(std::string("history[1]: ") + c.error), std::string::npos) << error;
  }
}

// --- one spread for every symbol ---------------------------------------------------------------

TEST(SimScriptedAccount, AFixedSpreadQuotesEverySymbolWithIt) {
  // The spread is a number of points, the same for symbols whose prices differ widely. Zero is a
  // real setting here and has to show up as a spread of 0.
  for (const char *points : {"0", "25"}) {
    SCOPED_TRACE(points);
    SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}, {"ZOLT_SIM_SPREAD", points}});
    sim.login_mt5();
    for (const char *symbol : {"EURUSD", "XAUUSD", "US30"}) {
      json q = sim.ok_data({{"type", "get_symbol_quote"}, {"accountId", kMt5Id}, {"symbol", symbol}});
      EXPECT_EQ(q["spread"], std::stoi(points)) << symbol;
    }
    sim.ok_data(market_order(kMt5Id, "XAUUSD", 0.25, "BUY"));
    sim.ok_data(market_order(kMt5Id, "EURUSD", 1, "SELL"));
    json rows = sim.ok_data({{"type", "get_positions"}, {"accountId", kMt5Id}})["positions"];
    json info = summary(sim);
    if (std::string(points) == "0") {
      // Filled and valued at one price under a frozen clock: nothing floats.
      for (const auto &r : rows) EXPECT_EQ(r["profit"].get<double>(), 0.0) << r.dump();
      EXPECT_EQ(info["profit"].get<double>(), 0.0);
      EXPECT_EQ(info["equity"], info["balance"]);
    } else {
      // A buy fills at the ask and is valued at the bid, a sell the other way round. With the
      // clock frozen the spread alone remains, so both positions start at a loss.
      for (const auto &r : rows) EXPECT_LT(r["profit"].get<double>(), 0.0) << r.dump();
    }
  }
}

// --- extra broker names ------------------------------------------------------------------------

TEST(SimScriptedAccount, AnAliasIsListedQuotedAndTradedAsASymbolOfItsOwn) {
  // The key is the extra name the broker offers, the value the instrument whose prices it takes.
  fs::path file = accounts_with({{"symbolAliases", {{"XAUUSD.m", "XAUUSD"}}}}, json::object(), "alias");
  // The frozen clock keeps prices still, so that the bids of the two names can be compared for
  // equality.
  SimBridge sim(Env{{"ZOLT_SIM_ACCOUNTS", file.string()}, {"ZOLT_SIM_SPEED", "0"}});
  sim.login_mt5();
  json names = sim.ok_data({{"type", "list_symbols"}, {"accountId", kMt5Id}})["symbols"];
  EXPECT_EQ(std::count(names.begin(), names.end(), json("XAUUSD")), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), json("XAUUSD.m")), 1);

  // Quotes come back one per requested name and in that order, the repeated name included. The odd
  // capitals in `xauusd.M` resolve to the spelling in the file.
  json quotes = sim.ok_data({{"type", "get_symbol_quotes"}, {"accountId", kMt5Id},
                             {"symbols", {"XAUUSD", "xauusd.M", "XAUUSD"}}})["quotes"];
  ASSERT_EQ(quotes.size(), 3u);
  EXPECT_EQ(quotes[0]["resolved"], "XAUUSD");
  EXPECT_EQ(quotes[1]["resolved"], "XAUUSD.m");
  EXPECT_EQ(quotes[2]["resolved"], "XAUUSD");
  EXPECT_EQ(quotes[0]["bid"], quotes[1]["bid"]) << "the alias quotes its instrument's prices";

  sim.ok_data(market_order(kMt5Id, "XAUUSD", 0.01, "BUY"));
  sim.ok_data(market_order(kMt5Id, "XAUUSD.m", 0.02, "BUY"));
  json rows = sim.ok_data({{"type", "get_positions"}, {"accountId", kMt5Id}})["positions"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["symbol"], "XAUUSD");
  EXPECT_EQ(rows[1]["symbol"], "XAUUSD.m");

  // Closing one name's positions leaves the other's.
  json closed = sim.ok_data({{"type", "order_close_all"}, {"accountId", kMt5Id}, {"symbol", "XAUUSD.m"}});
  EXPECT_EQ(closed["closed"], 1);
  // `remaining` counts within the requested symbol only: it is 0 although the XAUUSD position is
  // still open, as the next query shows.
  EXPECT_EQ(closed["remaining"], 0);
  rows = sim.ok_data({{"type", "get_positions"}, {"accountId", kMt5Id}})["positions"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["symbol"], "XAUUSD");
}

TEST(SimScriptedAccount, AnAliasOfAnUnknownInstrumentRefusesTheFile) {
  fs::path file = accounts_with({{"symbolAliases", {{"GOLD", "XAUXYZ"}}}}, json::object(), "bad-alias");
  SimBridge sim(Env{{"ZOLT_SIM_ACCOUNTS", file.string()}});
  std::string error = sim.error_of(mt5_login());
  // The error names the alias as well as the instrument it could not find, so the faulty entry can
  // be located in the file.
  EXPECT_NE(error.find("symbolAliases[GOLD]: symbol not found: XAUXYZ"), std::string::npos) << error;
}

TEST(SimScriptedAccount, AnUnlistedNameLeavesTheListingButIsStillQuoted) {
  // The unlisted names match without regard to case, and an unknown one such as NOPE does not make
  // the file unusable, unlike an alias to an unknown instrument.
  fs::path file = accounts_with({{"symbolAliases", {{"GOLD", "XAUUSD"}}}, {"symbolsUnlisted", {"xauusd", "NOPE"}}},
                                json::object(), "unlisted");
  SimBridge sim(Env{{"ZOLT_SIM_ACCOUNTS", file.string()}, {"ZOLT_SIM_SPEED", "0"}});
  sim.login_mt5();
  json names = sim.ok_data({{"type", "list_symbols"}, {"accountId", kMt5Id}})["symbols"];
  EXPECT_EQ(std::count(names.begin(), names.end(), json("XAUUSD")), 0) << names.dump();
  EXPECT_EQ(std::count(names.begin(), names.end(), json("GOLD")), 1) << names.dump();
  // Another instrument stays listed, so only the named symbol was taken out. Its alias GOLD is
  // listed as well, although the instrument behind it is not.
  EXPECT_EQ(std::count(names.begin(), names.end(), json("XAGUSD")), 1) << names.dump();
  json quotes = sim.ok_data({{"type", "get_symbol_quotes"}, {"accountId", kMt5Id}, {"symbols", {"GOLD", "XAUUSD"}}})["quotes"];
  ASSERT_EQ(quotes.size(), 2u);
  EXPECT_EQ(quotes[0]["resolved"], "GOLD");
  EXPECT_EQ(quotes[0]["bid"], quotes[1]["bid"]);
}

// --- the closing request's comment -------------------------------------------------------------

TEST(SimScriptedAccount, TheClosingCommentGoesWithItsDealAndThePositionsCommentStays) {
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}});
  sim.login_mt5();
  int64_t ticket = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.3, "BUY", nullptr, nullptr, 0, "grid-1"))["ticket"];
  // Closes 0.1 of the 0.3 lots, so the position lives on under the same ticket for the second
  // close.
  json part = close_request(kMt5Id, ticket, "EURUSD", 0.1, "BUY");
  part["close"]["comment"] = "ZOLT_RISK";
  sim.ok_data(part);
  // Volume 0 asks for whatever is left, here 0.3 - 0.1 = 0.2 lots. The comment member is then
  // erased, so this request carries none at all, and its row must show an empty closeComment
  // rather than the earlier one.
  json rest = close_request(kMt5Id, ticket, "EURUSD", 0, "BUY");
  rest["close"].erase("comment");
  sim.ok_data(rest);

  json rows = history(sim, 1);
  // Each close has its own row, even though both belong to one position. Under the frozen clock
  // the two share a closing time, so their order cannot rest on that time alone.
  ASSERT_EQ(rows.size(), 2u);
  for (const auto &r : rows) EXPECT_EQ(r["comment"], "grid-1");
  // Newest first: the close without a comment, then the risk close.
  EXPECT_EQ(rows[0]["closeComment"], "");
  EXPECT_EQ(rows[1]["closeComment"], "ZOLT_RISK");
  EXPECT_DOUBLE_EQ(rows[1]["volume"].get<double>(), 0.1);
}

}  // namespace
}  // namespace zolt::sim_test
