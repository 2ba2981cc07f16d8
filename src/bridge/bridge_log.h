// The bridge's diagnostic lines on standard error, each behind the "[bridge] " tag.
#pragma once

#include <string>
#include <string_view>

namespace zolt::bridge {

void bridge_log(std::string_view text);

}  // namespace zolt::bridge
