#include "assist/push_webhook_command.h"

#include "app/network_pool.h"
#include "app/settings.h"
#include "app/unicode_text.h"
#include "assist/push_notify.h"
#include "assist/secret_store.h"
#include "platform/http_client.h"

#include <algorithm>
#include <vector>

namespace zolt::assist {
namespace {

constexpr std::string_view kName = "push_webhook_send";
constexpr std::string_view kSealedName = "push_webhook_send_sealed";

// Webhook addresses and bot tokens are credentials: whatever a library or a channel echoes back,
// they never reach an error text. Longer secrets go first, so an address goes whole before its
// host or path could cut it into pieces that no longer match.
class Redactor {
 public:
  void add(const std::string &secret) {
    if (secret.size() < 4) return;
    auto at = std::find_if(secrets_.begin(), secrets_.end(),
                           [&](const std::string &s) { return s.size() < secret.size(); });
    secrets_.insert(at, secret);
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

Result<PushSendRequest> decode_sealed_push_send(const json &args) {
  ArgReader r(kSealedName, args);
  auto request = r.record<PushSendRequest>("request", [](const json &v) -> Result<PushSendRequest> {
    RecordReader f(v, {"channel", "text", "keyword", "chatId"});
    PushSendRequest out;
    auto channel = f.text("channel");
    auto text = f.text("text");
    auto keyword = f.maybe_text("keyword");
    auto chat = f.maybe_text("chatId");
    if (f.failed()) return Failure{f.reason()};
    out.channel = *channel;
    out.text = *text;
    out.keyword = *keyword;
    out.chat_id = *chat;
    return out;
  });
  if (r.failed()) return r.rejection();
  return std::move(*request);
}

Status fill_push_credentials_from_store(const std::string &channel, PushSendRequest &request) {
  if (channel == "telegram") {
    request.bot_token = secret_get("push.telegram.token");
    if (!request.bot_token) return Failure{"请先填写 Bot Token 和 Chat ID"};
  } else {
    request.webhook = secret_get("push.webhook." + channel);
    if (!request.webhook) return Failure{"请先填写 Webhook"};
  }
  return {};
}

Result<std::string> run_push_send(const PushSendRequest &given, const std::function<bool()> &keep_going,
                                  std::chrono::milliseconds timeout, const PushCredentials &credentials) {
  Redactor redact;
  auto failure = [&](std::string text) { return Result<std::string>(Failure{redact(std::move(text))}); };

  const std::string channel = text::ascii_lower(text::trim(given.channel));
  if (channel != "lark" && channel != "wecom" && channel != "feishu" && channel != "dingtalk" &&
      channel != "telegram")
    return failure("未知推送渠道");
  std::string message = text::trim(given.text);
  if (message.empty()) return failure("推送正文为空");
  if (text::char_count(message) > kPushTextLimit) message = truncate_with_ellipsis(message, kPushTextLimit);
  if (channel == "lark" || channel == "feishu" || channel == "dingtalk")
    message = ensure_push_keyword(given.keyword.value_or(""), message);

  PushSendRequest req = given;
  if (credentials)
    if (Status filled = credentials(channel, req); !filled.ok()) return failure(filled.error());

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
    redact.add(text::trim(req.webhook.value_or("")));
    auto checked = validate_webhook_url(req.webhook.value_or(""));
    if (!checked.ok()) return failure(checked.error());
    url = checked.value();
    body = build_push_body(channel, message);
    if (auto parsed = platform::parse_url(url)) {
      redact.add(url);
      if (parsed->path.size() > 1) redact.add(parsed->path);
      if (parsed->query) redact.add(*parsed->query);
      // curl's own words name the host ("Could not resolve host: ...").
      redact.add(parsed->host);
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

namespace {

// The one body of both commands: the sealed one only adds where the credentials come from.
CommandBody push_body(AppContext &app, PushSendRequest req, PushCredentials credentials) {
  return network_body(app, [req = std::move(req), credentials = std::move(credentials)](
                               Responder reply, const NetworkPool &pool) {
    auto result = run_push_send(req, [&pool] { return !pool.closing(); }, std::chrono::seconds(12), credentials);
    if (result.ok())
      reply.resolve(result.value());
    else
      reply.reject(result.error());
  });
}

}  // namespace

Prepared prepare_push_webhook_send(AppContext &app, const json &args) {
  auto decoded = decode_push_send(args);
  if (!decoded.ok()) return decoded.failure();
  return push_body(app, std::move(decoded).value(), nullptr);
}

Prepared prepare_push_webhook_send_sealed(AppContext &app, const json &args) {
  auto decoded = decode_sealed_push_send(args);
  if (!decoded.ok()) return decoded.failure();
  return push_body(app, std::move(decoded).value(), fill_push_credentials_from_store);
}

}  // namespace zolt::assist
