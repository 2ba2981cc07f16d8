/*
 * Turns a password into a self-describing text record and checks a password against such a record.
 * Hashing draws a fresh salt, derives a key and writes iteration count, salt and key as text.
 * Verification parses these back, repeats the derivation with the stored salt and count, and
 * compares the results. Both directions share one derivation routine, so a change to it
 * invalidates existing records.
 */
#include "password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <vector>

namespace zolt::sim {

namespace {

// High nibble first, two digits per byte including a leading zero, as `from_hex` expects.
std::string to_hex(const std::vector<unsigned char> &bytes) {
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Refuses empty and odd-length text. After a failure `out` may hold the bytes decoded so far, so
// it must not be used.
bool from_hex(const std::string &text, std::vector<unsigned char> &out) {
  if (text.size() % 2 != 0 || text.empty()) return false;
  out.clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "a7" gives 10 * 16 + 7 = 167.
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

bool derive(const std::string &password, const std::vector<unsigned char> &salt, int iterations,
            std::vector<unsigned char> &out) {
  // The buffer size sets the key length: 32 bytes, the full width of SHA-256.
  out.assign(32, 0);
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

}  // namespace

std::string hash_password(const std::string &password, int iterations) {
  std::vector<unsigned char> salt(16);
  // Without random bytes no record is made. The empty result lacks the prefix, so it can never
  // verify.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return "";
  std::vector<unsigned char> hash;
  if (!derive(password, salt, iterations, hash)) return "";
  // Storing the count lets records made with different iteration counts verify side by side.
  return "pbkdf2-sha256:" + std::to_string(iterations) + ":" + to_hex(salt) + ":" + to_hex(hash);
}

bool verify_password(const std::string &password, const std::string &stored) {
  const std::string prefix = "pbkdf2-sha256:";
  if (stored.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t a = prefix.size();
  // `b` and `c` are the colons after the count and after the salt; the rest of the text is the
  // hash.
  std::size_t b = stored.find(':', a);
  if (b == std::string::npos) return false;
  std::size_t c = stored.find(':', b + 1);
  if (c == std::string::npos) return false;
  int iterations = 0;
  try {
    // Throws on text that is not a number or does not fit an int; both count as a mismatch.
    iterations = std::stoi(stored.substr(a, b - a));
  } catch (...) {
    return false;
  }
  // PBKDF2 needs at least one round, and the upper bound limits how long one record can keep the
  // caller busy.
  if (iterations < 1 || iterations > 10'000'000) return false;
  std::vector<unsigned char> salt, expected, actual;
  if (!from_hex(stored.substr(b + 1, c - b - 1), salt) || !from_hex(stored.substr(c + 1), expected)) return false;
  // Lengths must agree before the comparison, which reads the same number of bytes from both
  // buffers.
  if (!derive(password, salt, iterations, actual) || actual.size() != expected.size()) return false;
  return CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

}  // namespace zolt::sim
