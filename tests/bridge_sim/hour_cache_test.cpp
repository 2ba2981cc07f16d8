// The cache of completed hours behind long bars: bounded in hours however far back requests reach,
// evicting a day at a time rather than all at once, and never changing what a request returns.
#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

constexpr int64_t kUntil = 1710288000;  // server midnight starting Wednesday 2024-03-13
constexpr int kLimitHours = 240;        // ten days

json daily_bars(const std::string &symbol, int count, int64_t until) {
  return json{{"type", "get_rate_before"}, {"accountId", kMt5Id}, {"symbol", symbol}, {"timeframe", "D1"},
              {"count", count}, {"untilTime", until}};
}

struct CacheFigures {
  int64_t hours, limit, evicted;
};
CacheFigures cache_figures(SimBridge &sim) {
  json stats = sim.ok_data({{"type", "stats"}});
  return {stats.value("hourCacheHours", int64_t{-1}), stats.value("hourCacheLimit", int64_t{-1}),
          stats.value("hourCacheEvicted", int64_t{-1})};
}

TEST(SimHourCache, StaysWithinItsBoundEvictingGraduallyWithoutChangingHistory) {
  // Each request needs far more hours than the bound holds; together they reach years back.
  struct Deep {
    const char *symbol;
    int days;
    int64_t until;
  };
  const Deep deep[] = {
      {"EURUSD", 57, kUntil},
      {"BTCUSD", 83, kUntil - 200 * 86400},
      {"XAUUSD", 41, kUntil - 900 * 86400},
      {"EURUSD", 57, kUntil},  // the first again, long since evicted
  };

  std::vector<json> expected;
  {
    SimBridge reference(Env{{"ZOLT_SIM_SPEED", "0"}});
    reference.login_mt5();
    for (const auto &d : deep) expected.push_back(reference.ok_data(daily_bars(d.symbol, d.days, d.until)));
  }

  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}, {"ZOLT_SIM_HOUR_CACHE", std::to_string(kLimitHours)}});
  sim.login_mt5();
  CacheFigures empty = cache_figures(sim);
  EXPECT_EQ(empty.hours, 0);
  EXPECT_EQ(empty.limit, kLimitHours);

  int64_t evicted = 0;
  for (std::size_t i = 0; i < std::size(deep); ++i) {
    SCOPED_TRACE(std::string(deep[i].symbol) + " request " + std::to_string(i + 1));
    json bars = sim.ok_data(daily_bars(deep[i].symbol, deep[i].days, deep[i].until));
    EXPECT_EQ(bars["times"].size(), static_cast<std::size_t>(deep[i].days));
    for (const char *k : {"opens", "highs", "lows", "closes", "times", "tickVolumes"})
      EXPECT_EQ(bars[k], expected[i][k]) << k;

    CacheFigures now = cache_figures(sim);
    // Full but never past the bound: a cache that empties itself when full would show fewer hours.
    EXPECT_EQ(now.hours, kLimitHours);
    EXPECT_EQ(now.limit, kLimitHours);
    // Every request brings at least `days` new days, so at least that many old ones went.
    EXPECT_GE(now.evicted - evicted, static_cast<int64_t>(deep[i].days) * 24 - kLimitHours);
    evicted = now.evicted;
  }
}

TEST(SimHourCache, TheDaysUsedLeastRecentlyGoFirst) {
  SimBridge sim(Env{{"ZOLT_SIM_SPEED", "0"}, {"ZOLT_SIM_HOUR_CACHE", std::to_string(kLimitHours)}});
  sim.login_mt5();
  json first = sim.ok_data(daily_bars("EURUSD", 3, kUntil));  // 3 of the 10 days
  sim.ok_data(daily_bars("BTCUSD", 6, kUntil));                // 9
  EXPECT_EQ(cache_figures(sim).evicted, 0);
  // Asked again, EURUSD's days come from the cache and become the most recently used.
  EXPECT_EQ(sim.ok_data(daily_bars("EURUSD", 3, kUntil))["closes"], first["closes"]);
  EXPECT_EQ(cache_figures(sim).evicted, 0);
  // Three new days need two to go: the oldest of BTCUSD's, not EURUSD's, which were used since.
  sim.ok_data(daily_bars("XAUUSD", 3, kUntil));
  CacheFigures after = cache_figures(sim);
  EXPECT_EQ(after.hours, kLimitHours);
  EXPECT_EQ(after.evicted, 2 * 24);
  EXPECT_EQ(sim.ok_data(daily_bars("EURUSD", 3, kUntil))["closes"], first["closes"]);
  EXPECT_EQ(cache_figures(sim).evicted, 2 * 24);
}

TEST(SimHourCache, ABoundOfZeroCachesNothingAndAnswersTheSame) {
  SimBridge cached(Env{{"ZOLT_SIM_SPEED", "0"}});
  SimBridge uncached(Env{{"ZOLT_SIM_SPEED", "0"}, {"ZOLT_SIM_HOUR_CACHE", "0"}});
  cached.login_mt5();
  uncached.login_mt5();
  for (const char *tf : {"H4", "D1", "W1"}) {
    SCOPED_TRACE(tf);
    json request{{"type", "get_rate_one"}, {"accountId", kMt5Id}, {"symbol", "US30"}, {"timeframe", tf},
                 {"count", 30}};
    json a = cached.ok_data(request), b = uncached.ok_data(request);
    for (const char *k : {"opens", "highs", "lows", "closes", "times", "tickVolumes"}) EXPECT_EQ(a[k], b[k]) << k;
  }
  EXPECT_GT(cache_figures(cached).hours, 0);
  EXPECT_EQ(cache_figures(uncached).hours, 0);
}

}  // namespace
}  // namespace zolt::sim_test
