// SHA-256 digests: the 32 raw bytes of a text (or of two texts one after the other), of a file read
// piece by piece, and lowercase hex.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zolt {

// The raw digest of `a` followed by `b`; empty when the digest cannot be computed.
std::string sha256_bytes(std::string_view a, std::string_view b = {});
std::string lower_hex(std::string_view bytes);
inline std::string sha256_hex(std::string_view bytes) { return lower_hex(sha256_bytes(bytes)); }
// The file's digest in lowercase hex, read piece by piece; empty when it cannot be read.
std::string sha256_file_hex(const std::filesystem::path &path);

}  // namespace zolt
