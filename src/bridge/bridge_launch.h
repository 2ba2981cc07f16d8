// Starting the bridge child: lazily, at the first request, and again when the executable on disk
// was replaced or the child is gone.
#pragma once

#include "bridge/bridge_state.h"

namespace zolt::bridge {

// On success a live child exists and its reader runs. Concurrent callers start one child.
Done ensure_bridge_running(Bridge &bridge, AppHost &host);

// Body of the echo thread: every line of the child's standard error as "[ZOLTcore] {line}".
void bridge_stderr_echo(int fd);

}  // namespace zolt::bridge
