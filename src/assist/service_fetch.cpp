/*
 * Turns configured address text into base URLs and asks them one after another for a JSON
 * document. service_base normalises one address, service_bases applies it to each piece of a list,
 * and fetch_first_json joins each base to the request path until a reply passes its checks. No
 * state is kept between calls, so each fetch starts again at the first base.
 */
#include "assist/service_fetch.h"

#include "app/unicode_text.h"
#include "platform/http_client.h"

#include <chrono>

namespace zolt::assist {

std::optional<std::string> service_base(std::string_view text) {
  auto parsed = platform::parse_url(text);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
  // A query or fragment would swallow the path appended after it.
  if (parsed->query || parsed->fragment) return std::nullopt;
  std::string base = parsed->serialized;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::vector<std::string> service_bases(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound is inclusive, so an empty list or a trailing comma yields one last empty piece,
  // which service_base drops; start then becomes size + 1 and the loop ends.
  while (start <= list.size()) {
    auto comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    if (auto base = service_base(text::trim(list.substr(start, comma - start)))) out.push_back(*base);
    start = comma + 1;
  }
  return out;
}

std::optional<json> fetch_first_json(const std::vector<std::string> &bases, const ServiceGet &get,
                                     const ServiceLimits &limits,
                                     const std::function<bool()> &keep_going,
                                     std::string *answered_by) {
  for (const auto &base : bases) {
    if (keep_going && !keep_going()) return std::nullopt;
    platform::HttpRequest http;
    http.url = base + get.path_and_query;
    // Every read is a fresh one: a cache between here and the service would hide a new scan.
    http.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    // The limits hold for each request, not the whole search: two bases with the default 15 s
    // total may block for about 30 s.
    http.connect_timeout = limits.connect_timeout;
    http.total_timeout = limits.total_timeout;
    http.max_body = limits.max_body;
    http.keep_going = keep_going;
    platform::HttpResponse res = platform::http_perform(http);
    // A failed check from here on moves to the next base instead of ending the search.
    if (!res.transport_ok() || res.status < 200 || res.status > 299) continue;
    if (get.require_json_type &&
        text::ascii_lower(res.header("Content-Type").value_or("")).find("json") == std::string::npos)
      continue;
    json reply = parse_json_or_discarded(res.body);
    if (reply.is_discarded()) continue;
    if (get.accept && !get.accept(reply)) continue;
    if (answered_by) *answered_by = base;
    return reply;
  }
  return std::nullopt;
}

std::int64_t unix_millis_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace zolt::assist
