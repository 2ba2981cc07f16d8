#include "bridge/bridge_log.h"

#include "app/trace.h"

namespace zolt::bridge {

void bridge_log(std::string_view text) {
  std::string line = "[bridge] ";
  line += escape_for_line(text);
  write_stderr_line(line);
}

}  // namespace zolt::bridge
