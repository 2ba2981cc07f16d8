// The command table's contract: exact names, decoding with the framework's texts, where bodies
// run, one answer per call, and the trace lines of traced commands.
#include "app/dispatcher.h"
#include "app/json_depth.h"
#include "app/trace.h"
#include "fakes/address_space_cap.h"
#include "fakes/fake_host.h"
#include "fakes/stderr_capture.h"
#include "wiring/command_table.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace zolt;
using zolt::testing::StderrCapture;
using zolt::testing::TestApp;

namespace {

// The tests drive a Dispatcher over the program's own command_table() or over kTestTable, whose
// commands answer with a decoded Record or with the id of the thread they ran on. In most tests a
// message goes out through call(), which hands the dispatcher a promise-backed Responder and waits
// for the answer. A message has to pass the depth bound, the parse, the name lookup and the
// argument decoding before a body runs. StderrCapture holds the trace lines, so a test can check
// what was written as well as what was answered.
struct Record {
  std::string account_id, symbol;
  std::int64_t count = 0;
};

// All three fields are read before the one failed() check, and the results are dereferenced only
// after it, when none of them can be empty. The field list also gives the order of the array form:
// ["a","X",5] is account, symbol, count. A count left out becomes 100, and one outside 0 to 65535
// is a rejection.
Result<Record> decode_record(const json &v) {
  RecordReader r(v, {"accountId", "symbol", "count"});
  Record out;
  auto account = r.text("accountId");
  auto symbol = r.text("symbol");
  auto count = r.optional_integer("count", 0, 65535, 100);
  if (r.failed()) return Failure{r.reason()};
  return Record{*account, *symbol, *count};
}

// A traced asynchronous command over a request record, as the bridge commands are.
Prepared prepare_probe(AppContext &, const json &args) {
  // Decoding comes before the trace guard is made, so a rejected request leaves no start line in
  // the trace.
  ArgReader a("probe_record", args);
  auto record = a.record<Record>("request", decode_record);
  if (a.failed()) return a.rejection();
  // The guard writes its start line when built and its end line when destroyed. The body shares
  // ownership of it, so the end line comes when the last copy of the body goes, whether it ran,
  // threw or was dropped in a queue.
  auto guard = std::make_shared<CommandTraceGuard>("probe_record", record->account_id);
  return CommandBody([r = *record, guard](Responder reply) {
    // The symbol picks the behaviour under test. BLOCK holds the body for 300 ms so that a
    // shutdown can overtake it.
    if (r.symbol == "BLOCK") std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (r.symbol == "THROW") throw std::runtime_error("boom");
    // Returning without an answer lets the last copy of the responder go, which is what makes it
    // reject with kUnanswered.
    if (r.symbol == "SILENT") return;
    reply.resolve({{"accountId", r.account_id}, {"symbol", r.symbol}, {"count", r.count}});
  });
}

// Answers with the thread the body ran on, in the same text form as thread_id_text(), so a test
// can compare the two directly.
Prepared prepare_where(AppContext &, const json &) {
  return CommandBody([](Responder reply) {
    std::ostringstream id;
    id << std::this_thread::get_id();
    reply.resolve(id.str());
  });
}

// Both where_ rows share one prepare function, so a difference in their answers can come only from
// the mode.
const Command kTestTable[] = {
    {"probe_record", Mode::Async, prepare_probe},
    {"where_sync", Mode::Sync, prepare_where},
    {"where_serial", Mode::SyncSerial, prepare_where},
};

struct Answer {
  bool ok;
  json value;
};

// The promise is shared with the responder because a body may still answer after the five-second
// wait has given up, when this frame is gone. A second answer would make set_value throw, so the
// helper also relies on each call being answered once.
Answer call(Dispatcher &d, const std::string &message) {
  auto done = std::make_shared<std::promise<Answer>>();
  d.dispatch_message(message, Responder([done](bool ok, const json &v) { done->set_value({ok, v}); }));
  auto f = done->get_future();
  if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return {false, "timed out"};
  return f.get();
}

std::string thread_id_text() {
  std::ostringstream id;
  id << std::this_thread::get_id();
  return id.str();
}

}  // namespace

TEST(CommandTable, NamesMatchExactlyAndUnknownOnesWriteNoTrace) {
  TestApp t;
  Dispatcher d(t.app, command_table());
  StderrCapture capture;
  for (const char *name : {"MT_PING", "Get_App_Version", "get_app_version ", "nope"}) {
    SCOPED_TRACE(name);
    Answer a = call(d, json{{"cmd", name}, {"args", json::object()}}.dump());
    EXPECT_FALSE(a.ok);
    // The name comes back exactly as sent, including its case and trailing space.
    EXPECT_EQ(a.value, "Command " + std::string(name) + " not found");
  }
  // Checked before the known command is called, so the captured text belongs to the refused names
  // alone.
  EXPECT_EQ(capture.text().find("[cmd]"), std::string::npos);
  EXPECT_TRUE(call(d, R"({"cmd":"get_app_version","args":{}})").ok);
}

TEST(CommandTable, DecodingRejectsWithTheFrameworkTextsBeforeAnyTrace) {
  struct Case {
    const char *name, *args, *rejection;
  };
  // Each row breaks one rule of decode_record or of the argument around it. For example, 70000 cut
  // to 16 bits would become 4464 and pass the range, so the row expects a rejection that names the
  // number as it was sent.
  const Case cases[] = {
      {"missing key", R"({})", "command probe_record missing required key request"},
      {"null counts as missing", R"({"request":null})", "command probe_record missing required key request"},
      {"number where a record belongs", R"({"request":5})",
       "invalid args `request` for command `probe_record`: invalid type: integer `5`, expected struct"},
      {"missing field", R"({"request":{"accountId":"a"}})",
       "invalid args `request` for command `probe_record`: missing field `symbol`"},
      {"wrong field type", R"({"request":{"accountId":"a","symbol":7}})",
       "invalid args `request` for command `probe_record`: invalid type: integer `7`, expected a string"},
      {"out of range is not wrapped", R"({"request":["a","EURUSD",70000]})",
       "invalid args `request` for command `probe_record`: invalid value: integer `70000`, expected u16"},
      {"fractional count", R"({"request":["a","EURUSD",1.5]})",
       "invalid args `request` for command `probe_record`: invalid type: floating point `1.5`, expected u16"},
      {"too many array items", R"({"request":["a","EURUSD",1,2]})",
       "invalid args `request` for command `probe_record`: invalid length 4, expected 3 elements"},
      {"repeated key", R"({"request":{"accountId":"a","symbol":"X","symbol":"Y"}})",
       "invalid args `request` for command `probe_record`: duplicate field `symbol`"},
  };
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  StderrCapture capture;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are spliced in as raw text because a json object holds a key once: built as a
    // value, the repeated symbol would be gone before the dispatcher saw it.
    Answer a = call(d, std::string(R"({"cmd":"probe_record","args":)") + c.args + "}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.rejection);
  }
  EXPECT_EQ(capture.text().find("[cmd]"), std::string::npos);
}

TEST(CommandTable, ObjectAndArrayFormsDecodeToTheSameRecord) {
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  Answer as_object = call(d, R"({"cmd":"probe_record","args":{"request":{"accountId":"MT5:S:1","symbol":"EURUSD","count":5}}})");
  Answer as_array = call(d, R"({"cmd":"probe_record","args":{"request":["MT5:S:1","EURUSD",5]}})");
  ASSERT_TRUE(as_object.ok) << as_object.value;
  EXPECT_EQ(as_object.value, as_array.value);
  // With two items the array ends before count, which then takes the default of 100.
  Answer defaulted = call(d, R"({"cmd":"probe_record","args":{"request":["MT5:S:1","EURUSD"]}})");
  EXPECT_EQ(defaulted.value["count"], 100);
}

TEST(CommandTable, TracedCommandWritesStartAndEndLinesEvenWhenItThrowsOrDropsItsAnswer) {
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  StderrCapture capture;
  EXPECT_TRUE(call(d, R"({"cmd":"probe_record","args":{"request":["MT5:S:1","EURUSD"]}})").ok);
  Answer thrown = call(d, R"({"cmd":"probe_record","args":{"request":["acct-throw","THROW"]}})");
  Answer silent = call(d, R"({"cmd":"probe_record","args":{"request":["acct-silent","SILENT"]}})");
  EXPECT_FALSE(thrown.ok);
  // The caller learns only that no answer came; the exception's own text goes to stderr, where the
  // panic line below is looked for.
  EXPECT_EQ(thrown.value, Responder::kUnanswered);
  EXPECT_FALSE(silent.ok);
  std::string text = capture.text();
  EXPECT_NE(text.find("[cmd] >>> probe_record MT5:S:1\n"), std::string::npos);
  EXPECT_NE(text.find("[cmd] >>> probe_record acct-throw\n"), std::string::npos);
  EXPECT_NE(text.find("[zolt-panic] command 'probe_record' panicked: boom"), std::string::npos);
  size_t ends = 0;
  // Each search starts one character after the last hit, so every end line is counted once: one
  // each for the answered, the thrown and the silent call.
  for (size_t at = text.find("[cmd] <<< probe_record end "); at != std::string::npos;
       at = text.find("[cmd] <<< probe_record end ", at + 1))
    ++ends;
  EXPECT_EQ(ends, 3u);
}

TEST(CommandTable, ATaskDroppedAtShutdownStillEndsItsTraceAndAnswers) {
  auto t = std::make_unique<TestApp>();
  Dispatcher d(t->app, kTestTable);
  StderrCapture capture;
  std::vector<std::future<Answer>> answers;
  // The serial lane takes one at a time: the second waits in the queue and is dropped at shutdown.
  for (int i = 0; i < 2; ++i) {
    // Dispatched by hand rather than through call(), which would wait for each answer and so never
    // leave a second task queued.
    auto done = std::make_shared<std::promise<Answer>>();
    answers.push_back(done->get_future());
    d.dispatch_message(R"({"cmd":"where_serial","args":{}})",
                       Responder([done](bool ok, const json &v) { done->set_value({ok, v}); }));
  }
  auto blocked = std::make_shared<std::promise<Answer>>();
  auto blocked_answer = blocked->get_future();
  // Sent just before the shutdown, so its 300 ms sleep is likely to be still going when the
  // runtime stops.
  d.dispatch_message(R"({"cmd":"probe_record","args":{"request":["acct-block","BLOCK"]}})",
                     Responder([blocked](bool ok, const json &v) { blocked->set_value({ok, v}); }));
  t->runtime.shutdown();
  // Only readiness is checked, not the outcome: how far each task got before the shutdown depends
  // on timing, but each must be answered.
  for (auto &f : answers) ASSERT_EQ(f.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  ASSERT_EQ(blocked_answer.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_NE(capture.text().find("[cmd] <<< probe_record end "), std::string::npos);
  // A command spawned after shutdown is dropped at once and still answered.
  Answer late = call(d, R"({"cmd":"probe_record","args":{"request":["acct-late","EURUSD"]}})");
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.value, Responder::kUnanswered);
}

TEST(CommandTable, ModesDecideTheThread) {
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  // A Sync body runs inside dispatch_message on the caller's own thread, while a SyncSerial one
  // runs elsewhere. The messages carry no args at all, which is accepted too.
  EXPECT_EQ(call(d, R"({"cmd":"where_sync"})").value, thread_id_text());
  EXPECT_NE(call(d, R"({"cmd":"where_serial"})").value, thread_id_text());
}

TEST(CommandTable, MalformedRequestsAreRejected) {
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  // The rows fail at different steps: no JSON, JSON that is not an object, no cmd, and a cmd that
  // is not a string. All get the same answer.
  for (const char *text : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":5})"}) {
    SCOPED_TRACE(text);
    Answer a = call(d, text);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, "invalid request");
  }
}

// A host that parses each message once hands the parse over: every answer is the one the text
// itself gets, and a parse that gave nothing (the host refused to parse) is a malformed request.
TEST(CommandTable, AParsedRequestIsAnsweredAsItsText) {
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  for (const char *text : {R"({"cmd":"where_sync","args":null})", R"({"cmd":"probe_record","args":{"request":["a","X"]}})",
                           R"({"cmd":"nope"})", R"({"cmd":5})", "[1]", "not json",
                           R"({"cmd":"probe_record","args":{"request":{"accountId":"a","symbol":"X","symbol":"Y"}}})",
                           R"({"cmd":"where_sync","cmd":"where_serial"})"}) {
    SCOPED_TRACE(text);
    auto done = std::make_shared<std::promise<Answer>>();
    d.dispatch_parsed(parse_json_strict(text), Responder([done](bool ok, const json &v) { done->set_value({ok, v}); }));
    auto parsed = done->get_future();
    ASSERT_EQ(parsed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The text route supplies the expected answer, so the rows need none of their own and the two
    // routes cannot drift apart unnoticed.
    Answer from_parse = parsed.get(), from_text = call(d, text);
    EXPECT_EQ(from_parse.ok, from_text.ok);
    EXPECT_EQ(from_parse.value, from_text.value);
  }
  // Starts as a success so that a missing answer fails the check below. The responder writes
  // straight into this local and nothing waits, so the refusal has to arrive before
  // dispatch_parsed returns.
  Answer nothing{true, nullptr};
  d.dispatch_parsed(StrictParse{}, Responder([&nothing](bool ok, const json &v) { nothing = {ok, v}; }));
  EXPECT_FALSE(nothing.ok);
  EXPECT_EQ(nothing.value, "invalid request");
}

// A message to where_sync whose "x" holds `levels` nested containers: levels + 2 deep in all.
std::string nested_message(std::size_t levels, const std::string &open, const std::string &close) {
  // One level of "[" gives {"cmd":"where_sync","args":{"x":[0]}}, which is three deep.
  std::string x;
  for (std::size_t i = 0; i < levels; ++i) x += open;
  x += "0";
  for (std::size_t i = 0; i < levels; ++i) x += close;
  return R"({"cmd":"where_sync","args":{"x":)" + x + "}}";
}

TEST(CommandTable, MessagesNestedPastTheBoundAreRefusedAsInvalid) {
  // The message object and args take two levels, so this many inside x reach the bound exactly.
  const std::size_t inner = kMaxMessageDepth - 2;
  const std::string brackets(10'000, '[');
  struct Case {
    const char *name;
    std::string text;
    bool served;
  };
  // The last two rows are each one level too deep because of the enclosing object. The one with
  // the unknown name expects "invalid request" rather than "not found", so the depth has to be
  // judged before the name is looked up.
  const Case cases[] = {
      {"arrays at the bound", nested_message(inner, "[", "]"), true},
      {"arrays one past", nested_message(inner + 1, "[", "]"), false},
      {"objects at the bound", nested_message(inner, "{\"k\":", "}"), true},
      {"objects one past", nested_message(inner + 1, "{\"k\":", "}"), false},
      {"brackets inside a string", R"({"cmd":"where_sync","args":{"x":")" + brackets + R"("}})", true},
      {"deep outside the arguments",
       R"({"cmd":"where_sync","extra":)" + std::string(kMaxMessageDepth, '[') + std::string(kMaxMessageDepth, ']') + "}",
       false},
      {"deep under an unknown name", R"({"cmd":"nope","args":)" + nested_message(inner, "[", "]") + "}", false},
  };
  TestApp t;
  Dispatcher d(t.app, kTestTable);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = call(d, c.text);
    EXPECT_EQ(a.ok, c.served) << a.value;
    if (c.served) EXPECT_EQ(a.value, thread_id_text());
    else EXPECT_EQ(a.value, "invalid request");
  }
}

// A million levels in 2 MB: parsing such a message once took memory with the square of its depth.
TEST(CommandTableDeathTest, AMillionLevelsAreRefusedWithoutBuildingAnything) {
  // The threadsafe style runs the test binary afresh for the child, so the memory cap applies to a
  // process without threads left over from other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string message = nested_message(1'000'000, "[", "]");
  // The message is built before the cap is set, so the 64 MiB of allowed growth covers only the
  // app and the dispatch. Exit code 2 means the cap could not be set, 1 a wrong answer and 0 the
  // expected refusal.
  EXPECT_EXIT(
      {
        TestApp t;
        Dispatcher d(t.app, kTestTable);
        if (!zolt::testing::cap_address_space_growth(std::size_t(64) << 20)) std::_Exit(2);
        Answer a = call(d, message);
        std::_Exit(!a.ok && a.value == "invalid request" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Responder, AnswersOnceAndRejectsWhenDroppedUnanswered) {
  std::vector<std::pair<bool, json>> seen;
  {
    Responder r([&](bool ok, const json &v) { seen.emplace_back(ok, v); });
    // Copies share one answer: the first resolve or reject through any of them counts, and later
    // ones are ignored, as is the end of the scope.
    Responder copy = r;
    copy.resolve(1);
    r.reject("late");
    r.resolve(2);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].first);
  { Responder dropped([&](bool ok, const json &v) { seen.emplace_back(ok, v); }); }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].first);
  EXPECT_EQ(seen[1].second, Responder::kUnanswered);
}

TEST(TraceLine, ControlCharactersNeverSplitALine) {
  StderrCapture capture;
  { CommandTraceGuard guard("probe_record", "EUR\nUSD\t\x01"); }
  std::string text = capture.text();
  // The newline, tab and control byte in the detail must appear as escapes, leaving the line's own
  // newline as the only real one.
  EXPECT_NE(text.find("[cmd] >>> probe_record EUR\\nUSD\\t\\u0001\n"), std::string::npos);
  EXPECT_NE(text.find("[cmd] <<< probe_record end 0ms\n"), std::string::npos);
}
