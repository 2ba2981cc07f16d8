// Diagnostic lines on standard error, and the start and end lines of a traced command.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zolt {

// Writes `line` and a newline with one write, so lines of concurrent threads never mix. Errors
// are ignored: a closed stderr must not stop the terminal.
void write_stderr_line(std::string_view line);

// Control characters (a line break in a symbol, say) written as \n, \r, \t or \u00XX, so that
// one call always stays one line.
std::string escape_for_line(std::string_view text);

// "[cmd] >>> {name} {detail}" when made, "[cmd] <<< {name} end {ms}ms" when destroyed, however
// the command ends. Move it into an asynchronous command's task so a dropped task still ends it.
class CommandTraceGuard {
 public:
  CommandTraceGuard(std::string_view name, std::string_view detail);
  CommandTraceGuard(CommandTraceGuard &&other) noexcept;
  CommandTraceGuard &operator=(CommandTraceGuard &&) = delete;
  CommandTraceGuard(const CommandTraceGuard &) = delete;
  ~CommandTraceGuard();

 private:
  std::string_view name_;
  std::chrono::steady_clock::time_point start_;
  bool active_ = true;
};

}  // namespace zolt
