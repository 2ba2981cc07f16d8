// A loopback HTTP or HTTPS server on 127.0.0.1 for tests of outside services.
//
//   MockHttpServer feed;                                   // plain http on a free port
//   feed.reply("GET", "/calendar", 200, R"([...])");       // or feed.raw().Get(...) with a handler
//   ScopedSetting url("news.macro_url", feed.url("/calendar"));
//   ...
//   feed.requests();                                       // what arrived, in order
//
// HTTPS: MockHttpServer api(MockHttpServer::Tls::On, "api.mock.test") serves a certificate for that
// host (and 127.0.0.1) signed by a test certificate authority made in memory once per process; its
// certificate goes to a temporary file (ca_file()), never the key. ScopedHttpsSettings points the
// "http.ca_file" and "http.resolve" settings at it so the client's checks stay on:
//
//   MockHttpServer api(MockHttpServer::Tls::On, "api.mock.test");
//   ScopedHttpsSettings https({&api});                     // api.url() is https://api.mock.test:PORT
//
// RefusingPort gives an address where nothing answers (connection refused); ConnectionCounter one
// that accepts connections, never answers and counts them.
// drop_connections(n) makes the next n connections close before any byte is answered (a broken
// network); pause(ms) lets a handler stall without blocking the server's shutdown.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zolt::testing {

struct MockRequest {
  std::string method;
  std::string path;    // percent-decoded, without the query
  std::string target;  // path and query as sent
  std::string body;    // filled in once the handler has run
  httplib::Headers headers;
  std::string header(const std::string &name) const;  // case-insensitive; empty when absent
};

class MockHttpServer {
 public:
  enum class Tls { Off, On };
  explicit MockHttpServer(Tls tls = Tls::Off, std::string host = "mock.test");
  ~MockHttpServer();
  MockHttpServer(const MockHttpServer &) = delete;
  MockHttpServer &operator=(const MockHttpServer &) = delete;

  // Every request is recorded before its handler runs. Handlers run on the server's threads.
  httplib::Server &raw() { return *server_; }
  // A fixed answer for one method and path (an exact, percent-decoded path, not a pattern); a
  // later reply for the same method and path replaces it. Routes of raw() that match first win.
  void reply(const std::string &method, const std::string &path, int status, std::string body,
             std::string content_type = "application/json");

  int port() const { return public_port_; }
  // "http://127.0.0.1:PORT/path", or "https://HOST:PORT/path" with TLS.
  std::string url(std::string_view path = "") const;
  // "HOST:PORT:127.0.0.1", an entry of the "http.resolve" setting.
  std::string resolve_entry() const;
  const std::string &host() const { return host_; }
  // The test certificate authority's certificate (PEM file), made once per process.
  static std::string ca_file();

  std::vector<MockRequest> requests() const;
  std::size_t request_count() const;
  // The next n connections are accepted and closed unanswered.
  void drop_connections(int n) { drops_.fetch_add(n); }
  // For handlers: sleeps `span`, or less when the server is shutting down. False when cut short.
  bool pause(std::chrono::milliseconds span);

 private:
  void accept_loop();
  void pump(int client_fd);
  std::unique_ptr<httplib::Server> server_;
  std::string host_;
  bool tls_ = false;
  int inner_port_ = 0;
  int public_port_ = 0;
  int listen_fd_ = -1;
  std::atomic<int> drops_{0};
  std::atomic<bool> stopping_{false};
  std::thread server_thread_;
  std::thread accept_thread_;
  std::mutex pumps_mu_;
  std::vector<std::thread> pumps_;
  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  std::vector<MockRequest> requests_;
  std::map<const httplib::Request *, std::size_t> in_flight_;
  struct FixedReply {
    int status = 200;
    std::string body, content_type;
  };
  std::map<std::pair<std::string, std::string>, FixedReply> replies_;
};

// A loopback port that refuses every connection for as long as this lives (bound, never listening),
// so that no other test's server can take it meanwhile.
// The text with every "PORT" replaced by the port: case tables name their target before it exists.
inline std::string with_port(std::string text, int port) {
  for (auto at = text.find("PORT"); at != std::string::npos; at = text.find("PORT"))
    text.replace(at, 4, std::to_string(port));
  return text;
}

class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;
  int port() const { return port_; }
  std::string url(std::string_view path = "") const;  // "http://127.0.0.1:PORT/path"

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port that listens, never answers and counts the connections made to it: the proof
// that a refused address was never connected to.
class ConnectionCounter {
 public:
  ConnectionCounter();
  ~ConnectionCounter();
  ConnectionCounter(const ConnectionCounter &) = delete;
  ConnectionCounter &operator=(const ConnectionCounter &) = delete;
  int port() const { return port_; }
  // Connections made so far. A connect completes in the kernel's queue before any accept, so a
  // caller that has finished its attempt is always counted.
  int connections();

 private:
  int fd_ = -1;
  int port_ = 0;
  int accepted_ = 0;
};

// For the scope, requests that refuse internal addresses may still reach these ports of 127.0.0.1
// (platform::set_loopback_exemptions): the delivery paths of tests. Refusal tests make none.
class ScopedLoopbackExemption {
 public:
  explicit ScopedLoopbackExemption(std::vector<int> ports);
  ~ScopedLoopbackExemption();
  ScopedLoopbackExemption(const ScopedLoopbackExemption &) = delete;
  ScopedLoopbackExemption &operator=(const ScopedLoopbackExemption &) = delete;

 private:
  std::vector<int> ports_;
};

// Sets a setting through its environment variable for the scope, then restores the old value.
class ScopedSetting {
 public:
  ScopedSetting(std::string_view name, const std::string &value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting &) = delete;
  ScopedSetting &operator=(const ScopedSetting &) = delete;

 private:
  std::string env_;
  std::optional<std::string> old_;
};

// "http.ca_file" = the test CA and "http.resolve" = each server's host at 127.0.0.1, for the scope.
class ScopedHttpsSettings {
 public:
  explicit ScopedHttpsSettings(std::initializer_list<const MockHttpServer *> servers);

 private:
  std::optional<ScopedSetting> ca_;
  std::optional<ScopedSetting> resolve_;
};

}  // namespace zolt::testing
