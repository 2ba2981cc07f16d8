// The host operations' shared part: which messages are operations, the lookup and its unknown-name
// answer, and the rows every host answers through its AppHost.
#include "app/host_op.h"
#include "fakes/fake_host.h"

#include <gtest/gtest.h>

#include <string>

using namespace zolt;
using zolt::testing::FakeHost;

namespace {

// The tests send message text through parse_host_op_request and, when it is an operation, through
// run_host_op over kTable. Call is the context passed to the handlers and carries the FakeHost,
// which records emitted events and supplies the window labels. Answer records what came back and
// how often, so a test can check the reply and the effect on the host separately.
struct Call {
  FakeHost &host;
};

struct Answer {
  // Counted rather than flagged, so that an operation answered twice shows up as clearly as one
  // never answered.
  int count = 0;
  bool ok = false;
  json value;
  HostAnswer recorder() {
    // The callback holds a pointer to this Answer, so the object must stay alive and in place
    // until the operation has answered.
    return [this](bool o, const json &v) {
      ++count;
      ok = o;
      value = v;
    };
  }
};

const HostOp<Call> kTable[] = {
    {"event.emit", HostOpMode::Now, shared_host_ops::emit<Call>},
    {"event.emitTo", HostOpMode::Now, shared_host_ops::emit_to<Call>},
    {"window.labels", HostOpMode::Now, shared_host_ops::labels<Call>},
    {"window.exists", HostOpMode::Now, shared_host_ops::exists<Call>},
};

Answer run(FakeHost &host, const std::string &message) {
  Answer answer;
  auto request = parse_host_op_request(message);
  if (!request) {
    // A message that is no operation leaves count at 0 and never reaches the host.
    answer.value = "not an operation";
    return answer;
  }
  Call call{host};
  // The result is returned right after this call, so the rows in the table have to answer before
  // run_host_op returns.
  run_host_op<Call>(kTable, call, *request, answer.recorder());
  return answer;
}

}  // namespace

TEST(HostOpRequest, TellsOperationsFromCommands) {
  struct Case {
    const char *name, *message;
    const char *op;     // nullptr: not an operation (it goes to the command table)
    const char *args;   // the args the handler sees
  };
  // 300 arrays inside two objects make 302 levels. The string is a named local because its row
  // keeps only a pointer to the text.
  const std::string deep = R"({"op":"event.emit","args":{"payload":)" + std::string(300, '[') + std::string(300, ']') + "}}";
  // Args that are absent, null or not an object all reach the handler as {}, so it can look up
  // keys without checking the type first. An op that is not a string makes the message no
  // operation at all.
  const Case cases[] = {
      {"args given", R"({"op":"event.emit","args":{"event":"tick","payload":[1]}})", "event.emit",
       R"({"event":"tick","payload":[1]})"},
      {"args absent", R"({"op":"window.labels"})", "window.labels", "{}"},
      {"args null", R"({"op":"window.labels","args":null})", "window.labels", "{}"},
      {"args not an object", R"({"op":"window.exists","args":"main"})", "window.exists", "{}"},
      {"a command", R"({"cmd":"get_app_version","args":{}})", nullptr, nullptr},
      {"op not a text", R"({"op":7,"args":{}})", nullptr, nullptr},
      {"not an object", R"(["window.labels"])", nullptr, nullptr},
      {"not JSON", R"({"op":"window.labels")", nullptr, nullptr},
      {"nested past the bound", deep.c_str(), nullptr, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto request = parse_host_op_request(c.message);
    if (!c.op) {
      EXPECT_FALSE(request.has_value());
      continue;
    }
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->op, c.op);
    EXPECT_EQ(request->args, json::parse(c.args));
  }
}

TEST(HostOpTable, UnknownNamesAreAnsweredOnceWithTheirName) {
  FakeHost host;
  for (const char *op : {"window.nope", "Window.labels", "window.labels ", ""}) {
    SCOPED_TRACE(op);
    // Names must match exactly: a capital letter or a trailing space is enough to make one
    // unknown, and the answer repeats it unchanged.
    Answer a = run(host, json{{"op", op}}.dump());
    EXPECT_EQ(a.count, 1);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, "unknown host operation: " + std::string(op));
  }
  EXPECT_TRUE(host.events.empty());
}

TEST(SharedHostOps, EventsAndWindowsGoThroughTheHost) {
  FakeHost host;
  host.labels = {"main", "chart-1"};

  Answer emit = run(host, R"({"op":"event.emit","args":{"event":"tick","payload":{"n":1}}})");
  Answer emit_to = run(host, R"({"op":"event.emitTo","args":{"label":"chart-1","event":"close"}})");
  for (const Answer *a : {&emit, &emit_to}) {
    EXPECT_EQ(a->count, 1);
    EXPECT_TRUE(a->ok);
    // Emitting has nothing to report, so success is a null value.
    EXPECT_TRUE(a->value.is_null());
  }
  ASSERT_EQ(host.events.size(), 2u);
  // An event for all windows is recorded with the target "*", one for a single window with its
  // label.
  EXPECT_EQ(host.events[0], std::make_tuple(std::string("*"), std::string("tick"), json{{"n", 1}}));
  // No payload travels as null.
  EXPECT_EQ(host.events[1], std::make_tuple(std::string("chart-1"), std::string("close"), json()));

  EXPECT_EQ(run(host, R"({"op":"window.labels"})").value, json::array({"main", "chart-1"}));
  struct Exists {
    const char *args;
    bool expected;
  };
  // A label that is not open, differs in case or is left out is a successful answer of false, not
  // a failure.
  for (const auto &c : {Exists{R"({"label":"chart-1"})", true}, Exists{R"({"label":"chart-2"})", false},
                        Exists{R"({"label":"Main"})", false}, Exists{R"({})", false}}) {
    SCOPED_TRACE(c.args);
    Answer a = run(host, std::string(R"({"op":"window.exists","args":)") + c.args + "}");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, c.expected);
  }
}
