// Wall-clock time in the user's time zone, for stamps people read (the panic log).
#pragma once

#include <string>

namespace zolt::platform {

// The current local time formatted with strftime's `format` ("%Y-%m-%d %H:%M:%S").
std::string local_time_text(const char *format);

}  // namespace zolt::platform
