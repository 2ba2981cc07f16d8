// Decoding a command's argument object: each parameter by its camelCase key, the first failure
// giving the exact rejection text the script sees.
#pragma once

#include "app/json.h"
#include "base/result.h"
#include "base/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt {

// A command refused before (or instead of) running is a Failure: its text is what the script's
// promise rejects with.

// "command {name} missing required key {key}"
Failure missing_key(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{name}`: {reason}"
Failure invalid_arg(std::string_view command, std::string_view key, std::string_view reason);

// What a value is, in the words of the decode errors: "integer `5`", "string \"x\"", "map", ...
std::string describe_json_value(const json &value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const json &found, std::string_view expected);

// Reads the fields of one request record. A record may come as an object with camelCase keys or as
// an array of its field values in field order; `fields` names them in that order. Every reader
// returns nullopt and remembers the first failure's reason ("missing field `symbol`", "invalid type:
// ...") for the caller to wrap in invalid_arg.
class RecordReader {
 public:
  RecordReader(const json &value, std::vector<std::string_view> fields);

  std::optional<std::string> text(std::string_view field);
  std::optional<std::string> optional_text(std::string_view field, std::string fallback = {});
  std::optional<bool> boolean(std::string_view field);
  std::optional<bool> optional_boolean(std::string_view field, bool fallback);
  std::optional<std::int64_t> integer(std::string_view field, std::int64_t min, std::int64_t max);
  std::optional<std::int64_t> optional_integer(std::string_view field, std::int64_t min,
                                               std::int64_t max, std::int64_t fallback);
  // Present-or-absent form: outer nullopt is a failure, inner nullopt is absent or null.
  std::optional<std::optional<std::int64_t>> maybe_integer(std::string_view field, std::int64_t min,
                                                           std::int64_t max);
  std::optional<std::optional<double>> maybe_number(std::string_view field);
  std::optional<std::optional<std::string>> maybe_text(std::string_view field);
  std::optional<double> number(std::string_view field);
  std::optional<double> optional_number(std::string_view field, double fallback);
  std::optional<std::vector<std::string>> text_list(std::string_view field);
  std::optional<std::vector<std::string>> optional_text_list(std::string_view field);
  // The raw value of a field, or nullptr when absent (or null).
  const json *raw(std::string_view field) const;

  bool failed() const { return failed_; }
  const std::string &reason() const { return reason_; }
  // Records the first failure only.
  void fail(std::string reason);

 private:
  const json *lookup(std::string_view field) const;
  json normalised_;
  bool failed_ = false;
  std::string reason_;
};

// Reads the top-level parameters of one command from its argument object, in the order the command
// lists them. After the first failure every further read is skipped and `rejection()` holds the text.
class ArgReader {
 public:
  ArgReader(std::string_view command, const json &args);

  std::optional<std::string> text(std::string_view key);
  std::optional<std::string> optional_text(std::string_view key);
  std::optional<bool> optional_boolean(std::string_view key);
  std::optional<std::int64_t> optional_integer(std::string_view key, std::int64_t min,
                                               std::int64_t max);
  std::optional<double> number(std::string_view key);
  std::optional<double> optional_number(std::string_view key);
  // The raw value of a key; required fails with missing_key when absent or null.
  std::optional<json> value(std::string_view key);
  std::optional<json> optional_value(std::string_view key);

  // A request record: `decode` gets the value and returns the record or the reason it is invalid.
  template <class T>
  std::optional<T> record(std::string_view key, const std::function<Result<T>(const json &)> &decode) {
    auto v = value(key);
    if (!v) return std::nullopt;
    auto decoded = decode(*v);
    if (!decoded.ok()) {
      reject(invalid_arg(command_, key, decoded.error()));
      return std::nullopt;
    }
    return std::move(decoded).value();
  }
  template <class T>
  std::optional<std::optional<T>> optional_record(std::string_view key, const std::function<Result<T>(const json &)> &decode) {
    auto v = optional_value(key);
    if (!v) return std::nullopt;
    if (v->is_null()) return std::optional<T>{};
    auto decoded = decode(*v);
    if (!decoded.ok()) {
      reject(invalid_arg(command_, key, decoded.error()));
      return std::nullopt;
    }
    return std::optional<T>{std::move(decoded).value()};
  }

  bool failed() const { return rejection_.has_value(); }
  const Failure &rejection() const { return *rejection_; }
  void reject(Failure r);
  std::string_view command() const { return command_; }

 private:
  const json *lookup(std::string_view key) const;
  std::string_view command_;
  const json &args_;
  std::optional<Failure> rejection_;
};

}  // namespace zolt
