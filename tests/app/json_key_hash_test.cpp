// The keyed hash wide objects file their keys under: SipHash, checked against the published
// vectors (key 00..0f, message 00..len-1) so a slip in a round cannot quietly weaken it.
#include "app/json_key_hash.h"

#include <gtest/gtest.h>

#include <string>

using namespace zolt;

TEST(JsonKeyHash, SipHashMatchesThePublishedVectors) {
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},   // the length block alone
      {1, 0x74f839c593dc67fdULL},   // a partial block
      {15, 0xa129ca6149be45e5ULL},  // a whole block and a partial one
  };
  std::string message;
  for (int i = 0; i < 64; ++i) message += static_cast<char>(i);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ((siphash<2, 4>(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, std::string_view(message).substr(0, c.length))),
              c.hash);
  }
}
