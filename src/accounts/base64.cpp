/*
 * Converts between bytes and base64 text by regrouping bits: three bytes of 8 bits become four
 * symbols of 6, and back. The encoder handles whole groups first and then pads the remainder; the
 * decoder settles length and padding before it reads any symbol, so its loop sees only the part
 * before the "=" signs. Empty input gives empty output in both directions.
 */
#include "accounts/base64.h"

#include <cstdio>

namespace zolt::accounts {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Failure refuse(std::string reason) { return {std::move(reason)}; }

std::string invalid_symbol(unsigned char c, std::size_t offset) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "invalid symbol 0x%02X at offset %zu", c, offset);
  return buf;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two symbols and "==", two give three symbols and "=": "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

Base64Decoded base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return refuse("invalid length " + std::to_string(text.size()) + " (not a multiple of 4)");
  // Counting stops at three, which is enough to tell too much padding from the one or two signs
  // allowed.
  std::size_t padding = 0;
  while (padding < text.size() && padding < 3 && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return refuse("invalid padding at offset " + std::to_string(text.size() - padding));
  const std::size_t symbols = text.size() - padding;
  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    int v = symbol_value(static_cast<unsigned char>(text[i]));
    if (v < 0) return refuse(text[i] == '=' ? "invalid padding at offset " + std::to_string(i)
                                            : invalid_symbol(static_cast<unsigned char>(text[i]), i));
    // At most 12 bits are pending at once, so the 24-bit mask loses nothing still needed and keeps
    // the accumulator from growing.
    acc = (acc << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      // The bits that remain, 0, 2, 4 or 6, are the low end of acc and begin the next byte. "TWE="
      // yields "M" and "a" with two zero bits left; "TWF=" leaves 01 and is refused below.
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  // What is left over must be zero bits: otherwise a second spelling would decode the same.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return refuse("non-zero trailing bits at offset " + std::to_string(symbols - 1));
  return out;
}

}  // namespace zolt::accounts
