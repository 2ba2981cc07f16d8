/*
 * Turns JSON fields into typed optionals, so callers handle a missing field and one of the wrong
 * type the same way. The readers go through one lookup that folds absent, null and non-object
 * input into a null pointer, then apply their own conversions.
 */
#include "request_fields.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zolt::sim {

using nlohmann::json;

std::string trim_copy(const std::string &text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

std::string upper_copy(std::string text) {
  for (auto &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {

// The pointer refers into `obj` and is good only while that object lives unchanged.
const json *find(const json &obj, const char *key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<double> parse_number(const std::string &text) {
  std::string t = trim_copy(text);
  if (t.empty()) return std::nullopt;
  char *end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The whole text must be consumed: " 1.5 " passes after trimming, "12abc" fails, and so do "inf"
  // and "nan", which strtod accepts.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> field_text(const json &obj, const char *key) {
  const json *v = find(obj, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  // An id sent as the number 42 reads as "42"; a fractional type such as 42.0 gives nothing.
  if (v->is_number_integer()) return std::to_string(v->get<long long>());
  return std::nullopt;
}

std::optional<double> field_number(const json &obj, const char *key) {
  const json *v = find(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number()) {
    double d = v->get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (v->is_string()) return parse_number(v->get<std::string>());
  return std::nullopt;
}

std::optional<int64_t> field_integer(const json &obj, const char *key) {
  const json *v = find(obj, key);
  if (!v) return std::nullopt;
  // JSON integers skip the detour through double, which would lose digits above 2^53.
  if (v->is_number_integer()) return v->get<int64_t>();
  std::optional<double> d = field_number(obj, key);
  // Below 9e15 a double holds whole numbers exactly. "5.0" gives 5, 2.5 gives nothing.
  if (!d || std::floor(*d) != *d || std::fabs(*d) > 9e15) return std::nullopt;
  return static_cast<int64_t>(*d);
}

std::optional<bool> field_flag(const json &obj, const char *key) {
  const json *v = find(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::vector<std::string>> field_text_list(const json &obj, const char *key) {
  const json *v = find(obj, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto &e : *v)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::string request_account_id(const json &request) {
  return trim_copy(field_text(request, "accountId").value_or(""));
}

}  // namespace zolt::sim
