// A blank account id: the query commands refuse it with "未指定 accountId", write both trace lines
// and send nothing; the order commands pass it to the bridge as it is, which refuses it.
#include "accounts/account_commands.h"
#include "fakes/stderr_capture.h"
#include "market/market_data_commands.h"
#include "market/symbol_swaps_command.h"
#include "trading/order_commands.h"
#include "trading/position_commands.h"
#include "trading/stand_in_bridge.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolt::trading {
namespace {

using testing::CommandAnswer;

// The [cmd] lines of one command in captured standard error.
std::vector<std::string> trace_lines_of(const std::string &captured, const std::string &name) {
  // Matches on prefixes: rfind with position 0 only succeeds at the start of a line. The blank
  // after the name keeps "mt_symbol_quote" from also matching the lines of "mt_symbol_quotes".
  // Lines are kept with their trailing blanks, which matter here because the traced ids are blanks
  // themselves.
  std::vector<std::string> out;
  std::istringstream in(captured);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("[cmd] >>> " + name + " ", 0) == 0 || line.rfind("[cmd] <<< " + name + " end ", 0) == 0)
      out.push_back(line);
  return out;
}

// One refused query. `name` must equal the command's own name in the trace, since it is used to
// pick out the lines and to build the expected start line.
struct BlankCase {
  const char *name;
  Prepare prepare;
  const char *args;
  const char *detail;  // the start line's detail
};

// The details hold the account id as it was given, untrimmed. In the first row two blanks, a
// separator, an empty symbol and another separator make the four blanks before "M15". Tabs and
// line feeds appear escaped, so a detail stays on one line. A missing id counts as empty, and in
// the second account info row the blank id inside `request` wins over the valid one beside it.
const BlankCase kQueries[] = {
    {"mt_rate_one", market::prepare_mt_rate_one, R"({"request":{"accountId":"  ","symbol":""}})", "    M15 n=300"},
    {"mt_rate_before", market::prepare_mt_rate_before,
     R"({"request":{"accountId":"\u3000","symbol":"EURUSD","untilTime":0}})", "\u3000 EURUSD M15 n=2000 until=0"},
    {"mt_symbol_quote", market::prepare_mt_symbol_quote, R"({"request":{"accountId":"","symbol":"EURUSD"}})",
     " EURUSD"},
    {"mt_symbol_quotes", market::prepare_mt_symbol_quotes, R"({"request":{"accountId":" ","symbols":["EURUSD"]}})",
     "  n=1"},
    {"mt_list_symbols", market::prepare_mt_list_symbols, R"({"request":{"accountId":"\t"}})", "\\t"},
    {"mt_symbol_trade", market::prepare_mt_symbol_trade, R"({"request":["  ","EURUSD"]})", "   EURUSD"},
    {"mt_server_time_get", market::prepare_mt_server_time_get, R"({"accountId":" "})", " "},
    {"mt_positions_get", prepare_mt_positions_get, R"({"accountId":"   "})", "   "},
    {"mt_pending_orders_get", prepare_mt_pending_orders_get, R"({"accountId":"\u00a0"})", "\u00a0"},
    {"mt_history_orders_get", prepare_mt_history_orders_get, R"({"accountId":"","days":0})", ""},
    {"mt_account_info_get", accounts::prepare_mt_account_info_get, R"({})", " cashflow=false force=false"},
    {"mt_account_info_get", accounts::prepare_mt_account_info_get,
     R"({"accountId":"MT5:ZoltSim-Demo:5001001","request":{"accountId":" ","includeCashflow":true}})",
     "  cashflow=true force=false"},
    {"mt_symbol_swaps_get", market::prepare_mt_symbol_swaps_get, R"({"request":{"accountId":"\n","symbols":["A"]}})",
     "\\n n=1"},
};

TEST(BlankAccount, QueryCommandsRefuseBeforeTheBridge) {
  testing::StandInBridge sim;
  // With a session open, the blank id is the only reason left for a refusal.
  ASSERT_NO_FATAL_FAILURE(sim.login_mt5());
  // Login sends requests of its own, so the final check compares with this count and not with
  // zero.
  const std::size_t before = sim.received().size();
  for (const auto &c : kQueries) {
    SCOPED_TRACE(c.args);
    std::string captured;
    CommandAnswer a;
    {
      // The capture lives only for this block and so holds the output of one command; its text has
      // to be copied out before the block ends.
      testing::StderrCapture err;
      a = sim.call(c.prepare, json::parse(c.args));
      captured = err.text();
    }
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), "未指定 accountId");
    auto lines = trace_lines_of(captured, c.name);
    // Stops here on a wrong count, because the next lines index into the vector.
    ASSERT_EQ(lines.size(), 2u) << captured;
    EXPECT_EQ(lines[0], std::string("[cmd] >>> ") + c.name + " " + c.detail);
    // Only the beginning is compared; what follows "end" is left open.
    EXPECT_EQ(lines[1].rfind(std::string("[cmd] <<< ") + c.name + " end ", 0), 0u);
  }
  EXPECT_EQ(sim.received().size(), before) << "a refused query reached the bridge";
}

TEST(BlankAccount, OrderCommandsLetTheBridgeAnswer) {
  // No login here, unlike in the test above: the last check counts everything received, and login
  // requests would spoil it.
  testing::StandInBridge sim;
  constexpr const char *kRefused = "未指定 accountId";
  struct Case {
    Prepare prepare;
    const char *args, *type, *error;  // the stand-in's own answer
  } cases[] = {
      {prepare_mt_order_send, R"({"order":{"accountId":" ","symbol":"EURUSD","volume":0.1,"side":"BUY"}})",
       "order_send", kRefused},
      {prepare_mt_order_modify,
       R"({"modify":{"accountId":"","ticket":5,"symbol":"EURUSD","volume":0.1,"side":"BUY","sl":1.0}})",
       "order_modify", kRefused},
      {prepare_mt_order_close, R"({"close":{"accountId":"","ticket":5,"symbol":"EURUSD","volume":0.1,"side":"BUY"}})",
       "order_close", kRefused},
      // The stand-in trims only ASCII blanks: to it this is an account that is not logged in.
      {prepare_mt_order_close_all, R"({"request":{"accountId":"\u3000"}})", "order_close_all",
       "账户会话未连接: \u3000（请先登录）"},
      {prepare_mt_order_delete, R"({"order":{"accountId":"  ","ticket":5}})", "order_delete", kRefused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    CommandAnswer a = sim.call(c.prepare, json::parse(c.args));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.error);
    // Each type occurs once in the table, so a count of one shows that this order got through to
    // the bridge and was not repeated.
    EXPECT_EQ(sim.received_count(c.type), 1);
  }
  // No session step ran for them: the only requests were the orders themselves.
  EXPECT_EQ(sim.received().size(), std::size(cases));
}

// The trace and the request treat the symbol differently: the trace shows it as typed, with "*"
// only when it is absent, while the request carries it trimmed or not at all.
TEST(BlankAccount, CloseAllTraceDetails) {
  testing::StandInBridge sim;
  ASSERT_NO_FATAL_FAILURE(sim.login_mt5());
  struct Case {
    const char *args, *start_line;
  } cases[] = {
      {R"({"request":{"accountId":"MT5:ZoltSim-Demo:5001001","symbol":" EURUSD "}})",
       "[cmd] >>> mt_order_close_all MT5:ZoltSim-Demo:5001001  EURUSD "},
      {R"({"request":{"accountId":"MT5:ZoltSim-Demo:5001001","symbol":"  "}})",
       "[cmd] >>> mt_order_close_all MT5:ZoltSim-Demo:5001001   "},
      {R"({"request":{"accountId":"MT5:ZoltSim-Demo:5001001"}})",
       "[cmd] >>> mt_order_close_all MT5:ZoltSim-Demo:5001001 *"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    testing::StderrCapture err;
    CommandAnswer a = sim.call(prepare_mt_order_close_all, json::parse(c.args));
    EXPECT_TRUE(a.ok) << a.error();
    auto lines = trace_lines_of(err.text(), "mt_order_close_all");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.start_line);
  }
  // The login requests are in the received list too, so the close-all ones are picked out by type.
  // They keep the order of the table above.
  std::vector<json> sent;
  for (const json &j : sim.received())
    if (j["type"] == "order_close_all") sent.push_back(j);
  ASSERT_EQ(sent.size(), 3u);
  // " EURUSD " arrives trimmed. The blank symbol and the absent one both arrive without the key,
  // although their trace lines differ.
  EXPECT_EQ(sent[0]["symbol"], "EURUSD");
  EXPECT_FALSE(sent[1].contains("symbol"));
  EXPECT_FALSE(sent[2].contains("symbol"));
}

}  // namespace
}  // namespace zolt::trading
