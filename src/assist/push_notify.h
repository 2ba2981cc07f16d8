// The pieces of a bot-webhook delivery that need no network: channel bodies, text rules, address
// checks and the judging of a channel's reply.
#pragma once

#include "app/json.h"
#include "base/result.h"
#include "platform/ip_address.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::assist {

inline constexpr std::size_t kPushTextLimit = 3500;    // characters
inline constexpr std::size_t kPushReplyExcerpt = 240;  // characters

// Trimmed; more than n characters become the first n and "…".
std::string truncate_with_ellipsis(std::string_view text, std::size_t n);
// The keyword, a line feed and the text, unless the keyword is blank or already in the text.
std::string ensure_push_keyword(std::string_view keyword, const std::string &text);
// wecom and dingtalk: {"msgtype":"text","text":{"content":T}}; every other: the lark form.
json build_push_body(std::string_view channel, const std::string &text);

// The address to post to (its normal form), or the refusal's text.
Result<std::string> validate_webhook_url(std::string_view text);
// Loopback, private, link-local, shared, reserved, documentation and multicast ranges, and IPv6
// forms that embed such an IPv4 address: the HTTP layer's table, which also checks every address
// a webhook or Telegram send actually connects to.
using platform::is_internal_address;

struct TelegramTarget {
  std::string url;
  json body;
};
// `api_base` is the Bot API's https address (a setting).
Result<TelegramTarget> validate_telegram_target(
    std::string_view token, std::string_view chat_id, const std::string &text,
    const std::optional<std::string> &api_base);

// nullopt when a 2xx reply counts as delivered, else the reason in the channel's words.
std::optional<std::string> check_push_reply(std::string_view channel, const std::string &body);

}  // namespace zolt::assist
