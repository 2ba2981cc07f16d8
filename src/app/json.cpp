#include "app/json.h"

#include <set>
#include <vector>

namespace zolt {

StrictParse parse_json_strict(std::string_view text) {
  StrictParse result;
  // One set of keys per open object, plus the path to it, so a repeat can be named.
  struct Frame { std::set<std::string> keys; std::string pointer; bool is_object; std::size_t index; };
  std::vector<Frame> stack;
  std::string pending_key;
  auto escape_pointer = [](const std::string &key) {
    std::string out;
    for (char c : key) {
      if (c == '~') out += "~0";
      else if (c == '/') out += "~1";
      else out += c;
    }
    return out;
  };
  auto child_pointer = [&]() -> std::string {
    if (stack.empty()) return "";
    Frame &top = stack.back();
    if (top.is_object) return top.pointer + "/" + escape_pointer(pending_key);
    return top.pointer + "/" + std::to_string(top.index);
  };
  auto advance_array = [&]() {
    if (!stack.empty() && !stack.back().is_object) stack.back().index++;
  };
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json &parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        stack.push_back({{}, child_pointer(), true, 0});
        break;
      case json::parse_event_t::array_start:
        stack.push_back({{}, child_pointer(), false, 0});
        break;
      case json::parse_event_t::key: {
        pending_key = parsed.get<std::string>();
        Frame &top = stack.back();
        if (!top.keys.insert(pending_key).second && result.duplicate_pointer.empty())
          result.duplicate_pointer = top.pointer + "/" + escape_pointer(pending_key);
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        stack.pop_back();
        advance_array();
        break;
      case json::parse_event_t::value:
        advance_array();
        break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/true);
    if (!result.duplicate_pointer.empty()) result.error = "duplicate key at " + result.duplicate_pointer;
    result.value = std::move(value);
  } catch (const json::exception &e) {
    result.error = e.what();
  }
  return result;
}

std::string dump_json(const json &value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zolt
