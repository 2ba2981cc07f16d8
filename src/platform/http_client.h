// One HTTP layer over libcurl (OpenSSL) for every outside service: the calendar feeds, the broker
// directory, the chat service, the bot webhooks and the installer download.
#pragma once

#include "platform/ip_address.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  // Called once when the final response's headers are in, before any body byte: the status and the
  // announced length (when the server sent one). false aborts with Aborted (status stays set).
  std::function<bool(long status, std::optional<std::uint64_t> content_length)> on_response;
  // Called at least every 100 ms while the transfer runs, so a caller can cancel a stalled transfer:
  // false aborts with Aborted.
  std::function<bool()> keep_going;
  // For addresses a user typed in (the bot webhooks): every address a connection is about to be
  // opened to, after name resolution and the resolve overrides, is checked with
  // is_internal_address, and an internal one fails with Internal before the TCP connect. Each
  // connection is a fresh one and no proxy is used, since through a proxy the address reached
  // could not be checked.
  bool refuse_internal = false;
};

enum class HttpError {
  None, BadUrl, Connect, Timeout, Send, Receive, Tls, TooLarge, Redirect, Aborted,
  Internal,  // refused before connecting: the address is internal (refuse_internal)
  Other
};

struct HttpResponse {
  HttpError error = HttpError::None;
  std::string error_text;  // what failed, in words (never the address's secret parts)
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response
  std::string body;
  std::string effective_url;
  std::optional<std::uint64_t> content_length;
  // A status line arrived: a failure after this one happened while reading the response, not while
  // connecting or sending.
  bool response_received = false;
  bool transport_ok() const { return error == HttpError::None; }
  std::optional<std::string> header(const std::string &name) const;  // case-insensitive
};

// Blocks until done. Settings "http.ca_file" (an extra CA bundle) and "http.resolve" (curl
// resolve overrides "host:port:address[,...]") apply to every request, so tests can point real
// host names at loopback mock servers without loosening any check (an overridden address is
// checked by refuse_internal like a resolved one). An address holding a control character fails
// with BadUrl before any connection.
HttpResponse http_perform(const HttpRequest &request);
// Several requests at once on this thread (the two calendar feeds); answers in request order.
std::vector<HttpResponse> http_perform_all(const std::vector<HttpRequest> &requests);

// An absolute address as the client will use it, parsed by the same parser as the requests.
struct ParsedUrl {
  std::string scheme;                         // lower case
  std::optional<std::string> user, password;  // as written, percent-encoded; absent when not given
  std::string host;         // lower case; an IPv6 address in its square brackets, in canonical form
  std::optional<int> port;  // absent when not given or the scheme's default
  std::string path;         // percent-encoded, "/" at least
  std::optional<std::string> query, fragment;  // without "?" or "#"
  std::string serialized;                      // the whole address in normal form (default port dropped)
};
// White space and control characters around the text are ignored, tabs and line breaks inside it
// removed, and other characters outside printable ASCII in the path, query and fragment
// percent-encoded. A text without a scheme and host, a bad port or a host outside ASCII gives nullopt.
std::optional<ParsedUrl> parse_url(std::string_view text);

// "404 Not Found": the status number, a blank and its standard reason phrase (the number alone for
// a status without one).
std::string http_status_text(long status);

// Where the two settings above are read. The platform layer cannot reach the settings module, so
// until the core installs zolt::setting here only their environment variables are read.
using HttpSettingReader = std::optional<std::string> (*)(std::string_view name);
void set_http_setting_reader(HttpSettingReader reader);

// Test machinery: ports on 127.0.0.1 (that address only) which requests with refuse_internal may
// still connect to, so that a delivery to a local mock service can succeed with every other check
// on. No setting or environment variable reaches this; an empty list, the default, exempts
// nothing.
void set_loopback_exemptions(std::vector<int> ports);

}  // namespace zolt::platform
