// What every operation returns: the reply's `data`, or the error text of an `ok: false` reply.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zolt::sim {

using nlohmann::json;

struct Outcome {
  bool ok = true;
  json data;
  std::string error;
  // A reply built as JSON text instead of `data` (long lists whose items repeat), written as it is.
  std::string data_text;

  static Outcome success(json data) { return Outcome{true, std::move(data), {}, {}}; }
  static Outcome success_text(std::string text) { return Outcome{true, nullptr, {}, std::move(text)}; }
  static Outcome failure(std::string error) { return Outcome{false, nullptr, std::move(error), {}}; }
};

}  // namespace zolt::sim
