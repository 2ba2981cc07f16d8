// Standard error without the C library's buffering: each call is one write, so the lines of
// concurrent threads never mix, and it works from a crash handler too.
#pragma once

#include <string_view>

namespace zolt::platform {

// Writes all of `bytes`, retrying when interrupted; any other failure is ignored, since a closed
// stderr must not stop the terminal.
void write_stderr(std::string_view bytes);

}  // namespace zolt::platform
