#include "app/panic.h"

#include "app/trace.h"
#include "platform/append_file.h"
#include "platform/backtrace.h"
#include "platform/local_time.h"
#include "platform/signals.h"

#include <cstdlib>
#include <exception>

namespace zolt {
namespace {

void on_terminate() {
  std::string info = "terminate called without an active exception";
  if (auto ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (const std::exception &e) {
      info = std::string("uncaught exception: ") + e.what();
    } catch (...) {
      info = "uncaught exception of unknown type";
    }
  }
  write_panic_log(info);
  std::_Exit(101);
}

void on_fatal_signal(int sig) {
  // Not async-signal-safe in every detail, but the process is going down either way and the report
  // is what matters; the default action then ends it with the signal.
  write_panic_log("fatal signal " + std::to_string(sig) + " (" + platform::signal_description(sig) + ")");
  platform::raise_with_default_action(sig);
}

}  // namespace

void write_panic_log(std::string_view info) {
  std::string message = "[zolt-panic] " + std::string(info) + "\n[zolt-panic] backtrace:\n" + platform::capture_backtrace();
  write_stderr_line(message);
  // Nothing more to do when the log cannot be written: the report is already on stderr.
  platform::append_to_file("zolt-panic.log",
                           platform::local_time_text("%Y-%m-%d %H:%M:%S") + " [zolt-panic] " + message + "\n");
}

void install_panic_hook() {
  std::set_terminate(on_terminate);
  platform::on_fatal_signals(on_fatal_signal);
}

void panic(std::string_view message, const char *file, int line) {
  write_panic_log(std::string(file) + ":" + std::to_string(line) + ": " + std::string(message));
  std::_Exit(101);
}

void run_guarded(std::string_view thread_name, const std::function<void()> &body) {
  try {
    body();
  } catch (const std::exception &e) {
    write_panic_log("thread '" + std::string(thread_name) + "' died: " + e.what());
    std::_Exit(101);
  } catch (...) {
    write_panic_log("thread '" + std::string(thread_name) + "' died: unknown exception");
    std::_Exit(101);
  }
}

}  // namespace zolt
