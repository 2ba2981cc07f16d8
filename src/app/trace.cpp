/*
 * Builds diagnostic lines and hands each to the platform's stderr writer whole. The guard writes
 * one line when made and one when destroyed, using the same writer, and a flag decides which guard
 * owns the closing line.
 */
#include "app/trace.h"

#include "platform/stderr_write.h"

#include <cstdio>

namespace zolt {

void write_stderr_line(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  platform::write_stderr(whole);
}

std::string escape_for_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 0x80 up are not taken for control characters and UTF-8 text passes
  // through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Only a view of the name is kept, so its characters must outlive the guard; the detail is used at
// once.
CommandTraceGuard::CommandTraceGuard(std::string_view name, std::string_view detail)
    : name_(name), start_(std::chrono::steady_clock::now()) {
  write_stderr_line("[cmd] >>> " + std::string(name) + " " + escape_for_line(detail));
}

CommandTraceGuard::CommandTraceGuard(CommandTraceGuard &&other) noexcept
    : name_(other.name_), start_(other.start_), active_(other.active_) {
  // The guard moved from stays silent, so the end line is written once, timed from the original
  // start.
  other.active_ = false;
}

CommandTraceGuard::~CommandTraceGuard() {
  if (!active_) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  write_stderr_line("[cmd] <<< " + std::string(name_) + " end " + std::to_string(ms.count()) + "ms");
}

}  // namespace zolt
