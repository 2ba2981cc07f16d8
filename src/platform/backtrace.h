// The calling thread's stack, for the panic report.
#pragma once

#include <string>

namespace zolt::platform {

// One frame a line, innermost first: "  {n}: {binary}({function}+0x{offset}) [0x{address}]",
// with C++ names demangled. The executable is linked with -rdynamic so that its own functions
// have names here.
std::string capture_backtrace();

}  // namespace zolt::platform
