// JSON text written straight onto the end of a string, exactly as json::dump(-1, ' ', false,
// replace) writes it, without a string of its own: replies run to megabytes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zolt::sim {

inline void append_json(std::string &out, const nlohmann::json &value) {
  nlohmann::detail::serializer<nlohmann::json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                      nlohmann::json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

}  // namespace zolt::sim
