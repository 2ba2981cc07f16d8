// The parse behind every outside text: the stock parser's tree and error texts, in time linear in
// the text. The strict parse behind every command message also finds a repeated key anywhere and
// names it by its JSON pointer, and deep nesting costs work in proportion to the text.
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

// ---------------------------------------------------------------- the parse every outside text takes

namespace {

// {"k0":0,"k1":1,...}: `n` keys in the order written, each value its number plus `shift`.
std::string wide_object(std::size_t n, std::size_t shift = 0) {
  std::string out = "{";
  for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i + shift);
  return out + "}";
}

}  // namespace

// Whatever the width, the tree is the one the stock parser builds: keys in the order read, and a
// repeated key keeping its first place while taking the later value. Objects wider than a few keys
// are looked up another way than narrow ones, so rows cross that width.
TEST(ParseJson, BuildsTheTreeTheStockParserBuilds) {
  struct Case {
    std::string name, text, tree;  // tree: the expected dump
  };
  std::string wide20 = wide_object(20);
  const std::vector<Case> cases = {
      // order as read
      {"narrow object", R"({"b":1,"a":2,"c":{"z":0,"y":1}})", R"({"b":1,"a":2,"c":{"z":0,"y":1}})"},
      {"wide object", wide20, wide20},
      {"the same keys in sibling objects are no repeat",
       "[" + wide20 + "," + wide20 + R"(,{"k3":"x"}])", "[" + wide20 + "," + wide20 + R"(,{"k3":"x"}])"},
      {"a wide parent around a wide child", R"({"a":)" + wide20 + "," + wide20.substr(1),
       R"({"a":)" + wide20 + "," + wide20.substr(1)},
      // a repeated key: first place, later value
      {"narrow repeat", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"an object replaced whole, not merged", R"({"a":{"x":1},"b":0,"a":{"y":2}})", R"({"a":{"y":2},"b":0})"},
      {"containers and scalars replace each other", R"({"a":[1,2],"a":null,"b":[],"b":{"c":1}})",
       R"({"a":null,"b":{"c":1}})"},
      {"repeat in a wide object", wide20.substr(0, wide20.size() - 1) + R"(,"k3":"x"})",
       std::string(wide_object(20)).replace(wide20.find("\"k3\":3"), 6, "\"k3\":\"x\"")},
      {"every key of a wide object twice", wide20.substr(0, wide20.size() - 1) + "," + wide_object(20, 100).substr(1),
       wide_object(20, 100)},
      {"repeat of a key whose wide value is still open",
       R"({"a":1,"a":)" + wide20.substr(0, wide20.size() - 1) + R"(,"k0":"x"}})",
       R"({"a":)" + std::string(wide20).replace(1, 6, R"("k0":"x")") + "}"},
      // values the builder places itself
      {"scalars", R"([true,false,null,-3,18446744073709551615,1.0,2.5e-3,""])",
       R"([true,false,null,-3,18446744073709551615,1.0,0.0025,""])"},
      {"escapes", R"({"\u00e9\ud83d\ude00":"a\"\\\/\n"})", "{\"\u00e9\U0001F600\":\"a\\\"\\\\/\\n\"}"},
      {"empty containers and an empty key", R"([{},[],{"":""},[[]]])", R"([{},[],{"":""},[[]]])"},
      {"a scalar at the top", R"(  "text"  )", R"("text")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_json(c.text).dump(), c.tree);
    EXPECT_EQ(json::parse(c.text).dump(), c.tree) << "the stock parser disagrees with the row";
    EXPECT_EQ(parse_json_or_discarded(c.text).dump(), c.tree);
    StrictParse strict = parse_json_strict(c.text);
    ASSERT_TRUE(strict.value.has_value()) << strict.error;
    EXPECT_EQ(strict.value->dump(), c.tree);
  }
}

// Callers show, log or strip these texts, so they stay the stock parser's, word for word, and the
// exception keeps its type (a number too large is out_of_range, not parse_error).
TEST(ParseJson, FailsWithTheStockParsersTextAndType) {
  struct Case {
    const char *name, *text;
    bool out_of_range;
    const char *error;
  };
  const Case cases[] = {
      {"empty text", "", false,
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"object cut after its brace", "{", false,
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - "
       "unexpected end of input; expected string literal"},
      {"trailing comma", R"({"a":1,})", false,
       "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while parsing object key - "
       "unexpected '}'; expected string literal"},
      {"missing colon", R"({"a" 1})", false,
       "[json.exception.parse_error.101] parse error at line 1, column 6: syntax error while parsing object "
       "separator - unexpected number literal; expected ':'"},
      {"text after the value", "[1] 2", false,
       "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error while parsing value - "
       "unexpected number literal; expected end of input"},
      {"a repeat and then the end", R"({"a":1,"a":2)", false,
       "[json.exception.parse_error.101] parse error at line 1, column 13: syntax error while parsing object - "
       "unexpected end of input; expected '}'"},
      {"lone surrogate", R"(["\ud800"])", false,
       "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing value - "
       "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
      {"ill-formed UTF-8", "{\"a\":\"\xff\"}", false,
       "[json.exception.parse_error.101] parse error at line 1, column 7: syntax error while parsing value - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"\xff'"},
      {"number too large", R"({"a":1e999})", true, "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
  };
  auto thrown = [](auto parse, const char *text, bool &out_of_range) -> std::string {
    try {
      (void)parse(text);
    } catch (const json::out_of_range &e) {
      out_of_range = true;
      return e.what();
    } catch (const json::parse_error &e) {
      out_of_range = false;
      return e.what();
    }
    return "(no exception)";
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bool ours_out_of_range = false, stock_out_of_range = false;
    EXPECT_EQ(thrown([](const char *t) { return parse_json(t); }, c.text, ours_out_of_range), c.error);
    EXPECT_EQ(ours_out_of_range, c.out_of_range);
    EXPECT_EQ(thrown([](const char *t) { return json::parse(t); }, c.text, stock_out_of_range), c.error)
        << "the stock parser disagrees with the row";
    EXPECT_TRUE(parse_json_or_discarded(c.text).is_discarded());
    StrictParse strict = parse_json_strict(c.text);
    EXPECT_FALSE(strict.value.has_value());
    EXPECT_EQ(strict.error, c.error);
  }
}

// The parser and the builder keep their own stacks: a text nested far past the message bound (which
// the dispatcher checks before parsing) neither overflows the thread's stack nor costs memory out of
// proportion to it.
TEST(ParseJsonDeathTest, DeepNestingParsesWithoutRecursion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::size_t depth = 100'000;
  std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":1,"b":)";
  objects += "0" + std::string(depth, '}');
  EXPECT_EXIT(
      {
        if (!zolt::testing::cap_address_space_growth(std::size_t(96) << 20)) std::_Exit(2);
        json a = parse_json(arrays);
        json o = parse_json_or_discarded(objects);
        const bool shaped = a.is_array() && a.size() == 1 && o.is_object() && o.size() == 2 && o["b"].is_object();
        std::_Exit(shaped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
