// The setup step: run once after the configured windows exist and before the event loop starts.
#pragma once

#include "app/app_context.h"

namespace zolt {

// Starts the bridge's threads, registers the shared state (bridge, news) and applies the window
// icon, in that order. Returns false when a step failed.
bool setup_app(AppContext &app);

}  // namespace zolt
