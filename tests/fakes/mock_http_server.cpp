/*
 * Serves canned or handler-made HTTP and HTTPS answers on loopback ports and can make connections
 * fail on demand. A client reaches the public port, where the accept loop either drops the
 * connection or gives it a pump thread that relays raw bytes to the inner httplib server; routing
 * hooks there log the request under a mutex shared with the fixed replies. Teardown runs from the
 * outside in: stop accepting, join the pumps, then stop httplib. The remaining helpers provide
 * dead or silent ports and set loopback exemptions and environment-backed settings for a scope.
 */
#include "fakes/mock_http_server.h"

#include "app/settings.h"
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace zolt::testing {
namespace {

// ------------------------------------------------------------------ test certificate authority

struct KeyAndCert {
  // Plain owning pointers without a destructor: whoever receives the pair frees both, as the
  // server constructor does with its leaf. The root's pair is kept for the life of the process.
  EVP_PKEY *key = nullptr;
  X509 *cert = nullptr;
};

// The context names issuer and subject because some values are computed from them: "hash" for the
// key identifier is taken from the subject's public key, so that key must be set first.
// X509_add_ext stores a copy, which is why the extension is freed here.
void add_extension(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("mock TLS: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A fresh P-256 key and a certificate for it, signed by `issuer` (self-signed when null).
KeyAndCert make_certificate(const std::string &common_name, const KeyAndCert *issuer,
                            const std::string &alt_names) {
  KeyAndCert out;
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (!out.key || !out.cert) throw std::runtime_error("mock TLS: key generation failed");
  // Versions count from zero, so 2 means X.509 v3, the version that permits extensions.
  X509_set_version(out.cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear the number fits 16 bytes in DER; a set bit would need an extra leading
  // zero byte to stay positive.
  serial[0] &= 0x7f;
  BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(out.cert));
  BN_free(bn);
  // Valid from an hour ago, which tolerates small clock differences, until 2 * 24 * 3600 = 172800
  // seconds (two days) from now.
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 2 * 24 * 3600);
  X509_set_pubkey(out.cert, out.key);
  X509_NAME *name = X509_get_subject_name(out.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>(common_name.c_str()), -1, -1, 0);
  // A root is its own issuer, so its subject name has to be filled in before it is copied as the
  // issuer name below.
  X509 *issuer_cert = issuer ? issuer->cert : out.cert;
  X509_set_issuer_name(out.cert, X509_get_subject_name(issuer_cert));
  if (issuer) {
    add_extension(out.cert, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(out.cert, issuer_cert, NID_key_usage, "critical,digitalSignature");
    add_extension(out.cert, issuer_cert, NID_ext_key_usage, "serverAuth");
    add_extension(out.cert, issuer_cert, NID_subject_alt_name, alt_names.c_str());
  } else {
    add_extension(out.cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(out.cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(out.cert, issuer_cert, NID_subject_key_identifier, "hash");
  }
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above; a later change would invalidate it.
  if (!X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256()))
    throw std::runtime_error("mock TLS: signing failed");
  return out;
}

struct TestAuthority {
  KeyAndCert root;
  std::string pem_path;
};

// The static's initializer runs once, on the first call, even when threads race for it, so the
// leaf certificates of several servers verify against the same PEM file. If it throws, the next
// call tries again.
const TestAuthority &test_authority() {
  static const TestAuthority ca = [] {
    TestAuthority a;
    a.root = make_certificate("Zolt Test CA", nullptr, "");
    char dir_template[] = "/tmp/zolt-test-ca-XXXXXX";
    if (!mkdtemp(dir_template)) throw std::runtime_error("mock TLS: no temporary folder");
    a.pem_path = std::string(dir_template) + "/ca.pem";
    FILE *f = std::fopen(a.pem_path.c_str(), "w");
    if (!f) throw std::runtime_error("mock TLS: cannot write the CA file");
    PEM_write_X509(f, a.root.cert);
    std::fclose(f);
    // The folder goes when the test process ends.
    std::atexit(
        [] { std::filesystem::remove_all(std::filesystem::path(test_authority().pem_path).parent_path()); });
    return a;
  }();
  return ca;
}

// ------------------------------------------------------------------ sockets

int listen_loopback(int &port_out) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("mock HTTP: socket failed");
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below, so parallel
  // test runs don't compete for a fixed number.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("mock HTTP: bind failed");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  port_out = ntohs(addr.sin_port);
  return fd;
}

// Reports failure as -1 instead of throwing: it runs on a pump thread, where an escaping exception
// would end the whole process.
int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// ASCII header names compare equal whatever their case, "Content-Type" and "content-type" alike.
// The casts matter because tolower is undefined for negative char values.
bool iequal(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// When a header is repeated, the first match in the map's order is returned.
std::string MockRequest::header(const std::string &name) const {
  for (const auto &[k, v] : headers)
    if (iequal(k, name)) return v;
  return {};
}

// The httplib server listens on an inner port; the public port is a small gate in front of it that
// can drop connections, which httplib alone cannot do. The gate copies bytes both ways, so TLS runs
// end to end between the client and httplib.
MockHttpServer::MockHttpServer(Tls tls, std::string host) : host_(std::move(host)), tls_(tls == Tls::On) {
  if (tls_) {
    const TestAuthority &ca = test_authority();
    KeyAndCert leaf = make_certificate(host_, &ca.root, "DNS:" + host_ + ",IP:127.0.0.1");
    server_ = std::make_unique<httplib::SSLServer>(leaf.cert, leaf.key);
    // The server's TLS context holds its own references to both objects, so the local ones are
    // released here.
    X509_free(leaf.cert);
    EVP_PKEY_free(leaf.key);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // A request is recorded as it arrives (before its handler, which may stall); its body is read
  // only after routing, so it is filled in once the handler has run.
  server_->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
    MockRequest r{req.method, req.path, req.target, req.body, req.headers};
    std::lock_guard lock(mu_);
    // Keyed by the request's address, which both hooks see for the same call. The value is an
    // index rather than a pointer because requests_ may reallocate while a handler is still
    // running.
    in_flight_[&req] = requests_.size();
    requests_.push_back(std::move(r));
    // Unhandled lets httplib go on to normal routing; this hook only observes.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_post_routing_handler([this](const httplib::Request &req, httplib::Response &) {
    std::lock_guard lock(mu_);
    auto it = in_flight_.find(&req);
    if (it == in_flight_.end()) return;
    requests_[it->second].body = req.body;
    in_flight_.erase(it);
  });
  // Enough handler threads for a test that holds many calls open at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // One request per connection: httplib closes after its answer, which ends the pump, and a
  // retried request has to open a new connection that drops_ can act on.
  server_->set_keep_alive_max_count(1);
  // Binding before the thread starts makes the inner port known here and lets a failure be thrown
  // to the caller.
  inner_port_ = server_->bind_to_any_port("127.0.0.1");
  if (inner_port_ <= 0) throw std::runtime_error("mock HTTP: inner bind failed");
  server_thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing to a server that is not running yet, so shutdown could wait forever.
  while (!server_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The public port opens last, when the inner server already runs, so an early client finds
  // something behind the gate.
  listen_fd_ = listen_loopback(public_port_);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

MockHttpServer::~MockHttpServer() {
  {
    // Set under mu_ so that a handler in pause() cannot check the flag, miss the notification and
    // then sleep out its full span.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Shutting the socket down wakes the blocked accept. The descriptor is closed only after the
  // join, so the loop cannot use a number that has been reused, and no pump can be added once the
  // joins below begin.
  accept_thread_.join();
  ::close(listen_fd_);
  {
    std::lock_guard lock(pumps_mu_);
    for (auto &t : pumps_)
      t.join();
  }
  // By now the pumps have closed their inner connections, so httplib's handlers are not left
  // waiting for a client.
  server_->stop();
  server_thread_.join();
}

// The first call for a method and path installs a route, and later calls only swap the stored
// answer. The handler looks the answer up by key at request time, so a replacement takes effect
// from the next request.
void MockHttpServer::reply(const std::string &method, const std::string &path, int status, std::string body,
                           std::string content_type) {
  const auto key = std::make_pair(method, path);
  bool first;
  {
    std::lock_guard lock(mu_);
    first = replies_.find(key) == replies_.end();
    replies_[key] = FixedReply{status, std::move(body), std::move(content_type)};
  }
  if (!first) return;  // the route is in place and reads the new answer
  auto handler = [this, key](const httplib::Request &, httplib::Response &res) {
    FixedReply r;
    {
      std::lock_guard lock(mu_);
      // Copied out under the lock, so the response is built without blocking other requests or a
      // concurrent replacement.
      r = replies_.at(key);
    }
    res.status = r.status;
    res.set_content(r.body, r.content_type.c_str());
  };
  // httplib takes a pattern; escape the path so it matches literally.
  std::string escaped;
  // For example "/v1/a.b" becomes "/v1/a\.b", which no longer matches "/v1/aXb".
  for (char c : path) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  if (method == "GET")
    server_->Get(escaped, handler);
  else if (method == "POST")
    server_->Post(escaped, handler);
  else if (method == "PUT")
    server_->Put(escaped, handler);
  else if (method == "DELETE")
    server_->Delete(escaped, handler);
  else
    throw std::invalid_argument("mock HTTP: unsupported method " + method);
}

std::string MockHttpServer::url(std::string_view path) const {
  std::string base = tls_ ? "https://" + host_ : std::string("http://127.0.0.1");
  return base + ":" + std::to_string(public_port_) + std::string(path);
}

std::string MockHttpServer::resolve_entry() const {
  return host_ + ":" + std::to_string(public_port_) + ":127.0.0.1";
}

std::string MockHttpServer::ca_file() { return test_authority().pem_path; }

std::vector<MockRequest> MockHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t MockHttpServer::request_count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

// wait_for returns the predicate's final value, true when the server is stopping, hence the
// negation. The lock is released while waiting, so other requests are still recorded.
bool MockHttpServer::pause(std::chrono::milliseconds span) {
  std::unique_lock lock(mu_);
  return !stop_cv_.wait_for(lock, span, [this] { return stopping_.load(); });
}

void MockHttpServer::accept_loop() {
  for (;;) {
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      // An interrupted call or a client that gave up while queued concerns one connection only, so
      // the loop goes on; other errors end it.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (stopping_) {
      ::close(client);
      return;
    }
    // Takes one drop if any remain. A failed exchange reloads left, so a concurrent
    // drop_connections() is not lost and the count does not fall below zero. With drops_ at 2, two
    // connections see 2 and 1 and are closed; the third sees 0 and is served.
    int left = drops_.load();
    while (left > 0 && !drops_.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) {
      ::close(client);
      continue;
    }
    // Finished pump threads stay in the list until the destructor joins them.
    std::lock_guard lock(pumps_mu_);
    pumps_.emplace_back([this, client] { pump(client); });
  }
}

// Copies bytes between the client and httplib until both directions have ended or the server stops.
void MockHttpServer::pump(int client_fd) {
  int inner_fd = connect_loopback(inner_port_);
  if (inner_fd < 0) {
    ::close(client_fd);
    return;
  }
  pollfd fds[2] = {{client_fd, POLLIN, 0}, {inner_fd, POLLIN, 0}};
  // Index 0 is the client's sending side, index 1 httplib's; each turns false when that side
  // reaches end of stream.
  bool open[2] = {true, true};
  char buf[16384];
  while ((open[0] || open[1]) && !stopping_) {
    for (int i = 0; i < 2; ++i)
      fds[i].events = open[i] ? POLLIN : 0;
    // The 100 ms limit makes an idle pump recheck stopping_, so shutdown doesn't wait for a silent
    // client.
    int n = ::poll(fds, 2, 100);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bool failed = false;
    for (int i = 0; i < 2 && !failed; ++i) {
      // Hang-ups and errors are reported even if not asked for; recv then tells a clean end (0)
      // from a failure (-1).
      if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (got <= 0) {
        if (got < 0) {
          failed = true;
          break;
        }
        // An end of stream is passed on as a half-close: a client that has finished sending can
        // still receive its answer.
        open[i] = false;
        ::shutdown(fds[1 - i].fd, SHUT_WR);
        continue;
      }
      // send may take only part: of 16384 bytes it might accept 10000, and the next round sends
      // the other 6384. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that
      // would kill the test process.
      for (ssize_t sent = 0; sent < got;) {
        ssize_t w = ::send(fds[1 - i].fd, buf + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
        if (w <= 0) {
          failed = true;
          break;
        }
        sent += w;
      }
    }
    if (failed) break;
    // The server answered and closed: the client needs nothing more.
    if (!open[1] && open[0]) break;
  }
  ::close(client_fd);
  ::close(inner_fd);
}

// Without listen() the kernel refuses connections itself, while the bind keeps the port reserved
// until the destructor closes it.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("mock HTTP: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
    throw std::runtime_error("mock HTTP: bind failed");
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string RefusingPort::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

ConnectionCounter::ConnectionCounter() {
  fd_ = listen_loopback(port_);
  // Accepting only drains the queue; nothing is ever read or answered.
  int flags = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

ConnectionCounter::~ConnectionCounter() { ::close(fd_); }

// Accepts until the non-blocking socket has nothing queued. The total is cumulative: after two
// connections it returns 2, and 2 again if none follow.
int ConnectionCounter::connections() {
  for (;;) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      break;
    }
    ::close(client);
    ++accepted_;
  }
  return accepted_;
}

namespace {
// Scopes nest (a fixture's, then a test's own), so the list is kept here and handed over whole.
std::mutex g_exempt_mu;
// A multiset, so a port exempted by two nested scopes is held twice and stays exempt until both
// have ended.
std::multiset<int> g_exempt_ports;

// The caller must hold g_exempt_mu, so lists are published in the same order as the changes that
// produced them.
void publish_exemptions() {
  platform::set_loopback_exemptions(std::vector<int>(g_exempt_ports.begin(), g_exempt_ports.end()));
}
}  // namespace

ScopedLoopbackExemption::ScopedLoopbackExemption(std::vector<int> ports) : ports_(std::move(ports)) {
  std::lock_guard lock(g_exempt_mu);
  g_exempt_ports.insert(ports_.begin(), ports_.end());
  publish_exemptions();
}

ScopedLoopbackExemption::~ScopedLoopbackExemption() {
  std::lock_guard lock(g_exempt_mu);
  // Erasing through an iterator removes one entry; erasing by value would also drop an outer
  // scope's entry for the same port.
  for (int port : ports_)
    g_exempt_ports.erase(g_exempt_ports.find(port));
  publish_exemptions();
}

// The old value is copied because setenv may invalidate getenv's pointer. An empty old_ means the
// variable was unset, which differs from set to an empty string. Nested scopes for one name must
// end in reverse order to restore correctly.
ScopedSetting::ScopedSetting(std::string_view name, const std::string &value) : env_(setting_env_name(name)) {
  if (const char *old = std::getenv(env_.c_str())) old_ = old;
  ::setenv(env_.c_str(), value.c_str(), 1);
}

ScopedSetting::~ScopedSetting() {
  if (old_)
    ::setenv(env_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(env_.c_str());
}

ScopedHttpsSettings::ScopedHttpsSettings(std::initializer_list<const MockHttpServer *> servers) {
  std::string resolve;
  for (const MockHttpServer *s : servers) {
    if (!resolve.empty()) resolve += ',';
    resolve += s->resolve_entry();
  }
  ca_.emplace("http.ca_file", MockHttpServer::ca_file());
  resolve_.emplace("http.resolve", resolve);
}

}  // namespace zolt::testing
