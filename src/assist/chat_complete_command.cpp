#include "assist/chat_complete_command.h"

#include "app/network_pool.h"
#include "app/unicode_text.h"
#include "platform/http_client.h"

#include <thread>

namespace zolt::assist {
namespace {

constexpr std::string_view kName = "ai_chat_complete";

// A failure before any response: the attempt may be repeated.
bool is_retryable(const platform::HttpResponse &res) {
  if (res.response_received) return false;
  switch (res.error) {
    case platform::HttpError::Connect:
    case platform::HttpError::Timeout:
    case platform::HttpError::Send:
    case platform::HttpError::Receive:
    case platform::HttpError::Tls:
      return true;
    default:
      return false;
  }
}

// The error's own message, then its cause, as "message | cause".
std::string chat_error_text(const platform::HttpResponse &res) {
  const std::string &t = res.error_text;
  auto colon = t.find(": ");
  if (colon == std::string::npos) return t;
  return t.substr(0, colon) + " | " + t.substr(colon + 2);
}

// The key never reaches an error text, whatever a service or library echoes back.
std::string without_key(std::string text, const std::string &key) {
  if (key.size() < 4) return text;
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), "***");
  return text;
}

bool pause(std::chrono::milliseconds span, const std::function<bool()> &keep_going) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (keep_going && !keep_going()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(50), until - std::chrono::steady_clock::now()));
  }
  return true;
}

}  // namespace

Result<ChatCall> decode_chat_call(const json &args) {
  ArgReader r(kName, args);
  ChatCall call;
  auto base = r.text("baseUrl");
  auto key = r.text("apiKey");
  auto model = r.text("model");
  auto temperature = r.number("temperature");
  auto messages = r.value("messages");
  if (!r.failed() && !messages->is_array())
    r.reject(invalid_arg(kName, "messages", invalid_type(*messages, "a sequence")));
  if (r.failed()) return r.rejection();
  call.base_url = *base;
  call.api_key = *key;
  call.model = *model;
  call.temperature = *temperature;
  call.messages = std::move(*messages);
  return call;
}

Result<std::string> run_chat_call(const ChatCall &call, const ChatLimits &limits,
                                  const std::function<bool()> &keep_going) {
  auto failure = [&](std::string text) {
    return Result<std::string>(Failure{without_key(std::move(text), text::trim(call.api_key))});
  };
  auto built = build_chat_request(call);
  if (!built.ok()) return failure(built.error());
  const ChatRequest &req = built.value();

  platform::HttpRequest http;
  http.method = "POST";
  http.url = req.url;
  http.headers = {{"Authorization", "Bearer " + req.bearer_key}, {"Content-Type", "application/json"}};
  http.body = dump_json(req.body);
  http.connect_timeout = limits.connect_timeout;
  http.total_timeout = limits.total_timeout;
  http.keep_going = keep_going;

  platform::HttpResponse res;
  for (int attempt = 1;; ++attempt) {
    res = platform::http_perform(http);
    if (res.transport_ok() || res.response_received) break;
    if (!is_retryable(res) || attempt >= limits.attempts)
      return failure(describe_ai_error(req.url, chat_error_text(res)));
    if (!pause(limits.retry_pause, keep_going))
      return failure(describe_ai_error(req.url, chat_error_text(res)));
  }
  // A response arrived but its body could not be read whole.
  if (!res.transport_ok()) return failure(res.error_text);
  const std::string body = text::lossy_utf8(res.body);
  if (res.status < 200 || res.status > 299)
    return failure("模型接口 " + platform::http_status_text(res.status) + "：" +
                   text::first_chars(body, 240));
  json reply;
  try {
    reply = parse_json(body);
  } catch (const json::exception &e) {
    return failure(e.what());
  }
  if (auto content = extract_chat_reply(reply)) return std::move(*content);
  return failure("模型没有返回文本");
}

Prepared prepare_ai_chat_complete(AppContext &app, const json &args) {
  auto decoded = decode_chat_call(args);
  if (!decoded.ok()) return decoded.failure();
  return network_body(
      app, [call = std::move(decoded).value()](Responder reply, const NetworkPool &pool) {
        auto result = run_chat_call(call, ChatLimits{}, [&pool] { return !pool.closing(); });
        if (result.ok())
          reply.resolve(result.value());
        else
          reply.reject(result.error());
      });
}

}  // namespace zolt::assist
