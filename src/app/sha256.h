// SHA-256 digests: the 32 raw bytes of a text (or of two texts one after the other), and lowercase hex.
#pragma once

#include <string>
#include <string_view>

namespace zolt {

// The raw digest of `a` followed by `b`; empty when the digest cannot be computed.
std::string sha256_bytes(std::string_view a, std::string_view b = {});
std::string lower_hex(std::string_view bytes);
inline std::string sha256_hex(std::string_view bytes) { return lower_hex(sha256_bytes(bytes)); }

}  // namespace zolt
