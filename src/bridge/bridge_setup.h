// The bridge's part of the application setup.
#pragma once

#include "app/app_context.h"

namespace zolt::bridge {

// In order: the bridge object with its writer, the login registry, the watchdog, the bridge
// handle and BridgeState as shared state, and the exit step that shuts the bridge down for good.
void setup_bridge(AppContext &app);

}  // namespace zolt::bridge
