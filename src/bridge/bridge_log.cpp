#include "bridge/bridge_log.h"

#include "app/trace.h"

namespace zolt::bridge {

void bridge_log(std::string_view text) {
  std::string line = "[bridge] ";
  line += escape_for_line(text);
  write_stderr_line(line);
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0, chars = 0;
  while (i < text.size() && chars < count) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    i += len;
    ++chars;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

}  // namespace zolt::bridge
