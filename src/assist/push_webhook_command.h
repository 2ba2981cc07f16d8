// push_webhook_send: one text message to one chat-bot channel (Lark, Feishu, DingTalk, WeCom,
// Telegram).
#pragma once

#include "app/command.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zolt::assist {

struct PushSendRequest {
  std::string channel;
  std::string text;
  std::optional<std::string> webhook, keyword, bot_token, chat_id;
};

inline constexpr std::size_t kPushReplyCap = 64u << 10;  // bytes of a channel's reply read

Result<PushSendRequest> decode_push_send(const json &args);
// The whole delivery, blocking: "ok" or the error text. The Telegram Bot API's address is the
// setting "telegram.api_base".
Result<std::string> run_push_send(
    const PushSendRequest &request, const std::function<bool()> &keep_going,
    std::chrono::milliseconds timeout = std::chrono::seconds(12));
Prepared prepare_push_webhook_send(AppContext &app, const json &args);

}  // namespace zolt::assist
