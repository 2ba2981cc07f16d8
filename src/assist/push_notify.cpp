/*
 * Shapes message text and bodies for chat bots, decides whether a webhook or Telegram target is
 * acceptable, and looks for an error inside a channel's reply. validate_webhook_url parses the
 * address and then judges its host: bracketed hosts go to parse_ip_address, numeric ones to
 * url_ipv4, and a resulting address to is_internal_address. Other names are judged by spelling
 * alone, because nothing is resolved here. The functions share no state, and refusals are returned
 * as text for the user.
 */
#include "assist/push_notify.h"

#include "app/unicode_text.h"
#include "platform/http_client.h"

#include <cstdint>
#include <vector>

namespace zolt::assist {
namespace {

// The size test must come first: for a shorter s the subtraction would wrap and substr would
// throw.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The URL parser would drop line breaks and tabs and encode the rest; an address that holds one
// is a paste gone wrong or a header smuggled in, and is refused rather than quietly mended.
bool has_control_character(std::string_view s) {
  for (char c : s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would be taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// A host whose last label is a number is an IPv4 address in the URL standard's sense (decimal,
// 0x hex or 0-led octal parts; the last part fills the remaining bytes): "127.1", "0x7f.1".
// nullopt: not such a host; an empty address: such a host that is not a valid address.
std::optional<std::optional<platform::IpAddress>> url_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // One trailing dot adds no part: "127.1." is read as "127.1". The size test keeps one part even
  // for an empty host, so back() below is valid.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  // Judges the shape only. "08" passes here and is refused later, when 8 turns out not to be an
  // octal digit; "0x" passes and counts as 0.
  auto numeric = [](std::string_view p) {
    if (p.empty()) return false;
    if (p.size() > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      for (char c : p.substr(2))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      return true;
    }
    for (char c : p)
      if (c < '0' || c > '9') return false;
    return true;
  };
  // The last label alone decides: "1.example" is an ordinary name, while "example.1" is meant as
  // an address and fails in the loop below.
  if (!numeric(parts.back())) return std::nullopt;
  using Result = std::optional<platform::IpAddress>;
  if (parts.size() > 4) return Result{};
  std::vector<std::uint64_t> values;
  for (std::string_view p : parts) {
    if (!numeric(p)) return Result{};
    int base = 10;
    if (p.size() > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p.remove_prefix(2);
    } else if (p.size() > 1 && p[0] == '0') {
      base = 8;
      p.remove_prefix(1);
    }
    std::uint64_t v = 0;
    for (char c : p) {
      int d = std::isdigit(static_cast<unsigned char>(c))
                  ? c - '0'
                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      if (d >= base) return Result{};
      v = v * base + d;
      // Tested after each digit, so v is below 2^32 before the next multiplication and cannot
      // overflow 64 bits, however long the part is.
      if (v > 0xFFFFFFFFull) return Result{};
    }
    values.push_back(v);
  }
  for (std::size_t i = 0; i + 1 < values.size(); ++i)
    if (values[i] > 255) return Result{};
  // For "127.1" there are two values, so 5 - 2 = 3 bytes are left and the last value must be below
  // 2^24. A single value may fill all four bytes.
  const int rest_bytes = 5 - static_cast<int>(values.size());
  if (values.back() >= (1ull << (8 * rest_bytes))) return Result{};
  std::uint64_t addr = values.back();
  // Each leading value takes its own byte from the top: "127.1" gives (127 << 24) + 1 =
  // 0x7F000001, written out below as 127.0.0.1.
  for (std::size_t i = 0; i + 1 < values.size(); ++i)
    addr += values[i] << (8 * (3 - i));
  platform::IpAddress ip;
  for (int i = 0; i < 4; ++i)
    ip.bytes[i] = static_cast<unsigned char>(addr >> (8 * (3 - i)));
  return Result{ip};
}

std::optional<std::int64_t> whole_number(const json &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // is_number_integer is also true for unsigned numbers, so these are handled apart: one above
  // INT64_MAX gives nullopt instead of wrapping to a negative. Fractions and strings give nullopt
  // too.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  return std::nullopt;
}

std::string string_member(const json &obj, const char *key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The limit counts characters and leaves out the mark, so a cut text has n + 1 characters:
// "abcdef" with n = 3 gives "abc…".
std::string truncate_with_ellipsis(std::string_view text_in, std::size_t n) {
  std::string t = text::trim(text_in);
  if (text::char_count(t) <= n) return t;
  return text::first_chars(t, n) + "…";
}

std::string ensure_push_keyword(std::string_view keyword, const std::string &text) {
  std::string k = text::trim(keyword);
  if (k.empty() || text.find(k) != std::string::npos) return text;
  return k + "\n" + text;
}

json build_push_body(std::string_view channel, const std::string &text) {
  if (channel == "wecom" || channel == "dingtalk")
    return {{"msgtype", "text"}, {"text", {{"content", text}}}};
  return {{"msg_type", "text"}, {"content", {{"text", text}}}};
}

Result<std::string> validate_webhook_url(std::string_view raw) {
  auto refuse = [](const char *text) { return Result<std::string>(Failure{text}); };
  const std::string trimmed = text::trim(raw);
  if (trimmed.empty()) return refuse("Webhook 地址为空");
  if (trimmed.size() > 2000) return refuse("Webhook 地址过长");
  if (has_control_character(trimmed)) return refuse("Webhook 地址含有控制字符");
  auto url = platform::parse_url(trimmed);
  if (!url) return refuse("Webhook 地址无法解析");
  if (url->scheme != "https") return refuse("Webhook 只接受 https 地址");
  if ((url->user && !url->user->empty()) || url->password) return refuse("Webhook 地址不能带账号密码");
  // Trailing dots name the same host ("localhost." is localhost).
  std::string host = url->host;
  while (!host.empty() && host.back() == '.')
    host.pop_back();
  // The dot in each suffix limits the match to whole labels: "printer.local" is refused, "mylocal"
  // is not.
  if (host.empty() || host == "localhost" || ends_with(host, ".localhost") || ends_with(host, ".local"))
    return refuse("Webhook 主机不允许");
  // The host is not empty here, so front() is valid. The substr cuts both brackets: "[::1]" gives
  // "::1".
  if (host.front() == '[') {
    auto ip = platform::parse_ip_address(host.substr(1, host.size() - 2));
    if (!ip) return refuse("Webhook 地址无法解析");
    if (is_internal_address(*ip)) return refuse("Webhook 不能指向内网地址");
  } else if (auto v4 = url_ipv4(host)) {
    // The outer optional says the host is numeric, the inner one whether it is a valid address. A
    // malformed number is refused here rather than treated as a name.
    if (!*v4) return refuse("Webhook 地址无法解析");
    if (is_internal_address(**v4)) return refuse("Webhook 不能指向内网地址");
  }
  // Returns the parser's form rather than the typed text, so the caller posts to the address that
  // was judged. Trailing dots were dropped only from the local host copy.
  return url->serialized;
}

Result<TelegramTarget> validate_telegram_target(
    std::string_view token_in, std::string_view chat_in, const std::string &text,
    const std::optional<std::string> &api_base) {
  const std::string token = text::trim(token_in), chat = text::trim(chat_in);
  if (token.empty() || chat.empty()) return Failure{"飞机群需要 Bot Token 和 Chat ID"};
  auto all_of = [](const std::string &s, std::string_view extra) {
    for (char c : s)
      if (!std::isalnum(static_cast<unsigned char>(c)) && extra.find(c) == std::string_view::npos)
        return false;
    return true;
  };
  // The token is placed in the URL path unescaped, so characters such as '/', '?', '#' and '%'
  // must be refused.
  if (token.size() > 200 || !all_of(token, ":_-"))
    return Failure{"Bot Token 格式不正确"};
  if (chat.size() > 80 || !all_of(chat, "@_-")) return Failure{"Chat ID 格式不正确"};
  std::string base = api_base ? text::trim(*api_base) : std::string();
  // Looks at the text itself because the final URL is joined from base, not from the parsed
  // address.
  if (has_control_character(base))
    return Failure{"飞机群接口地址含有控制字符（telegram.api_base）"};
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  auto parsed = platform::parse_url(base);
  if (base.empty() || !parsed || parsed->scheme != "https")
    return Failure{"飞机群接口地址未设置或不是 https（telegram.api_base）"};
  TelegramTarget out;
  out.url = base + "/bot" + token + "/sendMessage";
  out.body = {{"chat_id", chat}, {"text", text}, {"disable_web_page_preview", true}};
  return out;
}

std::optional<std::string> check_push_reply(std::string_view channel, const std::string &body) {
  json reply = parse_json_or_discarded(body);
  // run_push_send has already required a 2xx status, so a body that is not a JSON object reports
  // no error and counts as delivered.
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const std::string c(channel);
  // A zero or missing code falls through to the next field, so {"code": 0, "ok": false} still
  // fails. Trimming drops the blank left by an absent errmsg: "wecom errcode 7".
  if (auto code = whole_number(reply, "errcode"); code && *code != 0)
    return text::trim(c + " errcode " + std::to_string(*code) + " " + string_member(reply, "errmsg"));
  if (auto code = whole_number(reply, "code"); code && *code != 0) {
    // "msg" wins whenever it is present, even if it is not a string; "message" is read only
    // without it.
    std::string msg = reply.contains("msg") ? string_member(reply, "msg") : string_member(reply, "message");
    return text::trim(c + " code " + std::to_string(*code) + " " + msg);
  }
  if (auto code = whole_number(reply, "StatusCode"); code && *code != 0)
    return text::trim(c + " StatusCode " + std::to_string(*code) + " " +
                      string_member(reply, "StatusMessage"));
  // Only a boolean false is a failure here; a missing "ok" is not.
  if (auto ok = reply.find("ok"); ok != reply.end() && ok->is_boolean() && !ok->get<bool>()) {
    auto d = reply.find("description");
    return c + " " + (d != reply.end() && d->is_string() ? d->get<std::string>() : std::string("发送失败"));
  }
  return std::nullopt;
}

}  // namespace zolt::assist
