#include "bridge/bridge_setup.h"

#include "app/run_events.h"
#include "bridge/bridge_io.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_watchdog.h"
#include "platform/process.h"

namespace zolt::bridge {

void setup_bridge(AppContext &app, std::shared_ptr<SavedLoginSource> saved_logins) {
  // A child that dies while a line is being written must fail that write, not end the terminal.
  platform::ignore_sigpipe();
  auto bridge = std::make_shared<Bridge>();
  start_stdin_writer(*bridge);
  auto state = std::make_shared<BridgeState>(bridge, std::move(saved_logins));
  spawn_bridge_watchdog(*state, app.host);
  app.state.put<Bridge>(bridge);
  app.state.put<BridgeState>(state);
  add_exit_step(app, [bridge] { bridge_shutdown(*bridge, true); });
}

}  // namespace zolt::bridge
