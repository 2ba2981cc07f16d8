// Strict base64: every byte string has one spelling, and only that one is accepted.
#include "accounts/base64.h"

#include <gtest/gtest.h>

using namespace zolt::accounts;

TEST(Base64, EncodesWithStandardAlphabetAndPaddingAndDecodesBack) {
  // Lengths 0 to 4 reach each padding form. The last row gives the symbols 62, 63, 60 and 0, which
  // covers "+" and "/"; its explicit length keeps the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\xfb\xff\x00", 3), "+/8A"},
  };
  for (const auto &[bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base64_encode(bytes), text);
    Base64Decoded back = base64_decode_strict(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, bytes);
  }
  std::string all;
  // 256 bytes are 85 groups of three and one byte over, so this text also ends in padding.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64_decode_strict(base64_encode(all)).value(), all);
}

TEST(Base64, RefusesEveryOtherSpelling) {
  // Length is checked before symbols: "Zm 9v" fails for its five characters, " Zm9" for its blank.
  // "h" is 33, binary 100001, and one byte uses just its top two bits, so the leftover 1 is
  // refused; "g", 32, leaves zeros.
  const std::pair<const char *, const char *> cases[] = {
      {"Zg", "invalid length 2 (not a multiple of 4)"},          // padding left out
      {"Zg==\n", "invalid length 5 (not a multiple of 4)"},      // a line break
      {"Zm 9v", "invalid length 5 (not a multiple of 4)"},
      {" Zm9", "invalid symbol 0x20 at offset 0"},
      {"Zh==", "non-zero trailing bits at offset 1"},            // also decodes to "f" leniently
      {"Zm9=", "non-zero trailing bits at offset 2"},
      {"Zg=a", "invalid padding at offset 2"},
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 1"},
      {"Zg==Zg==", "invalid padding at offset 2"},              // padding inside
      {"Zm9-", "invalid symbol 0x2D at offset 3"},              // URL-safe alphabet
      {"Zm9_", "invalid symbol 0x5F at offset 3"},
  };
  for (const auto &[text, error] : cases) {
    SCOPED_TRACE(text);
    Base64Decoded d = base64_decode_strict(text);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error(), error);
  }
}
