// Server names as traders paste them, the keywords searched for them, and the directory row picked.
#include "accounts/broker_matching.h"

#include <gtest/gtest.h>

using namespace zolt::accounts;

namespace {

// Company, access and count are filler; the cases differ in platform and server name alone.
BrokerRow row(const std::string &platform, const std::string &name) {
  BrokerRow r;
  r.platform = platform;
  r.company = "Zolt Ltd";
  r.server_name = name;
  r.access = {name + ".example:443"};
  r.endpoint_count = 1;
  return r;
}

}  // namespace

// ------------------------------------------------------------------ spelling

TEST(BrokerNames, NormaliseToOneSpelling) {
  const std::pair<const char *, const char *> cases[] = {
      {"  Broker Markets - Live 2 ", "BrokerMarkets-Live 2"},
      {"Broker Markets - Live", "BrokerMarkets-Live"},
      // zero-width characters, a no-break space, blanks around the hyphen
      {"\u200BBroker\u00A0Markets\uFEFF - Live\u2060 2", "BrokerMarkets-Live 2"},
      {"\u200CBroker\u200D Markets-Live", "BrokerMarkets-Live"},
      {"ICMarkets _ Live 07", "ICMarkets_Live 07"},
      {"Server\u3000Name\t1", "ServerName 1"},  // any Unicode white space
      {"Live 2b", "Live2b"},                     // not a number alone: the blank goes
      {"A 1 2", "A1 2"},                         // only the last blank can stay
      {"Broker-MT5 3", "Broker-MT5 3"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto &[raw, normal] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(normalize_broker_name(raw), normal);
  }
  // The key drops blanks and punctuation and lowers the rest. A non-ASCII letter is dropped rather
  // than folded, so "ÄBC" gives "bc", not "abc".
  EXPECT_EQ(broker_match_key("Broker Markets - Live 2"), "brokermarketslive2");
  EXPECT_EQ(broker_match_key("ÄBC-Live"), "bclive");
}

TEST(BrokerNames, SpacedPlatformNumberAndVariants) {
  // The digit after "MT" is the platform and the rest is the server number, so "mt412" splits into
  // "mt4" and "12". The letter case of the input is kept.
  EXPECT_EQ(spaced_platform_number("Broker-MT53"), "Broker-MT5 3");
  EXPECT_EQ(spaced_platform_number("broker-mt412"), "broker-mt4 12");
  EXPECT_EQ(spaced_platform_number("Broker-MT5"), std::nullopt);   // no number after the platform
  EXPECT_EQ(spaced_platform_number("Broker-MT63"), std::nullopt);
  EXPECT_EQ(spaced_platform_number("MT53x"), std::nullopt);        // the digits must run to the end
  // Either spelling has to yield the same lower-case set, so that a name pasted in one form can
  // meet a row written in the other.
  EXPECT_EQ(server_name_variants("Broker - MT5 3"), (std::set<std::string>{"broker-mt5 3", "broker-mt53"}));
  EXPECT_EQ(server_name_variants("Broker-MT53"), (std::set<std::string>{"broker-mt5 3", "broker-mt53"}));
  EXPECT_TRUE(server_name_variants(" ").empty());
}

TEST(BrokerNames, SearchKeywords) {
  // The order of the keywords is part of the result. The normalised name comes first, then the
  // spaced platform form, then the part before the first "-" or "_", then the name without
  // "-Demo". "Zolt_Sim-Demo" therefore gives "Zolt" before "Zolt_Sim". "Abc" shows that three
  // characters are enough for a shortened keyword.
  const std::pair<const char *, std::vector<std::string>> cases[] = {
      {"Broker-MT53", {"Broker-MT53", "Broker-MT5 3", "Broker"}},
      {"Broker Markets - Live 2", {"BrokerMarkets-Live 2", "BrokerMarkets"}},
      {"Zolt_Sim-Demo", {"Zolt_Sim-Demo", "Zolt", "Zolt_Sim"}},
      {"Zolt_Sim-demo", {"Zolt_Sim-demo", "Zolt"}},       // only "-Demo" in that case
      {"Abc-Demo", {"Abc-Demo", "Abc"}},                  // the same keyword once
      {"IC Markets Live 07", {"ICMarketsLive 07"}},
      {"FX-Live", {"FX-Live"}},                           // "FX" is too short to search
      {"FX", {}},
      {" \u200B ", {}},
  };
  for (const auto &[name, keys] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(broker_name_keys(name), keys);
  }
}

// ------------------------------------------------------------------ the pick

TEST(BrokerMatching, PicksTheRowThatIsTheSameServer) {
  // Against "Zolt" both prefix bonuses apply, 40 + 30, less one point for each extra byte: 50
  // extra gives 20, 51 gives 19 and 60 gives 10. These put the best score on either side of the
  // acceptance limit.
  const std::string long50 = "Zolt" + std::string(50, 'x');
  const std::string long51 = "Zolt" + std::string(51, 'x');
  const std::string long60 = "Zolt" + std::string(60, 'y');
  struct Case {
    // An empty `picked` means that no row may be chosen; `picked_platform` is then not read.
    const char *name;
    const char *server;
    std::optional<std::string> platform;
    std::vector<BrokerRow> rows;
    std::optional<std::string> picked;  // server name of the row picked
    std::string picked_platform = "MT5";
  };
  // Where a rule should beat row order, the losing row stands first, so taking the first match
  // would fail. With several rows containing "ZoltSim", "ZoltSimMarkets" scores 70 - 7 = 63 and
  // "ZoltSimFX" 70 - 2 = 68, so the later one wins. "ZoltAB" and "ZoltCD" tie at 68 and the
  // earlier one stays.
  const std::vector<Case> cases = {
      // specific names (a blank, "-" or "_"): only a spelling of the same name
      {"same name in other letter case", "Zolt-Live 2", "MT5", {row("MT5", "ZOLT-LIVE 2")}, "ZOLT-LIVE 2"},
      {"a longer name only contains it", "Zolt-Live", "MT5", {row("MT5", "Zolt-Live 2")}, std::nullopt},
      {"spaced and compact platform number", "Zolt-MT5 3", "MT5", {row("MT5", "Zolt-MT53")}, "Zolt-MT53"},
      {"pasted with stray characters", "\u200BZolt\u00A0- Live 2", "MT5", {row("MT5", "Zolt-Live 2")}, "Zolt-Live 2"},
      // simple names
      {"equal ignoring case beats an earlier longer row", "zoltsim", "MT5",
       {row("MT5", "ZoltSimLive"), row("MT5", "ZOLTSIM")}, "ZOLTSIM"},
      {"equal match key", "ZoltSim", "MT5", {row("MT5", "Other"), row("MT5", "Zolt.Sim")}, "Zolt.Sim"},
      {"one row containing it is taken unscored", "ZoltSim", "MT5",
       {row("MT5", "Other"), row("MT5", "ZoltSimMarkets")}, "ZoltSimMarkets"},
      {"one row contained in it", "ZoltSimMarkets", "MT5", {row("MT5", "ZoltSim")}, "ZoltSim"},
      {"several: the closest length wins", "ZoltSim", "MT5",
       {row("MT5", "ZoltSimMarkets"), row("MT5", "ZoltSimFX")}, "ZoltSimFX"},
      {"equal scores keep the order", "Zolt", "MT5", {row("MT5", "ZoltAB"), row("MT5", "ZoltCD")}, "ZoltAB"},
      {"best score 20 is taken", "Zolt", "MT5", {row("MT5", long60), row("MT5", long50)}, long50},
      {"best score 19 is refused", "Zolt", "MT5", {row("MT5", long60), row("MT5", long51)}, std::nullopt},
      {"nothing alike", "ZoltSim", "MT5", {row("MT5", "Other")}, std::nullopt},
      // platform filter
      {"platform ignoring ASCII case", "ZoltSim", "mt5", {row("MT4", "ZoltSim"), row("MT5", "ZoltSim")}, "ZoltSim", "MT5"},
      {"no platform: every row", "ZoltSim", std::nullopt, {row("MT4", "ZoltSim"), row("MT5", "ZoltSim")}, "ZoltSim", "MT4"},
      {"rows of the other platform only", "ZoltSim", "MT4", {row("MT5", "ZoltSim")}, std::nullopt},
      {"blank server", "  ", "MT5", {row("MT5", "ZoltSim")}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The view points into the case's own string, which outlives the call.
    std::optional<std::string_view> platform;
    if (c.platform) platform = *c.platform;
    std::optional<BrokerRow> got = search_broker_candidates(c.rows, c.server, platform);
    // Stops the test on a mismatch, so `picked` is dereferenced below only when it holds a name.
    ASSERT_EQ(got.has_value(), c.picked.has_value());
    if (got) {
      EXPECT_EQ(got->server_name, *c.picked);
      EXPECT_EQ(got->platform, c.picked_platform);
    }
  }
}

TEST(BrokerMatching, Scores) {
  const std::vector<BrokerRow> rows = {row("MT5", "ZoltSim"), row("MT5", "zolt.sim"), row("MT5", "ZoltSimMarkets"),
                                       row("MT5", "Markets"), row("MT5", "Zolt" + std::string(51, 'x'))};
  // The candidates point into `rows`, which must stay unchanged while they are used.
  std::vector<const BrokerRow *> candidates;
  for (const BrokerRow &r : rows) candidates.push_back(&r);
  std::vector<int> scores;
  // Scores come back in candidate order, and low or negative ones are not dropped here; the limit
  // of 20 shows up only in the search.
  for (const ScoredRow &s : score_broker_candidates(candidates, "ZoltSim")) scores.push_back(s.score);
  // 100+80+40+30; key +80 and key prefix +30, one byte longer; both prefixes, 7 longer; nothing
  // alike, as long; nothing alike, 48 longer
  EXPECT_EQ(scores, (std::vector<int>{250, 109, 63, 0, -48}));
}
