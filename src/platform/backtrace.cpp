/*
 * Collects the calling thread's return addresses, turns them into symbol lines and demangles the
 * C++ names, keeping the raw line where that fails.
 */
#include "platform/backtrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace zolt::platform {
namespace {

std::string demangle_frame(const char *frame) {
  // Frames look like "binary(mangled+0x1f) [0xaddr]".
  std::string text = frame;
  auto open = text.find('('), plus = text.find('+', open == std::string::npos ? 0 : open);
  // With no name between the parentheses, as in "app(+0x1f)", plus equals open + 1 and the line is
  // returned as it is.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return text;
  return text.substr(0, open + 1) + name.get() + text.substr(plus);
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
  // backtrace_symbols allocates one block for the array and its strings, so a single free releases
  // both.
  std::free(symbols);
  return out;
}

}  // namespace zolt::platform
