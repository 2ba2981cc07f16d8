// The pieces of a chat-completion call that need no network: the request checks, the temperature
// rule, the wording of a failed send and the reading of the reply.
#pragma once

#include "app/json.h"
#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace zolt::assist {

struct ChatCall {
  std::string base_url;
  std::string api_key;
  std::string model;
  double temperature = 0;
  json messages = json::array();
};

// What is sent: the address, the bearer key and the JSON body.
struct ChatRequest {
  std::string url;
  std::string bearer_key;
  json body;
};

// The checks in order; the first failing one gives its text.
Result<ChatRequest> build_chat_request(const ChatCall &call);
// 1.0 for the kimi-k models, else the temperature clamped to 0..2.
double effective_temperature(std::string_view trimmed_model, double temperature);
// The user's wording of a failed send, given the request address and the error's text.
std::string describe_ai_error(std::string_view url, std::string_view error_text);
// The reply text of the first choice, or nullopt when it has none.
std::optional<std::string> extract_chat_reply(const json &reply);

}  // namespace zolt::assist
