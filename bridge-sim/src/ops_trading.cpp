// Orders, positions, pending orders, history and the account summary.
#include <algorithm>

#include "operations.h"
#include "request_fields.h"

namespace zolt::sim {

namespace {

// The order object of a request (`order`, `modify` or `close`) and its account's session.
struct TradeRequest {
  // Points into the caller's request JSON, so it is usable only while that request is alive and
  // unchanged. It stays null when the holder object is missing.
  const json *order = nullptr;
  BoundSession bound;
  // Empty means that `order` and `bound` are both usable. The handlers test it before they
  // dereference either one.
  std::string error;
};

// Finds the object named by `holder`, then binds the session from the account id inside that
// object, not from the top level of the request.
TradeRequest bind_trade(Services &s, const json &request, const char *holder) {
  TradeRequest out;
  auto it = request.find(holder);
  if (it == request.end() || !it->is_object()) {
    out.error = std::string("缺少 ") + holder + " 对象";
    return out;
  }
  // Set before the session is bound, so a non-null `order` alone does not prove success.
  out.order = &*it;
  out.bound = bind_session(s, request_account_id(*it));
  // Lifts a binding failure into the shared field, so one check covers both a missing object and
  // an unusable account.
  out.error = out.bound.error;
  return out;
}

}  // namespace

Outcome op_order_send(Services &s, const json &request, const CancelFlag &) {
  TradeRequest t = bind_trade(s, request, "order");
  if (!t.error.empty()) return Outcome::failure(t.error);
  return t.bound.session.account->send_order(*t.order);
}

Outcome op_order_modify(Services &s, const json &request, const CancelFlag &) {
  TradeRequest t = bind_trade(s, request, "modify");
  if (!t.error.empty()) return Outcome::failure(t.error);
  return t.bound.session.account->modify_order(*t.order);
}

Outcome op_order_close(Services &s, const json &request, const CancelFlag &) {
  TradeRequest t = bind_trade(s, request, "close");
  if (!t.error.empty()) return Outcome::failure(t.error);
  return t.bound.session.account->close_position(*t.order);
}

// No nested object here: account id and symbol are read from the top level of the request. When no
// symbol is found, `close_all` receives an empty text.
Outcome op_order_close_all(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  Account *account = bound.session.account;
  return account->close_all(field_text(request, "symbol").value_or(""));
}

// Takes its ticket data from the same `order` holder as sending does.
Outcome op_order_delete(Services &s, const json &request, const CancelFlag &) {
  TradeRequest t = bind_trade(s, request, "order");
  if (!t.error.empty()) return Outcome::failure(t.error);
  return t.bound.session.account->delete_order(*t.order);
}

Outcome op_positions(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  // The account supplies the body; the id and the server clock are added afterwards to the same
  // object.
  json data = bound.session.account->positions_data();
  data["accountId"] = bound.session.id;
  add_server_clock(data, s.market);
  return Outcome::success(std::move(data));
}

Outcome op_pending_orders(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  json data = bound.session.account->pending_data();
  data["accountId"] = bound.session.id;
  return Outcome::success(std::move(data));
}

Outcome op_history_orders(Services &s, const json &request, const CancelFlag &cancel) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  // With no usable `days` the range is 30. Out-of-range values are pulled in, not refused: 0
  // becomes 1 and 5000 becomes 3650. The upper bound also keeps the later cast to int lossless.
  int64_t days = std::clamp<int64_t>(field_integer(request, "days").value_or(30), 1, 3650);
  // The only cancellation point: `history_data` is not given the flag, so a cancel that arrives
  // after this line does not stop the work.
  if (is_cancelled(cancel)) return Outcome::failure("heavy request cancelled (cancel_heavy)");
  json data = bound.session.account->history_data(static_cast<int>(days));
  data["accountId"] = bound.session.id;
  return Outcome::success(std::move(data));
}

Outcome op_account_info(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  // Cash flow is left out unless the request asks for it.
  json data = bound.session.account->summary_data(field_flag(request, "includeCashflow").value_or(false));
  data["accountId"] = bound.session.id;
  add_server_clock(data, s.market);
  return Outcome::success(std::move(data));
}

}  // namespace zolt::sim
