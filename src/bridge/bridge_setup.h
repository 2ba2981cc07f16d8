// The bridge's part of the application setup.
#pragma once

#include "app/app_context.h"
#include "bridge/saved_login_source.h"

#include <memory>

namespace zolt::bridge {

// In order: the bridge object with its writer, the login registry, the watchdog, the bridge
// handle and BridgeState as shared state, and the exit step that shuts the bridge down for good.
// `saved_logins` is what a reconnect knows of an account besides the login registry (none: only
// the registry).
void setup_bridge(AppContext &app, std::shared_ptr<SavedLoginSource> saved_logins);

}  // namespace zolt::bridge
