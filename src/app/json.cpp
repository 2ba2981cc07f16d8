/*
 * Runs text through the library's SAX parser into a JsonBuilder that fills a local root; the
 * parsers differ in how they report bad text.
 */
#include "app/json.h"

#include "app/json_builder.h"

namespace zolt {

json parse_json(std::string_view text) {
  json root;
  JsonBuilder builder(root, /*allow_exceptions=*/true);
  json::sax_parse(text, &builder);
  return root;
}

json parse_json_or_discarded(std::string_view text) {
  json root;
  JsonBuilder builder(root, /*allow_exceptions=*/false);
  if (!json::sax_parse(text, &builder)) return json(json::value_t::discarded);
  return root;
}

StrictParse parse_json_strict(std::string_view text) {
  StrictParse result;
  json root;
  JsonBuilder builder(root, /*allow_exceptions=*/false);
  const bool parsed = json::sax_parse(text, &builder);
  // Read before the failure check, so a repeat met ahead of a syntax error is still reported, with
  // no value.
  result.duplicate_pointer = builder.first_repeat();
  if (!parsed) {
    result.error = builder.error();
    return result;
  }
  if (!result.duplicate_pointer.empty()) result.error = "duplicate key at " + result.duplicate_pointer;
  result.value = std::move(root);
  return result;
}

std::string dump_json(const json &value) {
  // Indent -1 keeps the text on one line; false leaves non-ASCII characters unescaped.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zolt
