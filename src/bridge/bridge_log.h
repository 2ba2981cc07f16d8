// The bridge's diagnostic lines on standard error, each behind the "[bridge] " tag.
#pragma once

#include <string>
#include <string_view>

namespace zolt::bridge {

void bridge_log(std::string_view text);

// The first `count` characters (code points, not bytes) of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace zolt::bridge
