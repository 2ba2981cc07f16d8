// UTF-8 text as the terminal reads it, in one place for every area: characters (Unicode scalar
// values, never bytes), Unicode white space, trimming, blank tests and case folding. Text from
// outside may hold invalid bytes: each counts as one character (U+FFFD) and is kept as it is,
// unless lossy_utf8 replaces it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::text {

// One character: its code point (U+FFFD for an invalid byte) and its bytes in the text.
struct Utf8Char {
  char32_t code;
  std::string_view bytes;
};

// The character that starts at byte `at` (at < text.size()).
Utf8Char char_at(std::string_view text, std::size_t at);
std::vector<Utf8Char> utf8_chars(std::string_view text);

bool valid_utf8(std::string_view text);
// Valid UTF-8, each invalid sequence replaced by one U+FFFD per maximal subpart (as a body read
// "as text" is).
std::string lossy_utf8(std::string_view bytes);
void append_utf8(std::string &out, char32_t code);

// Characters, and the first n of them (a cut never splits a character).
std::size_t char_count(std::string_view text);
std::string first_chars(std::string_view text, std::size_t n);

// The Unicode White_Space property: blanks, line breaks, the no-break and ideographic spaces.
bool is_space(char32_t code);
// Without white space at either end; inner white space is kept.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);
// Nothing but white space (or nothing at all). The one meaning of a blank account id.
bool is_blank(std::string_view text);
// The pieces between runs of white space, none empty.
std::vector<std::string> split_on_space(std::string_view text);

// Each character by its Unicode lower-case mapping (U+0130 to "i" and a combining dot, as full
// case mapping has it); invalid bytes stay as they were.
std::string lower(std::string_view text);
// Only A-Z changed.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace zolt::text
