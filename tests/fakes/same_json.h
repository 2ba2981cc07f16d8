// Compares two JSON values as data, whatever order their object keys were written in.
#pragma once

#include "app/json.h"

namespace zolt::testing {

inline nlohmann::json as_unordered(const json &value) { return nlohmann::json::parse(value.dump()); }

}  // namespace zolt::testing
