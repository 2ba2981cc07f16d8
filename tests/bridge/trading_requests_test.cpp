// The request records: object and array forms, required fields, ranges and types, and how the
// forwarded ones are written back out.
#include "bridge/trading_requests.h"

#include <gtest/gtest.h>

namespace zolt::bridge {
namespace {

// Folds a result into one string, empty for success, so a single string comparison can check both
// accepted and refused input. A refusal that carried an empty reason would therefore look like an
// acceptance.
template <class T>
std::string reason_of(const Result<T> &r) {
  return r.ok() ? std::string() : r.error();
}

struct RecordCase {
  const char *name;
  // The decoders return results of different record types. Hiding them behind one signature lets
  // their cases share a single table.
  std::function<std::string(const json &)> decode;  // the reason, empty when accepted
  const char *input;
  const char *reason;
};

// T is deduced from the decoder passed in. The lambda copies the function pointer, so the returned
// function stays usable after this call. The decoded value is dropped, which means a table row
// proves acceptance or the reason for refusal, but not what was read into the fields.
template <class T>
std::function<std::string(const json &)> reader(Result<T> (*decode)(const json &)) {
  return [decode](const json &v) { return reason_of(decode(v)); };
}

// Reasons are compared in full, so a change of wording in a decoder has to be repeated here. The
// number rows sit around type limits: 65535 fits a u16 and 70000 does not, while 4294967296 is
// 2^32, one more than a u32 can hold. Too short an array is reported by the first required field
// it lacks, too long a one by its length.
const RecordCase kCases[] = {
    // accepted
    {"order as object", reader(decode_mt_order_request),
     R"({"accountId":"MT5:S:1","symbol":"EURUSD","volume":0.1,"side":"BUY"})", ""},
    {"order as array in field order", reader(decode_mt_order_request), R"(["MT5:S:1","EURUSD",0.1,"BUY",1.1])", ""},
    {"unknown keys are ignored", reader(decode_rate_one_request),
     R"({"accountId":"a","symbol":"EURUSD","timeoutMs":9000})", ""},
    {"login without password", reader(decode_mt_account_login),
     R"({"platform":"MT5","server":"ZoltSim-Demo","login":"5001001","hasCred":true})", ""},
    {"nulls count as absent", reader(decode_mt_close_request),
     R"({"accountId":"a","ticket":7,"symbol":"X","volume":1,"side":"SELL","price":null,"closeByTicket":null})", ""},
    {"port at the top of u16", reader(decode_mt_account_login),
     R"({"platform":"MT5","server":"s","login":"1","port":65535})", ""},
    // refused, with the reason the command layer wraps
    {"order without side", reader(decode_mt_order_request),
     R"({"accountId":"a","symbol":"EURUSD","volume":0.1})", "missing field `side`"},
    {"array missing a required field", reader(decode_mt_order_request), R"(["a","EURUSD",0.1])",
     "missing field `side`"},
    {"array longer than the record", reader(decode_session_ensure_request), R"(["a","b"])",
     "invalid length 2, expected 1 elements"},
    {"login without login", reader(decode_mt_account_login), R"({"platform":"MT5","server":"s"})",
     "missing field `login`"},
    {"port outside 16 bits", reader(decode_mt_account_login),
     R"({"platform":"MT5","server":"s","login":"1","port":70000})",
     "invalid value: integer `70000`, expected u16"},
    {"negative port", reader(decode_mt_account_login), R"({"platform":"MT5","server":"s","login":"1","port":-1})",
     "invalid value: integer `-1`, expected u16"},
    {"fractional ticket", reader(decode_mt_close_request),
     R"({"accountId":"a","ticket":1.5,"symbol":"X","volume":1,"side":"SELL"})",
     "invalid type: floating point `1.5`, expected i64"},
    {"ticket as text", reader(decode_mt_pending_delete_request), R"({"accountId":"a","ticket":"7"})",
     "invalid type: string \"7\", expected i64"},
    {"volume as text", reader(decode_mt_order_request),
     R"({"accountId":"a","symbol":"X","volume":"0.1","side":"BUY"})", "invalid type: string \"0.1\", expected f64"},
    {"count beyond u32", reader(decode_rate_one_request), R"({"accountId":"a","symbol":"X","count":4294967296})",
     "invalid value: integer `4294967296`, expected u32"},
    {"symbols must be texts", reader(decode_push_sub_request), R"({"accountId":"a","symbols":["EURUSD",5]})",
     "invalid type: integer `5`, expected a string"},
    {"until time required", reader(decode_rate_before_request), R"({"accountId":"a","symbol":"X"})",
     "missing field `untilTime`"},
    {"record as a number", reader(decode_session_ensure_request), "5", "invalid type: integer `5`, expected struct"},
    // a wrong password type must not quote the password
    {"password of the wrong type", reader(decode_mt_account_login),
     R"({"platform":"MT5","server":"s","login":"1","password":123456})",
     "invalid type: password value not shown, expected a string"},
};

TEST(TradingRequests, ReadsOrRefusesEachRecord) {
  for (const auto &c : kCases) {
    // Adds the case name to a failure, since the rows share the one expectation below.
    SCOPED_TRACE(c.name);
    // Inputs must be valid JSON, because json::parse throws on malformed text before the decoder
    // is reached. A mismatch does not stop the loop, so the remaining rows still run.
    EXPECT_EQ(c.decode(json::parse(c.input)), c.reason);
  }
}

TEST(TradingRequests, ArrayFormReadsLikeTheObjectForm) {
  // The optional price, comment and closeByTicket are filled in too, with distinct values, so two
  // positions swapped in the array form would show up in the comparison.
  auto from_array = decode_mt_close_request(json::parse(R"(["MT5:S:1",42,"EURUSD",0.5,"BUY",1.25,"c",41])"));
  auto from_object = decode_mt_close_request(json::parse(
      R"({"accountId":"MT5:S:1","ticket":42,"symbol":"EURUSD","volume":0.5,"side":"BUY","price":1.25,"comment":"c","closeByTicket":41})"));
  // The fatal form is needed here because value() is read from both results below.
  ASSERT_TRUE(from_array.ok());
  ASSERT_TRUE(from_object.ok());
  // Comparing the written JSON covers the fields that are written out without needing an equality
  // operator on the record.
  EXPECT_EQ(to_json(from_array.value()), to_json(from_object.value()));
}

TEST(TradingRequests, OrderWrittenOutKeepsNullsButLeavesOutAbsentOrderType) {
  auto order =
      decode_mt_order_request(json::parse(R"({"accountId":"a","symbol":"EURUSD","volume":0.1,"side":"BUY"})")).value();
  json out = order_send_request(order);
  EXPECT_EQ(out["type"], "order_send");
  // The key is tested before it is read: operator[] on a non-const json object inserts a null for
  // a missing key, so the null check alone would pass even if "sl" had been left out.
  EXPECT_TRUE(out["order"].contains("sl"));
  EXPECT_TRUE(out["order"]["sl"].is_null());
  EXPECT_FALSE(out["order"].contains("orderType"));
  // Setting the field on the decoded record shows that its key is left out only while the value is
  // absent.
  order.order_type = "BUY_LIMIT";
  EXPECT_EQ(order_send_request(order)["order"]["orderType"], "BUY_LIMIT");
}

TEST(TradingRequests, AModifyIsTheOrderWithItsTicketSecond) {
  // The array form has the ticket right after the account id, and so has the object written out.
  auto modify = decode_mt_modify_request(json::parse(R"(["a",9,"X",1,"SELL",null,1.5,null,"c",7,"BUY_LIMIT"])"));
  ASSERT_TRUE(modify.ok()) << reason_of(modify);
  // Comparing dumped text makes key order part of the check, which comparing single fields would
  // not. The input volume 1 comes out as 1.0 because it is held as a floating-point number.
  EXPECT_EQ(to_json(modify.value()).dump(),
            R"({"accountId":"a","ticket":9,"symbol":"X","volume":1.0,"side":"SELL","price":null,"sl":1.5,)"
            R"("tp":null,"comment":"c","magic":7,"orderType":"BUY_LIMIT"})");
  // Fields are checked in that order too: the missing ticket is named before the missing symbol.
  EXPECT_EQ(reason_of(decode_mt_modify_request(json::parse(R"({"accountId":"a"})"))), "missing field `ticket`");
  // An order has no required ticket, so with only the account given the next missing field is the
  // symbol.
  EXPECT_EQ(reason_of(decode_mt_order_request(json::parse(R"({"accountId":"a"})"))), "missing field `symbol`");
}

TEST(TradingRequests, ForwardedRecordsKeepTheirKeys) {
  auto del = decode_mt_pending_delete_request(json::parse(R"({"accountId":"a","ticket":9})")).value();
  EXPECT_EQ(order_delete_request(del), json::parse(R"({"type":"order_delete","order":{"accountId":"a","ticket":9}})"));

  auto close =
      decode_mt_close_request(json::parse(R"({"accountId":"a","ticket":9,"symbol":"X","volume":1,"side":"SELL"})")).value();
  // The five given fields plus price, comment and closeByTicket make eight, so the optional ones
  // are written even when absent. This count is what proves the keys exist, since the lookup below
  // would create a missing one as null.
  EXPECT_EQ(to_json(close).size(), 8u);
  EXPECT_TRUE(to_json(close)["closeByTicket"].is_null());

  auto modify = decode_mt_modify_request(
      json::parse(R"({"accountId":"a","ticket":9,"symbol":"X","volume":1,"side":"SELL","sl":1.5})")).value();
  json m = order_modify_request(modify);
  EXPECT_EQ(m["type"], "order_modify");
  // A modify is nested under "modify", whereas send and delete put their record under "order".
  EXPECT_EQ(m["modify"]["sl"], 1.5);
  EXPECT_TRUE(m["modify"]["tp"].is_null());
  EXPECT_FALSE(m["modify"].contains("orderType"));

  auto login = decode_mt_account_login(
      json::parse(R"({"platform":"MT5","server":"ZoltSim-Demo","login":"5001001","port":443})")).value();
  // An absent password is read as empty text, not as null, and the connect request below still
  // carries its key.
  EXPECT_EQ(login.password, "");
  // Comparing the whole object also rules out extra keys in the account.
  EXPECT_EQ(connect_request(login),
            json::parse(R"({"type":"connect_mt5","account":{"platform":"MT5","server":"ZoltSim-Demo","login":"5001001","password":"","port":443}})"));
}

}  // namespace
}  // namespace zolt::bridge
