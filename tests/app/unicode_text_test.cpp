// The one text unit: UTF-8 read character by character (invalid bytes kept, or replaced when asked),
// Unicode white space at the ends, blank tests, case folding, and cuts that never split a character.
#include "app/unicode_text.h"

#include <gtest/gtest.h>

namespace zolt::text {
namespace {

// ------------------------------------------------------------------ decoding

TEST(UnicodeText, ValidAndInvalidUtf8) {
  struct Case {
    const char *name, *bytes;
    bool valid;
    const char *lossy;  // what lossy_utf8 makes of it
  } cases[] = {
      {"ASCII and CJK", "EURUSD 黄金", true, "EURUSD 黄金"},
      {"four-byte character", "\xF0\x9F\x92\xB9", true, "\xF0\x9F\x92\xB9"},
      {"a replacement character as text", "\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},
      {"lone continuation byte", "a\x80z", false, "a\xEF\xBF\xBDz"},
      {"overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate half", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // One replacement per maximal subpart: the cut-short prefix of a character counts once.
      {"character cut short", "\xE9\xBB", false, "\xEF\xBF\xBD"},
      {"cut short before ASCII", "\xE9\xBBx", false, "\xEF\xBF\xBDx"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    EXPECT_TRUE(valid_utf8(lossy_utf8(c.bytes)));
  }
}

TEST(UnicodeText, CharactersKeepTheirBytesAndInvalidBytesCountOneEach) {
  const std::string text = "a\xE9\xBB\x84\xFF\xF0\x9F\x92\xB9";  // a, 黄, an invalid byte, a four-byte character
  std::vector<Utf8Char> chars = utf8_chars(text);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[1].code, U'黄');
  EXPECT_EQ(chars[1].bytes, "\xE9\xBB\x84");
  EXPECT_EQ(chars[2].code, 0xFFFDu);
  EXPECT_EQ(chars[2].bytes, "\xFF");
  EXPECT_EQ(chars[3].code, 0x1F4B9u);
  EXPECT_EQ(char_count(text), 4u);
  std::string rebuilt;
  for (const Utf8Char &ch : chars) rebuilt.append(ch.bytes);
  EXPECT_EQ(rebuilt, text);
}

TEST(UnicodeText, CutsCountCharactersNotBytes) {
  EXPECT_EQ(first_chars("黄金价格", 2), "黄金");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("黄金", 0), "");
  // A cut just after an invalid byte keeps it whole and splits nothing that follows.
  EXPECT_EQ(first_chars("\xFF黄金", 2), "\xFF黄");
  EXPECT_EQ(char_count("全角空格"), 4u);
}

// ------------------------------------------------------------------ white space and blanks

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char *name, *text, *trimmed;
  } cases[] = {
      {"ASCII blanks and line ends", " \t\r\nEURUSD\f\v ", "EURUSD"},
      {"ideographic and no-break spaces", "\u3000XAUUSD\u00a0", "XAUUSD"},
      {"line and paragraph separators, thin spaces", "\u2028\u2009a b\u202f\u2029", "a b"},
      {"inner white space is kept", " MT5:Zolt Sim:1 ", "MT5:Zolt Sim:1"},
      {"only white space", " \u3000\t\u00a0", ""},
      {"nothing", "", ""},
      // Not white space: the zero-width space, and a lone byte 0xA0 (which is not UTF-8).
      {"zero-width space stays", "\u200bA\u200b", "\u200bA\u200b"},
      {"invalid bytes stay", "\xA0 A \xA0", "\xA0 A \xA0"},
      {"a blank after an invalid byte goes", "\xFF\u3000", "\xFF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim(c.text), c.trimmed);
    EXPECT_EQ(trim_view(c.text), c.trimmed);
    EXPECT_EQ(is_blank(c.text), std::string(c.trimmed).empty());
  }
}

TEST(UnicodeText, SplitsOnRunsOfWhiteSpace) {
  EXPECT_EQ(split_on_space(" Zolt\u3000\u3000Markets\tLtd "), (std::vector<std::string>{"Zolt", "Markets", "Ltd"}));
  EXPECT_TRUE(split_on_space("\u00a0 \n").empty());
}

// ------------------------------------------------------------------ case

TEST(UnicodeText, LowerCase) {
  struct Case {
    const char *text, *lower, *ascii_lower;
  } cases[] = {
      {"EURUSD.m", "eurusd.m", "eurusd.m"},
      {"ÄÖÜ Σ", "äöü σ", "ÄÖÜ Σ"},
      {"ФИНАМ", "финам", "ФИНАМ"},
      {"\u0130stanbul", "i\u0307stanbul", "\u0130stanbul"},  // dotted capital I: full case mapping
      {"A\xFFZ", "a\xFFz", "a\xFFz"},                        // an invalid byte stays as it was
      {"黄金", "黄金", "黄金"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lower(c.text), c.lower);
    EXPECT_EQ(ascii_lower(c.text), c.ascii_lower);
  }
  EXPECT_TRUE(equals_ignoring_ascii_case("mt5", "MT5"));
  EXPECT_FALSE(equals_ignoring_ascii_case("MT5", "MT4"));
  EXPECT_FALSE(equals_ignoring_ascii_case("MT5", "MT5 "));
  EXPECT_FALSE(equals_ignoring_ascii_case("Ä", "ä"));
}

}  // namespace
}  // namespace zolt::text
