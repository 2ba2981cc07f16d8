// The bridge's own operations: status, statistics, latency, heavy-work cancel, logins and the
// quote subscription.
#include "operations.h"
#include "request_fields.h"

namespace zolt::sim {

// The id list is read once, so sessionCount matches sessions. Uptime follows the simulated clock
// in whole seconds: 59,900 ms gives 59.
Outcome op_status(Services &s, const json &, const CancelFlag &) {
  std::vector<std::string> ids = s.brokerage.session_ids();
  json data{{"sessions", ids},
            {"sessionCount", ids.size()},
            {"ready", true},
            {"version", "ZoltSim 1.0"},
            {"uptimeSec", (s.market.clock().utc_ms() - s.started_utc_ms) / 1000}};
  add_server_clock(data, s.market);
  return Outcome::success(std::move(data));
}

// Starts from the counters queue_stats() returns and adds those held by the brokerage and the
// pusher; a key of the same name would be overwritten.
Outcome op_stats(Services &s, const json &, const CancelFlag &) {
  json data = s.queue_stats();
  data["sessions"] = s.brokerage.session_ids().size();
  data["quotesPushed"] = s.pusher.quotes_pushed();
  return Outcome::success(std::move(data));
}

// A missing or unconnected account still gets a success, told apart by source "none" and the
// absence of pingMs.
Outcome op_ping(Services &s, const json &request, const CancelFlag &) {
  std::string id = request_account_id(request);
  std::optional<Session> session = id.empty() ? std::nullopt : s.brokerage.session(id);
  if (!session) {
    // Nothing to measure: the caller sees a live bridge but no latency.
    return Outcome::success(
        json{{"pong", true}, {"pending", false}, {"source", "none"}, {"platform", ""}, {"accountId", id}});
  }
  return Outcome::success(json{{"pong", true},
                               {"pending", false},
                               {"pingMs", s.brokerage.ping_ms(*session)},
                               {"source", "api"},
                               {"platform", session->account->config().platform},
                               {"access", session->access_points[session->current]},
                               {"accountId", session->id}});
}

// Replies with the number heavy.cancel() returns; an absent account id is passed on as empty text,
// not refused here.
Outcome op_cancel_heavy(Services &s, const json &request, const CancelFlag &) {
  std::string id = request_account_id(request);
  int n = s.heavy.cancel(id);
  return Outcome::success(json{{"cancelled", n}, {"accountId", id}});
}

// Only the presence of the account object is checked here; brokerage.connect() judges its
// contents. The clock fields go into a successful reply only.
Outcome op_connect(Services &s, const json &request, const CancelFlag &) {
  auto it = request.find("account");
  if (it == request.end() || !it->is_object()) return Outcome::failure("connect_mt5 缺少 account 对象");
  Outcome out = s.brokerage.connect(*it);
  if (out.ok) add_server_clock(out.data, s.market);
  return out;
}

// Sessions end first, because disconnect() returns the ids whose subscriptions must go next. The
// session list is read last, so the reply shows what remains connected.
Outcome op_disconnect(Services &s, const json &request, const CancelFlag &) {
  std::string id = request_account_id(request);
  std::vector<std::string> ended = s.brokerage.disconnect(id);
  if (id.empty()) s.subscriptions.remove("");
  for (const auto &e : ended) s.subscriptions.remove(e);
  return Outcome::success(json{{"disconnected", ended}, {"sessions", s.brokerage.session_ids()}});
}

// Unknown names do not fail the request. One blank, one known and one unknown name give one entry
// in added, one in missing and none for the blank.
Outcome op_push_sub(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  std::vector<std::string> names = field_text_list(request, "symbols").value_or(std::vector<std::string>{});
  std::vector<ResolvedSymbol> found;
  json added = json::array(), missing = json::array();
  for (const auto &n : names) {
    if (trim_copy(n).empty()) continue;
    if (auto r = resolve_symbol(n, bound.session.account->config().symbol_suffix,
                                bound.session.account->config().symbol_aliases)) {
      found.push_back(*r);
      added.push_back(r->broker_name);
    } else {
      missing.push_back(trim_copy(n));
    }
  }
  // added holds this request's names, while subscribed is the list that add() returns for the
  // session.
  std::vector<std::string> all = s.subscriptions.add(bound.session.id, found);
  return Outcome::success(
      json{{"accountId", bound.session.id}, {"subscribed", all}, {"added", added}, {"missing", missing}});
}

// Needs no live session, so subscriptions can be removed for an account that is no longer
// connected.
Outcome op_push_unsub(Services &s, const json &request, const CancelFlag &) {
  std::string id = request_account_id(request);
  int n = s.subscriptions.remove(id);
  return Outcome::success(json{{"accountId", id}, {"unsubscribed", n}});
}

Outcome op_access_scan(Services &s, const json &request, const CancelFlag &) {
  std::string id = request_account_id(request);
  if (id.empty()) return Outcome::failure("未指定 accountId");
  return s.brokerage.access_scan(id);
}

// The port is required, but a missing host is passed on as empty text for the brokerage to
// interpret.
Outcome op_access_switch(Services &s, const json &request, const CancelFlag &) {
  std::string id = request_account_id(request);
  if (id.empty()) return Outcome::failure("未指定 accountId");
  std::optional<int64_t> port = field_integer(request, "port");
  if (!port) return Outcome::failure("未指定接入点端口 port");
  return s.brokerage.access_switch(id, field_text(request, "host").value_or(""), *port);
}

}  // namespace zolt::sim
