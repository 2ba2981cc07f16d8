// What the reader does with each line of the bridge's output, and how waiters end: replies routed
// by id, pushes relayed as events, everything else logged and dropped.
#include "bridge/bridge_io.h"
#include "bridge/bridge_launch.h"
#include "bridge/bridge_request.h"
#include "bridge_harness.h"
#include "chunked_lines.h"
#include "fakes/stderr_capture.h"

#include <unistd.h>

#include <future>

namespace zolt::bridge {
namespace {

using namespace std::chrono_literals;
using testing::BridgeHarness;
using testing::chunked_child_args;
using testing::chunked_pad;
using testing::ChunkedOutput;
using testing::eventually;
namespace fs = std::filesystem;
using zolt::testing::FakeHost;
using zolt::testing::StderrCapture;

struct LineFixture {
  LineFixture() { bridge.store_host_once(host); }
  // Sends one request with no child and no writer: it stays pending until a line answers it.
  std::future<Reply> ask(json request, Millis limit = 5s) {
    auto f = std::async(std::launch::async, [this, request, limit] { return send_and_wait(bridge, request, limit); });
    const std::size_t before = asked++;
    EXPECT_TRUE(eventually([&] { return pending_count(bridge) > before; }));
    return f;
  }
  FakeHost host;
  Bridge bridge;
  std::size_t asked = 0;
};

struct ReplyCase {
  const char *name, *line;
  const char *error;  // expected failure text, or nullptr when the whole object resolves
};

const ReplyCase kReplies[] = {
    {"ok false without error", R"({"id":"r1","ok":false})", "Bridge error"},
    {"ok false with a numeric error", R"({"id":"r1","ok":false,"error":5})", "Bridge error"},
    {"ok false with the bridge's text", R"({"id":"r1","ok":false,"error":"保证金不足"})", "保证金不足"},
    {"ok missing resolves", R"({"id":"r1","data":{"x":1}})", nullptr},
    {"ok not a boolean resolves", R"({"id":"r1","ok":"false","data":1})", nullptr},
    {"surrounding white space", "  {\"id\":\"r1\",\"ok\":true,\"extra\":[1]}  \r", nullptr},
};

TEST(BridgeLines, RoutesEachReplyToItsWaiter) {
  for (const auto &c : kReplies) {
    SCOPED_TRACE(c.name);
    LineFixture f;
    auto waiter = f.ask({{"type", "get_positions"}});  // the first request of a bridge is r1
    handle_bridge_line(f.bridge, c.line);
    Reply r = waiter.get();
    if (c.error) {
      EXPECT_EQ(testing::error_text(r), c.error);
    } else {
      ASSERT_TRUE(r.ok());
      std::string trimmed_line = c.line;
      EXPECT_EQ(r.value(), json::parse(trimmed_line));
    }
  }
}

TEST(BridgeLines, RepliesInAnyOrderReachTheirOwnCallers) {
  LineFixture f;
  auto first = f.ask({{"type", "get_positions"}});
  auto second = f.ask({{"type", "get_positions"}});
  handle_bridge_line(f.bridge, R"({"id":"r2","ok":true,"data":"second"})");
  handle_bridge_line(f.bridge, R"({"id":"r1","ok":true,"data":"first"})");
  EXPECT_EQ(first.get().value()["data"], "first");
  EXPECT_EQ(second.get().value()["data"], "second");
}

TEST(BridgeLines, PushBecomesAnEventWithoutItsType) {
  LineFixture f;
  handle_bridge_line(f.bridge, R"({"type":"push_quote","accountId":"MT5:S:1","symbol":"EURUSD","bid":1.1})");
  handle_bridge_line(f.bridge, R"({"type":"push_position","positions":[]})");
  auto quotes = f.host.events_named("bridge://quote");
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(std::get<2>(quotes[0]), json::parse(R"({"accountId":"MT5:S:1","symbol":"EURUSD","bid":1.1})"));
  EXPECT_EQ(f.host.events_named("bridge://position").size(), 1u);
}

TEST(BridgeLines, LinesThatAnswerNobodyAreLoggedAndDropped) {
  StderrCapture err;
  LineFixture f;
  const std::string long_garbage(130, 'x');
  handle_bridge_line(f.bridge, "");
  handle_bridge_line(f.bridge, "   ");
  handle_bridge_line(f.bridge, long_garbage);
  handle_bridge_line(f.bridge, "{not json");
  handle_bridge_line(f.bridge, R"({"ok":true})");
  handle_bridge_line(f.bridge, R"({"type":"push_"})");  // exactly "push_" is no push
  handle_bridge_line(f.bridge, R"({"id":"r99","ok":true})");
  const std::string log = err.text();
  EXPECT_NE(log.find("[bridge] stdout 非 JSON 行已忽略: " + std::string(120, 'x') + "\n"), std::string::npos);
  EXPECT_NE(log.find("[bridge] stdout JSON 解析失败: "), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);
  std::size_t missing = 0;
  for (std::size_t p = log.find("stdout 响应缺少 id，已忽略"); p != std::string::npos; p = log.find("stdout 响应缺少 id", p + 1))
    ++missing;
  EXPECT_EQ(missing, 2u);
  EXPECT_NE(log.find("[bridge] stdout 孤儿响应 id=r99 ok=true（无 matching pending）"), std::string::npos);
  EXPECT_TRUE(f.host.events.empty());
}

TEST(BridgeLines, PushBeforeTheHandleIsStoredIsDropped) {
  StderrCapture err;
  Bridge bridge;
  handle_bridge_line(bridge, R"({"type":"push_quote","symbol":"EURUSD"})");
  EXPECT_NE(err.text().find("push_quote"), std::string::npos);
}

// The host queues events; the reader emits outside the bridge lock, so a host that looks at the
// bridge while it takes an event (as a window thread might) never stalls the replies.
struct BridgeReadingHost : zolt::testing::FakeHost {
  Bridge *bridge = nullptr;
  std::atomic<int> seen{0};
  void emit(const std::string &event, const json &payload) override {
    pending_count(*bridge);
    ++seen;
    FakeHost::emit(event, payload);
  }
};

TEST(BridgeLines, EmittingAPushDoesNotHoldTheBridgeLock) {
  BridgeReadingHost host;
  Bridge bridge;
  host.bridge = &bridge;
  bridge.store_host_once(host);
  auto done = std::async(std::launch::async, [&] { handle_bridge_line(bridge, R"({"type":"push_quote","bid":1})"); });
  ASSERT_EQ(done.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(host.seen.load(), 1);
}

TEST(BridgeLines, AReplyRoutedAsTheDeadlinePassesIsDelivered) {
  LineFixture f;
  auto waiter = f.ask({{"type", "get_positions"}}, 200ms);
  {
    // The reader holds the lock and routes the reply while the waiter's limit runs out.
    std::lock_guard lock(f.bridge.mu);
    std::this_thread::sleep_for(400ms);
    auto it = f.bridge.inner.pending.find("r1");
    ASSERT_NE(it, f.bridge.inner.pending.end());
    it->second.reply.set_value(json{{"id", "r1"}, {"ok", true}, {"data", "late but routed"}});
    f.bridge.inner.pending.erase(it);
  }
  Reply r = waiter.get();
  ASSERT_TRUE(r.ok()) << testing::error_text(r);
  EXPECT_EQ(r.value()["data"], "late but routed");
}

TEST(BridgeLines, TheEndOfAnOldChildFailsOnlyItsOwnWaiters) {
  Bridge bridge;
  std::map<std::string, std::future<Reply>> waiters;
  {
    std::lock_guard lock(bridge.mu);
    BridgeChild current;
    current.generation = 2;
    bridge.inner.child = std::move(current);
    for (auto [id, written_to] : {std::pair<const char *, int>{"old", 1}, {"new", 2}, {"queued", 0}}) {
      PendingRequest p;
      p.type = "get_positions";
      p.written_to = written_to;
      waiters[id] = p.reply.get_future();
      bridge.inner.pending.emplace(id, std::move(p));
    }
    bridge.inner.low_queue.push_back({"queued", "{}\n"});
  }

  on_child_output_ended(bridge, 1);
  EXPECT_EQ(testing::error_text(waiters["old"].get()), "Bridge 进程已退出");
  EXPECT_EQ(pending_count(bridge), 2u);
  {
    std::lock_guard lock(bridge.mu);
    EXPECT_TRUE(bridge.inner.child.has_value());
    EXPECT_EQ(bridge.inner.low_queue.size(), 1u);
  }

  on_child_output_ended(bridge, 2);
  EXPECT_EQ(testing::error_text(waiters["new"].get()), "Bridge 进程已退出");
  EXPECT_EQ(testing::error_text(waiters["queued"].get()), "Bridge 进程已退出");
  std::lock_guard lock(bridge.mu);
  EXPECT_FALSE(bridge.inner.child.has_value());
  EXPECT_TRUE(bridge.inner.low_queue.empty());
}

// The child ends while a line's write has not returned: the end leaves that line to the writer,
// which alone knows whether all of it went out (and so may have been carried out).
TEST(BridgeLines, ALineWhoseWriteOutlivesItsChildIsSettledByTheWriter) {
  platform::ignore_sigpipe();
  const std::string unknown = std::string("Bridge 进程已退出") + std::string(kOrderOutcomeUnknown);
  struct Case {
    const char *name, *type;
    bool reader_gone;  // the pipe is broken before the write: nothing of the line goes out
    std::string expected;
  } cases[] = {
      {"an order that went out whole", "order_send", false, unknown},
      {"an order that could not be written", "order_send", true, "Bridge 进程已退出"},
      {"a query that went out whole", "get_positions", false, "Bridge 进程已退出"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bridge bridge;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    if (c.reader_gone) ::close(fds[0]);
    const QueuedLine line{"r1", std::string(R"({"type":")") + c.type + R"(","id":"r1"})" + "\n"};
    std::future<Reply> reply;
    ClaimedPipe claimed;
    {
      std::lock_guard lock(bridge.mu);
      BridgeChild child;
      child.generation = 1;
      child.stdin_pipe = std::make_shared<PipeEnd>(fds[1]);
      bridge.inner.child = std::move(child);
      PendingRequest p;
      p.type = c.type;
      reply = p.reply.get_future();
      bridge.inner.pending.emplace("r1", std::move(p));
      claimed = claim_idle_pipe_locked(bridge.inner, "r1", line.line.size());
    }
    ASSERT_TRUE(claimed);
    on_child_output_ended(bridge, 1);
    EXPECT_EQ(pending_count(bridge), 1u) << "the end of the child must not settle a line still being written";
    write_claimed_line(bridge, claimed, line);
    ASSERT_EQ(reply.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(testing::error_text(reply.get()), c.expected);
    if (!c.reader_gone) ::close(fds[0]);
  }
}

// The reader behind a real pipe: a child writes push lines in writes of random size, and every
// line reaches the interface whole, once and in order; a line the child never finished is dropped
// with a note, never parsed.
TEST(BridgeLines, AChildsOutputInWritesOfAnySizeArrivesLineByLine) {
  struct Case {
    const char *name;
    ChunkedOutput output;
  } cases[] = {
      {"a byte per write", {11, 300, 1, 0, 100}},
      {"a flood in writes of up to 9000 bytes", {12, 30000, 9000, 10, 300}},
      {"lines longer than the read buffer", {13, 8, 70000, 100000, 200000}},
      {"a child that ends inside a line", {14, 200, 5, 0, 100, false, 41}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture err;
    BridgeHarness h(json::object(), {}, {.install = false});
    {
      fs::create_directories(h.root / "ZOLTcore");
      std::ofstream script(h.root / "ZOLTcore" / "ZOLTcore");
      script << "#!/bin/sh\nexec '" << ZOLT_CHUNKED_LINES_CHILD << "'";
      for (const auto &arg : chunked_child_args(c.output)) script << " " << arg;
      script << "\n";
    }
    fs::permissions(h.root / "ZOLTcore" / "ZOLTcore", fs::perms::owner_all);
    ASSERT_TRUE(ensure_bridge_running(h.bridge(), h.host()).ok());
    // The reader drops the child's record once its output has ended.
    ASSERT_TRUE(eventually(
        [&] {
          std::lock_guard lock(h.bridge().mu);
          return !h.bridge().inner.child.has_value();
        },
        60s));

    auto events = h.test.host.events_named("bridge://seq");
    ASSERT_EQ(events.size(), static_cast<std::size_t>(c.output.lines));
    for (long n = 0; n < c.output.lines; ++n) {
      const json &payload = std::get<2>(events[n]);
      ASSERT_EQ(payload.value("n", -1L), n);
      const auto length = payload.value("len", 0UL);
      ASSERT_EQ(payload.value("pad", ""), chunked_pad(n, length)) << "line " << n;
    }
    const std::string log = err.text();
    EXPECT_EQ(log.find("JSON 解析失败"), std::string::npos);
    const std::string dropped = "[bridge] stdout 结束于未写完的行，已丢弃（41 字节）";
    EXPECT_EQ(log.find(dropped) != std::string::npos, c.output.tail == 41) << log.substr(0, 2000);
  }
}

TEST(BridgeLines, PriorityOfOperations) {
  // The high-priority table, whole; everything else is low priority.
  for (auto type : {"ping", "status", "disconnect", "connect_mt5", "calc_volume", "order_send", "order_close",
                    "order_close_all", "order_modify", "order_delete", "get_positions", "get_pending_orders",
                    "get_account_info", "get_server_time", "get_symbol_quote", "get_symbol_quotes",
                    "get_pair_quotes", "get_rate_one", "list_symbols"})
    EXPECT_TRUE(is_high_priority(type)) << type;
  for (auto type : {"get_history_orders", "get_rate_before", "get_symbol_trade", "get_symbol_swaps", "access_scan",
                    "access_switch", "stats", "cancel_heavy", "push_sub", "push_unsub", ""})
    EXPECT_FALSE(is_high_priority(type)) << type;
  EXPECT_TRUE(is_short_probe("status", 5s));
  EXPECT_FALSE(is_short_probe("status", 5001ms));
  EXPECT_FALSE(is_short_probe("get_positions", 1s));
}

}  // namespace
}  // namespace zolt::bridge
