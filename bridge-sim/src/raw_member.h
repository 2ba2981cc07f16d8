// The exact text of one member's value in a JSON object line, as it arrived. Parsing turns numbers
// into doubles or 64-bit integers and rewrites strings and objects in its own form; a value that is
// only to be echoed (a request's id) must go back as the sender wrote it.
#pragma once

#include <optional>
#include <string_view>

namespace zolt::sim {

// The value text of the top-level member `key` of `object_text`, a line that already parsed as a
// JSON object. When the key repeats, the last one counts, as it does in the parsed object. Nothing
// when the key is absent or the text is not an object.
std::optional<std::string_view> raw_member(std::string_view object_text, std::string_view key);

}  // namespace zolt::sim
