// What each market-data command settles before the bridge is asked: defaults and clamps, the
// order of its checks and their texts, the request it sends, its time limit and its trace detail.
#include "market/market_data_commands.h"
#include "market/symbol_swaps_command.h"

#include <gtest/gtest.h>

namespace zolt::market {
namespace {

using namespace std::chrono_literals;
using bridge::CommandPlan;

// Decodes the record as the command table would and plans it.
template <class T>
CommandPlan plan_of(Result<T> (*decode)(const json &), CommandPlan (*plan)(const T &), const char *text) {
  // The JSON text must be well formed: parse runs before the decoder and throws on broken text, so
  // only a record of the wrong shape reaches the not-ok branch below.
  auto decoded = decode(json::parse(text));
  if (!decoded.ok()) {
    // ADD_FAILURE records the failure and carries on. An ASSERT could not be used here, because it
    // returns without a value and this function must return a plan.
    ADD_FAILURE() << "record not read: " << decoded.error();
    return bridge::planned_refusal("", "(record not read)");
  }
  return plan(decoded.value());
}

// These wrappers give the commands one signature, CommandPlan(const char *), so a table row can
// hold any of them as a plain function pointer. T is deduced from both the decoder and the
// planner, so pairing a decoder with the planner of another record type does not compile.
CommandPlan rate_one(const char *text) { return plan_of(bridge::decode_rate_one_request, plan_rate_one, text); }
CommandPlan rate_before(const char *text) { return plan_of(bridge::decode_rate_before_request, plan_rate_before, text); }
CommandPlan quote(const char *text) { return plan_of(bridge::decode_symbol_quote_request, plan_symbol_quote, text); }
CommandPlan quotes(const char *text) { return plan_of(bridge::decode_symbol_quotes_request, plan_symbol_quotes, text); }
CommandPlan symbols(const char *text) { return plan_of(bridge::decode_list_symbols_request, plan_list_symbols, text); }
// Shares the decoder of the quote command, since both take the same account and symbol record;
// only the planner differs.
CommandPlan trade(const char *text) { return plan_of(bridge::decode_symbol_quote_request, plan_symbol_trade, text); }
CommandPlan swaps(const char *text) { return plan_of(bridge::decode_symbol_swaps_request, plan_symbol_swaps, text); }
// This record is a bare JSON string rather than an object, so it bypasses plan_of and its decoder.
// A text that is not a JSON string throws in get.
CommandPlan server_time(const char *text) { return plan_server_time(json::parse(text).get<std::string>()); }

// ------------------------------------------------------------------ defaults and clamps of the bars

struct BarsCase {
  // Shown by SCOPED_TRACE when a check in the row fails, so it should say what the row proves.
  const char *name;
  CommandPlan (*plan)(const char *);
  const char *record;
  // The timeframe expected in the request: M15 when the record has none or null, but an empty
  // string stays empty.
  const char *timeframe;
  // The count expected after the default and both clamps, not the one written in the record.
  std::uint32_t count;
  // An empty optional means that the request must have no minBars key at all, which differs from a
  // minBars of 0.
  std::optional<std::uint32_t> min_bars;  // mt_rate_one only
  const char *detail;
};

// rate_one defaults to 300 bars and keeps the count within 20 to 5000; rate_before defaults to
// 2000 and keeps it within 100 to 5000. minBars defaults to 50 and is then capped by the clamped
// count: a count of 5 becomes 20, and so 50 becomes 20. The array form is read by position:
// account, symbol, timeframe, count, minBars.
const BarsCase kBarsCases[] = {
    {"rate_one count 5 rises to 20, minBars follows", rate_one, R"({"accountId":"A","symbol":"EURUSD","count":5})",
     "M15", 20, 20, "A EURUSD M15 n=20"},
    {"rate_one count 9000 falls to 5000", rate_one, R"({"accountId":"A","symbol":"EURUSD","count":9000})", "M15",
     5000, 50, "A EURUSD M15 n=5000"},
    {"rate_one without count", rate_one, R"({"accountId":"A","symbol":"EURUSD"})", "M15", 300, 50,
     "A EURUSD M15 n=300"},
    {"rate_one minBars 500 capped by the count", rate_one, R"({"accountId":"A","symbol":"EURUSD","minBars":500})",
     "M15", 300, 300, "A EURUSD M15 n=300"},
    {"rate_one minBars 0 stays 0", rate_one, R"({"accountId":"A","symbol":"EURUSD","minBars":0,"timeframe":"H1"})",
     "H1", 300, 0, "A EURUSD H1 n=300"},
    {"rate_one empty timeframe sent as given", rate_one, R"({"accountId":"A","symbol":"EURUSD","timeframe":""})", "",
     300, 50, "A EURUSD  n=300"},
    {"rate_one null timeframe counts as absent", rate_one,
     R"({"accountId":"A","symbol":"EURUSD","timeframe":null,"timeoutMs":9000})", "M15", 300, 50, "A EURUSD M15 n=300"},
    {"rate_one array form", rate_one, R"(["A","XAUUSD","D1",20000,1])", "D1", 5000, 1, "A XAUUSD D1 n=5000"},
    {"rate_before count 10 rises to 100", rate_before,
     R"({"accountId":"A","symbol":"EURUSD","count":10,"untilTime":1710000000})", "M15", 100, std::nullopt,
     "A EURUSD M15 n=100 until=1710000000"},
    {"rate_before without count", rate_before, R"({"accountId":"A","symbol":"EURUSD","untilTime":1710000000})", "M15",
     2000, std::nullopt, "A EURUSD M15 n=2000 until=1710000000"},
    {"rate_before count 6000 falls to 5000", rate_before,
     R"({"accountId":"A","symbol":"EURUSD","timeframe":"W1","count":6000,"untilTime":1710000000})", "W1", 5000,
     std::nullopt, "A EURUSD W1 n=5000 until=1710000000"},
};

TEST(MarketDataPlan, BarsDefaultsAndClamps) {
  for (const auto &c : kBarsCases) {
    SCOPED_TRACE(c.name);
    CommandPlan p = c.plan(c.record);
    // call() is read below only for a plan that was not refused, so this has to be an ASSERT. It
    // leaves the whole test, and the rows after a refused one are not run.
    ASSERT_FALSE(p.refused()) << p.refusal();
    EXPECT_EQ(p.detail, c.detail);
    const json &r = p.call().request;
    EXPECT_EQ(r["timeframe"], c.timeframe);
    EXPECT_EQ(r["count"], c.count);
    // Tests whether the optional is set, not its number: the row with minBars 0 still takes this
    // branch and requires a 0 in the request.
    if (c.min_bars) EXPECT_EQ(r["minBars"], *c.min_bars);
    else EXPECT_FALSE(r.contains("minBars"));
    // One row sends timeoutMs 9000. The record may carry it, but it must not be passed on to the
    // bridge.
    EXPECT_FALSE(r.contains("timeoutMs"));
  }
}

// ------------------------------------------------------------------ the checks, in their order

struct CheckCase {
  const char *name;
  CommandPlan (*plan)(const char *);
  const char *record;
  // Compared as the full text, so a changed wording fails the row too.
  const char *refusal;  // nullptr: passes every check
};

const CheckCase kCheckCases[] = {
    // the account comes first, whatever else is missing
    {"rate_one blank account and blank symbol", rate_one, R"({"accountId":"   ","symbol":" "})", "未指定 accountId"},
    {"rate_one ideographic-space account", rate_one, R"({"accountId":"\u3000\u00a0","symbol":"EURUSD"})",
     "未指定 accountId"},
    {"rate_one blank symbol", rate_one, R"({"accountId":"A","symbol":"\t\n"})", "未指定 symbol"},
    {"rate_one no-break-space symbol", rate_one, R"({"accountId":"A","symbol":"\u2003"})", "未指定 symbol"},
    {"rate_one symbol with spaces around is not blank", rate_one, R"({"accountId":"A","symbol":" EURUSD "})", nullptr},
    {"rate_before blank account before zero untilTime", rate_before,
     R"({"accountId":"","symbol":"","untilTime":0})", "未指定 accountId"},
    {"rate_before blank symbol before zero untilTime", rate_before,
     R"({"accountId":"A","symbol":" ","untilTime":0})", "未指定 symbol"},
    {"rate_before untilTime 0", rate_before, R"({"accountId":"A","symbol":"EURUSD","untilTime":0})", "未指定 untilTime"},
    {"rate_before untilTime -5", rate_before, R"({"accountId":"A","symbol":"EURUSD","untilTime":-5})",
     "未指定 untilTime"},
    {"rate_before untilTime 1", rate_before, R"({"accountId":"A","symbol":"EURUSD","untilTime":1})", nullptr},
    {"symbol_quote blank account", quote, R"({"accountId":" ","symbol":""})", "未指定 accountId"},
    {"symbol_quote blank symbol", quote, R"({"accountId":"A","symbol":""})", "未指定 symbol"},
    {"symbol_trade blank account", trade, R"({"accountId":"\u3000","symbol":"EURUSD"})", "未指定 accountId"},
    {"symbol_trade blank symbol", trade, R"({"accountId":"A","symbol":"  "})", "未指定 symbol"},
    {"symbol_quotes blank account before empty list", quotes, R"({"accountId":" ","symbols":[]})",
     "未指定 accountId"},
    {"symbol_quotes empty list", quotes, R"({"accountId":"A","symbols":[]})", "未指定 symbols"},
    {"symbol_quotes only blank names pass", quotes, R"({"accountId":"A","symbols":[""," "]})", nullptr},
    {"list_symbols blank account", symbols, R"({"accountId":"\r\n"})", "未指定 accountId"},
    {"list_symbols has no symbol check", symbols, R"({"accountId":"A","symbol":""})", nullptr},
    {"server_time blank account", server_time, R"("  ")", "未指定 accountId"},
    {"swaps blank account", swaps, R"({"accountId":"\u2028"})", "未指定 accountId"},
};

TEST(MarketDataPlan, ChecksInOrderWithTheirTexts) {
  for (const auto &c : kCheckCases) {
    SCOPED_TRACE(c.name);
    CommandPlan p = c.plan(c.record);
    if (c.refusal) {
      // Must stop here when the plan was accepted, because the next line reads a refusal text that
      // would not be there.
      ASSERT_TRUE(p.refused());
      EXPECT_EQ(p.refusal(), c.refusal);
    } else {
      // The streamed text is evaluated only when the check fails, so refusal() is not called on an
      // accepted plan.
      EXPECT_FALSE(p.refused()) << p.refusal();
    }
  }
}

TEST(MarketDataPlan, RefusedPlansStillCarryTheirDetail) {
  // The trace line is written before the checks, with the values after defaults.
  EXPECT_EQ(rate_before(R"({"accountId":"A","symbol":"EURUSD","untilTime":-5})").detail,
            "A EURUSD M15 n=2000 until=-5");
  // The first space is the blank account itself, the second the separator before n=0.
  EXPECT_EQ(quotes(R"({"accountId":" ","symbols":[]})").detail, "  n=0");
  // Here the detail is the account alone, so both spaces come from the record.
  EXPECT_EQ(server_time(R"("  ")").detail, "  ");
}

// ------------------------------------------------------------------ requests, limits, sessions

struct RequestCase {
  const char *name;
  CommandPlan (*plan)(const char *);
  const char *record;
  // Compared as a whole JSON value, so an extra key fails the row just as a missing or wrong one
  // does.
  const char *request;  // the whole bridge request
  std::chrono::milliseconds limit;
  const char *detail;
};

// Names are handled in two ways. symbol_quotes drops blank names but does not trim the others, and
// its detail counts the names given: three in, two sent, n=3. swaps sends the list untouched and
// tells an absent or null list, which leaves the key out, from an empty one, which is sent as [].
// Spaces around an account, symbol or name that is not blank go out unchanged.
const RequestCase kRequestCases[] = {
    {"rate_one", rate_one, R"({"accountId":" A ","symbol":" EURUSD ","timeframe":"M5","count":100,"minBars":60})",
     R"({"type":"get_rate_one","accountId":" A ","symbol":" EURUSD ","timeframe":"M5","count":100,"minBars":60})",
     25s, " A   EURUSD  M5 n=100"},
    {"rate_before", rate_before, R"({"accountId":"A","symbol":"XAUUSD","untilTime":1710000000})",
     R"({"type":"get_rate_before","accountId":"A","symbol":"XAUUSD","timeframe":"M15","count":2000,"untilTime":1710000000})",
     25s, "A XAUUSD M15 n=2000 until=1710000000"},
    {"symbol_quote", quote, R"({"accountId":"A","symbol":"EURUSD"})",
     R"({"type":"get_symbol_quote","accountId":"A","symbol":"EURUSD"})", 12s, "A EURUSD"},
    {"symbol_quotes drops blank names only", quotes, R"({"accountId":"A","symbols":["EURUSD"," ","XAUUSD "]})",
     R"({"type":"get_symbol_quotes","accountId":"A","symbols":["EURUSD","XAUUSD "]})", 8s, "A n=3"},
    {"symbol_quotes of blanks goes out empty", quotes, R"({"accountId":"A","symbols":[""," "]})",
     R"({"type":"get_symbol_quotes","accountId":"A","symbols":[]})", 8s, "A n=2"},
    {"list_symbols", symbols, R"(["A"])", R"({"type":"list_symbols","accountId":"A"})", 30s, "A"},
    {"symbol_trade", trade, R"({"accountId":"A","symbol":"US30"})",
     R"({"type":"get_symbol_trade","accountId":"A","symbol":"US30"})", 20s, "A US30"},
    {"server_time", server_time, R"("A")", R"({"type":"get_server_time","accountId":"A"})", 8s, "A"},
    {"swaps without names", swaps, R"({"accountId":"A"})", R"({"type":"get_symbol_swaps","accountId":"A"})", 30s,
     "A n=0"},
    {"swaps with null names", swaps, R"({"accountId":"A","symbols":null})",
     R"({"type":"get_symbol_swaps","accountId":"A"})", 30s, "A n=0"},
    {"swaps empty list kept", swaps, R"({"accountId":"A","symbols":[]})",
     R"({"type":"get_symbol_swaps","accountId":"A","symbols":[]})", 30s, "A n=0"},
    {"swaps names exactly as given", swaps, R"({"accountId":"A","symbols":["EURUSD"," ","XAUUSDm"]})",
     R"({"type":"get_symbol_swaps","accountId":"A","symbols":["EURUSD"," ","XAUUSDm"]})", 30s, "A n=3"},
};

TEST(MarketDataPlan, RequestsLimitsAndSessions) {
  for (const auto &c : kRequestCases) {
    SCOPED_TRACE(c.name);
    CommandPlan p = c.plan(c.record);
    ASSERT_FALSE(p.refused()) << p.refusal();
    EXPECT_EQ(p.call().request, json::parse(c.request));
    // The limits differ by command, from 8 s for the server time to 30 s for the symbol list and
    // swaps; a row written in seconds converts exactly to the milliseconds held here.
    EXPECT_EQ(p.call().limit, c.limit);
    EXPECT_EQ(p.detail, c.detail);
    // The session of the account as sent (untrimmed) is ensured first.
    EXPECT_EQ(p.call().account_id, p.call().request["accountId"].get<std::string>());
  }
}

}  // namespace
}  // namespace zolt::market
