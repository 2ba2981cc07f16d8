// The bridge's diagnostic lines on standard error, each behind the "[bridge] " tag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolt::bridge {

void bridge_log(std::string_view text);
// Several lines in one write: a batch of lines costs one system call, not one per line.
void bridge_log_lines(const std::vector<std::string> &texts);

}  // namespace zolt::bridge
