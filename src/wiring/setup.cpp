#include "wiring/setup.h"

#include "accounts/vault_login_source.h"
#include "accounts/vault_sealing.h"
#include "app/network_pool.h"
#include "bridge/bridge_setup.h"
#include "news/news_state.h"
#include "update/window_icon.h"

namespace zolt {

bool setup_app(AppContext &app) {
  // The bridge: writer, bridge object and login registry, watchdog, shared state, exit shutdown;
  // a reconnect finds saved passwords and access points through the accounts area.
  bridge::setup_bridge(app, accounts::vault_login_source());
  // The vault's keyring key loads off the window thread before any save needs it.
  accounts::start_vault_key_preload();
  // The news state; outside-service calls run on their own bounded pool, closed at exit.
  setup_network(app);
  news::build_http_client(app);
  // The window icon on every open window, and its upkeep for pop-out chart windows.
  update::setup_window_icon(app);
  return true;
}

}  // namespace zolt
