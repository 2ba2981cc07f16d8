// Reading a JSON document from the user's own outside services (the signal and community services,
// the local model service, the relay): each base address in order, the first that answers wins.
#pragma once

#include "app/json.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::assist {

struct ServiceLimits {
  std::chrono::milliseconds connect_timeout{5'000};
  std::chrono::milliseconds total_timeout{15'000};
  std::size_t max_body = 4u << 20;  // a longer reply is refused, and the next base is asked
};

// The base address as requests are built on it (trailing slashes dropped), or nullopt when the
// text is not an absolute http or https address without query or fragment. Only settings reach
// here: the page never names an address.
std::optional<std::string> service_base(std::string_view text);

// A comma-separated list of base addresses, each checked by service_base; unusable ones dropped.
std::vector<std::string> service_bases(std::string_view list);

struct ServiceGet {
  std::string path_and_query;   // appended to each base, starting with "/"
  bool require_json_type = true;  // the reply's Content-Type must contain "json"
  // Whether a parsed reply counts as an answer; unset accepts any JSON value.
  std::function<bool(const json &)> accept;
};

// GET of each base in order; the parsed reply of the first whose answer has a 2xx status, fits the
// size limit, is JSON (of a json content type when required) and is accepted. nullopt when none
// answered so. Redirects stay off. `answered_by`, when given, receives the base that answered.
std::optional<json> fetch_first_json(const std::vector<std::string> &bases, const ServiceGet &get,
                                     const ServiceLimits &limits,
                                     const std::function<bool()> &keep_going,
                                     std::string *answered_by = nullptr);

// Milliseconds since the epoch: the cache-busting "_" of the requests.
std::int64_t unix_millis_now();

}  // namespace zolt::assist
