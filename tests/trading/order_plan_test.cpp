// What the order and position commands send, with which time limit and session step, and what
// their trace lines say.
#include "trading/order_commands.h"
#include "trading/position_commands.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"

#include <gtest/gtest.h>

namespace zolt::trading {
namespace {

using namespace std::chrono_literals;

// Turns a JSON literal into the request type that a plan function takes, with T deduced from the
// decoder. Failure is recorded with ADD_FAILURE because the ASSERT macros can't be used in a
// function that returns a value; the test then goes on with a default T, so T must be default
// constructible.
template <class T>
T decoded(Result<T> (*decode)(const json &), const char *text) {
  auto r = decode(json::parse(text));
  if (!r.ok()) ADD_FAILURE() << r.error();
  return r.ok() ? r.value() : T{};
}

// ------------------------------------------------------------------ history days

TEST(PositionPlans, HistoryDaysClamp) {
  // Absent means 30 days; anything else is forced into 1 to 365. So 0 and -5 become 1, 45 stays as
  // it is, and 366 becomes 365.
  struct Case {
    std::optional<std::int64_t> days;
    std::int64_t sent;
  } cases[] = {{std::nullopt, 30}, {0, 1}, {-5, 1}, {1, 1}, {45, 45}, {365, 365}, {366, 365}, {1000, 365}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.days ? std::to_string(*c.days) : "absent");
    // Building a plan needs no app and no bridge, so request, limit and trace detail can be
    // checked as plain data.
    CommandPlan p = plan_history_orders("A", c.days, false);
    ASSERT_FALSE(p.refused());
    EXPECT_EQ(p.call().request, json({{"type", "get_history_orders"}, {"accountId", "A"}, {"days", c.sent}, {"force", false}}));
    EXPECT_EQ(p.call().limit, 45s);
    EXPECT_EQ(p.detail, "A");
  }
}

TEST(PositionPlans, HistoryArgumentsDecode) {
  testing::TestApp app;
  // Decoding comes before clamping, so a number outside i32 is an error and not a long history.
  // 2147483648 is one above the i32 maximum; 4294967326 is 2^32 + 30 and would turn into a
  // plausible 30 if it were cut to 32 bits.
  struct Case {
    const char *args, *rejection;
  } cases[] = {
      {R"({"accountId":"A","days":2147483648})",
       "invalid args `days` for command `mt_history_orders_get`: invalid value: integer `2147483648`, expected i32"},
      {R"({"accountId":"A","days":4294967326})",
       "invalid args `days` for command `mt_history_orders_get`: invalid value: integer `4294967326`, expected i32"},
      {R"({"accountId":"A","days":1.5})",
       "invalid args `days` for command `mt_history_orders_get`: invalid type: floating point `1.5`, expected i32"},
      {R"({"accountId":"A","force":"yes"})",
       "invalid args `force` for command `mt_history_orders_get`: invalid type: string \"yes\", expected a boolean"},
      {R"({"days":3})", "command mt_history_orders_get missing required key accountId"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto a = testing::call_command(app.app, prepare_mt_history_orders_get, json::parse(c.args));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.rejection);
  }
}

TEST(PositionPlans, QueriesAndTheirLimits) {
  // Blanks around an id that is not blank are kept, both in the request and in the account id of
  // the call. Only an id made up entirely of blanks is refused.
  EXPECT_EQ(plan_positions(" A ").call().request, json({{"type", "get_positions"}, {"accountId", " A "}}));
  EXPECT_EQ(plan_positions(" A ").call().limit, 15s);
  EXPECT_EQ(plan_positions(" A ").call().account_id, " A ");
  EXPECT_EQ(plan_pending_orders("A").call().request, json({{"type", "get_pending_orders"}, {"accountId", "A"}}));
  // No value means that the plan sets no limit of its own, unlike the 15 and 45 seconds of the
  // other two queries.
  EXPECT_EQ(plan_pending_orders("A").call().limit, std::nullopt);
  EXPECT_EQ(plan_history_orders("A", 7, true).call().request["force"], true);
  // Blank includes Unicode spaces: the ideographic space, the no-break space and the paragraph
  // separator count like ASCII ones.
  for (const char *blank : {"", "   ", "\u3000", "\u00a0\u2029"}) {
    EXPECT_EQ(plan_positions(blank).refusal(), "未指定 accountId");
    EXPECT_EQ(plan_pending_orders(blank).refusal(), "未指定 accountId");
    EXPECT_EQ(plan_history_orders(blank, 3, false).refusal(), "未指定 accountId");
  }
}

// ------------------------------------------------------------------ orders

TEST(OrderPlans, SendForwardsTheWholeOrder) {
  // The unknown key `hasExtra` is dropped. Known fields that were not given are sent as null,
  // except `orderType`, whose key is left out entirely.
  CommandPlan p = plan_order_send(decoded(bridge::decode_mt_order_request,
                                          R"({"accountId":"A","symbol":"EURUSD","volume":0.1,"side":"BUY","tp":1.2,"hasExtra":1})"));
  EXPECT_EQ(p.detail, "A EURUSD");
  EXPECT_EQ(p.call().request, json::parse(R"({"type":"order_send","order":{"accountId":"A","symbol":"EURUSD",
      "volume":0.1,"side":"BUY","price":null,"sl":null,"tp":1.2,"comment":null,"magic":null}})"));
  EXPECT_EQ(p.call().limit, 60s);
  EXPECT_EQ(p.call().account_id, "A");

  // The same request in array form, where position decides the field: price is fifth, comment
  // eighth, magic ninth and orderType last. The two nulls are the stops.
  CommandPlan pending = plan_order_send(decoded(bridge::decode_mt_order_request,
                                                R"(["A","XAUUSD",1,"BUY",2000.5,null,null,"fibo \"x\"\n",7,"BUY_LIMIT"])"));
  EXPECT_EQ(pending.call().request["order"]["orderType"], "BUY_LIMIT");
  // Quotes and line feed stay part of the value; escaping is left to the JSON writer.
  EXPECT_EQ(pending.call().request["order"]["comment"], "fibo \"x\"\n");
  EXPECT_EQ(pending.call().request["order"]["magic"], 7);
}

TEST(OrderPlans, ModifyCloseAndDelete) {
  CommandPlan modify = plan_order_modify(decoded(bridge::decode_mt_modify_request,
      R"({"accountId":"A","ticket":50000007,"symbol":"EURUSD","volume":0.1,"side":"BUY","sl":1.0,"tp":1.2})"));
  // Orders on an existing ticket are traced by that ticket, whereas a new order is traced by its
  // symbol.
  EXPECT_EQ(modify.detail, "A ticket=50000007");
  EXPECT_EQ(modify.call().request["type"], "order_modify");
  EXPECT_EQ(modify.call().request["modify"]["ticket"], 50000007);
  EXPECT_FALSE(modify.call().request["modify"].contains("orderType"));
  EXPECT_EQ(modify.call().limit, 60s);

  CommandPlan close = plan_order_close(decoded(bridge::decode_mt_close_request,
      R"({"accountId":"A","ticket":9,"symbol":"EURUSD","volume":0.05,"side":"SELL"})"));
  EXPECT_EQ(close.detail, "A ticket=9");
  EXPECT_EQ(close.call().request, json::parse(R"({"type":"order_close","close":{"accountId":"A","ticket":9,
      "symbol":"EURUSD","volume":0.05,"side":"SELL","price":null,"comment":null,"closeByTicket":null}})"));
  // Closing and deleting set no limit of their own, while sending, modifying and closing all get
  // 60 seconds.
  EXPECT_EQ(close.call().limit, std::nullopt);

  CommandPlan del = plan_order_delete(decoded(bridge::decode_mt_pending_delete_request, R"({"accountId":"A","ticket":11})"));
  EXPECT_EQ(del.detail, "A ticket=11");
  EXPECT_EQ(del.call().request, json::parse(R"({"type":"order_delete","order":{"accountId":"A","ticket":11}})"));
  EXPECT_EQ(del.call().limit, std::nullopt);
}

// Trace detail and request are derived separately from the same symbol. The detail is the account,
// a blank and the raw text, so a symbol of two blanks gives "A" followed by three. "*" stands only
// for an absent or null symbol.
TEST(OrderPlans, CloseAllSymbolAndDetail) {
  struct Case {
    const char *name, *record, *detail;
    // No value here means that the key must be missing from the request, not sent as null or as an
    // empty string.
    std::optional<std::string> sent_symbol;
  } cases[] = {
      {"symbol with blanks around", R"({"accountId":"A","symbol":" EURUSD "})", "A  EURUSD ", "EURUSD"},
      {"symbol with Unicode blanks around", R"({"accountId":"A","symbol":"\u3000XAUUSD\u00a0"})",
       "A \u3000XAUUSD\u00a0", "XAUUSD"},
      {"blank symbol", R"({"accountId":"A","symbol":"  "})", "A   ", std::nullopt},
      {"empty symbol", R"({"accountId":"A","symbol":""})", "A ", std::nullopt},
      {"no symbol", R"({"accountId":"A"})", "A *", std::nullopt},
      {"null symbol", R"({"accountId":"A","symbol":null})", "A *", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CommandPlan p = plan_order_close_all(decoded(bridge::decode_mt_close_all_request, c.record));
    EXPECT_EQ(p.detail, c.detail);
    json expected = {{"type", "order_close_all"}, {"accountId", "A"}};
    // The key is added only for a symbol that is not blank. Since whole objects are compared, a
    // stray "symbol" key in any of the other rows fails the test.
    if (c.sent_symbol) expected["symbol"] = *c.sent_symbol;
    EXPECT_EQ(p.call().request, expected);
    EXPECT_EQ(p.call().limit, 60s);
  }
}

TEST(OrderPlans, TheOrderLimitSettingOnlyShortensTheMinute) {
  // The setting is raw text and counts only if all of it is a whole number of milliseconds from 1
  // to 60000. "15s", " 100" and "1e3" are ignored as a whole instead of being read up to the first
  // odd character, and 60001 can't lengthen the minute.
  struct Case {
    std::optional<std::string> setting;
    Millis limit;
  } cases[] = {
      {std::nullopt, 60s}, {"1500", 1500ms}, {"1", 1ms}, {"60000", 60s},
      // not a shorter limit: the minute stays
      {"60001", 60s}, {"0", 60s}, {"-5", 60s}, {"", 60s}, {"15s", 60s}, {" 100", 60s}, {"1e3", 60s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting.value_or("unset"));
    EXPECT_EQ(order_time_limit(c.setting), c.limit);
  }
}

TEST(OrderPlans, ABlankAccountGoesToTheBridgeWithoutASessionStep) {
  // Order plans don't refuse a blank id as the query plans do. The call's own account id stays
  // unset, so no session step is tied to it, but the request still carries the id exactly as given
  // for the bridge to judge.
  for (const char *blank : {"", "  ", "\u3000"}) {
    SCOPED_TRACE(blank);
    std::string id = blank;
    bridge::MtOrderRequest order;
    order.account_id = id;
    order.symbol = "EURUSD";
    order.side = "BUY";
    order.volume = 0.1;
    CommandPlan send = plan_order_send(order);
    ASSERT_FALSE(send.refused());
    EXPECT_EQ(send.call().account_id, std::nullopt);
    EXPECT_EQ(send.call().request["order"]["accountId"], id);
    // The second member is the symbol; without a value it asks for all symbols.
    CommandPlan all = plan_order_close_all({id, std::nullopt});
    EXPECT_EQ(all.call().account_id, std::nullopt);
    EXPECT_EQ(all.call().request["accountId"], id);
  }
}

TEST(OrderPlans, ArgumentsDecode) {
  testing::TestApp app;
  // Two kinds of message are told apart: a missing top-level argument is a "missing required key"
  // of the command, while a problem inside the record names the argument and then the field.
  // 18446744073709551615 is the largest unsigned 64-bit number, so it parses as an integer but
  // does not fit i64.
  struct Case {
    Prepare prepare;
    const char *args, *rejection;
  } cases[] = {
      {prepare_mt_order_send, R"({"order":{"accountId":"A","symbol":"EURUSD","volume":0.1}})",
       "invalid args `order` for command `mt_order_send`: missing field `side`"},
      {prepare_mt_order_send, R"({"request":{}})", "command mt_order_send missing required key order"},
      {prepare_mt_order_close, R"({"close":{"accountId":"A","ticket":1.5,"symbol":"X","volume":1,"side":"BUY"}})",
       "invalid args `close` for command `mt_order_close`: invalid type: floating point `1.5`, expected i64"},
      {prepare_mt_order_modify,
       R"({"modify":{"accountId":"A","ticket":18446744073709551615,"symbol":"X","volume":1,"side":"BUY"}})",
       "invalid args `modify` for command `mt_order_modify`: invalid value: integer `18446744073709551615`, expected i64"},
      {prepare_mt_order_delete, R"({"order":{"accountId":"A"}})",
       "invalid args `order` for command `mt_order_delete`: missing field `ticket`"},
      {prepare_mt_order_close_all, R"({"request":{"symbol":"EURUSD"}})",
       "invalid args `request` for command `mt_order_close_all`: missing field `accountId`"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    // Runs the command's own prepare step, so the texts are compared as a caller would receive
    // them.
    auto a = testing::call_command(app.app, c.prepare, json::parse(c.args));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.rejection);
  }
}

}  // namespace
}  // namespace zolt::trading
