// The tree builder behind every parse: placing a key costs a bounded number of looks at other keys,
// however wide its object. Counted, not timed: an object of n keys once took n²/2 comparisons.
#include "app/json_builder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zolt;

namespace {

std::string members(std::size_t n, const std::function<std::string(std::size_t)> &key_of) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + key_of(i) + "\":" + std::to_string(i);
  return out;
}

}  // namespace

TEST(JsonBuilder, LooksAtABoundedNumberOfKeysPerKeyHoweverWideTheObject) {
  constexpr std::size_t n = 40'000;
  auto plain = [](std::size_t i) { return "k" + std::to_string(i); };
  auto long_prefix = [](std::size_t i) { return std::string(200, 'p') + std::to_string(i); };
  struct Case {
    std::string name, text;
    std::size_t keys, width;  // keys read in all; members of the widest object afterwards
  };
  const std::vector<Case> cases = {
      {"distinct keys", "{" + members(n, plain) + "}", n, n},
      {"keys sharing a long prefix", "{" + members(n, long_prefix) + "}", n, n},
      {"every key twice", "{" + members(n / 2, plain) + "," + members(n / 2, plain) + "}", n, n / 2},
      {"one key over and over", "{" + members(n, [](std::size_t) { return std::string("k"); }) + "}", n, 1},
      {"a wide object inside an array item", R"([0,{"x":{)" + members(n, plain) + "}}]", n + 1, n},
      {"many narrow objects", [&] {
         std::string out = "[";
         for (std::size_t i = 0; i < n / 5; ++i) out += (i ? ",{" : "{") + members(5, plain) + "}";
         return out + "]";
       }(), n, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    json root;
    JsonBuilder builder(root, /*allow_exceptions=*/true);
    ASSERT_TRUE(json::sax_parse(c.text, &builder));
    // A table at most half full looks at about two slots a key; narrow objects scan at most 7.
    EXPECT_LE(builder.keys_examined(), 4 * c.keys);
    const json *widest = root.is_array() ? (root.size() == 2 ? &root[1]["x"] : &root[0]) : &root;
    EXPECT_EQ(widest->size(), c.width);
  }
}
