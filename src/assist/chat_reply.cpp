/*
 * Turns a ChatCall into a request ready to post, and turns what comes back into text for the user.
 * build_chat_request trims and checks the fields, then asks effective_temperature for the value
 * that goes in the body. On the way back, extract_chat_reply reads parsed JSON and
 * describe_ai_error words a failed send. They share no state.
 */
#include "assist/chat_reply.h"

#include "app/unicode_text.h"

#include <algorithm>

namespace zolt::assist {

// The prefix test ignores ASCII case but not leading blanks, so the caller trims first: "Kimi-K2"
// gives 1.0.
double effective_temperature(std::string_view trimmed_model, double temperature) {
  // These models accept only 1.0 and refuse the call otherwise.
  if (text::ascii_lower(trimmed_model).rfind("kimi-k", 0) == 0) return 1.0;
  return std::clamp(temperature, 0.0, 2.0);
}

Result<ChatRequest> build_chat_request(const ChatCall &call) {
  std::string base = text::trim(call.base_url);
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  if (base.rfind("https://", 0) != 0 && base.rfind("http://", 0) != 0)
    return Failure{"接口地址需要以 http:// 或 https:// 开头"};
  std::string key = text::trim(call.api_key);
  if (key.empty()) return Failure{"请先填写 API Key"};
  std::string model = text::trim(call.model);
  if (model.empty()) return Failure{"请先填写模型名"};
  if (!call.messages.is_array() || call.messages.empty() || call.messages.size() > 24)
    return Failure{"对话内容为空或过长"};
  ChatRequest out;
  out.url = base + "/chat/completions";
  out.bearer_key = key;
  out.body = {{"model", model},
              {"temperature", effective_temperature(model, call.temperature)},
              {"messages", call.messages}};
  return out;
}

std::string describe_ai_error(std::string_view url, std::string_view error_text) {
  const std::string subject = url.find("moonshot") != std::string_view::npos ? "Kimi" : "模型接口";
  const std::string lower = text::ascii_lower(error_text);
  // The timeout marks are tried first, so a text that also mentions revocation gets the timeout
  // wording.
  if (error_text.find("10060") != std::string_view::npos ||
      error_text.find("没有正确答复") != std::string_view::npos ||
      lower.find("timed out") != std::string::npos)
    return "连不上" + subject +
           "：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key 或模型名的问题。请再发一次。";
  if (lower.find("revocation") != std::string::npos || error_text.find("80092013") != std::string_view::npos)
    return "连不上" + subject + "：Windows 校验证书吊销时离线。地址是对的。请再发一次。";
  return "请求失败：" + std::string(error_text);
}

std::optional<std::string> extract_chat_reply(const json &reply) {
  if (!reply.is_object()) return std::nullopt;
  auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty()) return std::nullopt;
  const json &first = (*choices)[0];
  if (!first.is_object()) return std::nullopt;
  auto message = first.find("message");
  if (message == first.end() || !message->is_object()) return std::nullopt;
  auto content = message->find("content");
  if (content == message->end()) return std::nullopt;
  // A plain string is returned even when empty. An array is joined without separators, skipping
  // parts that have no text: ["a", {"text": "b"}] gives "ab".
  if (content->is_string()) return content->get<std::string>();
  if (!content->is_array()) return std::nullopt;
  std::string joined;
  for (const json &part : *content) {
    if (part.is_string()) {
      joined += part.get<std::string>();
    } else if (part.is_object()) {
      auto t = part.find("text");
      if (t != part.end() && t->is_string()) joined += t->get<std::string>();
    }
  }
  // Unlike an empty string, an array that yields no text counts as no reply.
  if (joined.empty()) return std::nullopt;
  return joined;
}

}  // namespace zolt::assist
