#include "assist/push_webhook_command.h"

#include "app/network_pool.h"
#include "app/settings.h"
#include "app/unicode_text.h"
#include "assist/push_notify.h"
#include "platform/http_client.h"

#include <vector>

namespace zolt::assist {
namespace {

constexpr std::string_view kName = "push_webhook_send";

// Webhook paths and bot tokens are credentials: whatever a library or a channel echoes back, they
// never reach an error text.
class Redactor {
 public:
  void add(const std::string &secret) {
    if (secret.size() >= 4) secrets_.push_back(secret);
  }
  std::string operator()(std::string text) const {
    for (const auto &s : secrets_)
      for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at))
        text.replace(at, s.size(), "***");
    return text;
  }

 private:
  std::vector<std::string> secrets_;
};

}  // namespace

Result<PushSendRequest> decode_push_send(const json &args) {
  ArgReader r(kName, args);
  return [&]() -> Result<PushSendRequest> {
    auto request =
        r.record<PushSendRequest>("request", [](const json &v) -> Result<PushSendRequest> {
          RecordReader f(v, {"channel", "text", "webhook", "keyword", "botToken", "chatId"});
          PushSendRequest out;
          auto channel = f.text("channel");
          auto text = f.text("text");
          auto webhook = f.maybe_text("webhook");
          auto keyword = f.maybe_text("keyword");
          auto token = f.maybe_text("botToken");
          auto chat = f.maybe_text("chatId");
          if (f.failed()) return Failure{f.reason()};
          out.channel = *channel;
          out.text = *text;
          out.webhook = *webhook;
          out.keyword = *keyword;
          out.bot_token = *token;
          out.chat_id = *chat;
          return out;
        });
    if (r.failed()) return r.rejection();
    return std::move(*request);
  }();
}

Result<std::string> run_push_send(const PushSendRequest &req, const std::function<bool()> &keep_going,
                                  std::chrono::milliseconds timeout) {
  Redactor redact;
  auto failure = [&](std::string text) { return Result<std::string>(Failure{redact(std::move(text))}); };

  const std::string channel = text::ascii_lower(text::trim(req.channel));
  if (channel != "lark" && channel != "wecom" && channel != "feishu" && channel != "dingtalk" &&
      channel != "telegram")
    return failure("未知推送渠道");
  std::string message = text::trim(req.text);
  if (message.empty()) return failure("推送正文为空");
  if (text::char_count(message) > kPushTextLimit) message = truncate_with_ellipsis(message, kPushTextLimit);
  if (channel == "lark" || channel == "feishu" || channel == "dingtalk")
    message = ensure_push_keyword(req.keyword.value_or(""), message);

  std::string url;
  json body;
  if (channel == "telegram") {
    redact.add(text::trim(req.bot_token.value_or("")));
    auto target = validate_telegram_target(req.bot_token.value_or(""), req.chat_id.value_or(""), message,
                                           setting("telegram.api_base"));
    if (!target.ok()) return failure(target.error());
    url = target.value().url;
    body = target.value().body;
  } else {
    auto checked = validate_webhook_url(req.webhook.value_or(""));
    if (!checked.ok()) return failure(checked.error());
    url = checked.value();
    body = build_push_body(channel, message);
    if (auto parsed = platform::parse_url(url)) {
      redact.add(url);
      if (parsed->path.size() > 1) redact.add(parsed->path);
      if (parsed->query) redact.add(*parsed->query);
    }
  }

  platform::HttpRequest http;
  http.method = "POST";
  http.url = url;
  http.headers = {{"Content-Type", "application/json"}};
  http.body = dump_json(body);
  http.connect_timeout = timeout;
  http.total_timeout = timeout;
  http.max_body = kPushReplyCap;
  http.keep_going = keep_going;  // redirects stay off: a webhook answers where it was addressed
  // A public-looking name may still resolve to an internal address (a hosts file, a resolve
  // override, a rebinding name server): the address each connection goes to is checked too.
  http.refuse_internal = true;
  platform::HttpResponse res = platform::http_perform(http);
  // The same words whether or not anything listens there: nothing was sent to find out.
  if (res.error == platform::HttpError::Internal)
    return failure(channel == "telegram" ? "飞机群接口地址不能指向内网地址（telegram.api_base）"
                                         : "Webhook 不能指向内网地址");
  if (!res.transport_ok() && !res.response_received) return failure("请求失败: " + res.error_text);
  // A reply body that cannot be read (cut off, or over the cap) counts as empty.
  const std::string reply = res.transport_ok() ? text::lossy_utf8(res.body) : std::string();
  if (res.status < 200 || res.status > 299)
    return failure("HTTP " + platform::http_status_text(res.status) + ": " +
                   truncate_with_ellipsis(reply, kPushReplyExcerpt));
  if (auto problem = check_push_reply(channel, reply)) return failure(*problem);
  return std::string("ok");
}

Prepared prepare_push_webhook_send(AppContext &app, const json &args) {
  auto decoded = decode_push_send(args);
  if (!decoded.ok()) return decoded.failure();
  return network_body(
      app, [req = std::move(decoded).value()](Responder reply, const NetworkPool &pool) {
        auto result = run_push_send(req, [&pool] { return !pool.closing(); });
        if (result.ok())
          reply.resolve(result.value());
        else
          reply.reject(result.error());
      });
}

}  // namespace zolt::assist
