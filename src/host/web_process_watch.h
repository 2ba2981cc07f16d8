// WebKit runs each window's page in a web process of its own; when that process dies (a crash in
// the engine such as its compositor thread, the memory limit), the view stays blank while the
// native side runs on. This file brings the page back: it writes the diagnostic line, reloads the
// document and tells the reloaded page ("host://reloaded"); when the same window loses its process
// again within a minute it shows a native message that lets the trader reload or close instead
// (the rule itself is app/web_process_recovery.h).
#pragma once

#include "host/desktop_host.h"

namespace zolt::host {

// Connects the window's view; called once, when the window is made.
void watch_web_process(DesktopHost &host, HostWindow *w);

}  // namespace zolt::host
