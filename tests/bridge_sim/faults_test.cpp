// The fault switches and the request trace that the native bridge tests rely on.
#include <fstream>
#include <thread>

#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

using Clock = std::chrono::steady_clock;

// Built afresh for each use, so the count in a "ping#N" fault advances with each one sent.
json ping() { return json{{"type", "ping"}, {"accountId", kMt5Id}}; }

TEST(SimFaults, AFaultHitsExactlyTheNthRequestOfItsType) {
  // Items are separated by semicolons and read as type#N:action=value. "#2" hits one request,
  // "#3+" hits the third and those after it. The second message contains a colon itself, which
  // shows that it is not cut there.
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "ping#2:error=second ping;get_server_time#3+:error=from the third: on"}});
  sim.login_mt5();
  EXPECT_EQ(sim.call(ping())["ok"], true);
  EXPECT_EQ(sim.error_of(ping()), "second ping");
  // The third ping succeeds again, so the fault is tied to one position and does not stick.
  EXPECT_EQ(sim.call(ping())["ok"], true);
  json clock{{"type", "get_server_time"}, {"accountId", kMt5Id}};
  EXPECT_EQ(sim.call(clock)["ok"], true);
  EXPECT_EQ(sim.call(clock)["ok"], true);
  EXPECT_EQ(sim.error_of(clock), "from the third: on");
  EXPECT_EQ(sim.error_of(clock), "from the third: on");
}

TEST(SimFaults, HangDelayAndNoReplyLeaveOtherRequestsAlone) {
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "get_symbol_quote#1:hang;status#2:delay=400;order_send#1:noreply"}});
  sim.login_mt5();
  json quote{{"type", "get_symbol_quote"}, {"accountId", kMt5Id}, {"symbol", "EURUSD"}};
  // Only sent, not called, because a hung request gets no reply to wait for.
  std::string hung = sim.send(quote);
  EXPECT_EQ(sim.call(quote)["ok"], true);

  // Uses up status number 1, so the one sent below is number 2 and meets the delay.
  sim.ok_data({{"type", "status"}});
  auto t0 = Clock::now();
  std::string delayed = sim.send({{"type", "status"}});
  EXPECT_EQ(sim.call({{"type", "status"}})["ok"], true);
  // The third status has been answered by now while the second is still held back, so a delay does
  // not block later requests of the same type.
  EXPECT_EQ(sim.reply_count(delayed), 0u) << "the delayed status overtook a later one";
  ASSERT_TRUE(sim.wait_reply(delayed));
  // The lower bound is 50 ms under the 400 ms delay to leave room for timer differences.
  EXPECT_GE(Clock::now() - t0, 350ms);

  // No reply, yet the order reached the broker.
  std::string lost = sim.send(market_order(kMt5Id, "EURUSD", 0.1, "BUY"));
  json rows;
  // With no reply to signal that the order was handled, the positions are polled instead, up to 50
  // times 20 ms, or about a second.
  for (int i = 0; i < 50 && (rows.is_null() || rows.empty()); ++i) {
    rows = sim.ok_data({{"type", "get_positions"}, {"accountId", kMt5Id}})["positions"];
    if (rows.empty()) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(rows.size(), 1u);
  // The lost reply gets 300 ms to turn up by mistake. The hung one has had the whole test to do
  // so, so a short wait is enough.
  EXPECT_FALSE(sim.wait_reply(lost, 300ms));
  EXPECT_FALSE(sim.wait_reply(hung, 10ms));
}

TEST(SimFaults, ExitEndsTheProcessWithItsCodeAfterEarlierReplies) {
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "ping#3:exit=7"}});
  // Declarators in one statement are initialised from left to right, so the third variable really
  // is the third ping, the one that ends the process.
  std::string first = sim.send(ping()), second = sim.send(ping()), third = sim.send(ping());
  auto code = sim.wait_exit(3000ms);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  // Replies written before the exit must still be readable once the process is gone.
  EXPECT_TRUE(sim.wait_reply(first, 100ms));
  EXPECT_TRUE(sim.wait_reply(second, 100ms));
  EXPECT_FALSE(sim.wait_reply(third, 10ms));
}

TEST(SimFaults, GarbageOrphanAndDuplicateLinesSurroundTheRealReplies) {
  // Each number is an interval: over six replies, garbage=2 gives 3 lines, orphan=3 gives 2 and
  // duplicate=2 repeats 3 replies. There is no login here, as its reply would shift these counts.
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "garbage=2;orphan=3;duplicate=2"}});
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(sim.send({{"type", "status"}}));
  for (const auto &id : ids) ASSERT_TRUE(sim.wait_reply(id));
  // The extra lines may follow the last real reply, so they get a moment to arrive before being
  // counted.
  std::this_thread::sleep_for(50ms);
  int garbage = 0, orphans = 0;
  for (const auto &line : sim.raw_lines()) {
    // The non-throwing form of parse is needed because some of these lines are meant not to be
    // JSON.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("id")) ++garbage;
    else if (std::string(j["id"]).rfind("orphan-", 0) == 0) ++orphans;
  }
  EXPECT_EQ(garbage, 3);
  EXPECT_EQ(orphans, 2);
  // The index starts at 0, so odd values are the second, fourth and sixth requests, the ones
  // answered twice.
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(sim.reply_count(ids[i]), i % 2 == 1 ? 2u : 1u) << i;
}

TEST(SimFaults, BigRepliesPausedStdinAndStderrFloods) {
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "big=get_symbol_quote;pause_stdin=400@2;stderr_flood=3000"}});
  sim.login_mt5();  // line 1
  auto t0 = Clock::now();
  std::string quote = sim.send({{"type", "get_symbol_quote"}, {"accountId", kMt5Id}, {"symbol", "EURUSD"}});
  std::string after = sim.send({{"type", "status"}});
  auto reply = sim.wait_reply(quote);
  ASSERT_TRUE(reply);
  EXPECT_GT((*reply)["data"]["bid"].get<double>(), 0);
  std::size_t longest = 0;
  for (const auto &l : sim.raw_lines()) longest = std::max(longest, l.size());
  // 2u << 20 is 2,097,152 bytes, so the enlarged reply is over 2 MiB and yet was parsed as a
  // normal quote above.
  EXPECT_GT(longest, 2u << 20);
  ASSERT_TRUE(sim.wait_reply(after));
  EXPECT_GE(Clock::now() - t0, 350ms) << "stdin was not paused after the second line";
  // Stderr is collected apart from the replies, so its lines may lag behind them. This waits up to
  // two seconds for the count.
  for (int i = 0; i < 100 && sim.stderr_lines() < 3000; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GE(sim.stderr_lines(), 3000u);
}

TEST(SimFaults, UnreadableItemsAreSkippedAndTheRestApplies) {
  // The skipped items are one without an action, one with a count that is no number, one with a
  // delay that is no number, and an empty one. The unreadable delay for ping 1 does not keep the
  // later, valid item for the same ping from applying.
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS", "nonsense;ping#x:error=no;ping#1:delay=abc;;ping#1:error=yes"}});
  EXPECT_EQ(sim.error_of(ping()), "yes");
  EXPECT_EQ(sim.call(ping())["ok"], true);
}

TEST(SimFaults, AFaultsFileArmsFaultsInMidRunCountedFromWhenItChanged) {
  fs::path file = scratch_dir() / "live-faults.txt";
  fs::remove(file);
  auto arm = [&](const std::string &items) {
    // Written beside and renamed, as a test should, so no half-written plan is ever read.
    fs::path part = file.string() + ".part";
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // complete before the rename.
    std::ofstream(part) << items;
    fs::rename(part, file);
  };
  SimBridge sim(Env{{"ZOLT_SIM_FAULTS_FILE", file.string()}, {"ZOLT_SIM_FAULTS", "ping#4:error=from the start plan"}});
  sim.login_mt5();
  json clock{{"type", "get_server_time"}, {"accountId", kMt5Id}};
  // These three calls raise the total before the file exists. Counting from the start would make
  // "#2" below miss.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sim.call(clock)["ok"], true) << "no file yet";

  arm("get_server_time#2:error=second after arming;ping#1+:error=armed ping");
  EXPECT_EQ(sim.call(clock)["ok"], true);
  EXPECT_EQ(sim.error_of(clock), "second after arming");  // the 5th in all, the 2nd since the change
  EXPECT_EQ(sim.call(clock)["ok"], true);
  EXPECT_EQ(sim.error_of(ping()), "armed ping");
  EXPECT_EQ(sim.error_of(ping()), "armed ping");

  arm("");  // disarmed: the plan given at start still holds
  // This is the third ping in all. The two that failed under the file's plan still counted for the
  // plan given at start, so the next one is its number 4.
  EXPECT_EQ(sim.call(ping())["ok"], true);
  EXPECT_EQ(sim.error_of(ping()), "from the start plan");  // the 4th ping in all
  arm("get_server_time#1:error=again");
  // The seventh clock request in all, but the first since this change, so replacing the file
  // restarts its counts.
  EXPECT_EQ(sim.error_of(clock), "again");
  EXPECT_EQ(sim.call(clock)["ok"], true);
}

TEST(SimFaults, TheTraceRecordsEveryRequestOnceWithoutSecrets) {
  fs::path trace = scratch_dir() / "trace.jsonl";
  // Entries left by an earlier run would upset the exact count below.
  fs::remove(trace);
  {
    SimBridge sim(Env{{"ZOLT_SIM_TRACE", trace.string()}, {"ZOLT_SIM_FAULTS", "ping#1:hang"}});
    sim.login_mt5();
    sim.send(ping());
    json sent = sim.ok_data(market_order(kMt5Id, "EURUSD", 0.2, "SELL", nullptr, nullptr, 9));
    sim.send_raw("garbage line");
    // Waiting for this reply ensures the bridge has read the lines sent before it, including those
    // that get no reply.
    sim.ok_data({{"type", "status"}});
  }
  std::ifstream in(trace);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The raw text is searched, so a password would be found under whatever key it was written.
  EXPECT_EQ(text.find(kMt5Password), std::string::npos) << "the trace holds a password";
  std::vector<json> entries;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) entries.push_back(json::parse(line));
  // Login, ping, order, garbage line and status make five. The fatal check protects the fixed
  // indices below.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0]["type"], "connect_mt5");
  EXPECT_EQ(entries[0]["account"]["login"], "5001001");
  EXPECT_EQ(entries[1]["type"], "ping");
  EXPECT_EQ(entries[1]["fault"], "hang");
  int sends = 0;
  for (const auto &e : entries) {
    // The default covers entries without a type, which a line that could not be parsed may lack.
    if (e.value("type", "") != "order_send") continue;
    ++sends;
    // The order was the third line sent, yet its number is 1, so n counts within the request type.
    EXPECT_EQ(e["n"], 1);
    EXPECT_EQ(e["symbol"], "EURUSD");
    EXPECT_EQ(e["side"], "SELL");
    EXPECT_EQ(e["volume"], 0.2);
    EXPECT_EQ(e["magic"], 9);
    EXPECT_EQ(e["accountId"], kMt5Id);
    EXPECT_TRUE(e.contains("id") && e.contains("t") && e.contains("serverTime"));
  }
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(entries[3]["invalid"], true);
}

TEST(SimFaults, AnOverlongLineIsTracedAsInvalidWithItsWholeLength) {
  // 16 * 1,048,576 = 16,777,216, the figure in the expected reason below.
  constexpr std::size_t kLimit = 16u << 20;
  // A status request of exactly `bytes`, without the newline.
  auto padded = [](const std::string &id, std::size_t bytes) {
    std::string head = R"({"type":"status","id":")" + id + R"(","pad":")";
    // The 2 taken off is the closing quote and brace. The wanted size must be at least the head
    // plus 2, or the unsigned subtraction would wrap to a huge count.
    return head + std::string(bytes - head.size() - 2, 'x') + "\"}";
  };
  fs::path trace = scratch_dir() / "overlong-trace.jsonl";
  fs::remove(trace);
  {
    SimBridge sim(Env{{"ZOLT_SIM_TRACE", trace.string()}});
    sim.send_raw(padded("over", kLimit + 1));   // one byte too many, however the reads split it
    sim.send_raw(padded("at", kLimit));         // exactly the limit: served
    sim.send_raw(padded("far", 2 * kLimit + 5));  // spans several limits' worth of reads
    // An ordinary request after the long lines shows that reading resumes at the next line. The
    // long timeout allows for about 64 MiB passing through first.
    EXPECT_EQ(sim.call({{"type", "status"}}, 30000ms)["ok"], true);
    EXPECT_EQ(sim.reply_count("at"), 1u);
    EXPECT_EQ(sim.reply_count("over"), 0u);
    EXPECT_EQ(sim.reply_count("far"), 0u);
  }
  std::ifstream in(trace);
  std::vector<json> entries;
  for (std::string line; std::getline(in, line);) entries.push_back(json::parse(line));
  ASSERT_EQ(entries.size(), 4u);
  // The far line is 2 * 16,777,216 + 5 = 33,554,437 bytes. The trace must give that full length,
  // not the point where the limit was passed.
  for (auto [i, bytes] : {std::pair{0, kLimit + 1}, std::pair{2, 2 * kLimit + 5}}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].value("invalid", false), true);
    EXPECT_EQ(entries[i].value("reason", ""), "line longer than 16777216 bytes");
    EXPECT_EQ(entries[i].value("bytes", std::size_t{0}), bytes);
    // The sent text did contain an id, but a refused line is traced without it.
    EXPECT_FALSE(entries[i].contains("id"));
  }
  EXPECT_EQ(entries[1]["id"], "at");
  EXPECT_EQ(entries[3]["type"], "status");
}

}  // namespace
}  // namespace zolt::sim_test
