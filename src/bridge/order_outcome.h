// What the caller of an order operation hears when its request is lost on the way (the child
// died, the bridge was shut down, the time limit passed), and the late replies that settle an
// order whose caller was told its outcome is unknown.
#pragma once

#include "app/json.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::bridge {

// order_send, order_modify, order_close, order_close_all, order_delete.
bool is_order_operation(std::string_view type);

// Appended to the failure of an order operation whose line had reached the bridge: the broker may
// have carried it out, so the caller must look before it tries again.
inline constexpr std::string_view kOrderOutcomeUnknown =
    "；订单结果未知，请先刷新持仓和挂单确认后再决定是否重试";

// The event that carries a late order reply to the interface.
inline constexpr std::string_view kOrderLateEvent = "bridge://order-late";

// `reason` for a request that will get no reply; for an order operation whose line `reached` the
// child, with the unknown-outcome clause.
std::string lost_request_text(std::string_view reason, std::string_view type, bool reached);

// An order operation that timed out after its line was written.
struct LateOrder {
  std::string id, type;
  json fields;  // what the interface may see of the request: see late_order_fields
};

// The account and the order record of a request, and nothing else of it: `accountId` (the
// record's, else the request's), the `order` / `modify` / `close` object as sent, and the
// `symbol` of a close-all.
json late_order_fields(const json &request);

// The payload of kOrderLateEvent: the fields, `type`, `id`, `ok` and, from the reply, the `ticket`
// of its data (when it has one) or the `error` text of a refusal.
json late_order_payload(const LateOrder &order, const json &reply);

// The orders whose late reply is still awaited, oldest first and bounded: a bridge that never
// answers them must not grow the list without end.
class LateOrders {
 public:
  static constexpr std::size_t kKept = 256;
  void remember(LateOrder order);
  std::optional<LateOrder> take(const std::string &id);
  std::size_t size() const { return items_.size(); }

 private:
  std::deque<LateOrder> items_;
};

}  // namespace zolt::bridge
