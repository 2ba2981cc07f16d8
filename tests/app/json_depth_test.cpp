// The nesting scan that runs on a page's message before any parse: it counts only the brackets
// a parser would open, so text inside strings never trips it and real nesting never slips past.
#include "app/json.h"
#include "app/json_depth.h"

#include <gtest/gtest.h>

using namespace zolt;

namespace {

std::string nested(std::size_t depth, const std::string &open = "[", const std::string &close = "]") {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += "0";
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

}  // namespace

TEST(MessageDepth, CountsOnlyTheBracketsAParserWouldOpen) {
  struct Case {
    const char *name, *text;
    bool deeper_than_three;
  };
  const Case cases[] = {
      // real nesting
      {"empty text", "", false},
      {"three levels", "[[[]]]", false},
      {"four levels", "[[[[]]]]", true},
      {"objects and arrays mixed", R"({"a":[{"b":[1]}]})", true},
      {"siblings do not add up", "[[[]],[[]],{\"a\":[]},[[]]]", false},
      {"depth reached late, after shallow siblings", "[[],[],[[[]]]]", true},
      // brackets inside strings
      {"brackets in a value", R"(["[[[[{{{{"])", false},
      {"brackets in a key", R"({"[[[[":{"{{{{":1}})", false},
      {"escaped quote keeps the string open", R"(["\"[[[[", 1])", false},
      {"escaped backslash closes the string", R"(["\\",[[[1]]]])", true},
      {"three escaped backslashes and a quote stay inside", R"(["\\\"[[[["])", false},
      {"closing brackets in a string do not lower the count", R"([[["]]]]",[1]]]])", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nests_deeper_than(c.text, 3), c.deeper_than_three);
  }
}

TEST(MessageDepth, TheBoundItselfIsAllowedAndOneMoreIsNot) {
  for (const auto &[open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":", "}"}}) {
    SCOPED_TRACE(open);
    std::string at_bound = nested(kMaxMessageDepth, open, close);
    std::string past_bound = nested(kMaxMessageDepth + 1, open, close);
    EXPECT_FALSE(message_too_deep(at_bound));
    EXPECT_TRUE(message_too_deep(past_bound));
    EXPECT_TRUE(parse_json_strict(past_bound).ok()) << "the refused text is valid JSON";
  }
}
