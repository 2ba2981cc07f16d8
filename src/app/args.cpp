/*
 * Turns loosely typed JSON into checked C++ values and words the refusal when a value does not
 * fit. RecordReader serves nested records and ArgReader a command's top-level arguments; both keep
 * the first failure and make later typed reads return empty. Callers can therefore read all fields
 * in a row and check failed() once before using any of them. A JSON null counts as an absent key
 * in both.
 */
#include "app/args.h"

#include <cmath>
#include <limits>

namespace zolt {
namespace {

std::string expected_integer(std::int64_t min, std::int64_t max) {
  // Ranges that match a fixed-width type are named after it; others are spelt out, so 1 to 100
  // gives "an integer from 1 to 100".
  if (min == 0 && max == 65535) return "u16";
  if (min == 0 && max == 4294967295LL) return "u32";
  // Values travel as int64_t, so the range called u64 ends at 9223372036854775807.
  if (min == 0 && max == std::numeric_limits<std::int64_t>::max()) return "u64";
  if (min == std::numeric_limits<std::int32_t>::min() && max == std::numeric_limits<std::int32_t>::max())
    return "i32";
  if (min == std::numeric_limits<std::int64_t>::min() && max == std::numeric_limits<std::int64_t>::max())
    return "i64";
  return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

// Checks range before any conversion, so 2^40 never wraps into a small port or ticket.
std::optional<std::int64_t> read_integer(const json &v, std::int64_t min, std::int64_t max,
                                         std::string &reason) {
  const std::string expected = expected_integer(min, max);
  // Must come before the is_number_integer test, which is also true for unsigned numbers; there a
  // value above the int64_t maximum would turn negative.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // The first comparison guards the casts after it. With a maximum of 65535, 2^40 passes it,
    // then fails the second and is reported as 1099511627776, expected u16.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        static_cast<std::int64_t>(u) > max || static_cast<std::int64_t>(u) < min) {
      reason = "invalid value: integer `" + std::to_string(u) + "`, expected " + expected;
      return std::nullopt;
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < min || i > max) {
      reason = "invalid value: integer `" + std::to_string(i) + "`, expected " + expected;
      return std::nullopt;
    }
    return i;
  }
  // Fractions and whole floats alike end here: 5.0 is refused as a floating point value, not
  // rounded to 5.
  reason = invalid_type(v, expected);
  return std::nullopt;
}

}  // namespace

Failure missing_key(std::string_view command, std::string_view key) {
  return {"command " + std::string(command) + " missing required key " + std::string(key)};
}

Failure invalid_arg(std::string_view command, std::string_view key, std::string_view reason) {
  return {"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
          "`: " + std::string(reason)};
}

// Scalars are shown with their value, while arrays and objects are only named, which keeps the
// message short however large they are.
std::string describe_json_value(const json &v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json &found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// ------------------------------------------------------------------ RecordReader

RecordReader::RecordReader(const json &value, std::vector<std::string_view> fields) {
  // Both accepted shapes end up as one object, so the readers below look fields up by name only.
  // An array fills the names in order: [2] for v, meta, blob sets v and leaves the other two
  // missing.
  if (value.is_object()) {
    normalised_ = value;
  } else if (value.is_array()) {
    if (value.size() > fields.size()) {
      fail("invalid length " + std::to_string(value.size()) + ", expected " +
           std::to_string(fields.size()) + " elements");
    }
    normalised_ = json::object();
    // The second bound matters after a list that is too long: fail() records the reason but does
    // not leave the constructor, and fields[i] must stay in range.
    for (size_t i = 0; i < value.size() && i < fields.size(); ++i)
      normalised_[std::string(fields[i])] = value[i];
  } else {
    normalised_ = json::object();
    fail(invalid_type(value, "struct"));
  }
}

void RecordReader::fail(std::string reason) {
  // The first reason stays, because later ones may only follow from it.
  if (!failed_) {
    failed_ = true;
    reason_ = std::move(reason);
  }
}

// The pointer leads into normalised_, so it must not be used after the reader is gone.
const json *RecordReader::lookup(std::string_view field) const {
  auto it = normalised_.find(std::string(field));
  if (it == normalised_.end() || it->is_null()) return nullptr;
  return &*it;
}

// Unlike the typed readers, it works after a failure and records none for a missing field; the
// caller decides what absence means.
const json *RecordReader::raw(std::string_view field) const { return lookup(field); }

std::optional<std::string> RecordReader::text(std::string_view field) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  // The comma runs fail() and then returns nullopt, the form used throughout for refusing a value.
  if (!v) return fail("missing field `" + std::string(field) + "`"), std::nullopt;
  if (!v->is_string()) return fail(invalid_type(*v, "a string")), std::nullopt;
  return v->get<std::string>();
}

// The fallback covers only an absent or null field; a value of another type is still a failure.
std::optional<std::string> RecordReader::optional_text(std::string_view field, std::string fallback) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return fallback;
  if (!v->is_string()) return fail(invalid_type(*v, "a string")), std::nullopt;
  return v->get<std::string>();
}

// Two layers keep two answers apart: an empty outer optional is a failure, an empty inner one an
// absent field.
std::optional<std::optional<std::string>> RecordReader::maybe_text(std::string_view field) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return fail(invalid_type(*v, "a string")), std::nullopt;
  return std::optional<std::string>{v->get<std::string>()};
}

std::optional<bool> RecordReader::boolean(std::string_view field) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return fail("missing field `" + std::string(field) + "`"), std::nullopt;
  // No coercion: 1 and "true" are refused.
  if (!v->is_boolean()) return fail(invalid_type(*v, "a boolean")), std::nullopt;
  return v->get<bool>();
}

std::optional<bool> RecordReader::optional_boolean(std::string_view field, bool fallback) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return fallback;
  if (!v->is_boolean()) return fail(invalid_type(*v, "a boolean")), std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> RecordReader::integer(std::string_view field, std::int64_t min, std::int64_t max) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return fail("missing field `" + std::string(field) + "`"), std::nullopt;
  std::string reason;
  auto out = read_integer(*v, min, max, reason);
  if (!out) fail(reason);
  return out;
}

std::optional<std::int64_t> RecordReader::optional_integer(std::string_view field, std::int64_t min,
                                                           std::int64_t max, std::int64_t fallback) {
  // The fallback is returned as given, without a check against min and max.
  auto v = maybe_integer(field, min, max);
  if (!v) return std::nullopt;
  return v->value_or(fallback);
}

std::optional<std::optional<std::int64_t>> RecordReader::maybe_integer(std::string_view field,
                                                                       std::int64_t min, std::int64_t max) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return std::optional<std::int64_t>{};
  std::string reason;
  auto out = read_integer(*v, min, max, reason);
  if (!out) return fail(reason), std::nullopt;
  return std::optional<std::int64_t>{*out};
}

// Whole numbers are accepted too and converted, so 5 gives 5.0.
std::optional<double> RecordReader::number(std::string_view field) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return fail("missing field `" + std::string(field) + "`"), std::nullopt;
  if (!v->is_number()) return fail(invalid_type(*v, "f64")), std::nullopt;
  return v->get<double>();
}

std::optional<double> RecordReader::optional_number(std::string_view field, double fallback) {
  auto v = maybe_number(field);
  if (!v) return std::nullopt;
  return v->value_or(fallback);
}

std::optional<std::optional<double>> RecordReader::maybe_number(std::string_view field) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return std::optional<double>{};
  if (!v->is_number()) return fail(invalid_type(*v, "f64")), std::nullopt;
  return std::optional<double>{v->get<double>()};
}

std::optional<std::vector<std::string>> RecordReader::text_list(std::string_view field) {
  if (failed_) return std::nullopt;
  const json *v = lookup(field);
  if (!v) return fail("missing field `" + std::string(field) + "`"), std::nullopt;
  if (!v->is_array()) return fail(invalid_type(*v, "a sequence")), std::nullopt;
  std::vector<std::string> out;
  for (const auto &item : *v) {
    // One item that is not text refuses the whole list; an empty array is a valid, empty list.
    if (!item.is_string()) return fail(invalid_type(item, "a string")), std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::vector<std::string>> RecordReader::optional_text_list(std::string_view field) {
  if (failed_) return std::nullopt;
  // Absence is settled first, because text_list would report it as a missing field.
  if (!lookup(field)) return std::vector<std::string>{};
  return text_list(field);
}

// ------------------------------------------------------------------ ArgReader

ArgReader::ArgReader(std::string_view command, const json &args) : command_(command), args_(args) {}

void ArgReader::reject(Failure r) {
  // Keeps the first rejection, so the answer names the earliest bad key in reading order.
  if (!rejection_) rejection_ = std::move(r);
}

const json *ArgReader::lookup(std::string_view key) const {
  // Arguments that are not an object act as if every key were absent: required reads reject and
  // optional ones take their default.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<json> ArgReader::value(std::string_view key) {
  if (failed()) return std::nullopt;
  const json *v = lookup(key);
  if (!v) return reject(missing_key(command_, key)), std::nullopt;
  return *v;
}

std::optional<json> ArgReader::optional_value(std::string_view key) {
  if (failed()) return std::nullopt;
  const json *v = lookup(key);
  // JSON null stands for absence, which leaves nullopt to mean an earlier rejection.
  if (!v) return json(nullptr);
  return *v;
}

std::optional<std::string> ArgReader::text(std::string_view key) {
  // value() has already rejected a missing key, so only the type is left to check.
  auto v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) return reject(invalid_arg(command_, key, invalid_type(*v, "a string"))), std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) {
  if (failed()) return std::nullopt;
  const json *v = lookup(key);
  // Absence gives empty text, so the caller cannot tell it from an empty string that was sent.
  if (!v) return std::string();
  if (!v->is_string()) return reject(invalid_arg(command_, key, invalid_type(*v, "a string"))), std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) {
  if (failed()) return std::nullopt;
  const json *v = lookup(key);
  // An absent flag reads as false.
  if (!v) return false;
  if (!v->is_boolean()) return reject(invalid_arg(command_, key, invalid_type(*v, "a boolean"))), std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> ArgReader::optional_integer(std::string_view key, std::int64_t min, std::int64_t max) {
  if (failed()) return std::nullopt;
  const json *v = lookup(key);
  if (!v) return std::optional<std::int64_t>{};  // caller treats "no value" as absent via failed()==false
  std::string reason;
  // An empty result here has been rejected, which is what sets it apart from absence.
  auto out = read_integer(*v, min, max, reason);
  if (!out) reject(invalid_arg(command_, key, reason));
  return out;
}

std::optional<double> ArgReader::number(std::string_view key) {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) return reject(invalid_arg(command_, key, invalid_type(*v, "f64"))), std::nullopt;
  return v->get<double>();
}

std::optional<double> ArgReader::optional_number(std::string_view key) {
  if (failed()) return std::nullopt;
  const json *v = lookup(key);
  // Empty without a rejection: as with optional_integer, only failed() tells an absent number from
  // a refused one.
  if (!v) return std::optional<double>{};
  if (!v->is_number()) return reject(invalid_arg(command_, key, invalid_type(*v, "f64"))), std::nullopt;
  return v->get<double>();
}

}  // namespace zolt
