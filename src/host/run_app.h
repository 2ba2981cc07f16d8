// Builds and runs the desktop application: configuration, windows, setup, the event loop.
#pragma once

#include "app/app_context.h"
#include "app/command.h"

#include <span>

namespace zolt::host {

// What the application is made of, handed in by the entry: the host knows neither the areas nor
// their commands.
struct AppParts {
  std::span<const Command> commands;
  bool (*setup)(AppContext &app);  // run once the main window exists, before its document loads
};

// Returns the process's exit code once the loop has ended and the exit steps ran.
int run_app(int argc, char **argv, const AppParts &parts);

}  // namespace zolt::host
