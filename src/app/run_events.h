// The run loop's events as the core sees them, and what the terminal does on each: the exit lines,
// the icon upkeep of pop-out windows, the bridge shutdown.
#pragma once

#include "app/app_context.h"

#include <functional>
#include <optional>
#include <string>

namespace zolt {

struct RunEvent {
  enum class Kind { Exit, ExitRequested, WindowDestroyed, WindowOther, Other };
  Kind kind = Kind::Other;
  std::optional<int> exit_code;  // ExitRequested
  std::string label;             // window events
};

// Writes the lines and runs the exit steps for one run-loop event.
void on_run_event(AppContext &app, const RunEvent &event);

// The main window's own destruction: "[zolt-exit] main window Destroyed → exit(0) @ {time}", then
// asks the host to exit with code 0.
void on_main_destroyed(AppContext &app);

// Steps the exit event runs after its line, in the order they were added (the bridge shutdown).
void add_exit_step(AppContext &app, std::function<void()> step);
// For every window event other than destruction (the pop-out icon upkeep).
void add_window_event_step(AppContext &app, std::function<void(const std::string &label)> step);
// For a window's destruction, after its line (the icon label set).
void add_window_destroyed_step(AppContext &app, std::function<void(const std::string &label)> step);

// "SystemTime { intervals: N }" with N the current Windows file time.
std::string system_time_text();

}  // namespace zolt
