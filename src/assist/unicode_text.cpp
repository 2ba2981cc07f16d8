/*
 * Decodes, cuts and trims UTF-8 text without a Unicode library. decode_at is the strict decoder:
 * lossy_utf8 copies what it accepts and uses invalid_run to size what it rejects, while trim uses
 * it to recognise white space at both ends. char_count and first_chars do not validate; they only
 * look for bytes that start a character.
 */
#include "assist/unicode_text.h"

#include <cstdint>

namespace zolt::text {
namespace {

// Decodes one scalar value at `i`; the sequence length, or 0 when the bytes there are not UTF-8.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t &out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const std::size_t left = s.size() - i;
  const unsigned char c = b(0);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  // Tests k against the bytes left before reading, so a sequence cut off at the end of the text is
  // rejected, not read past.
  auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  // Leads C0 and C1 could only encode values below 0x80, so the range starts at C2.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    out = ((c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    char32_t v = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Refuses overlong forms and surrogates. E4 BD A0 gives 0x4000 | 0xF40 | 0x20 = 0x4F60 and
    // passes.
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    out = v;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t v = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (v < 0x10000 || v > 0x10FFFF) return 0;
    out = v;
    return 4;
  }
  return 0;
}

// Bytes of the longest prefix at `i` that could still begin a valid sequence (the unit that one
// replacement character stands for, as the standard's "maximal subpart" rule says).
std::size_t invalid_run(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  std::size_t k = 1;
  while (k < need && i + k < s.size()) {
    const auto n = static_cast<unsigned char>(s[i + k]);
    unsigned char lo = 0x80, hi = 0xBF;
    // Only the second byte has a narrower range, which excludes overlong forms, surrogates and
    // values above 0x10FFFF. E2 82 41 gives a run of 2 and leaves the 41 to be read as "A"; ED A0
    // 80 gives a run of 1.
    if (k == 1) {
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (n < lo || n > hi) break;
    ++k;
  }
  return k;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    if (std::size_t n = decode_at(bytes, i, c)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // The run is at least 1, so the loop always advances.
      i += invalid_run(bytes, i);
    }
  }
  return out;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string first_chars(std::string_view utf8, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The cut falls at the lead byte of character n + 1, so the continuation bytes of character n
    // are kept. With n = 1, a three-byte character followed by "a" is cut at index 3.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      if (seen == n) return std::string(utf8.substr(0, i));
      ++seen;
    }
  }
  return std::string(utf8);
}

std::string trim(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    char32_t c;
    std::size_t n = decode_at(s, begin, c);
    if (!n || !is_white_space(c)) break;
    begin += n;
  }
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    char32_t c;
    std::size_t n = decode_at(s, start, c);
    // The decoded character must end exactly at end; otherwise the tail is malformed and is left
    // in place.
    if (!n || start + n != end || !is_white_space(c)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace zolt::text
