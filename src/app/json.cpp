#include "app/json.h"

#include <set>
#include <vector>

namespace zolt {

StrictParse parse_json_strict(std::string_view text) {
  StrictParse result;
  // One set of keys per open container, and its step from its parent: the path is joined only
  // when a repeat has to be named, so deep nesting costs linear work, not a copy of the path per level.
  struct Frame { std::set<std::string> keys; std::string step; bool is_object; std::size_t index; };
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
  auto child_step = [&]() -> std::string {
    if (stack.empty()) return "";
    Frame &top = stack.back();
    return top.is_object ? escape_pointer(pending_key) : std::to_string(top.index);
  };
  auto top_pointer = [&]() {
    std::string out;
    for (std::size_t i = 1; i < stack.size(); ++i) out += "/" + stack[i].step;
    return out;
  };
  auto advance_array = [&]() {
    if (!stack.empty() && !stack.back().is_object) stack.back().index++;
  };
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json &parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        stack.push_back({{}, child_step(), true, 0});
        break;
      case json::parse_event_t::array_start:
        stack.push_back({{}, child_step(), false, 0});
        break;
      case json::parse_event_t::key: {
        pending_key = parsed.get<std::string>();
        Frame &top = stack.back();
        if (!top.keys.insert(pending_key).second && result.duplicate_pointer.empty())
          result.duplicate_pointer = top_pointer() + "/" + escape_pointer(pending_key);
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
