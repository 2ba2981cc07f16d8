#include "assist/chat_complete_command.h"

#include "app/network_pool.h"
#include "app/unicode_text.h"
#include "assist/secret_store.h"
#include "platform/master_key.h"
#include "platform/http_client.h"

#include <thread>

namespace zolt::assist {
namespace {

constexpr std::string_view kName = "ai_chat_complete";
constexpr std::string_view kSealedName = "ai_chat_complete_sealed";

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

// Both commands take the same keys in the same order, but for the key: the key itself (apiKey) or
// the name of its secret (keyName), which lands in `key_text`.
Result<ChatCall> decode_call_fields(std::string_view command, std::string_view key_field, const json &args,
                                    std::string &key_text) {
  ArgReader r(command, args);
  ChatCall call;
  auto base = r.text("baseUrl");
  auto key = r.text(key_field);
  auto model = r.text("model");
  auto temperature = r.number("temperature");
  auto messages = r.value("messages");
  if (!r.failed() && !messages->is_array())
    r.reject(invalid_arg(command, "messages", invalid_type(*messages, "a sequence")));
  if (r.failed()) return r.rejection();
  call.base_url = *base;
  key_text = *key;
  call.model = *model;
  call.temperature = *temperature;
  call.messages = std::move(*messages);
  return call;
}

bool is_chat_key_name(std::string_view name) {
  return (name.starts_with("ai.key.") || name.starts_with("ai.relay.")) && valid_secret_name(name);
}

// The one body of both commands; `call` gets its key from `key_for` on the network thread, where
// opening a secret may wait on the keyring.
CommandBody chat_body(AppContext &app, ChatCall call, std::function<std::string()> key_for) {
  return network_body(app, [call = std::move(call), key_for = std::move(key_for)](Responder reply,
                                                                                  const NetworkPool &pool) mutable {
    if (key_for) call.api_key = key_for();
    auto result = run_chat_call(call, ChatLimits{}, [&pool] { return !pool.closing(); });
    platform::wipe_string(call.api_key);
    if (result.ok())
      reply.resolve(result.value());
    else
      reply.reject(result.error());
  });
}

}  // namespace

Result<ChatCall> decode_chat_call(const json &args) {
  std::string key;
  auto call = decode_call_fields(kName, "apiKey", args, key);
  if (!call.ok()) return call;
  call->api_key = std::move(key);
  return call;
}

Result<SealedChatCall> decode_sealed_chat_call(const json &args) {
  std::string key_name;
  auto call = decode_call_fields(kSealedName, "keyName", args, key_name);
  if (!call.ok()) return call.failure();
  if (!is_chat_key_name(key_name)) return Failure{kBadSecretName};
  return SealedChatCall{std::move(call).value(), std::move(key_name)};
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
  return chat_body(app, std::move(decoded).value(), nullptr);
}

Prepared prepare_ai_chat_complete_sealed(AppContext &app, const json &args) {
  auto decoded = decode_sealed_chat_call(args);
  if (!decoded.ok()) return decoded.failure();
  SealedChatCall sealed = std::move(decoded).value();
  // No stored key reads as a blank one: the address check still comes first, then "请先填写 API Key".
  return chat_body(app, std::move(sealed.call),
                   [name = std::move(sealed.key_name)] { return secret_get(name).value_or(""); });
}

}  // namespace zolt::assist
