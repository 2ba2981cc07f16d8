/*
 * Words the failure of a lost request and keeps timed-out orders so that a late reply can still be
 * matched by id. late_order_fields picks the parts of a request that may be shown, LateOrders
 * holds them, and late_order_payload joins them with the reply into one event. LateOrders takes no
 * lock, so threads sharing one must serialise their calls.
 */
#include "bridge/order_outcome.h"

#include "bridge/secret_redactor.h"

#include <algorithm>

namespace zolt::bridge {

// A search from position 0 can match only at the start: "order_send" passes, "reorder_send" does
// not.
bool is_order_operation(std::string_view type) { return type.rfind("order_", 0) == 0; }

std::string lost_request_text(std::string_view reason, std::string_view type, bool reached) {
  std::string text(reason);
  if (reached && is_order_operation(type)) text += kOrderOutcomeUnknown;
  return text;
}

json late_order_fields(const json &request) {
  json out = json::object();
  if (!request.is_object()) return out;
  // Chosen by name, not copied whole: whatever else a request may carry stays out of the event.
  const json *record = nullptr;
  const char *record_name = nullptr;
  for (const char *name : {"order", "modify", "close"}) {
    auto it = request.find(name);
    if (it != request.end() && it->is_object()) {
      record = &*it;
      record_name = name;
      break;
    }
  }
  const json &owner = record && record->contains("accountId") ? *record : request;
  if (auto id = owner.find("accountId"); id != owner.end()) out["accountId"] = *id;
  if (record) out[record_name] = *record;
  if (auto symbol = request.find("symbol"); symbol != request.end() && symbol->is_string()) out["symbol"] = *symbol;
  return out;
}

json late_order_payload(const LateOrder &order, const json &reply) {
  json out = order.fields;
  out["type"] = order.type;
  out["id"] = order.id;
  const auto ok = reply.find("ok");
  // Only a boolean false counts as a refusal: a reply without ok, or with ok as text, goes out as
  // ok true.
  const bool refused = ok != reply.end() && ok->is_boolean() && !ok->get<bool>();
  out["ok"] = !refused;
  if (refused) {
    const auto error = reply.find("error");
    out["error"] = error != reply.end() && error->is_string() ? redact_secrets(error->get<std::string>()) : "Bridge error";
  } else if (auto data = reply.find("data"); data != reply.end() && data->is_object()) {
    if (auto ticket = data->find("ticket"); ticket != data->end() && !ticket->is_null()) out["ticket"] = *ticket;
  }
  return out;
}

void LateOrders::remember(LateOrder order) {
  items_.push_back(std::move(order));
  // The 257th entry pushes out the oldest, whose late reply then finds nothing in take.
  if (items_.size() > kKept) items_.pop_front();
}

std::optional<LateOrder> LateOrders::take(const std::string &id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const LateOrder &o) { return o.id == id; });
  if (it == items_.end()) return std::nullopt;
  LateOrder out = std::move(*it);
  items_.erase(it);
  return out;
}

}  // namespace zolt::bridge
