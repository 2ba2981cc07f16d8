// How deep a page's message may nest, checked on the raw text before anything is parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace zolt {

// Far above any request the interface sends (a handful of levels), and low enough that the
// recursive parts of the JSON type (copy, dump, destruction) stay well inside a thread's stack.
inline constexpr std::size_t kMaxMessageDepth = 256;

// True when text opens more than `bound` arrays and objects inside one another. One pass over the
// bytes, no tree built: brackets inside strings (after escaped quotes too) do not count. It says
// nothing about whether the text is JSON; the parser decides that.
bool nests_deeper_than(std::string_view text, std::size_t bound);

// The check every message from a page passes before it is parsed.
inline bool message_too_deep(std::string_view text) { return nests_deeper_than(text, kMaxMessageDepth); }

}  // namespace zolt
