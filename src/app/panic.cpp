#include "app/panic.h"

#include "app/trace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

namespace zolt {
namespace {

std::string demangle_frame(const char *frame) {
  // Frames look like "binary(mangled+0x1f) [0xaddr]".
  std::string text = frame;
  auto open = text.find('('), plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return text;
  return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

std::string local_time_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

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
  write_panic_log(std::string("fatal signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")");
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::string capture_backtrace() {
  void *frames[128];
  int n = ::backtrace(frames, 128);
  char **symbols = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "  " + std::to_string(i) + ": " + (symbols ? demangle_frame(symbols[i]) : std::string("?"));
    if (i + 1 < n) out += "\n";
  }
  std::free(symbols);
  return out;
}

void write_panic_log(std::string_view info) {
  std::string message = "[zolt-panic] " + std::string(info) + "\n[zolt-panic] backtrace:\n" + capture_backtrace();
  write_stderr_line(message);
  int fd = ::open("zolt-panic.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string entry = local_time_stamp() + " [zolt-panic] " + message + "\n";
  ssize_t ignored = ::write(fd, entry.data(), entry.size());
  (void)ignored;
  ::close(fd);
}

void install_panic_hook() {
  std::set_terminate(on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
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
