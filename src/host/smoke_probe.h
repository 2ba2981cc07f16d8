// Test machinery for the desktop smoke test (setting "host.smoke_dir"): once the main document has
// loaded, waits for window.__appReady, saves a screenshot and the page's state into the folder,
// then closes the main window through the script interface, as the page's own close button does.
#pragma once

#include "host/desktop_host.h"

#include <filesystem>

namespace zolt::host {

void start_smoke_probe(DesktopHost &host, HostWindow *main_window, const std::filesystem::path &dir);

}  // namespace zolt::host
