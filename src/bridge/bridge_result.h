// What a bridge call gives back: the reply object as the bridge sent it, or the error text the
// caller's promise rejects with.
#pragma once

#include "app/json.h"

#include <optional>
#include <string>
#include <variant>

namespace zolt::bridge {

struct Failure {
  std::string text;
};

using Reply = std::variant<json, Failure>;
// A step that only succeeds or fails: nullopt is success.
using Done = std::optional<Failure>;

inline bool succeeded(const Reply &r) { return std::holds_alternative<json>(r); }
inline const Failure *failure_of(const Reply &r) { return std::get_if<Failure>(&r); }

}  // namespace zolt::bridge
