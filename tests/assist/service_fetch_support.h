// Shared by the tests of the commands that fetch the user's own services: short limits, so a
// service that is down fails fast, and a result shown as its error (or as "(ok) " + its JSON).
#pragma once

#include "assist/service_fetch.h"
#include "base/result.h"

#include <chrono>
#include <string>

namespace zolt::assist::testing_support {

inline ServiceLimits quick() {
  using namespace std::chrono_literals;
  ServiceLimits l;
  l.connect_timeout = 2s;
  l.total_timeout = 5s;
  return l;
}

inline std::string error_of(const Result<json> &r) { return r.ok() ? "(ok) " + r.value().dump() : r.error(); }

}  // namespace zolt::assist::testing_support
