// The hash an open object files its keys under while it is parsed. Keys come from outside (bridge
// replies, HTTP bodies, stored files), so the hash is keyed with a secret drawn once per process:
// a sender who cannot predict it cannot pick keys that all land in one slot and make each insert
// walk every earlier key again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zolt {

// SipHash with C compression and D finalisation rounds over data, under the 128-bit key (k0, k1).
template <int C, int D>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  // Little-endian words, whatever the machine's byte order.
  auto word = [](const char *p, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
  };
  auto compress = [&](std::uint64_t m) {
    v3 ^= m;
    for (int r = 0; r < C; ++r) round();
    v0 ^= m;
  };
  std::size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) compress(word(data.data() + i, 8));
  compress((std::uint64_t(data.size()) << 56) | word(data.data() + i, data.size() - i));
  v2 ^= 0xff;
  for (int r = 0; r < D; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// SipHash-1-3 of an object key under this process's secret: fast enough for every key of a wide
// object, and the secret never leaves the process.
std::uint64_t object_key_hash(std::string_view key);

}  // namespace zolt
