#include "raw_member.h"

#include <nlohmann/json.hpp>
#include <string>

namespace zolt::sim {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skip_space(std::string_view t, std::size_t &i) {
  while (i < t.size() && is_space(t[i])) ++i;
}

// From the opening quote at t[i] to just past the closing one.
bool skip_string(std::string_view t, std::size_t &i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') {
      ++i;
      return true;
    }
  }
  return false;
}

// Past one value starting at t[i]. The text is known to be valid JSON, so brackets only need
// counting outside strings, and a scalar runs to the next delimiter.
bool skip_value(std::string_view t, std::size_t &i) {
  if (i >= t.size()) return false;
  if (t[i] == '"') return skip_string(t, i);
  if (t[i] == '{' || t[i] == '[') {
    int depth = 0;
    while (i < t.size()) {
      char c = t[i];
      if (c == '"') {
        if (!skip_string(t, i)) return false;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) {
        ++i;
        return true;
      }
      ++i;
    }
    return false;
  }
  std::size_t from = i;
  while (i < t.size() && !is_space(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
  return i > from;
}

// A key token (with its quotes) as the parser reads it: escapes such as \u0069 are decoded.
std::string key_of(std::string_view token) {
  std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  nlohmann::json key = nlohmann::json::parse(token, nullptr, false);
  return key.is_string() ? key.get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string_view> raw_member(std::string_view t, std::string_view key) {
  std::size_t i = 0;
  if (t.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // the parser skips a byte order mark too
  skip_space(t, i);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  ++i;
  std::optional<std::string_view> found;
  skip_space(t, i);
  if (i < t.size() && t[i] == '}') return found;
  while (true) {
    skip_space(t, i);
    std::size_t key_from = i;
    if (i >= t.size() || t[i] != '"' || !skip_string(t, i)) return std::nullopt;
    std::string_view key_token = t.substr(key_from, i - key_from);
    skip_space(t, i);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    ++i;
    skip_space(t, i);
    std::size_t value_from = i;
    if (!skip_value(t, i)) return std::nullopt;
    if (key_of(key_token) == key) found = t.substr(value_from, i - value_from);
    skip_space(t, i);
    if (i < t.size() && t[i] == ',') {
      ++i;
      continue;
    }
    if (i < t.size() && t[i] == '}') return found;
    return std::nullopt;
  }
}

}  // namespace zolt::sim
