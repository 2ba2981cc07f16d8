// Reading the loosely typed fields of a request: absent and null count as missing; numbers may
// arrive as numeric text from scripts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zolt::sim {

std::string trim_copy(const std::string &text);
std::string upper_copy(std::string text);

std::optional<std::string> field_text(const nlohmann::json &obj, const char *key);
std::optional<double> field_number(const nlohmann::json &obj, const char *key);
std::optional<int64_t> field_integer(const nlohmann::json &obj, const char *key);
std::optional<bool> field_flag(const nlohmann::json &obj, const char *key);
// The strings of an array field; non-strings are skipped. Nothing when the key is missing.
std::optional<std::vector<std::string>> field_text_list(const nlohmann::json &obj, const char *key);

// The request's account id, trimmed ("" when absent).
std::string request_account_id(const nlohmann::json &request);

}  // namespace zolt::sim
