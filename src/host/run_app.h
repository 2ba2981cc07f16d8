// Builds and runs the desktop application: configuration, windows, setup, the event loop.
#pragma once

namespace zolt::host {

// Returns the process's exit code once the loop has ended and the exit steps ran.
int run_app(int argc, char **argv);

}  // namespace zolt::host
