// The bridge's line protocol and the reply fields that the terminal's callers read.
#include <algorithm>
#include <iterator>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

// ASSERT_TRUE returns from this helper only, so the calling test goes on after a reply that is not
// an object. Only presence is checked: a null value passes, and so do extra fields. The loop uses
// EXPECT, so one run reports all the missing keys of a reply.
void expect_fields(const json &data, std::initializer_list<const char *> keys, const std::string &what) {
  ASSERT_TRUE(data.is_object()) << what << ": " << data.dump().substr(0, 300);
  for (const char *k : keys) EXPECT_TRUE(data.contains(k)) << what << " lacks `" << k << "`";
}

// `fields` is only a view of an array that the braces in the table create. That array lives as
// long as the table it initializes, so use the rows in place by reference; a FieldCase kept beyond
// the table would point at dead memory.
struct FieldCase {
  const char *what;
  json request;
  std::initializer_list<const char *> fields;
};

// ---------------------------------------------------------------- every operation, logged in to MT5
TEST(SimProtocol, EveryOperationAnswersWithTheFieldsItsCallersRead) {
  SimBridge sim;
  // The login has to come first: the cases below name this account, and an account without a
  // session is refused before any fields could be checked.
  json login = sim.ok_data(mt5_login());
  expect_fields(login, {"connected", "accountId"}, "connect_mt5");
  EXPECT_EQ(login["connected"], true);
  EXPECT_EQ(login["accountId"], kMt5Id);

  const std::string id = kMt5Id;
  // The cases run top to bottom on one bridge and one login, so a request meets what the earlier
  // ones left behind. push_unsub follows push_sub, and whatever stands below access_switch runs
  // after the switch to b.example.test. Mind this when moving a row or adding one.
  const FieldCase cases[] = {
      {"status", {{"type", "status"}}, {"sessions", "serverTime", "ts", "serverTimeOffsetHours"}},
      {"stats", {{"type", "stats"}},
       {"highPriorityDepth", "normalPriorityDepth", "dataLaneDepth", "heavyCancelActive", "sessions"}},
      {"ping", {{"type", "ping"}, {"accountId", id}}, {"pingMs", "source", "platform", "pending", "pong"}},
      {"cancel_heavy", {{"type", "cancel_heavy"}, {"accountId", id}}, {"cancelled"}},
      {"push_sub", {{"type", "push_sub"}, {"accountId", id}, {"symbols", {"EURUSD"}}}, {"subscribed"}},
      {"push_unsub", {{"type", "push_unsub"}, {"accountId", id}, {"symbols", json::array()}}, {"unsubscribed"}},
      {"get_account_info with cash flow",
       {{"type", "get_account_info"}, {"accountId", id}, {"includeCashflow", true}, {"force", false}},
       {"balance", "equity", "profit", "margin", "marginFree", "marginLevel", "currency", "login", "server",
        "platform", "serverTime", "serverTimeOffsetHours", "beijingTime", "totalDeposit", "totalWithdrawal",
        "netDeposit", "firstDepositDate", "registration", "cashflowRecords"}},
      {"access_scan", {{"type", "access_scan"}, {"accountId", id}}, {"rows"}},
      {"access_switch", {{"type", "access_switch"}, {"accountId", id}, {"host", "b.example.test"}, {"port", 443}},
       {"access", "connected"}},
      {"get_rate_one",
       {{"type", "get_rate_one"}, {"accountId", id}, {"symbol", "EURUSD"}, {"timeframe", "M15"}, {"count", 300},
        {"minBars", 50}},
       {"opens", "highs", "lows", "closes", "times", "resolved", "timeframe", "fetchLog"}},
      {"get_rate_before",
       {{"type", "get_rate_before"}, {"accountId", id}, {"symbol", "EURUSD"}, {"timeframe", "M15"}, {"count", 100},
        {"untilTime", 1710300000}},
       {"opens", "highs", "lows", "closes", "times", "resolved"}},
      {"get_symbol_quote", {{"type", "get_symbol_quote"}, {"accountId", id}, {"symbol", "EURUSD"}},
       {"symbol", "resolved", "bid", "ask", "mid", "ts"}},
      {"get_symbol_quotes", {{"type", "get_symbol_quotes"}, {"accountId", id}, {"symbols", {"EURUSD", "XAUUSD"}}},
       {"quotes", "ts"}},
      {"list_symbols", {{"type", "list_symbols"}, {"accountId", id}}, {"symbols", "fromAccount"}},
      {"get_symbol_trade", {{"type", "get_symbol_trade"}, {"accountId", id}, {"symbol", "XAUUSD"}},
       {"dollar_per_lot", "dollarPerLot", "volume_step", "volume_min"}},
      {"get_server_time", {{"type", "get_server_time"}, {"accountId", id}},
       {"serverTime", "serverTimeOffsetHours", "ts"}},
      {"get_symbol_swaps", {{"type", "get_symbol_swaps"}, {"accountId", id}, {"symbols", {"EURUSD"}}}, {"symbols"}},
      {"get_pending_orders", {{"type", "get_pending_orders"}, {"accountId", id}}, {"orders"}},
      {"get_history_orders", {{"type", "get_history_orders"}, {"accountId", id}, {"days", 30}, {"force", false}},
       {"orders"}},
  };
  for (const auto &c : cases) {
    // The trace puts the case's name on a failure reported from inside the harness too, where
    // `c.what` is not at hand.
    SCOPED_TRACE(c.what);
    expect_fields(sim.ok_data(c.request), c.fields, c.what);
  }

  // The table looks at the top level of a reply only; from here on the rows inside are checked.
  // `quotes` is not const, so `[0]` on an empty array adds a null element, and expect_fields then
  // reports that it is no object.
  json quotes = sim.ok_data({{"type", "get_symbol_quotes"}, {"accountId", id}, {"symbols", {"EURUSD"}}});
  expect_fields(quotes["quotes"][0], {"symbol", "resolved", "bid", "ask", "mid", "ts"}, "a batch quote");
  // Unlike the table's request this one names no symbols, and a row is expected all the same.
  json swaps = sim.ok_data({{"type", "get_symbol_swaps"}, {"accountId", id}});
  expect_fields(swaps["symbols"][0],
                {"symbol", "swapLong", "swapShort", "swapMode", "swapRollover3Days", "point", "digits", "tickValue",
                 "tickSize"},
                "a swap row");
  json scan = sim.ok_data({{"type", "access_scan"}, {"accountId", id}});
  expect_fields(scan["rows"][0], {"access", "host", "port", "pingMs", "current"}, "an access row");

  // The trading operations, each on what the one before made.
  json sent = sim.ok_data(market_order(id, "EURUSD", 0.1, "BUY", nullptr, nullptr, 77, "proto"));
  // The steps from here to the disconnect form a chain: the ticket returned here is looked up
  // among the positions, modified, closed and then found again in the history. A step moved ahead
  // of the one it depends on would have nothing to act on.
  expect_fields(sent, {"ticket", "order", "price"}, "order_send");
  int64_t ticket = sent["ticket"];
  json positions = sim.ok_data({{"type", "get_positions"}, {"accountId", id}});
  expect_fields(positions, {"positions", "serverTime"}, "get_positions");
  // The row is found by ticket rather than taken by position, which ties the check to the order
  // just sent.
  expect_fields(row_with_ticket(positions["positions"], ticket),
                {"ticket", "symbol", "side", "time", "volume", "openPrice", "sl", "tp", "currentPrice", "swap",
                 "profit", "comment", "magic"},
                "a position row");
  // Order requests nest their members, the account id included, under a key of their own (`modify`
  // here, `order` for a deletion), while the queries carry accountId at the top level. This must
  // precede the close, as it needs the position still open.
  expect_fields(sim.ok_data({{"type", "order_modify"},
                             {"modify",
                              {{"accountId", id}, {"ticket", ticket}, {"symbol", "EURUSD"}, {"volume", 0.1},
                               {"side", "BUY"}, {"price", nullptr}, {"sl", 0}, {"tp", 0}, {"comment", "ZOLT_MODIFY"},
                               {"magic", 0}}}}),
                {"ticket", "sl", "tp"}, "order_modify");
  expect_fields(sim.ok_data(close_request(id, ticket, "EURUSD", 0.1, "BUY")), {"ticket", "closedVolume", "price"},
                "order_close");
  // The table asked for the history before this trade existed. This request comes after the close
  // of the full 0.1 lots, with `force` set, and has to contain the new row.
  json history = sim.ok_data({{"type", "get_history_orders"}, {"accountId", id}, {"days", 1}, {"force", true}});
  expect_fields(row_with_ticket(history["orders"], ticket),
                {"ticket", "symbol", "type", "volume", "openTime", "closeTime", "openPrice", "closePrice", "sl",
                 "tp", "swap", "commission", "profit", "comment"},
                "a history row");
  // A buy limit waits until the price falls to it, so 1.0 has to stay below the simulated EURUSD
  // price. Otherwise the order could fill and would be missing from the pending list read next.
  json pending = sim.ok_data(pending_order(id, "EURUSD", 0.1, "BUY_LIMIT", 1.0));
  json orders = sim.ok_data({{"type", "get_pending_orders"}, {"accountId", id}});
  expect_fields(row_with_ticket(orders["orders"], pending["ticket"]),
                {"ticket", "symbol", "type", "time", "volume", "price", "sl", "tp", "status", "comment", "magic"},
                "a pending row");
  expect_fields(sim.ok_data({{"type", "order_delete"}, {"order", {{"accountId", id}, {"ticket", pending["ticket"]}}}}),
                {"ticket", "deleted"}, "order_delete");
  // The EURUSD position is closed by now, so a fresh one is opened to give order_close_all
  // something to close.
  sim.ok_data(market_order(id, "GBPUSD", 0.1, "SELL"));
  expect_fields(sim.ok_data({{"type", "order_close_all"}, {"accountId", id}}),
                {"closed", "failed", "total", "remaining", "mode", "platform"}, "order_close_all");
  // Last on purpose, since it ends the session that the requests above need.
  expect_fields(sim.ok_data({{"type", "disconnect"}, {"accountId", id}}), {"disconnected"}, "disconnect");
}

// ---------------------------------------------------------------- refusals before any work
TEST(SimProtocol, RefusesBlankAccountsSessionsNotLoggedInAndUnknownOperations) {
  // No login here, so the last three cases meet an account without a session. The blank ids must
  // be caught before the session lookup, because they expect a different message.
  SimBridge sim;
  struct Case {
    const char *what;
    json request;
    // Compared as a whole, so a change of wording or punctuation in the bridge fails the case. The
    // Chinese texts say that no accountId was given, and that the account's session is not
    // connected and needs a login first.
    const char *error;
  };
  const Case cases[] = {
      {"unknown operation", {{"type", "teleport"}}, "unknown command: teleport"},
      {"blank account id", {{"type", "get_positions"}, {"accountId", "   "}}, "未指定 accountId"},
      {"order with blank account id", market_order("", "EURUSD", 0.1, "BUY"), "未指定 accountId"},
      {"not logged in", {{"type", "get_positions"}, {"accountId", kMt5Id}},
       "账户会话未连接: MT5:ZoltSim-Demo:5001001（请先登录）"},
      {"order not logged in", market_order(kMt5Id, "EURUSD", 0.1, "BUY"),
       "账户会话未连接: MT5:ZoltSim-Demo:5001001（请先登录）"},
      {"push_sub not logged in", {{"type", "push_sub"}, {"accountId", kMt5Id}, {"symbols", {"EURUSD"}}},
       "账户会话未连接: MT5:ZoltSim-Demo:5001001（请先登录）"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sim.error_of(c.request), c.error);
  }
}

// Four lines that must produce no output come first: text that is not JSON, JSON that is not an
// object, a request without an id and an empty line. The total of one output line at the end shows
// that none of them drew a reply, not even an error.
TEST(SimProtocol, IgnoresLinesItCannotAnswerAndKeepsServing) {
  SimBridge sim;
  sim.send_raw("this is not json");
  sim.send_raw("[1,2,3]");
  sim.send_raw(R"({"type":"status"})");  // no id: nobody to answer
  sim.send_raw("");
  // The carriage return stands for a CRLF line ending, which must not keep the request from being
  // read. Its reply also shows that the lines before it did not stop the reader.
  sim.send_raw("{\"type\":\"status\",\"id\":\"x1\"}\r");
  auto reply = sim.wait_reply("x1");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], true);
  // Ids of any JSON type are echoed; only the string one is collected here.
  EXPECT_EQ(sim.raw_lines().size(), 1u);
}

// ---------------------------------------------------------------- ids echoed as sent
// Waits until `n` lines have come out on stdout; false when they do not within the limit.
bool wait_lines(SimBridge &sim, std::size_t n, std::chrono::milliseconds limit = 10000ms) {
  // The steady clock keeps the limit right when the system time is changed during the run.
  auto until = std::chrono::steady_clock::now() + limit;
  while (sim.raw_lines().size() < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  // Counted afresh, so lines that came in during the last sleep still count. More than `n` lines
  // also give true; a caller that needs an exact number has to check it separately.
  return sim.raw_lines().size() >= n;
}

// Whether `line` carries the member "id" with exactly this value text.
bool has_id_text(const std::string &line, const std::string &id) {
  // The match is on raw text with no space after the colon, so it holds only for replies written
  // compactly. Parsing the line instead would lose the very differences the tests look for, such
  // as 2.50 against 2.5.
  std::string member = "\"id\":" + id;
  for (std::size_t at = line.find(member); at != std::string::npos; at = line.find(member, at + 1)) {
    // The character after the match must end the value: looking for 42 in `"id":425,` finds the
    // text, but the 5 behind it rejects it. The '\0' covers a match that runs up to the end of the
    // line and counts as no match.
    char next = at + member.size() < line.size() ? line[at + member.size()] : '\0';
    if (next == ',' || next == '}') return true;
  }
  return false;
}

TEST(SimProtocol, EchoesEveryIdAsTheTextItArrivedIn) {
  // Each id the parser would round, reformat or decode differently if the reply were rebuilt from it.
  const std::string ids[] = {
      R"("r17")",
      R"("caf\u00e9 \/ \"q\" \ud83d\ude00")",  // escapes a parser writes back in its own form
      "42",
      "-7",
      "-0",
      "2.50",
      "1e3",
      "-1.5E-7",
      "9007199254740993",      // past the integers a double holds exactly
      "18446744073709551615",  // the largest unsigned 64-bit integer
      "18446744073709551616",  // one past it
      "-9223372036854775809",  // one below the smallest signed one
      "123456789012345678901234567890",
      R"({ "b": 1, "a": [1, 2.0] })",  // key order and spacing
      R"([ "x", {"n": 18446744073709551616} ])",
      "true",
  };
  // Every way a reply is made: refused on the reading thread, or answered by a data pool, the heavy
  // pool or an account's trading lane. Members named "id" inside the request are not its id.
  struct Path {
    const char *line;  // {n}: the case number, {id}: the id text
    // The error text doubles as the key that pairs a reply with its case, since replies from
    // different threads may arrive in any order. The case number in it keeps it unique.
    const char *error;
  };
  // The id stands last, first and in the middle, once with spaces around its colon. The nested ids
  // 1, 2 and 3 occur nowhere in the list above, so a reply that echoed one of them would fail
  // has_id_text.
  const Path paths[] = {
      {R"({"type":"echo_{n}","id":{id}})", "unknown command: echo_{n}"},
      {R"({"id":{id},"type":"get_server_time","accountId":"light-{n}","meta":{"id":1}})",
       "账户会话未连接: light-{n}（请先登录）"},
      {R"({"type":"get_history_orders","args":[{"id":2}],"accountId":"heavy-{n}","id":{id}})",
       "账户会话未连接: heavy-{n}（请先登录）"},
      {R"({"type":"order_send","order":{"accountId":"lane-{n}","id":3},"id" : {id} })",
       "账户会话未连接: lane-{n}（请先登录）"},
  };
  // With n = 4 and the id -0 the first path becomes `{"type":"echo_4","id":-0}`. The id goes in
  // after the numbers, so its own text is never searched for a placeholder.
  auto fill = [](std::string text, std::size_t n, const std::string &id) {
    for (std::size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, std::to_string(n));
    if (std::size_t at = text.find("{id}"); at != std::string::npos) text.replace(at, 4, id);
    return text;
  };

  fs::path trace = scratch_dir() / "id-trace.jsonl";
  // The number of traced lines is compared exactly below, so lines left by an earlier run must be
  // gone before the bridge starts.
  fs::remove(trace);
  SimBridge sim(Env{{"ZOLT_SIM_TRACE", trace.string()}});
  for (std::size_t n = 0; n < std::size(ids); ++n)
    for (const auto &p : paths) sim.send_raw(fill(p.line, n, ids[n]));
  // 16 ids on 4 paths make 64 requests, each owed one reply.
  const std::size_t expected = std::size(ids) * std::size(paths);
  ASSERT_TRUE(wait_lines(sim, expected)) << sim.raw_lines().size() << " of " << expected << " replies";

  std::map<std::string, std::vector<std::string>> by_error;  // error text -> reply lines
  for (const auto &line : sim.raw_lines()) {
    // Exceptions are turned off: a broken line gives a discarded value, which is no object, and
    // the assertion then prints the line.
    json reply = json::parse(line, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << line;
    by_error[reply.value("error", "")].push_back(line);
  }
  // Read only after the 64 replies have arrived, so a request must be in the trace file by the
  // time its reply is out.
  std::ifstream in(trace);
  std::vector<std::string> traced;
  for (std::string line; std::getline(in, line);) traced.push_back(line);
  ASSERT_EQ(traced.size(), expected);

  for (std::size_t n = 0; n < std::size(ids); ++n) {
    SCOPED_TRACE("id " + ids[n]);
    for (const auto &p : paths) {
      // For a text that no reply carried, the map's `[]` creates an empty list, and the size check
      // then fails with the request printed. Two replies to one request fail it as well.
      const auto &lines = by_error[fill(p.error, n, "")];
      ASSERT_EQ(lines.size(), 1u) << "replies for " << fill(p.line, n, ids[n]);
      EXPECT_TRUE(has_id_text(lines[0], ids[n])) << lines[0];
    }
    // The closing quote belongs to the search text: without it echo_1 would also match echo_10 to
    // echo_15. Only the first path is looked up in the trace, as it alone has the case number in
    // its type.
    std::string echo_type = "\"type\":\"echo_" + std::to_string(n) + "\"";
    auto entry = std::find_if(traced.begin(), traced.end(),
                              [&](const std::string &t) { return t.find(echo_type) != std::string::npos; });
    ASSERT_NE(entry, traced.end());
    EXPECT_TRUE(has_id_text(*entry, ids[n])) << "traced as " << *entry;
  }
}

// A repeated id counts once, the last one, and an id key may be written with escapes; both as the
// parsed request reads them.
TEST(SimProtocol, TakesTheIdMemberTheParsedRequestHolds) {
  SimBridge sim;
  sim.send_raw(R"({"id":"first","type":"echo_a","id":18446744073709551616})");
  sim.send_raw(R"({"type":"echo_b","\u0069d":123456789012345678901})");
  ASSERT_TRUE(wait_lines(sim, 2));
  auto lines = sim.raw_lines();
  // The replies are told apart by position, so the test counts on the two refusals coming out in
  // the order the requests went in.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(has_id_text(lines[0], "18446744073709551616")) << lines[0];
  EXPECT_TRUE(has_id_text(lines[1], "123456789012345678901")) << lines[1];
}

// ---------------------------------------------------------------- stdout discipline and exit
TEST(SimProtocol, StdoutCarriesOnlyWholeProtocolLinesUnderLoad) {
  SimBridge sim(Env{{"ZOLT_SIM_PUSH_MS", "0"}});
  sim.login_mt5();
  sim.ok_data({{"type", "push_sub"}, {"accountId", kMt5Id}, {"symbols", {"EURUSD", "XAUUSD", "BTCUSD", "US30"}}});
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) {
    // The remainder of i picks the operation, which gives 100 requests of each kind. All of them
    // carry the same members, whether or not their operation needs them.
    ids.push_back(sim.send({{"type", i % 3 == 0 ? "get_rate_one" : i % 3 == 1 ? "get_symbol_quote" : "ping"},
                            {"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"timeframe", "M1"}, {"count", 200}}));
  }
  // The snapshot of the output is taken only after the last reply is in; taken earlier, it would
  // leave part of the load unchecked.
  for (const auto &id : ids) ASSERT_TRUE(sim.wait_reply(id)) << id;
  auto lines = sim.raw_lines();
  ASSERT_GT(lines.size(), ids.size());
  for (const auto &line : lines) {
    json j = json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line.substr(0, 200);
    // `rfind(..., 0) == 0` tests for a prefix. A line is either a reply, known by its id, or a
    // push, known by its type.
    ASSERT_TRUE(j.contains("id") || j.value("type", "").rfind("push_", 0) == 0) << line.substr(0, 200);
  }
  // wait_reply has shown at least one reply per id; this finds an id answered twice.
  for (const auto &id : ids) EXPECT_EQ(sim.reply_count(id), 1u);
}

TEST(SimProtocol, ExitsWithinASecondOfStdinClosingEvenWithWorkInFlight) {
  // The faults hold up get_rate_before and the first order_send, so that this work is still open
  // when stdin closes.
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "get_rate_before#*:delay=30000;order_send#1:hang"}});
  sim.login_mt5();
  for (int i = 0; i < 10; ++i)
    sim.send({{"type", "get_rate_before"}, {"accountId", kMt5Id}, {"symbol", "EURUSD"}, {"untilTime", 1710300000}});
  sim.send(market_order(kMt5Id, "EURUSD", 0.1, "BUY"));
  // This request goes in behind the eleven slow ones on the same stdin. Its answer shows that the
  // bridge has read past them, so they are in hand rather than still in the pipe, and that they do
  // not block other requests.
  sim.ok_data({{"type", "status"}});
  auto t0 = std::chrono::steady_clock::now();
  sim.close_stdin();
  // The wait is longer than the second allowed, so an exit that is merely late is still collected
  // and its code can be checked.
  auto code = sim.wait_exit(2000ms);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
}

TEST(SimProtocol, ExitsWithinASecondEvenWhenNobodyReadsItsOutput) {
  // The process is started directly because SimBridge collects the output, and here the pipes must
  // stay unread.
  platform::SpawnOptions options;
  options.executable = stand_in_executable();
  options.working_dir = stand_in_executable().parent_path();
  options.add_env = {{"PAIRS_TRADING_ROOT", stand_in_root().string()},
                     {"ZOLT_SIM_ACCOUNTS", test_accounts_file().string()},
                     {"ZOLT_SIM_FAULTS", "stderr_flood=200000"},
                     {"ZOLT_SIM_TRACE", ""},
                     {"ZOLT_SIM_LOG", "debug"}};
  auto started = platform::spawn_process(options);
  ASSERT_TRUE(started.child) << started.error;
  platform::ChildProcess child = std::move(*started.child);
  int in = child.take_stdin();
  // Far more replies than the stdout pipe holds, while stderr is flooded; neither is read.
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "{\"type\":\"status\",\"id\":\"s" + std::to_string(i) + "\"}\n";
  // The lines come to about 154 kB, more than the 64 KiB a Linux pipe holds by default. The write
  // can therefore finish only if the bridge goes on reading stdin while nobody takes its replies.
  ASSERT_TRUE(platform::write_all(in, lines.data(), lines.size()));
  // Gives the bridge time to run into the full pipes before stdin is closed.
  std::this_thread::sleep_for(200ms);
  auto t0 = std::chrono::steady_clock::now();
  platform::close_fd(in);
  auto code = child.wait_for(2000ms);
  // Must come before the assertion, which leaves the test at once and would otherwise leave the
  // child running.
  if (!code) child.kill_and_reap();
  ASSERT_TRUE(code) << "still running two seconds after stdin closed";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
}

}  // namespace
}  // namespace zolt::sim_test
