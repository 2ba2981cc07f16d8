// ai_chat_complete_sealed and push_webhook_send_sealed: the plain commands with the key, webhook or
// token read from the secret store, and error texts that never carry one of them or an address.
#include "assist/secret_store.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "fakes/stderr_capture.h"
#include "secret_fixture.h"

#include <gtest/gtest.h>

namespace zolt::assist {
namespace {

using testing::MockHttpServer;
using testing::ScopedSetting;

// Runs the two sealed commands through a TestApp against loopback mock servers and compares the
// answer, and what reached the servers, with exact texts. A test puts its values into a per-test
// secret store with secret_put, calls a command that names a key or a channel, and flattens the
// answer to one string with text_of. The chat tests make a server of their own; the push tests
// share two TLS servers and the settings that lead to them. Secrets have to be stored before the
// call, because the command looks them up while it runs.
const char *kOkReply = R"({"choices":[{"message":{"role":"assistant","content":"你好"}}]})";

// The base class members are constructed before t, so the app is built with the temporary vault
// folder and key file settings already in place.
class SealedTest : public testing::SecretStoreTest {
 protected:
  testing::TestApp t;
  testing::CommandAnswer call(const char *name, const json &args) { return testing::call_command(t.app, name, args); }
  // A string answer keeps its JSON quotes, as in (ok) "你好". One comparison then covers outcome and
  // text, and an unexpected success shows its value in the failure message.
  static std::string text_of(const testing::CommandAnswer &a) { return a.ok ? "(ok) " + a.value.dump() : a.error(); }
};

// ------------------------------------------------------------------ chat

json chat_args(const std::string &base, const std::string &key_name) {
  // The padded model and the temperature 3.5 are there to be normalised: the body checked in
  // ChatSendsTheStoredKeyAsBearer has "gpt-x" and 2.0.
  return {{"baseUrl", base},
          {"keyName", key_name},
          {"model", " gpt-x "},
          {"temperature", 3.5},
          {"messages", {{{"role", "user"}, {"content", "看图"}}}}};
}

TEST_F(SealedTest, ChatSendsTheStoredKeyAsBearer) {
  MockHttpServer service;
  service.reply("POST", "/v1/chat/completions", 200, kOkReply);
  ASSERT_TRUE(secret_put("ai.key.gpt-x", "sk-sealed-key-123").ok());
  // This base ends in a slash and the one in the second call does not; both have to arrive at
  // /v1/chat/completions.
  auto answer = call("ai_chat_complete_sealed", chat_args(service.url("/v1/"), "ai.key.gpt-x"));
  EXPECT_EQ(text_of(answer), "(ok) \"你好\"");
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/chat/completions");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-sealed-key-123");
  // The rest of the request is the plain command's.
  EXPECT_EQ(json::parse(seen[0].body),
            json({{"model", "gpt-x"}, {"temperature", 2.0}, {"messages", {{{"role", "user"}, {"content", "看图"}}}}}));

  ASSERT_TRUE(secret_put("ai.relay.本机", "sk-relay-key-456").ok());
  EXPECT_EQ(text_of(call("ai_chat_complete_sealed", chat_args(service.url("/v1"), "ai.relay.本机"))), "(ok) \"你好\"");
  EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer sk-relay-key-456");
}

TEST_F(SealedTest, ChatChecksAndRefusals) {
  MockHttpServer service;
  service.reply("POST", "/v1/chat/completions", 200, kOkReply);
  // Erasing keyName from otherwise complete arguments leaves the missing key as the sole reason
  // for the refusal.
  json no_key_name = chat_args(service.url("/v1"), "");
  no_key_name.erase("keyName");
  struct Case {
    const char *name;
    json args;
    const char *error;
  };
  // ai.key.gpt-x is never stored in this test, so the ftp row has two things wrong with it, and
  // its error shows which check runs first.
  const Case cases[] = {
      {"no stored key", chat_args(service.url("/v1"), "ai.key.gpt-x"), "请先填写 API Key"},
      {"the address check still comes first", chat_args("ftp://x/v1", "ai.key.gpt-x"),
       "接口地址需要以 http:// 或 https:// 开头"},
      // Only chat keys go to a chat service.
      {"the bot token is no chat key", chat_args(service.url("/v1"), "push.telegram.token"), "密钥名称无效"},
      {"a webhook is no chat key", chat_args(service.url("/v1"), "push.webhook.lark"), "密钥名称无效"},
      {"no model part", chat_args(service.url("/v1"), "ai.key."), "密钥名称无效"},
      {"keyName missing", no_key_name, "command ai_chat_complete_sealed missing required key keyName"},
  };
  // Both push names hold a value, so their rows fail on the name family; an absent secret would
  // give the first row's text instead.
  ASSERT_TRUE(secret_put("push.telegram.token", "123456:tok_en_secret").ok());
  ASSERT_TRUE(secret_put("push.webhook.lark", "https://hooks.example.test/hook/abc").ok());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(call("ai_chat_complete_sealed", c.args)), c.error);
  }
  EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(SealedTest, ChatErrorTextsNeverCarryTheKey) {
  MockHttpServer service;
  // The 401 body repeats the Authorization header it received, and the command quotes that body in
  // its error. The expected text keeps "Bearer " and has *** where the key stood.
  service.raw().Post("/v1/chat/completions", [](const httplib::Request &req, httplib::Response &res) {
    res.status = 401;
    res.set_content("bad key: " + req.get_header_value("Authorization"), "text/plain");
  });
  ASSERT_TRUE(secret_put("ai.key.gpt-x", "sk-sealed-key-123").ok());
  // Capturing starts before the call so that trace lines written during it are searched too. The
  // search is for the key's first part, so a key cut short after it is also found.
  testing::StderrCapture err;
  EXPECT_EQ(text_of(call("ai_chat_complete_sealed", chat_args(service.url("/v1"), "ai.key.gpt-x"))),
            "模型接口 401 Unauthorized：bad key: Bearer ***");
  EXPECT_EQ(err.text().find("sk-sealed"), std::string::npos);
}

// ------------------------------------------------------------------ webhooks and Telegram

class SealedPushTest : public SealedTest {
 protected:
  // Member order matters: https, api and exempt take addresses, a URL and ports from hooks and
  // bot, so the servers come first. Destruction runs backwards, which ends the settings before the
  // servers.
  MockHttpServer hooks{MockHttpServer::Tls::On, "hooks.mock.test"};
  MockHttpServer bot{MockHttpServer::Tls::On, "bot.mock.test"};
  testing::ScopedHttpsSettings https{{&hooks, &bot}};
  ScopedSetting api{"telegram.api_base", bot.url("/")};
  testing::ScopedLoopbackExemption exempt{{hooks.port(), bot.port()}};
  void SetUp() override {
    hooks.reply("POST", "/hook/secret-path-123", 200, R"({"errcode":0})");
    bot.reply("POST", "/bot123:tok_en/sendMessage", 200, R"({"ok":true})");
  }
  testing::CommandAnswer send(const json &request) { return call("push_webhook_send_sealed", {{"request", request}}); }
};

TEST_F(SealedPushTest, DeliversWithTheStoredWebhookOrToken) {
  // WeCom and Lark share one address here, so the different bodies checked below can come only
  // from the channel.
  ASSERT_TRUE(secret_put("push.webhook.wecom", hooks.url("/hook/secret-path-123")).ok());
  ASSERT_TRUE(secret_put("push.webhook.lark", hooks.url("/hook/secret-path-123")).ok());
  ASSERT_TRUE(secret_put("push.telegram.token", "123:tok_en").ok());

  // An address the page sends along is not used: the store's is.
  EXPECT_EQ(text_of(send({{"channel", " WeCom "}, {"text", " 价格突破 "}, {"webhook", "https://elsewhere.test/x"}})),
            "(ok) \"ok\"");
  ASSERT_EQ(hooks.request_count(), 1u);
  EXPECT_EQ(hooks.requests().back().path, "/hook/secret-path-123");
  // " WeCom " still found push.webhook.wecom, and the text lost its outer blanks.
  EXPECT_EQ(json::parse(hooks.requests().back().body), json({{"msgtype", "text"}, {"text", {{"content", "价格突破"}}}}));

  EXPECT_EQ(text_of(send({{"channel", "lark"}, {"text", "价格突破"}, {"keyword", "告警"}})), "(ok) \"ok\"");
  EXPECT_EQ(json::parse(hooks.requests().back().body)["content"]["text"], "告警\n价格突破");

  // The array form, in the order channel, text, keyword, chatId.
  EXPECT_EQ(text_of(send({"telegram", "价格突破", nullptr, "@room"})), "(ok) \"ok\"");
  auto seen = bot.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/bot123:tok_en/sendMessage");
  // The null held the keyword's place in the array; without it "@room" would sit in the keyword's
  // position.
  EXPECT_EQ(json::parse(seen[0].body),
            json({{"chat_id", "@room"}, {"text", "价格突破"}, {"disable_web_page_preview", true}}));
}

TEST_F(SealedPushTest, MissingSecretsAndTheChecksBeforeThem) {
  // secret_put accepts this http address; the refusal comes when it is used to send.
  ASSERT_TRUE(secret_put("push.webhook.wecom", "http://hooks.mock.test/plain-http").ok());
  struct Case {
    const char *name;
    json request;
    const char *error;
  };
  // Nothing is stored for lark, so if the store were read first, the empty text row would answer
  // 请先填写 Webhook instead.
  const Case cases[] = {
      {"no webhook stored", {{"channel", "lark"}, {"text", "hi"}}, "请先填写 Webhook"},
      {"no token stored", {{"channel", "telegram"}, {"text", "hi"}, {"chatId", "@room"}}, "请先填写 Bot Token 和 Chat ID"},
      {"unknown channel before the store", {{"channel", "slack"}, {"text", "hi"}}, "未知推送渠道"},
      {"empty text before the store", {{"channel", "lark"}, {"text", "  "}}, "推送正文为空"},
      {"a stored address is checked like a given one", {{"channel", "wecom"}, {"text", "hi"}},
       "Webhook 只接受 https 地址"},
      {"text missing", {{"channel", "lark"}}, "invalid args `request` for command `push_webhook_send_sealed`: "
                                              "missing field `text`"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(send(c.request)), c.error);
  }
  EXPECT_EQ(hooks.request_count() + bot.request_count(), 0u);
}

TEST_F(SealedPushTest, ErrorTextsNeverCarryTheAddressItsHostOrTheToken) {
  // Nothing listens at the stored webhook: curl's words name the host it could not reach.
  testing::RefusingPort closed;
  testing::ScopedLoopbackExemption public_service({closed.port()});
  // This value applies for the rest of the test, so it has to include the bot's entry as well: the
  // Telegram half below still needs bot.mock.test to lead to the loopback server.
  ScopedSetting resolve("http.resolve", "gone.hooks.test:" + std::to_string(closed.port()) + ":127.0.0.1," +
                                            bot.resolve_entry());
  ASSERT_TRUE(secret_put("push.webhook.dingtalk",
                         "https://gone.hooks.test:" + std::to_string(closed.port()) + "/hook/secret-path-123")
                  .ok());
  testing::StderrCapture err;
  std::string text = text_of(send({{"channel", "dingtalk"}, {"text", "hi"}}));
  // rfind with position 0 is a starts-with check, leaving the rest of curl's wording open. The
  // later search for *** shows that something was masked, not merely absent.
  EXPECT_EQ(text.rfind("请求失败: connect failed: ", 0), 0u) << text;
  EXPECT_EQ(text.find("gone.hooks.test"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret-path-123"), std::string::npos) << text;
  EXPECT_NE(text.find("***"), std::string::npos) << text;

  // The Bot API echoes the token in its description.
  bot.raw().Post("/bot999:SECRET_tok/sendMessage", [](const httplib::Request &req, httplib::Response &res) {
    // req.path is /bot999:SECRET_tok/sendMessage, so the token sits in the middle of the
    // description, and the masked text must keep what surrounds it.
    res.set_content(R"({"ok":false,"description":"token )" + req.path + R"( revoked"})", "application/json");
  });
  ASSERT_TRUE(secret_put("push.telegram.token", "999:SECRET_tok").ok());
  text = text_of(send({{"channel", "telegram"}, {"text", "hi"}, {"chatId", "@room"}}));
  EXPECT_EQ(text, "telegram token /bot***/sendMessage revoked");
  // The capture has been open since before the webhook call, so these two checks cover the trace
  // lines of both sends.
  EXPECT_EQ(err.text().find("SECRET_tok"), std::string::npos);
  EXPECT_EQ(err.text().find("gone.hooks.test"), std::string::npos);
}

}  // namespace
}  // namespace zolt::assist
