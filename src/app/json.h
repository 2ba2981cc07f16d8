// One JSON value type for the whole native side.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zolt {

// Objects keep their keys in the order they were written or read: a bridge reply reaches the page as
// the bridge sent it, and records keep the field order their callers document.
using json = nlohmann::ordered_json;

// Parses text as json::parse(text) does, to the same tree and with the same exceptions and texts,
// in time linear in its size: json::parse took time with the square of an object's key count, so
// text from outside the process (bridge lines, HTTP bodies, stored files) comes through here.
json parse_json(std::string_view text);

// The same, but text that is not JSON gives a discarded value, as json::parse(text, nullptr, false).
json parse_json_or_discarded(std::string_view text);

struct StrictParse {
  std::optional<json> value;     // set when the text is JSON (even with a repeated key)
  std::string error;             // why not, when the text is not JSON or repeats a key
  std::string duplicate_pointer; // JSON pointer of the first repeated key ("/args/request/symbol")
  bool ok() const { return value.has_value() && duplicate_pointer.empty(); }
};

// Parses text and finds a repeated key in any object: a plain parse would silently keep the last
// one, which for a request record means a value the caller may not have meant. ok() is the strict verdict.
StrictParse parse_json_strict(std::string_view text);

// The JSON text of a value, with invalid UTF-8 replaced instead of throwing.
std::string dump_json(const json &value);

}  // namespace zolt
