// One HTTP layer over libcurl (OpenSSL) for every outside service: the calendar feeds, the broker
// directory, the chat service, the bot webhooks and the installer download.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zolt::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent as is; set a Content-Type header for JSON
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  std::size_t max_body = 8u << 20;  // a longer body fails with TooLarge
  int max_redirects = 0;            // redirects are off unless a caller allows them
  // Asked before each redirect hop with the next address; false stops with Redirect.
  std::function<bool(const std::string &next_url)> allow_redirect;
  // Streamed body (the installer): each chunk as it arrives; false aborts with Aborted. When set,
  // the response body stays empty.
  std::function<bool(const char *data, std::size_t size)> on_body_chunk;
  // Called at least every 100 ms while the transfer runs, so a caller can cancel a stalled transfer:
  // false aborts with Aborted.
  std::function<bool()> keep_going;
};

enum class HttpError { None, BadUrl, Connect, Timeout, Send, Receive, Tls, TooLarge, Redirect, Aborted, Other };

struct HttpResponse {
  HttpError error = HttpError::None;
  std::string error_text;  // what failed, in words (never the address's secret parts)
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response
  std::string body;
  std::string effective_url;
  std::optional<std::uint64_t> content_length;
  bool transport_ok() const { return error == HttpError::None; }
  std::optional<std::string> header(const std::string &name) const;  // case-insensitive
};

// Blocks until done. Settings "http.ca_file" (an extra CA bundle) and "http.resolve" (curl
// resolve overrides "host:port:address[,...]") apply to every request, so tests can point real
// host names at loopback mock servers without loosening any check.
HttpResponse http_perform(const HttpRequest &request);

}  // namespace zolt::platform
