// ai_chat_complete against a loopback chat service: the checks in order, the exact request, the
// retry rule, the error texts and the reply forms.
#include "assist/chat_complete_command.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "fakes/stderr_capture.h"

#include <gtest/gtest.h>

namespace zolt::assist {
namespace {

using namespace std::chrono_literals;
using testing::MockHttpServer;

// Builds n user messages with numbered texts, so a lost or reordered one shows up when the sent
// body is compared. Starting from json::array() keeps n = 0 an empty list, not a JSON null.
json messages(int n) {
  json m = json::array();
  for (int i = 0; i < n; ++i)
    m.push_back({{"role", "user"}, {"content", "第" + std::to_string(i) + "句"}});
  return m;
}

// The key is padded with blanks on purpose: the request test expects the header without them, so
// each call through here also relies on the trimming.
ChatCall call_to(const std::string &base, const std::string &model = "gpt-x", double temperature = 0.7) {
  return ChatCall{base, " sk-secret-key ", model, temperature, messages(1)};
}

// Limits for a loopback service: the 10 ms pause keeps tests with three attempts fast, and 5 s
// leaves a slow machine room to answer.
ChatLimits quick() {
  ChatLimits l;
  l.connect_timeout = 2s;
  l.total_timeout = 5s;
  l.retry_pause = 10ms;
  return l;
}

// Both helpers turn either outcome into text, so a test needs one comparison. The prefix makes an
// unexpected outcome fail visibly: a reply where an error was expected reads "(ok) 你好".
std::string error_of(const Result<std::string> &r) {
  return !r.ok() ? r.error() : "(ok) " + r.value();
}
std::string reply_of(const Result<std::string> &r) {
  return r.ok() ? r.value() : "(error) " + r.error();
}

const char *kOkReply = R"({"choices":[{"message":{"role":"assistant","content":"你好"}}]})";

// ------------------------------------------------------------------ checks, in their order

TEST(ChatComplete, ChecksComeInOrderWithTheirTexts) {
  struct Case {
    const char *name;
    ChatCall call;
    const char *text;
  };
  // Each call breaks the rule under test, and the blank-key case breaks the model rule too, which
  // pins the key check as the earlier one. 25 messages is one more than the 24 that the request
  // test sends successfully.
  const Case cases[] = {
      {"other scheme", {"ftp://x/v1", "k", "m", 1, messages(1)}, "接口地址需要以 http:// 或 https:// 开头"},
      {"slashes only", {" /// ", "k", "m", 1, messages(1)}, "接口地址需要以 http:// 或 https:// 开头"},
      {"upper-case scheme",
       {"HTTPS://x/v1", "k", "m", 1, messages(1)},
       "接口地址需要以 http:// 或 https:// 开头"},
      {"scheme alone", {"https:///", "k", "m", 1, messages(1)}, "接口地址需要以 http:// 或 https:// 开头"},
      {"blank key before blank model", {"https://x/v1", "  ", " ", 1, messages(1)}, "请先填写 API Key"},
      {"blank model", {"https://x/v1", "k", " \t", 1, messages(1)}, "请先填写模型名"},
      {"no messages", {"https://x/v1", "k", "m", 1, messages(0)}, "对话内容为空或过长"},
      {"25 messages", {"https://x/v1", "k", "m", 1, messages(25)}, "对话内容为空或过长"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // No service runs in this test: the expected texts come from the checks, before any connection
    // to the made-up hosts.
    EXPECT_EQ(error_of(run_chat_call(c.call, quick(), nullptr)), c.text);
  }
}

// Values are clamped to 0 through 2, but a Kimi-K2 model gets 1.0 whatever was asked: 0.3 becomes
// 1.0. The name "kimi" alone does not trigger this, so kimi-latest is clamped like the others,
// from 3.5 to 2.0.
TEST(ChatComplete, TemperatureRule) {
  EXPECT_EQ(effective_temperature("gpt-x", 3.5), 2.0);
  EXPECT_EQ(effective_temperature("gpt-x", -1), 0.0);
  EXPECT_EQ(effective_temperature("gpt-x", 0.3), 0.3);
  EXPECT_EQ(effective_temperature("Kimi-K2-preview", 0.3), 1.0);
  EXPECT_EQ(effective_temperature("kimi-latest", 3.5), 2.0);
}

// ------------------------------------------------------------------ the request at the service

TEST(ChatComplete, SendsTheExactRequest) {
  struct Case {
    const char *model;
    double temperature;
    const char *sent_model;
    double sent_temperature;
  };
  const Case cases[] = {
      {"gpt-x", 3.5, "gpt-x", 2.0},
      {"gpt-x", -1, "gpt-x", 0.0},
      {"  Kimi-K2-Instruct ", 0.2, "Kimi-K2-Instruct", 1.0},
      {"kimi-latest", 0.4, "kimi-latest", 0.4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.model);
    // A fresh service per case keeps its request list to this case's single call.
    MockHttpServer service;
    service.reply("POST", "/v1/chat/completions", 200, kOkReply);
    // Blanks around the address and extra slashes at its end must go before the path is added;
    // otherwise the target checked below would not be exactly /v1/chat/completions.
    ChatCall call = call_to("  " + service.url("/v1///") + " ", c.model, c.temperature);
    // 24 is the longest conversation accepted, so this also covers the upper edge of the length
    // check.
    call.messages = messages(24);
    EXPECT_EQ(reply_of(run_chat_call(call, quick(), nullptr)), "你好");
    auto seen = service.requests();
    // Stops the test here when nothing arrived, since the lines below index the first request.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/v1/chat/completions");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-secret-key");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    json body = json::parse(seen[0].body);
    EXPECT_EQ(body["model"], c.sent_model);
    EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), c.sent_temperature);
    EXPECT_EQ(body["messages"], call.messages);
  }
}

// ------------------------------------------------------------------ attempts

TEST(ChatComplete, TwoDroppedConnectionsThenAnAnswerSucceed) {
  MockHttpServer service;
  service.reply("POST", "/v1/chat/completions", 200, kOkReply);
  service.drop_connections(2);
  EXPECT_EQ(reply_of(run_chat_call(call_to(service.url("/v1")), quick(), nullptr)), "你好");
  // A dropped connection does not count as a request, so the two failures leave only the third,
  // answered attempt.
  EXPECT_EQ(service.request_count(), 1u);
}

TEST(ChatComplete, ThreeFailedAttemptsGiveTheWording) {
  MockHttpServer service;
  service.drop_connections(3);
  service.reply("POST", "/v1/chat/completions", 200, kOkReply);
  std::string text = error_of(run_chat_call(call_to(service.url("/v1")), quick(), nullptr));
  // Finding the prefix at position 0 tests how the text starts. What follows the bar is left open,
  // with the full text printed on failure.
  EXPECT_EQ(text.rfind("请求失败：receive failed | ", 0), 0u) << text;
  EXPECT_EQ(service.request_count(), 0u);
  // The fourth connection would have been answered: exactly three were made.
  EXPECT_EQ(reply_of(run_chat_call(call_to(service.url("/v1")), quick(), nullptr)), "你好");
}

TEST(ChatComplete, TimeOutsGiveTheTimeOutWordingWithItsSubject) {
  MockHttpServer service;
  // The handler holds its answer for 3 s, far beyond the 150 ms limit set below, so each attempt
  // times out after its request has arrived.
  service.raw().Post("/v1/chat/completions", [&](const httplib::Request &, httplib::Response &res) {
    service.pause(3s);
    res.set_content(kOkReply, "application/json");
  });
  // Points the made-up host name at the loopback service without a DNS lookup, in the form
  // host:port:address. The address can then contain "moonshot" while the traffic stays on this
  // machine.
  testing::ScopedSetting resolve("http.resolve",
                                 "api.moonshot.mock.test:" + std::to_string(service.port()) + ":127.0.0.1");
  ChatLimits limits = quick();
  limits.total_timeout = 150ms;
  const std::string plain =
      "连不上模型接口：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key "
      "或模型名的问题。请再发一次。";
  const std::string kimi =
      "连不上Kimi：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key "
      "或模型名的问题。请再发一次。";
  EXPECT_EQ(error_of(run_chat_call(call_to(service.url("/v1")), limits, nullptr)), plain);
  // Time-outs are retried like dropped connections. The limit applies to each attempt: a single
  // 150 ms budget for the whole call would be spent by the first one. The count is read before the
  // next call adds its own requests.
  EXPECT_EQ(service.request_count(), 3u);
  const std::string moonshot = "http://api.moonshot.mock.test:" + std::to_string(service.port()) + "/v1";
  // The model is still gpt-x, so the subject "Kimi" comes from the address and not from the model
  // name.
  EXPECT_EQ(error_of(run_chat_call(call_to(moonshot), limits, nullptr)), kimi);
}

// The wording is chosen by what the error text contains, and the upper-case "TIMED OUT" shows that
// letter case does not matter there. 10060 is the Windows socket code for a connection time-out. A
// text that matches no known cause is quoted after a general prefix.
TEST(ChatComplete, DescribeAiErrorWording) {
  EXPECT_EQ(describe_ai_error("https://x/v1", "os error 10060"),
            "连不上模型接口：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key "
            "或模型名的问题。请再发一次。");
  EXPECT_EQ(describe_ai_error("https://api.moonshot.cn/v1", "Operation TIMED OUT"),
            "连不上Kimi：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key "
            "或模型名的问题。请再发一次。");
  EXPECT_EQ(describe_ai_error("https://x", "certificate Revocation check failed"),
            "连不上模型接口：Windows 校验证书吊销时离线。地址是对的。请再发一次。");
  EXPECT_EQ(describe_ai_error("https://x", "connect failed | refused"), "请求失败：connect failed | refused");
}

// ------------------------------------------------------------------ answers that are not a reply

TEST(ChatComplete, TheKeyNeverReachesAnErrorTextOrTheLog) {
  MockHttpServer service;
  // The service echoes the Authorization header, so the key really is in the body that the error
  // text quotes. The expected text keeps the quote but has *** in the key's place.
  service.raw().Post("/v1/chat/completions", [](const httplib::Request &req, httplib::Response &res) {
    res.status = 401;
    res.set_content("bad key: " + req.get_header_value("Authorization"), "text/plain");
  });
  testing::StderrCapture err;
  std::string text = error_of(run_chat_call(call_to(service.url("/v1")), quick(), nullptr));
  EXPECT_EQ(text, "模型接口 401 Unauthorized：bad key: Bearer ***");
  EXPECT_EQ(err.text().find("sk-secret-key"), std::string::npos);
}

TEST(ChatComplete, AnErrorStatusIsAskedOnceAndQuotesTheBody) {
  MockHttpServer service;
  service.reply("POST", "/v1/chat/completions", 500, "boom", "text/plain");
  EXPECT_EQ(error_of(run_chat_call(call_to(service.url("/v1")), quick(), nullptr)),
            "模型接口 500 Internal Server Error：boom");
  // Unlike a dropped connection or a time-out, an error status is an answer, so it is not retried.
  EXPECT_EQ(service.request_count(), 1u);

  // 500 Chinese characters: the excerpt is 240 characters (720 bytes), not 240 bytes.
  std::string cjk;
  for (int i = 0; i < 500; ++i)
    cjk += "错";
  // A second service, because the first already answers this path with the 500.
  MockHttpServer strict;
  strict.reply("POST", "/v1/chat/completions", 401, cjk, "text/plain; charset=utf-8");
  std::string expected = "模型接口 401 Unauthorized：";
  for (int i = 0; i < 240; ++i)
    expected += "错";
  EXPECT_EQ(error_of(run_chat_call(call_to(strict.url("/v1")), quick(), nullptr)), expected);
  EXPECT_EQ(strict.request_count(), 1u);
}

TEST(ChatComplete, ReplyForms) {
  struct Case {
    const char *name, *body, *reply, *error;
  };
  // Exactly one of reply and error is set. A null reply means an error is expected, which keeps it
  // apart from the empty string, a valid reply. In the array case "甲" and the text part "乙" are
  // joined, while the object without text and the number 3 are skipped; a text that is not a
  // string, such as 5, does not count either.
  const Case cases[] = {
      {"string content", kOkReply, "你好", nullptr},
      {"empty string is a reply", R"({"choices":[{"message":{"content":""}}]})", "", nullptr},
      {"array of a string and a text part",
       R"({"choices":[{"message":{"content":["甲",{"type":"text","text":"乙"},{"x":1},3]}}]})", "甲乙",
       nullptr},
      {"array without text", R"({"choices":[{"message":{"content":[{"x":1},{"text":5}]}}]})", nullptr,
       "模型没有返回文本"},
      {"null content", R"({"choices":[{"message":{"content":null}}]})", nullptr, "模型没有返回文本"},
      {"no choices", R"({"choices":[]})", nullptr, "模型没有返回文本"},
      {"not an object", R"([1,2])", nullptr, "模型没有返回文本"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MockHttpServer service;
    service.reply("POST", "/v1/chat/completions", 200, c.body);
    auto result = run_chat_call(call_to(service.url("/v1")), quick(), nullptr);
    if (c.reply)
      EXPECT_EQ(reply_of(result), c.reply);
    else
      EXPECT_EQ(error_of(result), c.error);
  }
  MockHttpServer html;
  html.reply("POST", "/v1/chat/completions", 200, "<html>", "text/html");
  std::string text = error_of(run_chat_call(call_to(html.url("/v1")), quick(), nullptr));
  // Status 200 does not make a body a reply: one that is not JSON ends as an error. Only the fixed
  // words are checked, and the full text is shown on failure.
  EXPECT_NE(text.find("parse error"), std::string::npos) << text;
}

// ------------------------------------------------------------------ through the command table

TEST(ChatComplete, CommandDecodesAndAnswers) {
  testing::TestApp t;
  // model, temperature and messages are absent as well; the error names baseUrl.
  EXPECT_EQ(testing::call_command(t.app, prepare_ai_chat_complete, {{"apiKey", "k"}}).error(),
            "command ai_chat_complete missing required key baseUrl");
  // The nested braces build the JSON object {"a":1}, not a list, hence "map" in the error. The
  // address "u" would fail the scheme check, so this text also shows that decoding comes before
  // the checks on the call.
  EXPECT_EQ(
      testing::call_command(
          t.app, prepare_ai_chat_complete,
          {{"baseUrl", "u"}, {"apiKey", "k"}, {"model", "m"}, {"temperature", 1}, {"messages", {{"a", 1}}}})
          .error(),
      "invalid args `messages` for command `ai_chat_complete`: invalid type: map, expected a sequence");
  // A number in quotes is refused, not converted. The empty message list would fail a later check,
  // but the type error is reported first.
  EXPECT_EQ(
      testing::call_command(t.app, prepare_ai_chat_complete,
                            {{"baseUrl", "u"},
                             {"apiKey", "k"},
                             {"model", "m"},
                             {"temperature", "1"},
                             {"messages", json::array()}})
          .error(),
      "invalid args `temperature` for command `ai_chat_complete`: invalid type: string \"1\", expected f64");

  MockHttpServer service;
  service.reply("POST", "/v1/chat/completions", 200, kOkReply);
  // The whole number 1 is accepted as a temperature: the f64 rule refuses strings, not integers.
  auto answer = testing::call_command(t.app, prepare_ai_chat_complete,
                                      {{"baseUrl", service.url("/v1")},
                                       {"apiKey", "k"},
                                       {"model", "m"},
                                       {"temperature", 1},
                                       {"messages", messages(2)}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "你好");
}

}  // namespace
}  // namespace zolt::assist
