// Text helpers that count in characters (Unicode scalar values), never in bytes, so that a cut
// never splits a Chinese character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zolt::text {

// Valid UTF-8, every invalid sequence replaced by U+FFFD (as a body read "as text" is).
std::string lossy_utf8(std::string_view bytes);
// Characters in valid UTF-8 text.
std::size_t char_count(std::string_view utf8);
// The first n characters of valid UTF-8 text.
std::string first_chars(std::string_view utf8, std::size_t n);
// Without Unicode white space (blanks, line breaks, the ideographic space, ...) at both ends.
std::string trim(std::string_view utf8);
// ASCII letters lower-cased, everything else kept.
std::string ascii_lower(std::string_view s);

}  // namespace zolt::text
