/*
 * Decodes UTF-8 by hand and builds the text helpers on that one decoder. decode_at judges a single
 * sequence strictly; char_at turns its refusal into a one-byte replacement character, and the
 * counting, cutting, splitting and lower-casing code steps through text by those characters.
 * lossy_utf8 instead groups invalid bytes with invalid_run. Nothing is kept between calls, and
 * returned views point into the caller's text.
 */
#include "app/unicode_text.h"

#include <unicode/uchar.h>

namespace zolt::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid sequence at `at`, with its code point in `out`; 0 when the bytes there
// are not UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode_at(std::string_view s, std::size_t at, char32_t &out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const std::size_t left = s.size() - at;
  // Reads a byte at once, so `at` must be below the text's size.
  const unsigned char c = b(0);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  // The lead byte gives the number of continuation bytes, its own payload bits, and the smallest
  // code point that deserves this length.
  std::size_t need;
  char32_t code, min;
  if ((c & 0xE0) == 0xC0) {
    need = 1, code = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    need = 2, code = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    need = 3, code = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // `left` counts the lead byte too: E2 82 at the end has need 2 and left 2, so it is refused
  // before reading past the end.
  if (need >= left) return 0;  // cut short
  for (std::size_t k = 1; k <= need; ++k) {
    if (!continuation(b(k))) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = code << 6 | (b(k) & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  out = code;
  return need + 1;
}

// Bytes of the longest prefix at `at` that could still begin a valid sequence: the unit one
// replacement character stands for, as the standard's "maximal subpart" rule says.
std::size_t invalid_run(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  // Bytes that can never begin a valid sequence, such as C0, F5 or a stray continuation byte, get
  // a length of 1 and stand alone.
  std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  std::size_t k = 1;
  while (k < need && at + k < s.size()) {
    const auto n = static_cast<unsigned char>(s[at + k]);
    unsigned char lo = 0x80, hi = 0xBF;
    // After these four lead bytes the second byte has a narrower range, which shuts out overlong
    // forms, surrogates and values past U+10FFFF. So F0 80 is a run of 1, while E2 82 41 is a run
    // of 2.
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

// The start of the white-space character that ends at `end`, or `end` when the text does not end
// in one. Looks back at most four bytes, so a long line is never walked from its start.
std::size_t space_before(std::string_view s, std::size_t begin, std::size_t end) {
  // Needs end > begin. Steps back over continuation bytes to a possible lead byte, never before
  // `begin`.
  std::size_t start = end - 1;
  while (start > begin && end - start < 4 && continuation(static_cast<unsigned char>(s[start]))) --start;
  char32_t c;
  const std::size_t n = decode_at(s, start, c);
  // The decoded character must finish exactly at `end`; otherwise stray continuation bytes after a
  // space would be trimmed along with it.
  return n && start + n == end && is_space(c) ? start : end;
}

}  // namespace

Utf8Char char_at(std::string_view text, std::size_t at) {
  char32_t code;
  if (std::size_t n = decode_at(text, at, code)) return {code, text.substr(at, n)};
  // One byte, not the whole invalid run, so loops that advance by the size of `bytes` always move
  // on and lose nothing.
  return {kReplacement, text.substr(at, 1)};
}

std::vector<Utf8Char> utf8_chars(std::string_view text) {
  std::vector<Utf8Char> out;
  // One character per byte is the most there can be, so the vector never grows during the loop.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    out.push_back(char_at(text, i));
    i += out.back().bytes.size();
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  char32_t code;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = decode_at(text, i, code);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t code;
  for (std::size_t i = 0; i < bytes.size();) {
    if (std::size_t n = decode_at(bytes, i, code)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      append_utf8(out, kReplacement);
      // One mark covers the whole run: E2 82 41 becomes U+FFFD and "A", two characters, whereas
      // utf8_chars gives three for the same bytes.
      i += invalid_run(bytes, i);
    }
  }
  return out;
}

// Writes the shortest form for the value's range. The value is not checked, so the caller must
// pass a valid scalar value.
void append_utf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += char_at(text, i).bytes.size();
  return n;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  // Stops at the end of the text when it holds fewer than n characters, and then returns all of
  // it.
  for (std::size_t seen = 0; i < text.size() && seen < n; ++seen) i += char_at(text, i).bytes.size();
  return std::string(text.substr(0, i));
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result points into `text` and must not outlive it.
std::string_view trim_view(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    char32_t c;
    const std::size_t n = decode_at(text, begin, c);
    // An invalid byte is not white space, so trimming stops there and keeps it.
    if (!n || !is_space(c)) break;
    begin += n;
  }
  // The front is trimmed first, so text of white space alone has begin equal to end here and gives
  // an empty view.
  while (end > begin) {
    const std::size_t start = space_before(text, begin, end);
    if (start == end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

bool is_blank(std::string_view text) { return trim_view(text).empty(); }

std::vector<std::string> split_on_space(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  for (const Utf8Char &ch : utf8_chars(text)) {
    if (is_space(ch.code)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no guaranteed content, so it is cleared before the next piece; the
      // empty test then skips repeated spaces.
      piece.clear();
    } else {
      piece.append(ch.bytes);
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

// Characters are mapped one by one without regard to their neighbours, so a capital sigma at the
// end of a word becomes the ordinary small sigma. The result can differ in byte length from the
// input.
std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const Utf8Char &ch : utf8_chars(text)) {
    if (ch.code < 0x80) {
      out += static_cast<char>(ch.code >= 'A' && ch.code <= 'Z' ? ch.code + 32 : ch.code);
    } else if (ch.code == kReplacement) {
      out.append(ch.bytes);  // an invalid byte stays as it was
    } else if (ch.code == 0x130) {
      out += "i\xCC\x87";
    } else {
      append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(ch.code))));
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters lie outside A-Z, so UTF-8 text stays intact.
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Folding never changes the byte count, so different lengths settle it at once.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace zolt::text
