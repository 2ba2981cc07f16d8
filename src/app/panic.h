// The panic hook: a failure nobody handled is written to stderr with a full backtrace and appended
// to zolt-panic.log in the working folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zolt {

// Installs the hook for uncaught exceptions (std::terminate, on any thread) and fatal signals.
void install_panic_hook();

// Writes "[zolt-panic] {info}\n[zolt-panic] backtrace:\n{backtrace}" to stderr and appends
// "{local time} [zolt-panic] {message}" to zolt-panic.log; gives up silently on the file.
void write_panic_log(std::string_view info);

// Reports and ends the process (exit code 101).
[[noreturn]] void panic(std::string_view message, const char *file = __builtin_FILE(),
                        int line = __builtin_LINE());

// Runs a long-lived thread's body; an exception that escapes it is reported through the panic
// writer and ends the process, so a dead thread never leaves the terminal looking alive.
void run_guarded(std::string_view thread_name, const std::function<void()> &body);

}  // namespace zolt
