// ai_chat_complete: one conversation sent to the chat-completion service the user chose.
#pragma once

#include "app/command.h"
#include "assist/chat_reply.h"

#include <chrono>
#include <functional>

namespace zolt::assist {

struct ChatLimits {
  std::chrono::milliseconds connect_timeout{8'000};
  std::chrono::milliseconds total_timeout{90'000};
  std::chrono::milliseconds retry_pause{600};
  int attempts = 3;
};

Result<ChatCall> decode_chat_call(const json &args);

// ai_chat_complete_sealed: the same call with the key read from the secret store by name.
struct SealedChatCall {
  ChatCall call;  // api_key stays empty until the body reads the secret
  std::string key_name;
};
// keyName must name a chat key ("ai.key.<model>" or "ai.relay.<model>"), else kBadSecretName:
// no other secret is ever sent to a chat service.
Result<SealedChatCall> decode_sealed_chat_call(const json &args);
// The whole call, blocking: the reply text or the error text. `keep_going` false ends it early.
Result<std::string> run_chat_call(const ChatCall &call, const ChatLimits &limits,
                                  const std::function<bool()> &keep_going);
Prepared prepare_ai_chat_complete(AppContext &app, const json &args);
Prepared prepare_ai_chat_complete_sealed(AppContext &app, const json &args);

}  // namespace zolt::assist
