// push_webhook_send: the text rules, the address table, each channel's body at a loopback HTTPS
// service, the reply rules and what never reaches an error text.
#include "assist/push_notify.h"
#include "assist/push_webhook_command.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "fakes/stderr_capture.h"
#include "platform/http_client.h"

#include <gtest/gtest.h>

namespace zolt::assist {
namespace {

using testing::MockHttpServer;
using testing::ScopedHttpsSettings;
using testing::ScopedSetting;

// Repeats a whole string, since one character here may take several bytes and std::string(n, c)
// repeats a single byte only. A count of zero gives an empty string.
std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// Folds both outcomes into one text so that a single comparison covers them. The "(ok) " prefix
// keeps a success from being mistaken for an error with the same words: a delivered message reads
// "(ok) ok".
std::string error_of(const Result<std::string> &r) {
  return !r.ok() ? r.error() : "(ok) " + r.value();
}

// ------------------------------------------------------------------ text rules

TEST(PushText, TruncationCountsCharactersNotBytes) {
  // Trimming comes before counting: seven characters shrink to three, which fits the limit, so no
  // ellipsis is added.
  EXPECT_EQ(truncate_with_ellipsis("  abc  ", 3), "abc");
  // The ellipsis is added on top of the limit, so a limit of 3 can return 4 characters.
  EXPECT_EQ(truncate_with_ellipsis("abcd", 3), "abc…");
  // Each of these characters takes three bytes in UTF-8, so 3501 of them are 10503 bytes. Counting
  // bytes would cut far too early and could split a character.
  EXPECT_EQ(truncate_with_ellipsis(repeat("告", 3501), 3500), repeat("告", 3500) + "…");
  EXPECT_EQ(truncate_with_ellipsis(repeat("告", 3500), 3500), repeat("告", 3500));
  // The ideographic space U+3000 is trimmed like an ordinary blank.
  EXPECT_EQ(truncate_with_ellipsis("\u3000全角空格\u3000", 10), "全角空格");
}

TEST(PushText, KeywordPrefix) {
  // The keyword is trimmed and put on a line of its own before the text.
  EXPECT_EQ(ensure_push_keyword(" 告警 ", "价格突破"), "告警\n价格突破");
  // A text that already contains the keyword, even inside brackets, is left unchanged.
  EXPECT_EQ(ensure_push_keyword("告警", "【告警】价格突破"), "【告警】价格突破");
  // A blank keyword means no prefix, and no stray line break either.
  EXPECT_EQ(ensure_push_keyword("  ", "价格突破"), "价格突破");
}

// ------------------------------------------------------------------ the address table

TEST(PushAddress, WebhookAddressTable) {
  struct Case {
    std::string address;
    const char *refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"https://open.feishu.cn/open-apis/bot/v2/hook/abc", nullptr},
      {"https://h.test/" + std::string(1985, 'a'), nullptr},  // 2000 bytes
      {"  https://100.128.0.1/hook  ", nullptr},
      {"https://172.32.0.1/hook", nullptr},
      {"https://8.8.8.8/hook", nullptr},
      {"", "Webhook 地址为空"},
      {"   ", "Webhook 地址为空"},
      {"https://h.test/" + std::string(1986, 'a'), "Webhook 地址过长"},
      {"not a url", "Webhook 地址无法解析"},
      {"https://1.2.3.4.5/", "Webhook 地址无法解析"},
      {"http://open.feishu.cn/hook", "Webhook 只接受 https 地址"},
      {"ftp://open.feishu.cn/hook", "Webhook 只接受 https 地址"},
      {"https://user@open.feishu.cn/hook", "Webhook 地址不能带账号密码"},
      {"https://:secret@open.feishu.cn/hook", "Webhook 地址不能带账号密码"},
      {"https://localhost/hook", "Webhook 主机不允许"},
      {"https://LOCALHOST./hook", "Webhook 主机不允许"},
      {"https://api.localhost/hook", "Webhook 主机不允许"},
      {"https://printer.local/hook", "Webhook 主机不允许"},
      {"https://printer.local./hook", "Webhook 主机不允许"},
      {"https://10.1.2.3/hook", "Webhook 不能指向内网地址"},
      {"https://100.64.0.1/hook", "Webhook 不能指向内网地址"},
      {"https://169.254.1.1/hook", "Webhook 不能指向内网地址"},
      {"https://127.0.0.1/hook", "Webhook 不能指向内网地址"},
      {"https://127.1/hook", "Webhook 不能指向内网地址"},
      {"https://2130706433/hook", "Webhook 不能指向内网地址"},
      {"https://0x7f.1/hook", "Webhook 不能指向内网地址"},
      {"https://127.0.0.1./hook", "Webhook 不能指向内网地址"},
      {"https://0.0.0.0/hook", "Webhook 不能指向内网地址"},
      {"https://172.16.5.4/hook", "Webhook 不能指向内网地址"},
      {"https://192.168.1.1/hook", "Webhook 不能指向内网地址"},
      {"https://255.255.255.255/hook", "Webhook 不能指向内网地址"},
      {"https://224.0.0.1/hook", "Webhook 不能指向内网地址"},
      {"https://198.18.0.1/hook", "Webhook 不能指向内网地址"},
      {"https://[::1]/hook", "Webhook 不能指向内网地址"},
      {"https://[::]/hook", "Webhook 不能指向内网地址"},
      {"https://[fd00::1]/hook", "Webhook 不能指向内网地址"},
      {"https://[fe80::1]/hook", "Webhook 不能指向内网地址"},
      {"https://[::ffff:127.0.0.1]/hook", "Webhook 不能指向内网地址"},
      {"https://[::ffff:10.0.0.1]/hook", "Webhook 不能指向内网地址"},
      {"https://[64:ff9b::a00:1]/hook", "Webhook 不能指向内网地址"},
      {"https://[2002:c0a8:101::1]/hook", "Webhook 不能指向内网地址"},
      {"https://[ff02::1]/hook", "Webhook 不能指向内网地址"},
      {"https://[2606:4700::1111]/hook", nullptr},
      {"https://[::ffff:8.8.8.8]/hook", nullptr},
      // control characters are refused, not dropped or encoded; around the address they are blanks
      {"https://hooks.example.test/hook\r\nX-Injected: 1", "Webhook 地址含有控制字符"},
      {"https://hooks.example.test/a\tb", "Webhook 地址含有控制字符"},
      {"https://hooks.exa\x01mple.test/hook", "Webhook 地址含有控制字符"},
      {"https://hooks.example.test/hook\x7f", "Webhook 地址含有控制字符"},
      {"https://hooks.example.test/hook\r\n", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    auto r = validate_webhook_url(c.address);
    if (c.refusal) {
      ASSERT_FALSE(r.ok()) << r.value();
      // The exact text is compared, so a row also fixes which rule speaks when it is refused.
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
  // The accepted value is the normalized address: the host in lower case, the default port 443
  // dropped and the inner blank encoded as %20. Only blanks are encoded this way; the control
  // characters in the table are refused instead.
  EXPECT_EQ(validate_webhook_url("https://Open.Feishu.cn:443/hook/a b").value(),
            "https://open.feishu.cn/hook/a%20b");
}

TEST(PushAddress, TelegramTargetTable) {
  // The trailing slash is there to show that the joined address below has only one slash before
  // "bot".
  const std::optional<std::string> base = "https://bot.mock.test/";
  struct Case {
    std::string token, chat;
    const char *refusal;
  };
  // A chat may be an @name or a number, including a negative one. The row "123 abc" with "#room"
  // has both parts wrong and reports the token, so the token is judged before the chat.
  const Case cases[] = {
      {"123:AA_bb-c", "@my_channel", nullptr},
      {"123:abc", "-100123", nullptr},
      {"", "1", "飞机群需要 Bot Token 和 Chat ID"},
      {"123:abc", "  ", "飞机群需要 Bot Token 和 Chat ID"},
      {std::string(201, 'a'), "1", "Bot Token 格式不正确"},
      {"123 abc", "#room", "Bot Token 格式不正确"},
      {"123/abc", "1", "Bot Token 格式不正确"},
      {"123:abc", "#room", "Chat ID 格式不正确"},
      {"123:abc", std::string(81, '1'), "Chat ID 格式不正确"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.token + " / " + c.chat);
    auto r = validate_telegram_target(c.token, c.chat, "hi", base);
    if (c.refusal) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
    }
  }
  // Token and chat are both trimmed before they go into the path and the body.
  auto ok = validate_telegram_target(" 123:abc ", " @ch ", "hi", base).value();
  EXPECT_EQ(ok.url, "https://bot.mock.test/bot123:abc/sendMessage");
  EXPECT_EQ(ok.body, json({{"chat_id", "@ch"}, {"text", "hi"}, {"disable_web_page_preview", true}}));
  // The Bot API's address is a setting; without one (or without https) nothing is sent.
  EXPECT_EQ(validate_telegram_target("1:a", "1", "hi", std::nullopt).error(),
            "飞机群接口地址未设置或不是 https（telegram.api_base）");
  EXPECT_EQ(validate_telegram_target("1:a", "1", "hi", std::string("http://bot.mock.test")).error(),
            "飞机群接口地址未设置或不是 https（telegram.api_base）");
  // A line break in the setting is refused, not dropped.
  EXPECT_EQ(validate_telegram_target("1:a", "1", "hi", std::string("https://bot.mock.test/\nx")).error(),
            "飞机群接口地址含有控制字符（telegram.api_base）");
}

// ------------------------------------------------------------------ reply rules

TEST(PushReply, JudgedInOrder) {
  struct Case {
    const char *body;
    const char *problem;  // nullptr: delivered
  };
  // A body that is not a JSON object counts as delivered. Within an object, only whole numbers
  // count as codes: the errcode 1.5 is passed over and "code" decides, and the text "7" is no code
  // at all. An errcode of 0 does not end the check, since "ok": false can still fail it. A "msg"
  // that is present but not text leaves the message out; "message" is not tried in its place.
  const Case cases[] = {
      {"ok", nullptr},
      {"", nullptr},
      {R"({"errcode":0,"errmsg":"ok"})", nullptr},
      {R"({"errcode":310000,"errmsg":"keywords not in content"})",
       "lark errcode 310000 keywords not in content"},
      {R"({"errcode":93000})", "lark errcode 93000"},
      {R"({"errcode":1.5,"code":19024,"msg":"Key Words Not Found"})", "lark code 19024 Key Words Not Found"},
      {R"({"code":9499,"message":"bad"})", "lark code 9499 bad"},
      {R"({"code":9499,"msg":7,"message":"bad"})", "lark code 9499"},
      {R"({"StatusCode":1,"StatusMessage":"fail "})", "lark StatusCode 1 fail"},
      {R"({"errcode":0,"ok":false})", "lark 发送失败"},
      {R"({"ok":false,"description":"Bad Request: chat not found"})", "lark Bad Request: chat not found"},
      {R"({"ok":true,"code":"7"})", nullptr},
      {R"([1])", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    // The channel name is only the prefix of the problem text here; the rows cover the reply
    // fields of several services under the one name.
    auto problem = check_push_reply("lark", c.body);
    if (c.problem)
      EXPECT_EQ(problem, std::optional<std::string>(c.problem));
    else
      EXPECT_FALSE(problem);
  }
}

// ------------------------------------------------------------------ at the service

struct Hooks : ::testing::Test {
  // TLS is on because a webhook address that is not https is refused before anything is sent.
  MockHttpServer hooks{MockHttpServer::Tls::On, "hooks.mock.test"};
  MockHttpServer bot{MockHttpServer::Tls::On, "bot.mock.test"};
  // Takes pointers to both mocks, so they must be declared before it and destroyed after it.
  ScopedHttpsSettings https{{&hooks, &bot}};
  // Built from the running mock's own address with a trailing slash, so the telegram tests go
  // through the same joining of base and token as a configured base.
  ScopedSetting api{"telegram.api_base", bot.url("/")};
  // The mocks live on 127.0.0.1, which a send otherwise refuses to connect to.
  testing::ScopedLoopbackExemption exempt{{hooks.port(), bot.port()}};
  // Default replies that count as delivered on both services. Tests that need another outcome
  // register further paths and point the request there.
  void SetUp() override {
    hooks.reply("POST", "/hook/secret-path-123", 200, R"({"errcode":0})");
    bot.reply("POST", "/bot123:tok_en/sendMessage", 200, R"({"ok":true})");
  }
  // Fills the fields of every channel at once, so a test changes only what it is about. Fields
  // that a channel does not use have to be ignored: wecom is given a keyword too, and its body
  // must not show it.
  PushSendRequest to(const std::string &channel, const std::string &text) {
    PushSendRequest r;
    r.channel = channel;
    r.text = text;
    r.webhook = hooks.url("/hook/secret-path-123");
    r.keyword = "告警";
    r.bot_token = "123:tok_en";
    r.chat_id = "@room";
    return r;
  }
  // Runs the complete send, so the text, address and reply rules all apply in their real order.
  Result<std::string> send(const PushSendRequest &r) {
    return run_push_send(r, nullptr, std::chrono::seconds(3));
  }
};

TEST_F(Hooks, EachChannelsBody) {
  struct Case {
    const char *channel;
    json body;
  };
  // Channel names are trimmed and compared without regard to case. Lark and Feishu share one body,
  // which differs from the others in "msg_type" against "msgtype" and in its nesting. The keyword
  // goes in front for Lark, Feishu and DingTalk, but not for wecom.
  const Case cases[] = {
      {" Lark ", {{"msg_type", "text"}, {"content", {{"text", "告警\n价格突破"}}}}},
      {"FEISHU", {{"msg_type", "text"}, {"content", {{"text", "告警\n价格突破"}}}}},
      {"dingtalk", {{"msgtype", "text"}, {"text", {{"content", "告警\n价格突破"}}}}},
      {"wecom", {{"msgtype", "text"}, {"text", {{"content", "价格突破"}}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(error_of(send(to(c.channel, "  价格突破 "))), "(ok) ok");
    // The mock keeps the requests of earlier rows, so the last one belongs to this row. The ASSERT
    // below matters because back() on an empty list is undefined.
    auto seen = hooks.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().path, "/hook/secret-path-123");
    EXPECT_EQ(seen.back().header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(seen.back().body), c.body);
  }
  // Telegram goes to the other mock and gets its text without the keyword, although the request
  // carries one.
  EXPECT_EQ(error_of(send(to("telegram", "价格突破"))), "(ok) ok");
  auto seen = bot.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/bot123:tok_en/sendMessage");
  EXPECT_EQ(json::parse(seen[0].body),
            json({{"chat_id", "@room"}, {"text", "价格突破"}, {"disable_web_page_preview", true}}));
}

TEST_F(Hooks, ChannelAndTextComeFirstAndLongTextsAreCut) {
  // Channel and text are both wrong here; the channel is reported, so it is checked first.
  EXPECT_EQ(error_of(send(to("slack", ""))), "未知推送渠道");
  // A text of blanks and line breaks is empty once trimmed.
  EXPECT_EQ(error_of(send(to("lark", " \n "))), "推送正文为空");
  // Both refusals come before any request leaves.
  EXPECT_EQ(hooks.request_count(), 0u);

  // 3501 characters become 3500 and "…"; the keyword comes after the cut, so Lark gets more.
  EXPECT_EQ(error_of(send(to("wecom", repeat("涨", 3501)))), "(ok) ok");
  EXPECT_EQ(json::parse(hooks.requests().back().body)["text"]["content"], repeat("涨", 3500) + "…");
  EXPECT_EQ(error_of(send(to("lark", repeat("涨", 3500)))), "(ok) ok");
  // 3500 characters are exactly at the limit and stay whole; the keyword and its line break then
  // bring the message to 3503.
  EXPECT_EQ(json::parse(hooks.requests().back().body)["content"]["text"], "告警\n" + repeat("涨", 3500));
  EXPECT_EQ(error_of(send(to("telegram", repeat("涨", 3501)))), "(ok) ok");
  EXPECT_EQ(json::parse(bot.requests().back().body)["text"], repeat("涨", 3500) + "…");
}

TEST_F(Hooks, ReplyRulesAtTheService) {
  hooks.reply("POST", "/hook/refused", 200, R"({"errcode":310000,"errmsg":"keywords not in content"})");
  hooks.reply("POST", "/hook/plain", 200, "success", "text/plain");
  hooks.reply("POST", "/hook/missing", 404, std::string(300, 'x'), "text/plain");
  PushSendRequest r = to("Lark", "hi");
  r.webhook = hooks.url("/hook/refused");
  // HTTP 200 alone is not a delivery: the errcode in the body turns it into a failure.
  EXPECT_EQ(error_of(send(r)), "lark errcode 310000 keywords not in content");
  r.webhook = hooks.url("/hook/plain");
  EXPECT_EQ(error_of(send(r)), "(ok) ok");
  r.webhook = hooks.url("/hook/missing");
  // For a failing status the body is quoted after the status line, cut to 240 characters plus the
  // ellipsis; the service sent 300.
  EXPECT_EQ(error_of(send(r)), "HTTP 404 Not Found: " + std::string(240, 'x') + "…");
}

TEST_F(Hooks, RedirectsAreNotFollowedAndRepliesAreCapped) {
  // The redirect points at the path that answers with errcode 0, and a 307 keeps the method and
  // body, so following it would read as a success.
  hooks.raw().Post("/hook/moved", [](const httplib::Request &, httplib::Response &res) {
    res.set_redirect("https://hooks.mock.test/hook/secret-path-123", 307);
  });
  // This reply reports errcode 5. If it were read in full the send would fail, so a success below
  // shows that the size cap took effect.
  hooks.reply("POST", "/hook/huge", 200, R"({"errcode":5,"errmsg":")" + std::string(200'000, 'x') + "\"}");
  PushSendRequest r = to("wecom", "hi");
  r.webhook = hooks.url("/hook/moved");
  // The redirect is reported like any other failing status; nothing follows the colon because the
  // body is empty.
  EXPECT_EQ(error_of(send(r)), "HTTP 307 Temporary Redirect: ");
  // The single request is the redirected POST itself; a second would mean that the redirect was
  // followed.
  EXPECT_EQ(hooks.request_count(), 1u);
  // An unreadable (over-long) reply counts as an empty one.
  r.webhook = hooks.url("/hook/huge");
  EXPECT_EQ(error_of(send(r)), "(ok) ok");
}

TEST_F(Hooks, SecretsNeverReachAnErrorText) {
  // The service echoes the address it was called on; the path and the token are blanked out.
  hooks.raw().Post("/hook/echo-path-999", [](const httplib::Request &req, httplib::Response &res) {
    // A failing status makes the body part of the error text, the first way an echoed address
    // could get into it.
    res.status = 400;
    res.set_content("bad hook " + req.path, "text/plain");
  });
  bot.raw().Post("/bot999:SECRET_tok/sendMessage", [](const httplib::Request &req, httplib::Response &res) {
    // The second way: the status is 200 and the echo comes in the description, which the reply
    // rules quote.
    res.set_content(R"({"ok":false,"description":"token )" + req.path + R"( revoked"})", "application/json");
  });
  testing::StderrCapture err;  // nothing is logged either
  PushSendRequest r = to("wecom", "hi");
  r.webhook = hooks.url("/hook/echo-path-999");
  std::string text = error_of(send(r));
  EXPECT_EQ(text.find("echo-path-999"), std::string::npos) << text;
  // rfind with position 0 tests for a prefix. Only the start is fixed, which shows that the
  // service's words still get through while the echoed path is gone.
  EXPECT_EQ(text.rfind("HTTP 400 Bad Request: bad hook ", 0), 0u) << text;
  // Starts again from the full defaults, so the webhook of the first half is not carried over.
  r = to("telegram", "hi");
  r.bot_token = "999:SECRET_tok";
  text = error_of(send(r));
  EXPECT_EQ(text.find("SECRET_tok"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("telegram token ", 0), 0u) << text;
  // The capture spans both sends, so one look at the end covers each of them.
  EXPECT_EQ(err.text().find("SECRET_tok"), std::string::npos);
  EXPECT_EQ(err.text().find("echo-path-999"), std::string::npos);
}

TEST_F(Hooks, SendFailureText) {
  // A public service that refuses the connection, played by an exempted loopback port.
  testing::RefusingPort closed;
  testing::ScopedLoopbackExemption public_service({closed.port()});
  // The entry has the form name:port:address, so this host name leads to the closed loopback port
  // without a DNS lookup.
  ScopedSetting resolve("http.resolve", "gone.mock.test:" + std::to_string(closed.port()) + ":127.0.0.1");
  PushSendRequest r = to("wecom", "hi");
  r.webhook = "https://gone.mock.test:" + std::to_string(closed.port()) + "/hook/secret-path-123";
  std::string text = error_of(send(r));
  // Only the start is compared, because the rest depends on how the connection failed.
  EXPECT_EQ(text.rfind("请求失败: connect failed: ", 0), 0u) << text;
  EXPECT_EQ(text.find("secret-path-123"), std::string::npos) << text;
}

// ------------------------------------------------------------------ internal addresses behind names

// No exemption here: every loopback address is refused, as in the application.
TEST(PushInternal, NamesThatResolveInsideAreRefusedWithoutConnecting) {
  // Tells whether the row's target port accepts connections. The refusal has to be the same either
  // way, so the error text does not tell an open port from a closed one.
  enum class Listening { Yes, No };
  struct Case {
    const char *name, *channel;
    std::string webhook, api_base, resolve;  // PORT stands for the port of the row's target
    Listening listening;
    const char *refusal;
  };
  const char *kWebhookRefusal = "Webhook 不能指向内网地址";
  const char *kBotRefusal = "飞机群接口地址不能指向内网地址（telegram.api_base）";
  // Each host name looks public and turns internal only through the resolve setting, so checking
  // the address text alone would let it pass. The second row repeats the first with a closed port:
  // a real connection attempt would give a connect error there instead of the refusal. The last
  // row also resolves to loopback, but the control character is reported, so the address text is
  // judged before the name is resolved.
  const Case cases[] = {
      {"webhook name overridden to loopback, something listening", "wecom",
       "https://hooks.example.test:PORT/hook/k", "", "hooks.example.test:PORT:127.0.0.1", Listening::Yes,
       kWebhookRefusal},
      {"the same with nothing listening reads the same", "wecom",
       "https://hooks.example.test:PORT/hook/k", "", "hooks.example.test:PORT:127.0.0.1", Listening::No,
       kWebhookRefusal},
      {"lark webhook name overridden to mapped loopback", "lark",
       "https://hooks.example.test:PORT/hook/k", "", "hooks.example.test:PORT:[::ffff:127.0.0.1]",
       Listening::Yes, kWebhookRefusal},
      {"telegram api base overridden to loopback", "telegram", "", "https://bot.example.test:PORT",
       "bot.example.test:PORT:127.0.0.1", Listening::Yes, kBotRefusal},
      {"telegram api base, nothing listening", "telegram", "", "https://bot.example.test:PORT",
       "bot.example.test:PORT:127.0.0.1", Listening::No, kBotRefusal},
      {"telegram api base written as loopback", "telegram", "", "https://127.0.0.1:PORT", "", Listening::Yes,
       kBotRefusal},
      {"webhook with a line break inside", "dingtalk",
       "https://hooks.example.test:PORT/hook\r\nX-Injected: 1", "", "hooks.example.test:PORT:127.0.0.1",
       Listening::Yes, "Webhook 地址含有控制字符"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Both ports exist for each row, and only the one the row asks for is put into its addresses.
    testing::ConnectionCounter listener;
    testing::RefusingPort closed;
    const int port = c.listening == Listening::Yes ? listener.port() : closed.port();
    // PORT is replaced here, in the API base and in the webhook alike. The three must agree, since
    // a resolve entry applies to one name and port.
    ScopedSetting resolve("http.resolve", testing::with_port(c.resolve, port));
    ScopedSetting api("telegram.api_base", testing::with_port(c.api_base, port));
    PushSendRequest r;
    r.channel = c.channel;
    r.text = "hi";
    r.webhook = testing::with_port(c.webhook, port);
    r.bot_token = "123:tok_en";
    r.chat_id = "@room";
    EXPECT_EQ(error_of(run_push_send(r, nullptr, std::chrono::seconds(3))), c.refusal);
    // The right refusal text is not enough by itself: the listener must also have seen no
    // connection, so the refusal came before connecting.
    EXPECT_EQ(listener.connections(), 0);
  }
}

TEST_F(Hooks, CommandTakesObjectOrArray) {
  testing::TestApp t;
  // The array form gives the fields by position: channel, text and webhook, then null for the
  // three that this channel does not need.
  auto answer = testing::call_command(
      t.app, prepare_push_webhook_send,
      {{"request", {"wecom", "hi", hooks.url("/hook/secret-path-123"), nullptr, nullptr, nullptr}}});
  EXPECT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, "ok");
  // In the object form a missing required field is named, together with the argument and the
  // command. Leaving out the whole request gives a different message, checked next.
  EXPECT_EQ(testing::call_command(t.app, prepare_push_webhook_send, {{"request", {{"text", "hi"}}}}).error(),
            "invalid args `request` for command `push_webhook_send`: missing field `channel`");
  EXPECT_EQ(testing::call_command(t.app, prepare_push_webhook_send, json::object()).error(),
            "command push_webhook_send missing required key request");
}

}  // namespace
}  // namespace zolt::assist
