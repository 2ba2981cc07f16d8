// The strict parse behind every command message: a repeated key anywhere is found and named by its
// JSON pointer, and deep nesting costs work in proportion to the text.
#include "app/json.h"
#include "fakes/address_space_cap.h"

#include <gtest/gtest.h>

using namespace zolt;

TEST(StrictParse, NamesTheFirstRepeatedKeyByItsPointer) {
  struct Case {
    const char *name, *text, *pointer;  // pointer "" when nothing repeats
  };
  const Case cases[] = {
      {"top level", R"({"a":1,"a":2})", "/a"},
      {"inside an array item", R"({"a":[0,{"b":1,"b":2}]})", "/a/1/b"},
      {"later array item", R"([{"a":1},{"a":1,"a":2}])", "/1/a"},
      {"after a closed sibling object", R"({"a":{"b":1},"c":[{"d":1}],"a":2})", "/a"},
      {"first repeat wins over a later one", R"({"a":{"b":1,"b":2},"a":3})", "/a/b"},
      {"slash and tilde escaped", R"({"x/y":{"m~n":{"k":1,"k":1}}})", "/x~1y/m~0n/k"},
      {"empty key is a step of its own", R"({"":{"k":1,"k":2}})", "//k"},
      // the same key in different objects is no repeat
      {"sibling objects", R"([{"a":1},{"a":2}])", ""},
      {"parent and child", R"({"a":{"a":{"a":1}}})", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StrictParse parsed = parse_json_strict(c.text);
    ASSERT_TRUE(parsed.value.has_value()) << parsed.error;
    EXPECT_EQ(parsed.duplicate_pointer, c.pointer);
    EXPECT_EQ(parsed.ok(), *c.pointer == '\0');
  }
}

// The path to a repeat is only put together when one is found: keeping it for every open level
// made a 40 kB text of 20,000 levels cost some 460 MB.
TEST(StrictParseDeathTest, DeepNestingCostsMemoryInProportionToTheText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::size_t depth = 100'000;
  std::string text = R"({"args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  EXPECT_EXIT(
      {
        if (!zolt::testing::cap_address_space_growth(std::size_t(96) << 20)) std::_Exit(2);
        StrictParse parsed = parse_json_strict(text);
        std::_Exit(parsed.ok() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
