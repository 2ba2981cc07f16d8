/*
 * Formats the current local time in a 64-byte buffer; text that does not fit comes back empty.
 */
#include "platform/local_time.h"

#include <ctime>

namespace zolt::platform {

std::string local_time_text(const char *format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace zolt::platform
