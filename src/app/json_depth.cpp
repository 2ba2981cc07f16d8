#include "app/json_depth.h"

namespace zolt {

bool nests_deeper_than(std::string_view text, std::size_t bound) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped byte never ends the string
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > bound) return true;
        break;
      case ']':
      case '}':
        // Never below zero: a closer with nothing open is not JSON, and the parser stops there.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace zolt
