/*
 * Plain string tests: one keeps a redirect path on this origin, the others compare a secret, alone
 * or as a cookie's value.
 */
#include "request_checks.h"

#include <openssl/crypto.h>

namespace zolt::testhost {

bool is_same_origin_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() > 1 && path[1] == '/') return false;
  for (char c : path) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below 0x20
    // without the cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') return false;
  }
  return true;
}

bool has_secret_cookie(std::string_view header, std::string_view name, std::string_view secret) {
  // "a=1; b=2": pairs split at ";", blanks around a pair dropped, the name up to the first "=".
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
    while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t')) pair.remove_suffix(1);
    auto eq = pair.find('=');
    // A pair that fails does not end the search: in "t=old; t=good" the second still matches
    // "good".
    if (eq != std::string_view::npos && pair.substr(0, eq) == name && same_secret(pair.substr(eq + 1), secret))
      return true;
  }
  return false;
}

bool same_secret(std::string_view given, std::string_view expected) {
  // Sizes go first, since CRYPTO_memcmp reads expected.size() bytes from both.
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace zolt::testhost
