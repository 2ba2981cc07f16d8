// The order commands: send, modify, close, close all and delete a pending order. Each forwards its
// record to the bridge in one request. A blank account id is not refused here: it goes to the
// bridge as it is, without a session ensure, and the bridge answers it.
#pragma once

#include "app/command.h"
#include "bridge/command_plan.h"
#include "bridge/trading_requests.h"

namespace zolt::trading {

using bridge::CommandPlan;
using bridge::Millis;

// The time limit of sending, modifying and closing all: a minute, or the shorter one in
// milliseconds that the setting bridge.order_timeout_ms gives (test machinery, so that an order
// answered after its limit can be shown without waiting a minute). Anything else keeps the minute.
Millis order_time_limit(const std::optional<std::string> &setting_ms);

CommandPlan plan_order_send(const bridge::MtOrderRequest &order);
CommandPlan plan_order_modify(const bridge::MtModifyRequest &modify);
CommandPlan plan_order_close(const bridge::MtCloseRequest &close);
CommandPlan plan_order_close_all(const bridge::MtCloseAllRequest &request);
CommandPlan plan_order_delete(const bridge::MtPendingDeleteRequest &order);

Prepared prepare_mt_order_send(AppContext &app, const json &args);
Prepared prepare_mt_order_modify(AppContext &app, const json &args);
Prepared prepare_mt_order_close(AppContext &app, const json &args);
Prepared prepare_mt_order_close_all(AppContext &app, const json &args);
Prepared prepare_mt_order_delete(AppContext &app, const json &args);

}  // namespace zolt::trading
