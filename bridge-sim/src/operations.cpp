/*
 * Maps a request's type to its lane and handler, and supplies the account lookup and clock fields
 * that handlers share. find_operation() searches one constant table, whose entries carry the
 * handler and an optional test for heavy work. bind_session() turns an account id into a session
 * or a refusal text.
 */
#include "operations.h"

#include "clock.h"
#include "request_fields.h"

namespace zolt::sim {

namespace {

bool always(const json &) { return true; }
// An account query is heavy only when it asks for cash flow; a missing flag counts as false.
bool with_cashflow(const json &r) { return field_flag(r, "includeCashflow").value_or(false); }

// cancel_heavy sits on the fast lane so that it need not queue behind the work it stops.
const Operation kOperations[] = {
    {"status", Lane::Fast, op_status, nullptr},
    {"stats", Lane::Fast, op_stats, nullptr},
    {"ping", Lane::Fast, op_ping, nullptr},
    {"cancel_heavy", Lane::Fast, op_cancel_heavy, nullptr},
    {"connect_mt5", Lane::Data, op_connect, nullptr},
    {"disconnect", Lane::Data, op_disconnect, nullptr},
    {"push_sub", Lane::Data, op_push_sub, nullptr},
    {"push_unsub", Lane::Data, op_push_unsub, nullptr},
    {"access_scan", Lane::Data, op_access_scan, nullptr},
    {"access_switch", Lane::Data, op_access_switch, nullptr},
    {"get_account_info", Lane::Data, op_account_info, with_cashflow},
    {"get_rate_one", Lane::Data, op_rate_one, always},
    {"get_rate_before", Lane::Data, op_rate_before, always},
    {"get_symbol_quote", Lane::Data, op_symbol_quote, nullptr},
    {"get_symbol_quotes", Lane::Data, op_symbol_quotes, nullptr},
    {"list_symbols", Lane::Data, op_list_symbols, nullptr},
    {"get_symbol_trade", Lane::Data, op_symbol_trade, nullptr},
    {"get_server_time", Lane::Data, op_server_time, nullptr},
    {"get_symbol_swaps", Lane::Data, op_symbol_swaps, nullptr},
    {"get_positions", Lane::Data, op_positions, nullptr},
    {"get_pending_orders", Lane::Data, op_pending_orders, nullptr},
    {"get_history_orders", Lane::Data, op_history_orders, always},
    {"order_send", Lane::Trading, op_order_send, nullptr},
    {"order_modify", Lane::Trading, op_order_modify, nullptr},
    {"order_close", Lane::Trading, op_order_close, nullptr},
    {"order_close_all", Lane::Trading, op_order_close_all, nullptr},
    {"order_delete", Lane::Trading, op_order_delete, nullptr},
};

}  // namespace

// The pointer stays valid for the whole run, as the table is static; null means an unknown type.
const Operation *find_operation(std::string_view type) {
  for (const auto &op : kOperations)
    if (type == op.type) return &op;
  return nullptr;
}

// The first of the three holders that is an object decides, even if it names no account; the flat
// fields are read only when none is.
std::string operation_account_id(const json &request) {
  if (!request.is_object()) return "";
  for (const char *holder : {"order", "modify", "close"}) {
    auto it = request.find(holder);
    if (it != request.end() && it->is_object()) return request_account_id(*it);
  }
  return request_account_id(request);
}

// Callers must test error first: session is filled in only when error is empty.
BoundSession bind_session(Services &s, const std::string &account_id) {
  BoundSession out;
  std::string id = trim_copy(account_id);
  if (id.empty()) {
    out.error = "未指定 accountId";
    return out;
  }
  std::optional<Session> session = s.brokerage.session(id);
  if (!session) {
    out.error = "账户会话未连接: " + id + "（请先登录）";
    return out;
  }
  out.session = *session;
  return out;
}

// One clock reading feeds all the fields, so they agree with each other; ts counts server wall
// seconds, utc UTC seconds.
void add_server_clock(json &data, const Market &market) {
  int64_t utc = market.clock().utc_ms();
  int64_t wall = utc_to_wall_ms(utc);
  data["serverTime"] = format_wall(wall / 1000);
  data["serverTimeOffsetHours"] = server_offset_hours(utc);
  data["ts"] = wall / 1000;
  data["beijingTime"] = format_beijing(utc);
  data["utc"] = utc / 1000;
}

}  // namespace zolt::sim
