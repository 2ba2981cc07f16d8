// Prices, bars and symbols: deterministic, aggregated from one minute series, on the trade
// server's clock, closed at the weekend.
#include <algorithm>
#include <map>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

// Server wall-clock midnight starting Wednesday 2024-03-13 (Unix seconds of that calendar time).
constexpr int64_t kWednesdayMidnightWall = 1710288000;
// A UTC instant for setting the simulated clock, unlike the server wall-clock value above, which
// is compared with bar times.
constexpr int64_t kSaturdayNoonUtc = 1710590400;  // 2024-03-16 12:00 UTC

// Asks for up to `count` bars that opened before `until`, which is given in server wall-clock
// seconds.
json rate_before(const std::string &symbol, const std::string &tf, int count, int64_t until,
                 const std::string &account = kMt5Id) {
  return json{{"type", "get_rate_before"}, {"accountId", account}, {"symbol", symbol}, {"timeframe", tf},
              {"count", count}, {"untilTime", until}};
}
// Asks for the latest bars, so the reply depends on the simulated clock as well as on the
// arguments.
json rate_one(const std::string &symbol, const std::string &tf, int count, const std::string &account = kMt5Id) {
  return json{{"type", "get_rate_one"}, {"accountId", account}, {"symbol", symbol}, {"timeframe", tf},
              {"count", count}, {"minBars", 50}};
}

// Day 0, 1970-01-01, was a Thursday, hence the 4. For 1710288000 the day number is 19795, and
// (19795 + 4) % 7 = 3, a Wednesday. It expects wall-clock seconds from 1970 on; UTC seconds would
// change the day at the wrong hour.
int weekday_of(int64_t wall_seconds) {  // 0 = Sunday
  int64_t days = wall_seconds / 86400;
  return static_cast<int>((days + 4) % 7);
}

TEST(SimMarket, HistoryIsAFunctionOfSeedSymbolAndTime) {
  json before_a, before_b, latest_a, latest_b, other_seed;
  {
    // Speed 0 holds the simulated clock still. Without it the latest bars of two separate runs
    // could end at different moments and not compare equal.
    SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}});
    sim.login_mt5();
    before_a = sim.ok_data(rate_before("EURUSD", "M15", 500, kWednesdayMidnightWall));
    latest_a = sim.ok_data(rate_one("XAUUSD", "M5", 300));
  }
  {
    SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}});
    sim.login_mt5();
    // Asked in another order, after other requests: history does not depend on what came before.
    sim.ok_data(rate_one("XAUUSD", "D1", 400));
    latest_b = sim.ok_data(rate_one("XAUUSD", "M5", 300));
    before_b = sim.ok_data(rate_before("EURUSD", "M15", 500, kWednesdayMidnightWall));
  }
  {
    SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}, {"ZOLT_SIM_SEED", "8"}});
    sim.login_mt5();
    other_seed = sim.ok_data(rate_before("EURUSD", "M15", 500, kWednesdayMidnightWall));
  }
  for (const char *k : {"opens", "highs", "lows", "closes", "times"}) {
    EXPECT_EQ(before_a[k], before_b[k]) << k;
    EXPECT_EQ(latest_a[k], latest_b[k]) << k;
  }
  // The seed changes prices but not which bars exist, so the two series can be compared bar by
  // bar.
  EXPECT_EQ(before_a["times"], other_seed["times"]);
  EXPECT_NE(before_a["closes"], other_seed["closes"]);
  EXPECT_EQ(before_a["closes"].size(), 500u);
}

// Aggregates of `count` consecutive bars of a reply starting at `from`.
struct Agg {
  // Holds the one bar that a run of smaller bars adds up to.
  double open, high, low, close;
};
// The open comes from the first bar and the close from the last, while high and low are searched
// over the whole run. `count` must be at least 1, since the close is read at from + count - 1, and
// the run must lie within the reply.
Agg aggregate(const json &bars, std::size_t from, std::size_t count) {
  Agg a{bars["opens"][from], bars["highs"][from], bars["lows"][from], bars["closes"][from + count - 1]};
  for (std::size_t i = from; i < from + count; ++i) {
    a.high = std::max(a.high, bars["highs"][i].get<double>());
    a.low = std::min(a.low, bars["lows"][i].get<double>());
  }
  return a;
}

TEST(SimMarket, EveryTimeframeIsTheAggregateOfTheSameMinutes) {
  SimBridge sim;
  sim.login_mt5();
  for (const char *symbol : {"EURUSD", "BTCUSD", "US30"}) {
    SCOPED_TRACE(symbol);
    json minutes = sim.ok_data(rate_before(symbol, "M1", 60, kWednesdayMidnightWall));
    json hour = sim.ok_data(rate_before(symbol, "H1", 1, kWednesdayMidnightWall));
    // The aggregation below reads 60 entries by index, so a shorter reply has to stop the test
    // here.
    ASSERT_EQ(minutes["times"].size(), 60u);
    // The 60 minutes before midnight start at 23:00, the same moment the single H1 bar opens, so
    // both replies cover the same hour.
    EXPECT_EQ(minutes["times"][0], kWednesdayMidnightWall - 3600);
    EXPECT_EQ(hour["times"][0], kWednesdayMidnightWall - 3600);
    Agg m = aggregate(minutes, 0, 60);
    // Prices are compared exactly. A timeframe generated separately, or rounded in another way,
    // would fail here.
    EXPECT_EQ(hour["opens"][0], m.open);
    EXPECT_EQ(hour["highs"][0], m.high);
    EXPECT_EQ(hour["lows"][0], m.low);
    EXPECT_EQ(hour["closes"][0], m.close);

    json hours = sim.ok_data(rate_before(symbol, "H1", 24, kWednesdayMidnightWall));
    json day = sim.ok_data(rate_before(symbol, "D1", 1, kWednesdayMidnightWall));
    EXPECT_EQ(day["times"][0], kWednesdayMidnightWall - 86400);
    // Comparing a day with its 24 hours, after an hour with its 60 minutes, carries the check from
    // minutes up to days.
    Agg h = aggregate(hours, 0, 24);
    EXPECT_EQ(day["opens"][0], h.open);
    EXPECT_EQ(day["highs"][0], h.high);
    EXPECT_EQ(day["lows"][0], h.low);
    EXPECT_EQ(day["closes"][0], h.close);
    for (std::size_t i = 0; i < minutes["times"].size(); ++i) {
      // The low may not lie above the open or the close, nor the high below them, or the bar could
      // not be drawn.
      EXPECT_LE(minutes["lows"][i].get<double>(), std::min(minutes["opens"][i], minutes["closes"][i]).get<double>());
      EXPECT_GE(minutes["highs"][i].get<double>(), std::max(minutes["opens"][i], minutes["closes"][i]).get<double>());
    }
  }
}

TEST(SimMarket, PagingBackIsStrictlyOlderRepeatableAndSeamless) {
  SimBridge sim;
  sim.login_mt5();
  json latest = sim.ok_data(rate_one("GBPUSD", "M15", 300));
  int64_t oldest = latest["times"][0];
  json page = sim.ok_data(rate_before("GBPUSD", "M15", 200, oldest));
  ASSERT_EQ(page["times"].size(), 200u);
  for (const auto &t : page["times"]) EXPECT_LT(t.get<int64_t>(), oldest);
  // An M15 bar lasts 900 seconds, so the newest bar of the page opens exactly one bar before the
  // oldest one already held.
  EXPECT_EQ(page["times"].back().get<int64_t>(), oldest - 900);  // no gap (a weekday)
  // The same request again must give the same closes, even though the clock may have moved on
  // between the two.
  EXPECT_EQ(sim.ok_data(rate_before("GBPUSD", "M15", 200, oldest))["closes"], page["closes"]);
  json older = sim.ok_data(rate_before("GBPUSD", "M15", 200, page["times"][0]));
  // Continues from the page's own first bar, as a chart scrolling back would.
  EXPECT_LT(older["times"].back().get<int64_t>(), page["times"][0].get<int64_t>());
  // An untilTime inside a bar returns that bar whole: it opened before.
  json inside = sim.ok_data(rate_before("GBPUSD", "M15", 1, oldest - 900 + 60));
  // The time asked for is oldest - 840, which is 60 seconds into the bar that opened at oldest -
  // 900.
  EXPECT_EQ(inside["times"][0], oldest - 900);
  // Counts are capped, times in milliseconds are understood, a missing until is refused.
  EXPECT_EQ(sim.ok_data(rate_before("GBPUSD", "M1", 9000, kWednesdayMidnightWall))["times"].size(), 5000u);
  // The same midnight given in milliseconds still ends at the 23:00 bar, so it was brought back to
  // seconds first.
  EXPECT_EQ(sim.ok_data(rate_before("GBPUSD", "H1", 3, kWednesdayMidnightWall * 1000))["times"].back(),
            kWednesdayMidnightWall - 3600);
  // A time of 0 is treated as not given.
  EXPECT_EQ(sim.error_of(rate_before("GBPUSD", "H1", 3, 0)), "未指定 untilTime");
  EXPECT_EQ(sim.error_of(rate_one("GBPUSD", "H2", 3)), "不支持的周期: H2");
  // An empty timeframe falls back to M15, while an unknown one such as H2 is refused.
  EXPECT_EQ(sim.ok_data(rate_one("GBPUSD", "", 3))["timeframe"], "M15");
}

TEST(SimMarket, TheMarketClosesAtTheWeekendExceptCrypto) {
  SimBridge sim(Env{{"ZOLT_SIM_NOW", std::to_string(kSaturdayNoonUtc)}});
  sim.login_mt5();
  json eur = sim.ok_data(rate_one("EURUSD", "H1", 200));
  for (const auto &t : eur["times"]) {
    // Bar times are already server wall-clock seconds, so the weekday can be taken from them
    // directly.
    int wd = weekday_of(t.get<int64_t>());
    EXPECT_TRUE(wd != 0 && wd != 6) << t;
  }
  // 1710460800 is Friday 2024-03-15 00:00 on the server's clock.
  EXPECT_EQ(eur["times"].back(), 1710460800 + 23 * 3600);  // Friday 23:00, the last hour of the week
  json btc = sim.ok_data(rate_one("BTCUSD", "H1", 20));
  // The last crypto bar falls on a Saturday (6), so the closing rule depends on the symbol and not
  // on the whole server.
  EXPECT_EQ(weekday_of(btc["times"].back().get<int64_t>()), 6);

  json quote = sim.ok_data({{"type", "get_symbol_quote"}, {"accountId", kMt5Id}, {"symbol", "EURUSD"}});
  EXPECT_EQ(quote["marketOpen"], false);
  // 86399 seconds into Friday is 23:59:59. The quote's time stays there while the clock itself
  // stands on Saturday.
  EXPECT_EQ(quote["ts"], 1710460800 + 86399);  // the last tick before the close
  EXPECT_EQ(quote["bid"], eur["closes"].back());
  EXPECT_EQ(sim.error_of(market_order(kMt5Id, "EURUSD", 0.1, "BUY")), "市场休市，暂停交易: EURUSD");
  // Trading is accepted for the symbol whose market is open, so the refusal above is not a general
  // stop at weekends.
  sim.ok_data(market_order(kMt5Id, "BTCUSD", 0.1, "BUY"));
}

TEST(SimMarket, AQuoteIsTheCloseOfTheFormingMinuteAndUsesTheServerClock) {
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}});
  sim.login_mt5();
  // The padded lower-case name tests both results below: `symbol` returns it trimmed with its case
  // kept, and `resolved` gives the broker's spelling.
  json quote = sim.ok_data({{"type", "get_symbol_quote"}, {"accountId", kMt5Id}, {"symbol", " xauusd "}});
  json bar = sim.ok_data(rate_one("XAUUSD", "M1", 1));
  EXPECT_EQ(quote["symbol"], "xauusd");
  EXPECT_EQ(quote["resolved"], "XAUUSD");
  // This needs the clock held still, since a price change between the two calls would separate the
  // quote from the bar.
  EXPECT_EQ(quote["bid"], bar["closes"][0]);
  EXPECT_GT(quote["ask"].get<double>(), quote["bid"].get<double>());
  // The quote's time is the UTC instant plus the server's offset of 3 hours, not a plain Unix
  // time.
  EXPECT_EQ(quote["ts"], kWednesdayUtc + 3 * 3600);
  // The simulated time falls exactly on a full minute, so the forming bar's opening time equals
  // the quote's own time.
  EXPECT_EQ(bar["times"][0], kWednesdayUtc + 3 * 3600);

  json clock = sim.ok_data({{"type", "get_server_time"}, {"accountId", kMt5Id}});
  EXPECT_EQ(clock["serverTime"], "2024.03.13 13:00:00");
  EXPECT_EQ(clock["serverTimeOffsetHours"], 3);  // US summer time began on March 10th
  EXPECT_EQ(clock["ts"], kWednesdayUtc + 3 * 3600);

  SimBridge winter(Env{{"ZOLT_SIM_NOW", "1704880800"}, {"ZOLT_SIM_SPEED", "0"}});  // 2024-01-10 10:00 UTC
  winter.login_mt5();
  json january = winter.ok_data({{"type", "get_server_time"}, {"accountId", kMt5Id}});
  // 10:00 UTC becomes 12:00 in January but 13:00 in March, so the offset must follow the date
  // instead of being fixed.
  EXPECT_EQ(january["serverTime"], "2024.01.10 12:00:00");
  EXPECT_EQ(january["serverTimeOffsetHours"], 2);
}

TEST(SimMarket, AQuoteListGivesEachNameTheQuoteItWouldGetAlone) {
  // Single quotes are fetched before the batch, so the clock must stand still for their prices and
  // times to match.
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}});
  sim.login_mt4();  // broker suffix "m"
  // Names as callers send them: repeated, in any case, with and without the suffix, padded,
  // needing escapes, unknown and blank.
  const std::vector<std::string> names = {"EURUSD", "eurusdm", " XAUUSD ", "EUR\"USD", "NOPE", "",
                                          "BTCUSDm", "EURUSD", "\u4e2d\u6587", "xauusd", "  "};
  json list = json::array(), quotes = json::array(), missing = json::array();
  // Keeps the reply for each name exactly as written, so the 330 list entries need only 8 single
  // requests: eleven names, less two blanks and one repeat.
  std::map<std::string, json> alone;
  // Thirty rounds make a long list full of repeats, and the expected lists keep each repeat in its
  // place.
  for (int round = 0; round < 30; ++round) {
    for (const auto &name : names) {
      list.push_back(name);
      std::size_t from = name.find_first_not_of(' ');
      if (from == std::string::npos) continue;  // blanks are skipped
      // For " XAUUSD " the first letter is at 1 and the last at 6, so the length is 6 + 1 - 1 = 6.
      std::string trimmed = name.substr(from, name.find_last_not_of(' ') + 1 - from);
      if (!alone.count(name))
        alone[name] = sim.call({{"type", "get_symbol_quote"}, {"accountId", kMt4Id}, {"symbol", name}});
      if (alone[name].value("ok", false)) quotes.push_back(alone[name]["data"]);
      else missing.push_back(trimmed);
    }
  }
  json batch = sim.ok_data({{"type", "get_symbol_quotes"}, {"accountId", kMt4Id}, {"symbols", list}});
  EXPECT_EQ(batch["count"], quotes.size());
  ASSERT_EQ(batch["quotes"].size(), quotes.size());
  for (std::size_t i = 0; i < quotes.size(); ++i) EXPECT_EQ(batch["quotes"][i], quotes[i]) << i;
  // Unknown names come back trimmed, in the order asked and as often as they were asked.
  EXPECT_EQ(batch["missing"], missing);
  EXPECT_EQ(batch["ts"], quotes[0]["ts"]);
}

TEST(SimMarket, SymbolsCarryTheBrokerSuffixAndTradingTerms) {
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}});
  sim.login_mt4();
  json list = sim.ok_data({{"type", "list_symbols"}, {"accountId", kMt4Id}});
  auto names = list["symbols"].get<std::vector<std::string>>();
  for (const char *want : {"EURUSDm", "XAUUSDm", "US30m", "BTCUSDm"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  EXPECT_EQ(list["fromAccount"], true);
  // Canonical and broker names both resolve; unknown ones are refused.
  for (const char *asked : {"EURUSD", "eurusdm"}) {
    json q = sim.ok_data({{"type", "get_symbol_quote"}, {"accountId", kMt4Id}, {"symbol", asked}});
    // The name with the suffix must not get a second one, and its case does not matter.
    EXPECT_EQ(q["resolved"], "EURUSDm") << asked;
  }
  EXPECT_EQ(sim.error_of({{"type", "get_symbol_quote"}, {"accountId", kMt4Id}, {"symbol", "EURUSD.pro"}}),
            "symbol not found: EURUSD.pro");
  json batch =
      sim.ok_data({{"type", "get_symbol_quotes"}, {"accountId", kMt4Id}, {"symbols", {"EURUSD", "NOPE", " "}}});
  EXPECT_EQ(batch["quotes"].size(), 1u);
  // The blank name appears neither as a quote nor as missing.
  EXPECT_EQ(batch["missing"], json({"NOPE"}));

  // Expected terms for a symbol: the dollars one lot gains per 1.0 of price, the step between
  // volumes and the smallest volume.
  struct Terms {
    const char *symbol;
    double per_lot, step, min;
  };
  json jpy = sim.ok_data({{"type", "get_symbol_quote"}, {"accountId", kMt4Id}, {"symbol", "USDJPY"}});
  const Terms terms[] = {{"EURUSD", 100000, 0.01, 0.01}, {"XAUUSD", 100, 0.01, 0.01}, {"US30", 1, 0.1, 0.1}};
  for (const auto &t : terms) {
    SCOPED_TRACE(t.symbol);
    json d = sim.ok_data({{"type", "get_symbol_trade"}, {"accountId", kMt4Id}, {"symbol", t.symbol}});
    EXPECT_DOUBLE_EQ(d["dollar_per_lot"].get<double>(), t.per_lot);
    EXPECT_DOUBLE_EQ(d["volume_step"].get<double>(), t.step);
    EXPECT_DOUBLE_EQ(d["volume_min"].get<double>(), t.min);
  }
  // A yen pair's lot is worth 100000 yen per 1.0, in dollars at the current rate.
  json yen = sim.ok_data({{"type", "get_symbol_trade"}, {"accountId", kMt4Id}, {"symbol", "USDJPY"}});
  // At a mid price of 150, for example, this would be 100000 / 150, or about 666.67 dollars. The
  // tolerance of 1.0 allows for the price moving or being rounded between requests.
  EXPECT_NEAR(yen["dollar_per_lot"].get<double>(), 100000 / jpy["mid"].get<double>(), 1.0);

  json swaps = sim.ok_data({{"type", "get_symbol_swaps"}, {"accountId", kMt4Id}, {"symbols", {"EURUSD", "XAUUSD"}}});
  ASSERT_EQ(swaps["symbols"].size(), 2u);
  // The entries follow the order asked for and carry the broker's names.
  EXPECT_EQ(swaps["symbols"][0]["symbol"], "EURUSDm");
  EXPECT_EQ(swaps["symbols"][0]["digits"], 5);
  EXPECT_EQ(swaps["symbols"][1]["digits"], 2);
  // Without a list of symbols the reply covers as many as list_symbols returned.
  EXPECT_EQ(sim.ok_data({{"type", "get_symbol_swaps"}, {"accountId", kMt4Id}})["symbols"].size(), names.size());
}

}  // namespace
}  // namespace zolt::sim_test
