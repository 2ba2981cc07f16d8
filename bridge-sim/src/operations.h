// The bridge operations: for each type, where it runs and what carries it out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "brokerage.h"
#include "cancel_flag.h"
#include "heavy_work.h"
#include "market.h"
#include "outcome.h"
#include "pushes.h"

namespace zolt::sim {

// What the operations work on.
struct Services {
  Market &market;
  Brokerage &brokerage;
  Subscriptions &subscriptions;
  Pusher &pusher;
  HeavyWork &heavy;
  std::function<json()> queue_stats;  // the counters of "stats"
  int64_t started_utc_ms;
};

enum class Lane {
  Fast,     // answered at once on the reading thread: never behind other work
  Data,     // the data pools (heavy requests go to a pool of their own)
  Trading,  // the account's own serial lane
};

using OpRun = Outcome (*)(Services &, const json &request, const CancelFlag &cancel);

struct Operation {
  const char *type;
  Lane lane;
  OpRun run;
  bool (*heavy)(const json &request);  // may be null: never heavy
};

const Operation *find_operation(std::string_view type);

// The account id a request acts for: flat, or inside its order object.
std::string operation_account_id(const json &request);

// Shared by the handlers.
struct BoundSession {
  Session session;
  std::string error;
};
// The live session of the request's account id, or the refusal text.
BoundSession bind_session(Services &s, const std::string &account_id);
// The trade server's clock: serverTime, serverTimeOffsetHours, ts, beijingTime, utc.
void add_server_clock(json &data, const Market &market);

// Handlers, by family.
Outcome op_status(Services &, const json &, const CancelFlag &);
Outcome op_stats(Services &, const json &, const CancelFlag &);
Outcome op_ping(Services &, const json &, const CancelFlag &);
Outcome op_cancel_heavy(Services &, const json &, const CancelFlag &);
Outcome op_connect(Services &, const json &, const CancelFlag &);
Outcome op_disconnect(Services &, const json &, const CancelFlag &);
Outcome op_push_sub(Services &, const json &, const CancelFlag &);
Outcome op_push_unsub(Services &, const json &, const CancelFlag &);
Outcome op_access_scan(Services &, const json &, const CancelFlag &);
Outcome op_access_switch(Services &, const json &, const CancelFlag &);

Outcome op_rate_one(Services &, const json &, const CancelFlag &);
Outcome op_rate_before(Services &, const json &, const CancelFlag &);
Outcome op_symbol_quote(Services &, const json &, const CancelFlag &);
Outcome op_symbol_quotes(Services &, const json &, const CancelFlag &);
Outcome op_list_symbols(Services &, const json &, const CancelFlag &);
Outcome op_symbol_trade(Services &, const json &, const CancelFlag &);
Outcome op_server_time(Services &, const json &, const CancelFlag &);
Outcome op_symbol_swaps(Services &, const json &, const CancelFlag &);

Outcome op_account_info(Services &, const json &, const CancelFlag &);
Outcome op_order_send(Services &, const json &, const CancelFlag &);
Outcome op_order_modify(Services &, const json &, const CancelFlag &);
Outcome op_order_close(Services &, const json &, const CancelFlag &);
Outcome op_order_close_all(Services &, const json &, const CancelFlag &);
Outcome op_order_delete(Services &, const json &, const CancelFlag &);
Outcome op_positions(Services &, const json &, const CancelFlag &);
Outcome op_pending_orders(Services &, const json &, const CancelFlag &);
Outcome op_history_orders(Services &, const json &, const CancelFlag &);

}  // namespace zolt::sim
