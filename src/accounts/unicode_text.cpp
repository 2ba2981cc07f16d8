/*
 * Breaks UTF-8 text into characters and builds trimming, splitting and lower-casing on top. One
 * decoder reads the character at a byte offset and reports how far to step; utf8_chars collects
 * the results as views into the caller's bytes, so that text must outlive them. A malformed byte
 * becomes U+FFFD with length 1, so the walk moves on and no byte is lost. The ASCII helpers skip
 * decoding and go byte by byte, which leaves multi-byte characters alone because their bytes are
 * all 0x80 or above.
 */
#include "accounts/unicode_text.h"

#include <locale.h>
#include <wctype.h>

namespace zolt::accounts {
namespace {

// The C.UTF-8 locale's character classes hold the Unicode case mappings; made once, never freed.
locale_t utf8_locale() {
  // A null handle comes back when the system lacks this locale; lower_unicode then keeps non-ASCII
  // characters as they are.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Decodes one character at `i`; `len` is its byte length, 0 < len.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t &len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  std::size_t need;
  char32_t code, min;
  // The lead byte gives the number of continuation bytes, its own payload bits and the smallest
  // code point that needs this length. E2 82 AC: need 2, code 2, then 2 << 6 | 2 = 130, then 130
  // << 6 | 0x2C = 8364, which is U+20AC.
  if ((c & 0xE0) == 0xC0) { need = 1; code = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { need = 2; code = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { need = 3; code = c & 0x07; min = 0x10000; }
  else return 0xFFFD;
  if (i + need >= s.size()) return 0xFFFD;  // cut short
  for (std::size_t k = 1; k <= need; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFD;
    code = code << 6 | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms (C0 80 would give 0, below the minimum 0x80), surrogates and values
  // past the end of Unicode. len is still 1 here, so the bytes that follow are decoded again on
  // their own.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  len = need + 1;
  return code;
}

}  // namespace

std::vector<Utf8Char> utf8_chars(std::string_view text) {
  std::vector<Utf8Char> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    char32_t code = decode_at(text, i, len);
    out.push_back({code, text.substr(i, len)});
    i += len;
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    char32_t code = decode_at(text, i, len);
    // A genuine U+FFFD in the text spans three bytes and a decoding failure one, so comparing the
    // bytes tells them apart.
    if (code == 0xFFFD && text.substr(i, len) != "\xEF\xBF\xBD") return false;
    i += len;
  }
  return true;
}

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

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  auto chars = utf8_chars(text);
  std::size_t first = 0, last = chars.size();
  while (first < last && is_unicode_space(chars[first].code)) ++first;
  while (last > first && is_unicode_space(chars[last - 1].code)) --last;
  if (first == last) return {};
  // The views are consecutive slices of one text, so the first kept start and the last kept end
  // bound a single range.
  const char *begin = chars[first].bytes.data();
  const char *end = chars[last - 1].bytes.data() + chars[last - 1].bytes.size();
  return std::string(begin, end);
}

std::vector<std::string> split_unicode_space(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  for (const Utf8Char &ch : utf8_chars(text)) {
    if (is_unicode_space(ch.code)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has unspecified content; clear makes it empty for the next piece.
      piece.clear();
    } else {
      piece.append(ch.bytes);
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

std::string lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t loc = utf8_locale();
  for (const Utf8Char &ch : utf8_chars(text)) {
    if (ch.code < 0x80) {
      out += static_cast<char>(ch.code >= 'A' && ch.code <= 'Z' ? ch.code + 32 : ch.code);
    } else if (ch.code == 0xFFFD) {
      out.append(ch.bytes);  // an invalid byte stays as it was
    } else if (ch.code == 0x130) {
      out += "i\xCC\x87";
    } else {
      // The lower-case form may take a different number of bytes, so it is encoded afresh.
      char32_t lower = loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(ch.code), loc)) : ch.code;
      append_utf8(out, lower);
    }
  }
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace zolt::accounts
