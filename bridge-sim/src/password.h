// Account passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes:
// "pbkdf2-sha256:<iterations>:<salt hex>:<hash hex>".
#pragma once

#include <string>

namespace zolt::sim {

// A new salted hash of `password` (random salt). Empty on a failure of the crypto library.
std::string hash_password(const std::string &password, int iterations = 60000);
// Whether `password` matches `stored`; a malformed record never matches. Constant-time compare.
bool verify_password(const std::string &password, const std::string &stored);

}  // namespace zolt::sim
