/*
 * Turns the arguments of the order commands into plans for the bridge. Each prepare function gives
 * record_command its command name, an argument name, a decoder and a plan function; the plan
 * function builds a detail text and a request, with the account's session and a time limit.
 * Nothing is kept here between calls, so a plan depends on its record and, where it uses
 * order_limit, on the timeout setting.
 */
#include "trading/order_commands.h"

#include "app/settings.h"
#include "app/unicode_text.h"

#include <charconv>

namespace zolt::trading {
namespace {

using namespace std::chrono_literals;
using bridge::planned_call;
using bridge::record_command;
using bridge::session_account;

// The command names are not the request types the bridge sees: mt_order_close_all, for example, is
// sent as type order_close_all.
constexpr std::string_view kSend = "mt_order_send";
constexpr std::string_view kModify = "mt_order_modify";
constexpr std::string_view kClose = "mt_order_close";
constexpr std::string_view kCloseAll = "mt_order_close_all";
constexpr std::string_view kDelete = "mt_order_delete";

// Sending, modifying and closing all give up after a minute (or sooner, see order_time_limit); a
// single close and a pending-order delete wait for the bridge call's default.
constexpr Millis kOrderLimit = 60s;

// The setting is looked up for each plan, not once at start.
Millis order_limit() { return order_time_limit(setting("bridge.order_timeout_ms")); }

std::string ticket_detail(const std::string &account_id, std::int64_t ticket) {
  return account_id + " ticket=" + std::to_string(ticket);
}

}  // namespace

// The setting can only shorten the limit: "1500" gives 1.5 seconds and "60000" the full minute,
// while "60001", "0" and "-5" fall back to the minute.
Millis order_time_limit(const std::optional<std::string> &setting_ms) {
  if (!setting_ms) return kOrderLimit;
  long long ms = 0;
  const char *begin = setting_ms->data(), *end = begin + setting_ms->size();
  auto [at, ec] = std::from_chars(begin, end, ms);
  // from_chars succeeds on a leading number and stops there, so "1500ms" is caught only by at !=
  // end. A leading space or a number too big for long long sets ec instead.
  if (ec != std::errc() || at != end || ms <= 0 || Millis(ms) > kOrderLimit) return kOrderLimit;
  return Millis(ms);
}

CommandPlan plan_order_send(const bridge::MtOrderRequest &order) {
  return planned_call(order.account_id + " " + order.symbol,
                      {bridge::order_send_request(order), session_account(order.account_id), order_limit()});
}

CommandPlan plan_order_modify(const bridge::MtModifyRequest &modify) {
  return planned_call(ticket_detail(modify.account_id, modify.ticket),
                      {bridge::order_modify_request(modify), session_account(modify.account_id), order_limit()});
}

CommandPlan plan_order_close(const bridge::MtCloseRequest &close) {
  return planned_call(ticket_detail(close.account_id, close.ticket),
                      {bridge::order_close_request(close), session_account(close.account_id), std::nullopt});
}

CommandPlan plan_order_close_all(const bridge::MtCloseAllRequest &in) {
  // The detail tells "every symbol" only when no symbol came at all; a blank one is shown as sent.
  std::string detail = in.account_id + " " + in.symbol.value_or("*");
  json request = {{"type", "order_close_all"}, {"accountId", in.account_id}};
  // Surrounding spaces are dropped from the symbol sent but stay in the detail. A symbol of spaces
  // alone leaves the key out, so the request is the same as with no symbol.
  if (in.symbol) {
    std::string symbol = text::trim(*in.symbol);
    if (!symbol.empty()) request["symbol"] = std::move(symbol);
  }
  return planned_call(std::move(detail), {std::move(request), session_account(in.account_id), order_limit()});
}

CommandPlan plan_order_delete(const bridge::MtPendingDeleteRequest &order) {
  return planned_call(ticket_detail(order.account_id, order.ticket),
                      {bridge::order_delete_request(order), session_account(order.account_id), std::nullopt});
}

// The record type named here must be the one the decoder yields and the plan function takes.
Prepared prepare_mt_order_send(AppContext &app, const json &args) {
  return record_command<bridge::MtOrderRequest>(app, kSend, "order", args, bridge::decode_mt_order_request,
                                                plan_order_send);
}

Prepared prepare_mt_order_modify(AppContext &app, const json &args) {
  return record_command<bridge::MtModifyRequest>(app, kModify, "modify", args, bridge::decode_mt_modify_request,
                                                 plan_order_modify);
}

Prepared prepare_mt_order_close(AppContext &app, const json &args) {
  return record_command<bridge::MtCloseRequest>(app, kClose, "close", args, bridge::decode_mt_close_request,
                                                plan_order_close);
}

Prepared prepare_mt_order_close_all(AppContext &app, const json &args) {
  return record_command<bridge::MtCloseAllRequest>(app, kCloseAll, "request", args,
                                                   bridge::decode_mt_close_all_request, plan_order_close_all);
}

Prepared prepare_mt_order_delete(AppContext &app, const json &args) {
  return record_command<bridge::MtPendingDeleteRequest>(app, kDelete, "order", args,
                                                        bridge::decode_mt_pending_delete_request, plan_order_delete);
}

}  // namespace zolt::trading
