// The bridge's own commands: status and statistics, latency ping, cancel of heavy work, session
// ensure, quote-push subscription, disconnect, and the component check.
#pragma once

#include "app/command.h"

namespace zolt::bridge {

Prepared prepare_mt_bridge_status(AppContext &app, const json &args);
Prepared prepare_mt_bridge_stats(AppContext &app, const json &args);
Prepared prepare_mt_ping(AppContext &app, const json &args);
Prepared prepare_mt_cancel_heavy(AppContext &app, const json &args);
Prepared prepare_mt_session_ensure(AppContext &app, const json &args);
Prepared prepare_mt_push_sub(AppContext &app, const json &args);
Prepared prepare_mt_push_unsub(AppContext &app, const json &args);
Prepared prepare_mt_disconnect(AppContext &app, const json &args);
Prepared prepare_dll_status(AppContext &app, const json &args);

}  // namespace zolt::bridge
