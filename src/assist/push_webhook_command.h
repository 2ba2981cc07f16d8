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

// Fills in the webhook or the bot token of the channel (trimmed, lower-cased) once the channel and
// the text have passed their checks, or says why it cannot.
using PushCredentials = std::function<Status(const std::string &channel, PushSendRequest &request)>;

Result<PushSendRequest> decode_push_send(const json &args);
// push_webhook_send_sealed: {channel, text, keyword?, chatId?}; webhook and token stay unset.
Result<PushSendRequest> decode_sealed_push_send(const json &args);
// The whole delivery, blocking: "ok" or the error text. The Telegram Bot API's address is the
// setting "telegram.api_base". The webhook address, its host and the bot token never reach the
// error text.
Result<std::string> run_push_send(
    const PushSendRequest &request, const std::function<bool()> &keep_going,
    std::chrono::milliseconds timeout = std::chrono::seconds(12), const PushCredentials &credentials = nullptr);
// The credentials of the secret store: push.webhook.<channel> or push.telegram.token.
Status fill_push_credentials_from_store(const std::string &channel, PushSendRequest &request);
Prepared prepare_push_webhook_send(AppContext &app, const json &args);
Prepared prepare_push_webhook_send_sealed(AppContext &app, const json &args);

}  // namespace zolt::assist
