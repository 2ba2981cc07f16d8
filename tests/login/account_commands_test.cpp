// mt_account_info_get, mt_access_scan and mt_access_switch: their arguments, what they send, and
// their answers from the stand-in bridge.
#include "accounts/account_commands.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"
#include "trading/stand_in_bridge.h"

#include <gtest/gtest.h>

namespace zolt::accounts {
namespace {

using namespace std::chrono_literals;
using testing::CommandAnswer;
using testing::kMt5AccessA;
using testing::kMt5AccessB;
using testing::kMt5Id;

// ------------------------------------------------------------------ account information arguments

TEST(AccountInfoArgs, PlainArgumentsOrTheRequestAsAWhole) {
  // Absent and null flags decode to false and an absent id to the empty string. A request that is
  // present and not null replaces the plain arguments instead of merging with them: B with cash
  // flow beside a request holding only A decodes to A without cash flow.
  struct Case {
    const char *name, *args;
    const char *account_id;
    bool cashflow, force;
  } cases[] = {
      {"nothing at all", R"({})", "", false, false},
      {"plain arguments", R"({"accountId":"A","includeCashflow":true,"force":true})", "A", true, true},
      {"nulls count as absent", R"({"accountId":"A","includeCashflow":null,"request":null})", "A", false, false},
      {"the request wins whole", R"({"accountId":"B","includeCashflow":true,"request":{"accountId":"A"}})", "A",
       false, false},
      {"the request as an array", R"({"request":["A",true]})", "A", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_account_info_args(json::parse(c.args));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const auto &a = decoded.value();
    EXPECT_EQ(a.account_id, c.account_id);
    EXPECT_EQ(a.include_cashflow, c.cashflow);
    EXPECT_EQ(a.force, c.force);
  }
  // The two forms differ in strictness. Plain arguments may leave out accountId, as the empty
  // object above shows, but a request object without it is refused. A wrongly typed value is
  // refused rather than converted, so the string "yes" is no boolean.
  struct Refused {
    const char *args, *text;
  } refused[] = {
      {R"({"includeCashflow":"yes"})",
       "invalid args `includeCashflow` for command `mt_account_info_get`: invalid type: string \"yes\", expected a "
       "boolean"},
      {R"({"request":{"includeCashflow":true}})",
       "invalid args `request` for command `mt_account_info_get`: missing field `accountId`"},
      {R"({"accountId":5})",
       "invalid args `accountId` for command `mt_account_info_get`: invalid type: integer `5`, expected a string"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.args);
    auto decoded = decode_account_info_args(json::parse(r.args));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), r.text);
  }
}

TEST(AccountInfoPlan, LimitsDetailAndTheAccountCheck) {
  // The initializer runs account id, cash flow, force. The id keeps its blanks in the detail, the
  // request and the call's account id, so nothing in the plan trims it.
  auto plain = plan_account_info({" A ", false, true});
  EXPECT_EQ(plain.detail, " A  cashflow=false force=true");
  EXPECT_EQ(plain.call().request,
            json({{"type", "get_account_info"}, {"accountId", " A "}, {"includeCashflow", false}, {"force", true}}));
  // Cash flow alone decides between the two limits here: 12 seconds without it, 120 seconds with
  // it.
  EXPECT_EQ(plain.call().limit, 12s);
  EXPECT_EQ(plain.call().account_id, " A ");
  EXPECT_EQ(plan_account_info({"A", true, false}).call().limit, 120s);
  // U+3000 is the ideographic space, so the blank check has to know Unicode blanks. Such an id
  // yields a refusal instead of a call.
  EXPECT_EQ(plan_account_info({"\u3000 ", true, false}).refusal(), "未指定 accountId");
}

TEST(AccessPlans, SentAsReceivedWithoutAnAccountCheck) {
  // A blank id that the account information plan refuses is let through here. The call carries no
  // account id of its own; the id travels only inside the request.
  auto scan = plan_access_scan("  ");
  ASSERT_FALSE(scan.refused());
  EXPECT_EQ(scan.call().request, json({{"type", "access_scan"}, {"accountId", "  "}}));
  EXPECT_EQ(scan.call().account_id, std::nullopt);
  EXPECT_EQ(scan.call().limit, 20s);

  // The host keeps its blanks, which is where the double space in the detail comes from: "A", a
  // separator, then the host's own leading blank. The plan passes port 70000 on without a range
  // check.
  auto move = plan_access_switch("A", " h.example ", 70000);
  EXPECT_EQ(move.detail, "A  h.example :70000");
  EXPECT_EQ(move.call().request,
            json({{"type", "access_switch"}, {"accountId", "A"}, {"host", " h.example "}, {"port", 70000}}));
  EXPECT_EQ(move.call().account_id, "A");
  EXPECT_EQ(move.call().limit, 30s);
}

// Only the type and the 32-bit range are checked while decoding: 1099511627776 is 2^40, and
// -2147483649 lies one below the smallest value. The string "443" is not converted. Each case
// fails before a bridge is needed, so a bare TestApp is enough.
TEST(AccessSwitchArgs, PortIsASigned32BitInteger) {
  testing::TestApp app;
  struct Case {
    const char *args, *text;
  } cases[] = {
      {R"({"accountId":"A","host":"h"})", "command mt_access_switch missing required key port"},
      {R"({"accountId":"A","host":"h","port":1099511627776})",
       "invalid args `port` for command `mt_access_switch`: invalid value: integer `1099511627776`, expected i32"},
      {R"({"accountId":"A","host":"h","port":-2147483649})",
       "invalid args `port` for command `mt_access_switch`: invalid value: integer `-2147483649`, expected i32"},
      {R"({"accountId":"A","host":"h","port":"443"})",
       "invalid args `port` for command `mt_access_switch`: invalid type: string \"443\", expected i32"},
      {R"({"accountId":"A","port":443})", "command mt_access_switch missing required key host"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto a = testing::call_command(app.app, prepare_mt_access_switch, json::parse(c.args));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.text);
  }
}

// ------------------------------------------------------------------ against the stand-in

class AccountCommands : public ::testing::Test {
 protected:
  // A fatal assertion inside a helper only leaves that helper. The wrapper makes SetUp fail too,
  // and GoogleTest then skips the test body instead of running it without a session.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(sim.login_mt5()); }
  testing::StandInBridge sim;
};

TEST_F(AccountCommands, AccountInformationWithAndWithoutCashFlow) {
  CommandAnswer plain = sim.call(prepare_mt_account_info_get, {{"accountId", kMt5Id}});
  ASSERT_TRUE(plain.ok) << plain.error();
  const json &d = plain.value["data"];
  EXPECT_EQ(d["balance"], 9000.0);
  EXPECT_EQ(d["currency"], "USD");
  for (const char *k : {"equity", "margin", "marginFree", "serverTime"}) EXPECT_TRUE(d.contains(k)) << k;
  EXPECT_FALSE(d.contains("cashflowRecords"));

  // The same command in its request form. Net deposit is 10000 - 1000 = 9000, which is also the
  // balance checked above.
  CommandAnswer flows = sim.call(prepare_mt_account_info_get, {{"request", {{"accountId", kMt5Id}, {"includeCashflow", true}}}});
  ASSERT_TRUE(flows.ok) << flows.error();
  const json &f = flows.value["data"];
  EXPECT_EQ(f["totalDeposit"], 10000.0);
  EXPECT_EQ(f["totalWithdrawal"], 1000.0);
  EXPECT_EQ(f["netDeposit"], 9000.0);
  EXPECT_EQ(f["cashflowRecords"].size(), 2u);
}

TEST_F(AccountCommands, ScanAndSwitchAccessPoints) {
  CommandAnswer scan = sim.call(prepare_mt_access_scan, {{"accountId", kMt5Id}});
  ASSERT_TRUE(scan.ok) << scan.error();
  // This refers into scan.value, so rows must not be read after scan is assigned again further
  // down; the later check goes through scan itself.
  const json &rows = scan.value["data"]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["access"], kMt5AccessA);
  EXPECT_EQ(rows[0]["current"], true);
  EXPECT_TRUE(rows[1]["pingMs"].is_number());

  CommandAnswer moved = sim.call(prepare_mt_access_switch, {{"accountId", kMt5Id}, {"host", "road-b.zoltsim.test"}, {"port", 1950}});
  ASSERT_TRUE(moved.ok) << moved.error();
  EXPECT_EQ(moved.value["data"]["access"], kMt5AccessB);
  // Scanned again because the switch reply alone does not show which row the bridge now marks as
  // current.
  scan = sim.call(prepare_mt_access_scan, {{"accountId", kMt5Id}});
  EXPECT_EQ(scan.value["data"]["rows"][1]["current"], true);

  // Out-of-range ports go to the bridge, which judges them.
  for (int port : {-1, 70000}) {
    CommandAnswer bad = sim.call(prepare_mt_access_switch, {{"accountId", kMt5Id}, {"host", "h"}, {"port", port}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error(), "接入点端口无效: " + std::to_string(port));
  }
  // One accepted switch plus the two refused ports make three, which proves that -1 and 70000 were
  // sent and not stopped on the way.
  EXPECT_EQ(sim.received_count("access_switch"), 3);
}

TEST_F(AccountCommands, AScanOfALostSessionReconnectsFirst) {
  auto state = sim.state();
  // The bridge loses the session behind the terminal's back.
  ASSERT_TRUE(
      bridge::bridge_request(*state, sim.app().host, {{"type", "disconnect"}, {"accountId", kMt5Id}}, 5s).ok());
  // The login in SetUp left the session marked as verified. The mark is cleared so that the scan
  // cannot rely on it and has to find out that the session is gone.
  bridge::clear_verified_session(*state->bridge);
  // Taken after SetUp and the forced disconnect, so the last check counts only what the scan
  // itself causes: exactly one reconnect.
  const int connects = sim.received_count("connect_mt5");

  CommandAnswer scan = sim.call(prepare_mt_access_scan, {{"accountId", kMt5Id}});
  ASSERT_TRUE(scan.ok) << scan.error();
  EXPECT_EQ(scan.value["data"]["rows"].size(), 2u);
  EXPECT_EQ(sim.received_count("connect_mt5"), connects + 1);
}

}  // namespace
}  // namespace zolt::accounts
