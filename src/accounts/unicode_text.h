// UTF-8 text helpers for names typed or pasted by traders: code points, Unicode white space,
// trimming and lower-casing. Invalid bytes count as one character each and are kept as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolt::accounts {

// One character: its code point (U+FFFD for an invalid byte) and its bytes in the text.
struct Utf8Char {
  char32_t code;
  std::string_view bytes;
};
std::vector<Utf8Char> utf8_chars(std::string_view text);

bool valid_utf8(std::string_view text);
void append_utf8(std::string &out, char32_t code);

// The Unicode White_Space property.
bool is_unicode_space(char32_t code);
std::string trim_unicode(std::string_view text);
// The pieces between runs of white space, none empty.
std::vector<std::string> split_unicode_space(std::string_view text);

// Unicode lower case (each character by its Unicode lower-case mapping; U+0130 to "i" and a
// combining dot, as full case mapping has it).
std::string lower_unicode(std::string_view text);
// Only A-Z changed.
std::string lower_ascii(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace zolt::accounts
