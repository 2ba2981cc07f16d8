/*
 * Runs HTTP requests on libcurl, several at once on the calling thread, and splits addresses into
 * normalised parts. http_perform_all makes one Flight per request and drives them through one
 * multi handle: start_hop sets up a handle, the curl callbacks fill that hop's Transfer, and
 * end_hop either finishes the flight or points it at a redirect's address for another start_hop.
 * Redirects are followed here and not by curl, so that allow_redirect, the remaining time and the
 * socket check apply to every hop. The setting reader and the loopback exemptions are shared by
 * the whole process.
 */
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace zolt::platform {
namespace {

// The platform layer sits below the settings module: until the core installs its reader, the two
// settings come from their environment variables only.
std::optional<std::string> env_setting_reader(std::string_view name) {
  const char *env = name == "http.ca_file"   ? "ZOLT_HTTP_CA_FILE"
                    : name == "http.resolve" ? "ZOLT_HTTP_RESOLVE"
                                             : nullptr;
  if (!env) return std::nullopt;
  if (const char *v = std::getenv(env)) return std::string(v);
  return std::nullopt;
}

// Atomic, so the reader can be replaced while another thread loads it for a request. It is never
// null, because the setter stores the environment reader in place of a null one.
std::atomic<HttpSettingReader> g_setting_reader{env_setting_reader};

std::mutex g_exemptions_mu;
std::vector<int> g_loopback_exemptions;

bool exempt(const SocketTarget &target) {
  static constexpr unsigned char kLoopback[4] = {127, 0, 0, 1};
  if (target.ip.v6 || std::memcmp(target.ip.bytes, kLoopback, 4) != 0) return false;
  std::lock_guard lock(g_exemptions_mu);
  return std::find(g_loopback_exemptions.begin(), g_loopback_exemptions.end(), target.port) !=
         g_loopback_exemptions.end();
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xE4 is negative and would pass for a value below
    // 0x20 without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Transfers may start on several threads at once; call_once lets one of them initialise curl while
// the others wait for it.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

struct CurlEasyDeleter {
  void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
  void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
using EasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the head of the list, or null on failure, in which case the list stays
// as it was and the line is dropped. The old pointer is released before the reset, because
// resetting directly would free the nodes that next still leads to.
void slist_add(SlistPtr &list, const std::string &line) {
  curl_slist *next = curl_slist_append(list.get(), line.c_str());
  if (next) {
    (void)list.release();
    list.reset(next);
  }
}

// One hop's transfer state, shared with the curl callbacks.
struct Transfer {
  // Borrowed from the flight's request, which must outlive the transfer.
  const HttpRequest *request = nullptr;
  CURL *easy = nullptr;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Body bytes accepted so far. They count towards max_body also when they go to on_body_chunk and
  // body stays empty.
  std::size_t received = 0;
  // Set by the first status line, so a transfer that breaks off later can still report that a
  // response had begun.
  bool response_started = false;
  bool too_large = false;
  bool aborted = false;
  bool streaming = false;         // set once the final (non-redirect) response's body starts
  bool refused_internal = false;  // a connection to an internal address was refused
};

long current_status(CURL *easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool is_redirect_status(long status) {
  // 300 and 304 are left out, so they end a flight as ordinary responses.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl calls this for each complete header line. Returning the full size means go on; the 0
// returned after a refusal makes curl end the transfer with a write error, which classify tells
// apart by the aborted flag.
size_t on_header(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    // End of one response's headers: tell a streaming caller what is coming before any body byte.
    const long status = current_status(t->easy);
    const HttpRequest &req = *t->request;
    const bool followed = req.max_redirects > 0 && is_redirect_status(status);
    // Interim 1xx responses end with an empty line too, so they are held back from on_response, as
    // is a redirect that is going to be followed.
    if (status >= 200 && !followed && req.on_response) {
      curl_off_t announced = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      std::optional<std::uint64_t> length;
      // curl reports -1 for an unknown length, such as a chunked body, so the caller can tell that
      // from an announced length of 0.
      if (announced >= 0) length = static_cast<std::uint64_t>(announced);
      if (!req.on_response(status, length)) {
        t->aborted = true;
        return 0;
      }
    }
    return size * count;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, say): only the last response's headers count.
    t->headers.clear();
    t->response_started = true;
    return size * count;
  }
  // The first colon splits the line, so a value may contain more of them. Repeated names stay
  // separate entries in the order they arrived.
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return size * count;
}

size_t on_body(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  const std::size_t n = size * count;
  const HttpRequest &req = *t->request;
  // A redirect's own body is never the caller's.
  if (req.max_redirects > 0 && is_redirect_status(current_status(t->easy))) return n;
  // The announced length is checked before the first bytes are taken, which spares reading a body
  // known to be over the limit. The running sum below covers replies that announce no length.
  if (t->received == 0) {
    curl_off_t announced = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0 && static_cast<std::uint64_t>(announced) > req.max_body) {
      t->too_large = true;
      return 0;
    }
  }
  // A body of exactly max_body bytes passes. With a limit of 1000, a chunk of 600 is taken and a
  // following one of 500 is refused, since 1100 is over the limit; the refused chunk is not
  // delivered even in part.
  if (t->received + n > req.max_body) {
    t->too_large = true;
    return 0;
  }
  t->received += n;
  if (req.on_body_chunk) {
    t->streaming = true;
    if (!req.on_body_chunk(data, n)) {
      t->aborted = true;
      return 0;
    }
    return n;
  }
  t->body.append(data, n);
  return n;
}

// A non-zero result makes curl abandon the transfer. The multi loop also asks keep_going, for the
// stretches in which curl does not call this.
int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *t = static_cast<Transfer *>(user);
  if (t->request->keep_going && !t->request->keep_going()) {
    t->aborted = true;
    return 1;
  }
  return 0;
}

// Every socket curl opens for a refuse_internal request, with the address it is about to connect
// to: an internal one (or a family other than IPv4 and IPv6) is refused before the connect.
curl_socket_t open_checked_socket(void *user, curlsocktype, curl_sockaddr *addr) {
  auto *t = static_cast<Transfer *>(user);
  auto target = socket_target(&addr->addr, addr->addrlen);
  // The test sees the resolved address, not the name, so a public name that leads to an internal
  // address is refused as well. An address that socket_target cannot read is refused too.
  if (!target || (is_internal_address(target->ip) && !exempt(*target))) {
    t->refused_internal = true;
    return CURL_SOCKET_BAD;
  }
  // This call takes the place of curl's own, so the close-on-exec flag has to be set here to keep
  // the socket out of programs the process starts.
  return ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
}

// Adds the extra CA bundle to the system's trust store rather than replacing it.
CURLcode add_extra_ca(CURL *, void *ssl_ctx, void *user) {
  const auto *path = static_cast<const std::string *>(user);
  // The store remains the property of the SSL context, so it is not freed here. The error code
  // below fails the connection when the bundle cannot be loaded, instead of going on without it.
  X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(ssl_ctx));
  if (!store || X509_STORE_load_file(store, path->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

HttpError classify(CURLcode code, const Transfer &t) {
  // The callbacks' flags are read before the code: curl reports such a stop only as a write or
  // callback error, which would hide that the body was too large.
  if (t.too_large) return HttpError::TooLarge;
  if (t.aborted) return HttpError::Aborted;
  // Other addresses of the name may have failed too; the refusal is what the caller must hear.
  if (t.refused_internal && code == CURLE_COULDNT_CONNECT) return HttpError::Internal;
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Timeout;
    case CURLE_SEND_ERROR:
      return HttpError::Send;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::Receive;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return HttpError::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::Redirect;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::Aborted;
    case CURLE_WRITE_ERROR:
      return HttpError::Aborted;
    default:
      return HttpError::Other;
  }
}

// curl's own words name the host at most, never the path or query, so they are safe to show.
std::string describe(HttpError kind, CURLcode code, const char *detail, const HttpRequest &req) {
  std::string what;
  switch (kind) {
    case HttpError::BadUrl:
      what = "bad address";
      break;
    case HttpError::Connect:
      what = "connect failed";
      break;
    case HttpError::Timeout:
      what = "timed out";
      break;
    case HttpError::Send:
      what = "send failed";
      break;
    case HttpError::Receive:
      what = "receive failed";
      break;
    case HttpError::Tls:
      what = "TLS failed";
      break;
    case HttpError::TooLarge:
      // Returned without curl's words, which would only mention a failed write.
      return "body too large (over " + std::to_string(req.max_body) + " bytes)";
    case HttpError::Redirect:
      what = "redirect refused";
      break;
    case HttpError::Aborted:
      return "transfer aborted";
    case HttpError::Internal:
      // Fixed words: nothing was sent, so nothing may hint at what listens there.
      return "connect refused: internal address";
    default:
      what = "request failed";
      break;
  }
  // The error buffer stays empty when curl has no detail to give; the general text for the code
  // then stands in.
  std::string words = detail && *detail ? detail : curl_easy_strerror(code);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r'))
    words.pop_back();
  return what + ": " + words;
}

}  // namespace

void set_http_setting_reader(HttpSettingReader reader) {
  g_setting_reader.store(reader ? reader : env_setting_reader);
}

// Replaces the whole list, so ports from an earlier call are no longer exempt unless they are
// named again.
void set_loopback_exemptions(std::vector<int> ports) {
  std::lock_guard lock(g_exemptions_mu);
  g_loopback_exemptions = std::move(ports);
}

// Names compare without regard to case, and the first of several equal names wins.
std::optional<std::string> HttpResponse::header(const std::string &name) const {
  for (const auto &[k, v] : headers)
    if (iequal(k, name)) return v;
  return std::nullopt;
}

// Gives the number followed by its reason phrase, as in "404 Not Found". A code outside the table
// gives the number alone, so 599 becomes "599" with no trailing space.
std::string http_status_text(long status) {
  const char *reason = "";
  switch (status) {
    case 100:
      reason = "Continue";
      break;
    case 101:
      reason = "Switching Protocols";
      break;
    case 200:
      reason = "OK";
      break;
    case 201:
      reason = "Created";
      break;
    case 202:
      reason = "Accepted";
      break;
    case 203:
      reason = "Non Authoritative Information";
      break;
    case 204:
      reason = "No Content";
      break;
    case 205:
      reason = "Reset Content";
      break;
    case 206:
      reason = "Partial Content";
      break;
    case 300:
      reason = "Multiple Choices";
      break;
    case 301:
      reason = "Moved Permanently";
      break;
    case 302:
      reason = "Found";
      break;
    case 303:
      reason = "See Other";
      break;
    case 304:
      reason = "Not Modified";
      break;
    case 307:
      reason = "Temporary Redirect";
      break;
    case 308:
      reason = "Permanent Redirect";
      break;
    case 400:
      reason = "Bad Request";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 402:
      reason = "Payment Required";
      break;
    case 403:
      reason = "Forbidden";
      break;
    case 404:
      reason = "Not Found";
      break;
    case 405:
      reason = "Method Not Allowed";
      break;
    case 406:
      reason = "Not Acceptable";
      break;
    case 407:
      reason = "Proxy Authentication Required";
      break;
    case 408:
      reason = "Request Timeout";
      break;
    case 409:
      reason = "Conflict";
      break;
    case 410:
      reason = "Gone";
      break;
    case 411:
      reason = "Length Required";
      break;
    case 412:
      reason = "Precondition Failed";
      break;
    case 413:
      reason = "Payload Too Large";
      break;
    case 414:
      reason = "URI Too Long";
      break;
    case 415:
      reason = "Unsupported Media Type";
      break;
    case 416:
      reason = "Range Not Satisfiable";
      break;
    case 417:
      reason = "Expectation Failed";
      break;
    case 418:
      reason = "I'm a teapot";
      break;
    case 421:
      reason = "Misdirected Request";
      break;
    case 422:
      reason = "Unprocessable Entity";
      break;
    case 423:
      reason = "Locked";
      break;
    case 424:
      reason = "Failed Dependency";
      break;
    case 426:
      reason = "Upgrade Required";
      break;
    case 428:
      reason = "Precondition Required";
      break;
    case 429:
      reason = "Too Many Requests";
      break;
    case 431:
      reason = "Request Header Fields Too Large";
      break;
    case 451:
      reason = "Unavailable For Legal Reasons";
      break;
    case 500:
      reason = "Internal Server Error";
      break;
    case 501:
      reason = "Not Implemented";
      break;
    case 502:
      reason = "Bad Gateway";
      break;
    case 503:
      reason = "Service Unavailable";
      break;
    case 504:
      reason = "Gateway Timeout";
      break;
    case 505:
      reason = "HTTP Version Not Supported";
      break;
    case 506:
      reason = "Variant Also Negotiates";
      break;
    case 507:
      reason = "Insufficient Storage";
      break;
    case 508:
      reason = "Loop Detected";
      break;
    case 510:
      reason = "Not Extended";
      break;
    case 511:
      reason = "Network Authentication Required";
      break;
    default:
      break;
  }
  std::string out = std::to_string(status);
  if (*reason) {
    out += ' ';
    out += reason;
  }
  return out;
}

namespace {

// One request in flight: its current hop's handle and state, and where the hops have led so far.
struct Flight {
  // Points into the vector given to http_perform_all, which must stay unchanged until that call
  // returns.
  const HttpRequest *request = nullptr;
  // curl keeps pointers to these lists without copying them. They are declared before easy and so
  // destroyed after it, and every hop uses the same ones.
  SlistPtr headers;
  SlistPtr resolve;
  std::optional<std::string> ca_file;
  std::string url;
  std::string method;
  // Redirects followed so far, 0 during the first transfer.
  int hops = 0;
  // Set once and shared by all hops, so a chain of redirects cannot stretch the request beyond its
  // total timeout.
  std::chrono::steady_clock::time_point deadline;
  EasyPtr easy;
  // Replaced with each hop, so headers, byte counts and flags of a redirect response do not leak
  // into the next one.
  std::unique_ptr<Transfer> transfer;
  char errbuf[CURL_ERROR_SIZE] = {0};
  HttpResponse out;
  bool done = false;
};

// Leaves the status and response_received untouched, so whoever calls this sets them first if they
// are known.
void finish(Flight &f, HttpError error, std::string text) {
  f.out.error = error;
  f.out.error_text = std::move(text);
  f.done = true;
}

// Makes the handle of the flight's next hop; false (and the flight done) when that is not possible.
bool start_hop(Flight &f) {
  const HttpRequest &request = *f.request;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(f.deadline - std::chrono::steady_clock::now());
  // Zero must not reach CURLOPT_TIMEOUT_MS, where it means no limit at all. With a total of 12 s
  // and 5 s spent on earlier hops, the next one gets about 7 s.
  if (left.count() <= 0) {
    finish(f, HttpError::Timeout, "timed out: no time left for the next hop");
    return false;
  }
  // Checked on every hop and not just the first, since the later addresses come from a server's
  // reply.
  if (has_control_character(f.url)) {
    finish(f, HttpError::BadUrl, "bad address: control character in the address");
    return false;
  }
  // This frees the previous hop's handle, which must already be out of the multi handle. It comes
  // before the transfer is replaced, because the old handle still points at the old transfer.
  f.easy.reset(curl_easy_init());
  if (!f.easy) {
    finish(f, HttpError::Other, "request failed: cannot create a transfer");
    return false;
  }
  f.transfer = std::make_unique<Transfer>();
  f.transfer->request = &request;
  f.transfer->easy = f.easy.get();
  f.errbuf[0] = 0;
  CURL *h = f.easy.get();
  Transfer *t = f.transfer.get();
  curl_easy_setopt(h, CURLOPT_URL, f.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, f.errbuf);
  // Keeps curl from using signals for its timeouts, which does not work well in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, f.headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, t);
  // curl leaves the progress function uncalled unless this switch is turned off.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, t);
  if (f.resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, f.resolve.get());
  if (request.refuse_internal) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, t);
    // A pooled connection was opened unchecked, and a proxy would hide the address reached.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (f.ca_file && !f.ca_file->empty()) {
    // A TLS backend without a context hook rejects this option. The file is then set as curl's CA
    // bundle, which takes the place of the default bundle instead of adding to it.
    if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca) == CURLE_OK)
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &*f.ca_file);
    else
      curl_easy_setopt(h, CURLOPT_CAINFO, f.ca_file->c_str());
  }
  if (f.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (f.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // CUSTOMREQUEST changes only the method's name, so a PUT, say, travels as a POST under another
    // name and sends its body the same way.
    if (f.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, f.method.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // With the length given, curl does not look for a terminating zero, so the body may contain
    // zero bytes. The data itself is not copied and has to remain in place until the transfer
    // ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  return true;
}

// The hop ended with `code`: either the flight is done, or it moves on to a redirect's address
// (true: a new hop is to be started).
bool end_hop(Flight &f, CURLcode code) {
  const HttpRequest &request = *f.request;
  Transfer &t = *f.transfer;
  CURL *h = f.easy.get();
  HttpResponse &out = f.out;
  // Stored before the outcome is judged, so a failed hop still reports whether a response began
  // and with what status.
  out.response_received = t.response_started;
  out.status = current_status(h);
  if (code != CURLE_OK || t.too_large || t.aborted) {
    HttpError kind = classify(code, t);
    finish(f, kind, describe(kind, code, f.errbuf, request));
    return false;
  }
  out.headers = std::move(t.headers);
  char *effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  out.effective_url = effective ? effective : f.url;

  if (request.max_redirects > 0 && is_redirect_status(out.status)) {
    char *next = nullptr;
    // curl works this address out even though it does not follow it, and resolves a relative
    // Location against the current address.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (!next || !*next) {
      finish(f, HttpError::Redirect, "redirect refused: the redirect names no address");
      return false;
    }
    // With max_redirects at 2, hops 0 and 1 may go on, while a third redirect fails because 2 + 1
    // is over the limit.
    if (f.hops + 1 > request.max_redirects) {
      finish(f, HttpError::Redirect,
             "redirect refused: more than " + std::to_string(request.max_redirects) + " redirects");
      return false;
    }
    // Copied at once, because next belongs to the handle that start_hop is going to free.
    std::string next_url = next;
    if (request.allow_redirect && !request.allow_redirect(next_url)) {
      finish(f, HttpError::Redirect, "redirect refused: the next address is not allowed");
      return false;
    }
    // As browsers do: 303 always, and 301/302 after a POST, continue as GET without the body.
    if (out.status == 303 || ((out.status == 301 || out.status == 302) && f.method == "POST"))
      f.method = "GET";
    // For 307 and 308 the method and the body are kept, and likewise for 301 and 302 when the
    // method was not POST.
    f.url = std::move(next_url);
    ++f.hops;
    return true;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // Taken from the announcement and not from the bytes received, so a HEAD request can report a
  // length with an empty body.
  if (announced >= 0) out.content_length = static_cast<std::uint64_t>(announced);
  out.body = std::move(t.body);
  f.done = true;
  return false;
}

}  // namespace

std::vector<HttpResponse> http_perform_all(const std::vector<HttpRequest> &requests) {
  global_init_once();
  // The reader and both settings are fetched once per call, so all requests of a batch run under
  // the same values.
  const HttpSettingReader reader = g_setting_reader.load();
  const std::optional<std::string> ca_file = reader("http.ca_file");
  const std::optional<std::string> resolve = reader("http.resolve");

  // Flights are held by pointer because curl stores the addresses of members such as errbuf, which
  // would move if the vector grew. The multi handle is declared later and so goes away first,
  // after the loop has taken the easy handles out of it.
  std::vector<std::unique_ptr<Flight>> flights;
  for (const HttpRequest &request : requests) {
    auto f = std::make_unique<Flight>();
    f->request = &request;
    f->ca_file = ca_file;
    if (resolve) {
      std::string_view rest = *resolve;
      while (!rest.empty()) {
        auto comma = rest.find(',');
        // Without a comma the substr takes all that is left. Blank entries are skipped, so "x, ,y"
        // adds x and y.
        std::string entry = trim(rest.substr(0, comma));
        if (!entry.empty()) slist_add(f->resolve, entry);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    for (const auto &[k, v] : request.headers)
      slist_add(f->headers, k + ": " + v);
    // No "Expect: 100-continue" round trip before a JSON body.
    slist_add(f->headers, "Expect:");
    f->url = request.url;
    f->method = request.method;
    // Time runs from here for each request, including the wait while other flights are being set
    // up.
    f->deadline = std::chrono::steady_clock::now() + request.total_timeout;
    flights.push_back(std::move(f));
  }

  // One multi handle drives every flight, so that keep_going is asked every 100 ms even while no
  // byte moves (curl's own progress callback may wait a whole second on a stalled transfer).
  MultiPtr multi(curl_multi_init());
  // One slot per request in the same order, which callers such as fetch_both use to match answers
  // to requests.
  std::vector<HttpResponse> results(requests.size());
  if (!multi) {
    for (auto &r : results) {
      r.error = HttpError::Other;
      r.error_text = "request failed: cannot create a transfer";
    }
    return results;
  }
  // Counts the flights whose handle is in the multi handle, so each add and remove must be matched
  // here or the loop would end early or not at all. A flight that start_hop could not start is
  // already done and is not counted.
  std::size_t active = 0;
  for (auto &f : flights)
    if (start_hop(*f)) {
      curl_multi_add_handle(multi.get(), f->easy.get());
      ++active;
    }
  while (active > 0) {
    int running = 0;
    // A failure of the engine itself ends all unfinished flights with the same error, while
    // results that are already complete are kept.
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      for (auto &f : flights)
        if (!f->done) {
          curl_multi_remove_handle(multi.get(), f->easy.get());
          finish(*f, HttpError::Other, "request failed: transfer engine error");
        }
      break;
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      for (auto &f : flights) {
        if (f->done || f->easy.get() != msg->easy_handle) continue;
        // Read before the handle is removed, because msg is no longer valid after that.
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi.get(), f->easy.get());
        --active;
        // start_hop can still finish the flight, for instance when no time is left. The handle is
        // then not added again and the count stays reduced.
        if (end_hop(*f, code) && start_hop(*f)) {
          curl_multi_add_handle(multi.get(), f->easy.get());
          ++active;
        }
        break;
      }
    }
    if (active == 0) break;
    // A caller's cancel ends its flight even while the peer sends nothing.
    for (auto &f : flights) {
      if (f->done || !f->easy || !f->request->keep_going || f->request->keep_going()) continue;
      curl_multi_remove_handle(multi.get(), f->easy.get());
      --active;
      // A cancelled flight does not pass through end_hop, so what is known of the response is
      // recorded here.
      f->out.response_received = f->transfer->response_started;
      f->out.status = current_status(f->easy.get());
      finish(*f, HttpError::Aborted, "transfer aborted");
    }
    if (active == 0) break;
    // Returns as soon as a socket is ready, so 100 ms is the longest wait and not a delay on each
    // round.
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  for (std::size_t i = 0; i < flights.size(); ++i)
    results[i] = std::move(flights[i]->out);
  return results;
}

namespace {

struct UrlDeleter {
  void operator()(CURLU *u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char *p) const { curl_free(p); }
};

std::optional<std::string> url_part(CURLU *u, CURLUPart part, unsigned flags = 0) {
  char *raw = nullptr;
  // A part that is absent and a part that cannot be read both give nullopt.
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
  // The text was allocated by curl and has to go back through curl_free, also if copying it
  // throws.
  std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(raw);
}

std::string ascii_lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What a browser does before parsing: strip surrounding blanks and controls, drop tabs and line
// breaks, and percent-encode what cannot stand in an address as it is.
std::string prepare_url_text(std::string_view text) {
  auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // A percent sign passes unchanged, so text that is already encoded is not encoded twice. An
    // inner space becomes %20, and byte 0xE4 becomes %E4 from its halves 14 and 4.
    if (c < 0x21 || c > 0x7e || c == '"' || c == '<' || c == '>' || c == '`') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  const std::string prepared = prepare_url_text(text);
  // The flag admits schemes that curl cannot transfer, leaving it to the caller to judge the
  // scheme. Text with no scheme fails here, because no default is asked for.
  if (curl_url_set(u.get(), CURLUPART_URL, prepared.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  ParsedUrl out;
  auto scheme = url_part(u.get(), CURLUPART_SCHEME);
  auto host = url_part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  // The host must be printable ASCII without spaces; curl may have decoded percent escapes in it,
  // so encoding the text beforehand does not settle this.
  for (unsigned char c : *host)
    if (c < 0x21 || c > 0x7e) return std::nullopt;
  out.scheme = ascii_lower(*scheme);
  out.host = ascii_lower(*host);
  if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']') {
    // Canonical IPv6 text, so that one address has one spelling.
    auto ip = parse_ip_address(out.host.substr(1, out.host.size() - 2));
    // Brackets promise an IPv6 address, so anything else between them rejects the whole address.
    if (!ip || !ip->v6) return std::nullopt;
    char buf[INET6_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET6, ip->bytes, buf, sizeof buf);
    out.host = std::string("[") + buf + "]";
  }
  // The lower-cased scheme and the canonical host are written back, so that the serialized form
  // read below agrees with the separate fields.
  curl_url_set(u.get(), CURLUPART_SCHEME, out.scheme.c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_set(u.get(), CURLUPART_HOST, out.host.c_str(), 0);
  out.user = url_part(u.get(), CURLUPART_USER);
  out.password = url_part(u.get(), CURLUPART_PASSWORD);
  // A port equal to the scheme's default counts as absent: https with 443 leaves out.port at its
  // initial value, just like https with no port. The serialized form follows the same rule.
  if (auto port = url_part(u.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT))
    out.port = std::atoi(port->c_str());
  out.path = url_part(u.get(), CURLUPART_PATH).value_or("/");
  // An empty path and a lone slash name the same resource, so both are reported as "/".
  if (out.path.empty()) out.path = "/";
  out.query = url_part(u.get(), CURLUPART_QUERY);
  out.fragment = url_part(u.get(), CURLUPART_FRAGMENT);
  auto whole = url_part(u.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!whole) return std::nullopt;
  out.serialized = *whole;
  return out;
}

HttpResponse http_perform(const HttpRequest &request) {
  // The request is copied into the batch, body included. One request gives exactly one result,
  // also on failure, so front() is there to be moved from.
  std::vector<HttpRequest> one{request};
  return std::move(http_perform_all(one).front());
}

}  // namespace zolt::platform
