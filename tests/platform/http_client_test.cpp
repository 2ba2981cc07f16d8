// The HTTP layer against loopback servers: what is sent, limits, redirects, TLS, errors, cancel.
#include "platform/http_client.h"

#include "fakes/mock_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace zolt::platform {
namespace {

using testing::MockHttpServer;
using testing::ScopedHttpsSettings;
using namespace std::chrono_literals;

// A GET with limits short enough that a hanging test ends within seconds. The other fields keep
// the defaults of the layer, and tests change only the one they are about.
HttpRequest get(const std::string &url) {
  HttpRequest r;
  r.url = url;
  r.connect_timeout = 2s;
  r.total_timeout = 5s;
  return r;
}

// ------------------------------------------------------------------ what is sent and received

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  MockHttpServer server;
  server.raw().Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
    res.status = 201;
    res.set_header("X-Answer", "yes");
    // The body is echoed with a prefix, so the check on the answer proves both directions at once.
    res.set_content("got " + req.body, "text/plain");
  });
  HttpRequest r = get(server.url("/echo?a=1"));
  r.method = "POST";
  r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
  r.body = R"({"x":1})";
  HttpResponse res = http_perform(r);
  ASSERT_TRUE(res.transport_ok()) << res.error_text;
  EXPECT_EQ(res.status, 201);
  EXPECT_EQ(res.body, R"(got {"x":1})");
  // Set as X-Answer and read in lower case: header names are looked up without regard to case.
  EXPECT_EQ(res.header("x-answer"), "yes");
  EXPECT_TRUE(res.response_received);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/echo");
  // The target keeps the query string, which the path above leaves out.
  EXPECT_EQ(seen[0].target, "/echo?a=1");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer k");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  // A header that was not sent reads as empty. With an Expect header the client could wait for the
  // server's go-ahead before it sends the body.
  EXPECT_EQ(seen[0].header("expect"), "");
}

TEST(HttpClient, StatusTextHasTheReasonPhrase) {
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(401), "401 Unauthorized");
  EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
  // A code without a known phrase gives the number alone, with no space after it.
  EXPECT_EQ(http_status_text(299), "299");
}

// ------------------------------------------------------------------ limits

TEST(HttpClient, BodyOverTheCapFailsWithTooLarge) {
  MockHttpServer server;
  server.reply("GET", "/big", 200, std::string(5000, 'x'), "text/plain");
  HttpRequest r = get(server.url("/big"));
  // The body has 5000 bytes, 904 more than this cap.
  r.max_body = 4096;
  HttpResponse res = http_perform(r);
  EXPECT_EQ(res.error, HttpError::TooLarge);
  // The cap is inclusive: a body of exactly 5000 bytes passes.
  r.max_body = 5000;
  EXPECT_EQ(http_perform(r).body.size(), 5000u);
}

TEST(HttpClient, ChunkedBodyOverTheCapFailsToo) {
  MockHttpServer server;
  // A chunked answer has no Content-Length, so the cap can only be enforced by counting the bytes
  // as they arrive. Ten pieces of 1000 go past 4096 at the fifth.
  server.raw().Get("/chunks", [](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink &sink) {
      std::string piece(1000, 'y');
      for (int i = 0; i < 10; ++i)
        sink.write(piece.data(), piece.size());
      sink.done();
      return true;
    });
  });
  HttpRequest r = get(server.url("/chunks"));
  r.max_body = 4096;
  EXPECT_EQ(http_perform(r).error, HttpError::TooLarge);
}

TEST(HttpClient, TotalTimeoutEndsASlowAnswer) {
  MockHttpServer server;
  server.raw().Get("/slow", [&](const httplib::Request &, httplib::Response &res) {
    // Ten times the client's limit of 300 ms, so the timeout ends the request well before an
    // answer exists.
    server.pause(3s);
    res.set_content("late", "text/plain");
  });
  HttpRequest r = get(server.url("/slow"));
  r.total_timeout = 300ms;
  HttpResponse res = http_perform(r);
  EXPECT_EQ(res.error, HttpError::Timeout);
  // Not even the status line came, which a caller can tell from an answer that broke off midway.
  EXPECT_FALSE(res.response_received);
  EXPECT_NE(res.error_text.find("timed out"), std::string::npos) << res.error_text;
}

// ------------------------------------------------------------------ errors that say what failed

TEST(HttpClient, ConnectAndDroppedConnectionErrorsAreTold) {
  testing::RefusingPort closed;
  HttpResponse refused = http_perform(get(closed.url("/")));
  EXPECT_EQ(refused.error, HttpError::Connect);
  // rfind with position 0 tests for a prefix; what follows it depends on the system and is left
  // open.
  EXPECT_EQ(refused.error_text.rfind("connect failed: ", 0), 0u) << refused.error_text;

  MockHttpServer server;
  server.reply("GET", "/", 200, "ok", "text/plain");
  // Only the next connection is dropped. The request fails and is not silently repeated, since a
  // second try would have returned "ok", as the one below does.
  server.drop_connections(1);
  HttpResponse dropped = http_perform(get(server.url("/")));
  EXPECT_EQ(dropped.error, HttpError::Receive);
  EXPECT_FALSE(dropped.response_received);
  EXPECT_EQ(http_perform(get(server.url("/"))).body, "ok");

  // A scheme other than HTTP and a text that is no address at all end in the same error.
  EXPECT_EQ(http_perform(get("ftp://127.0.0.1/x")).error, HttpError::BadUrl);
  EXPECT_EQ(http_perform(get("not a url")).error, HttpError::BadUrl);
}

// ------------------------------------------------------------------ TLS with the test authority

TEST(HttpClient, HttpsWorksThroughTheTestAuthorityAndResolveOverride) {
  MockHttpServer server(MockHttpServer::Tls::On, "feed.mock.test");
  server.reply("GET", "/x", 200, "secure", "text/plain");
  {
    // Kept in a block of its own, so the trust in the test authority ends before the second half
    // of the test.
    ScopedHttpsSettings https({&server});
    HttpResponse res = http_perform(get(server.url("/x")));
    ASSERT_TRUE(res.transport_ok()) << res.error_text;
    EXPECT_EQ(res.body, "secure");
  }
  // Without the authority the certificate is refused, and no check is loosened.
  testing::ScopedSetting resolve("http.resolve", server.resolve_entry());
  // The name is still resolved to the running server, so the certificate is the only thing left
  // that can fail.
  HttpResponse untrusted = http_perform(get(server.url("/x")));
  EXPECT_EQ(untrusted.error, HttpError::Tls) << untrusted.error_text;
}

TEST(HttpClient, HttpsCertificateMustNameTheHost) {
  // The certificate is made for right.mock.test. The authority is trusted and wrong.mock.test
  // resolves to this server, so a TLS error can only come from the name.
  MockHttpServer server(MockHttpServer::Tls::On, "right.mock.test");
  server.reply("GET", "/x", 200, "secure", "text/plain");
  testing::ScopedSetting ca("http.ca_file", MockHttpServer::ca_file());
  testing::ScopedSetting resolve("http.resolve",
                                 "wrong.mock.test:" + std::to_string(server.port()) + ":127.0.0.1");
  HttpResponse res = http_perform(get("https://wrong.mock.test:" + std::to_string(server.port()) + "/x"));
  EXPECT_EQ(res.error, HttpError::Tls) << res.error_text;
}

// ------------------------------------------------------------------ redirects

TEST(HttpClient, RedirectsAreOffUnlessAllowedAndEachHopIsAsked) {
  MockHttpServer server;
  server.raw().Get("/a", [&](const httplib::Request &, httplib::Response &res) { res.set_redirect("/b"); });
  server.raw().Get("/b", [&](const httplib::Request &, httplib::Response &res) { res.set_redirect("/c"); });
  server.reply("GET", "/c", 200, "end", "text/plain");

  // By default a redirect is an ordinary answer: the 302 comes back and /b is not asked for.
  HttpResponse off = http_perform(get(server.url("/a")));
  ASSERT_TRUE(off.transport_ok());
  EXPECT_EQ(off.status, 302);

  std::vector<std::string> asked;
  HttpRequest r = get(server.url("/a"));
  r.max_redirects = 5;
  // Called before each hop with the full address, although the server sent only a path. The result
  // decides whether the hop is made.
  r.allow_redirect = [&](const std::string &next) {
    asked.push_back(next);
    return true;
  };
  HttpResponse followed = http_perform(r);
  ASSERT_TRUE(followed.transport_ok()) << followed.error_text;
  EXPECT_EQ(followed.body, "end");
  EXPECT_EQ(asked, (std::vector<std::string>{server.url("/b"), server.url("/c")}));
  EXPECT_EQ(followed.effective_url, server.url("/c"));

  // Allows /b and refuses /c. A refused hop ends in an error and does not hand back the 302 that
  // led to it.
  r.allow_redirect = [&](const std::string &next) { return next.find("/c") == std::string::npos; };
  EXPECT_EQ(http_perform(r).error, HttpError::Redirect);
  r.allow_redirect = nullptr;
  // The chain needs two hops, so a limit of 1 ends in an error after the first.
  r.max_redirects = 1;
  EXPECT_EQ(http_perform(r).error, HttpError::Redirect);
}

// ------------------------------------------------------------------ streaming and cancel

TEST(HttpClient, StreamsChunksAfterTellingTheLength) {
  MockHttpServer server;
  server.reply("GET", "/file", 200, std::string(100000, 'z'), "application/octet-stream");
  std::optional<std::uint64_t> announced;
  std::size_t streamed = 0;
  HttpRequest r = get(server.url("/file"));
  // Runs once the headers are in and before any of the body, which the streamed == 0 check proves.
  // Returning true lets the transfer go on.
  r.on_response = [&](long status, std::optional<std::uint64_t> length) {
    EXPECT_EQ(status, 200);
    EXPECT_EQ(streamed, 0u);
    announced = length;
    return true;
  };
  // The chunk sizes are up to the transport, so only their sum is checked.
  r.on_body_chunk = [&](const char *, std::size_t n) {
    streamed += n;
    return true;
  };
  HttpResponse res = http_perform(r);
  ASSERT_TRUE(res.transport_ok()) << res.error_text;
  EXPECT_EQ(announced, 100000u);
  EXPECT_EQ(streamed, 100000u);
  // With a chunk callback set, the body goes to the callback alone and is not collected a second
  // time.
  EXPECT_TRUE(res.body.empty());
}

TEST(HttpClient, KeepGoingEndsAStalledTransferQuickly) {
  MockHttpServer server;
  server.raw().Get("/stall", [&](const httplib::Request &, httplib::Response &res) {
    // Announces 1000 bytes, sends 3 and then stalls for 10 s, so the client waits with a transfer
    // half done and no data coming in.
    res.set_content_provider(1000, "application/octet-stream", [&](size_t, size_t, httplib::DataSink &sink) {
      sink.write("abc", 3);
      server.pause(10s);
      return false;
    });
  });
  std::atomic<bool> cancel{false};
  HttpRequest r = get(server.url("/stall"));
  // Longer than the stall, so the total timeout cannot be what ends the request.
  r.total_timeout = 20s;
  r.on_body_chunk = [&](const char *, std::size_t) {
    cancel = true;  // cancel once the first bytes are in and the server stalls
    return true;
  };
  // The default value marks that no cancel has been seen yet.
  std::chrono::steady_clock::time_point cancelled_at;
  // Polled during the transfer. The first poll that sees the cancel notes the time, and returning
  // false ends the request.
  r.keep_going = [&] {
    if (cancel && cancelled_at == std::chrono::steady_clock::time_point{})
      cancelled_at = std::chrono::steady_clock::now();
    return !cancel;
  };
  HttpResponse res = http_perform(r);
  EXPECT_EQ(res.error, HttpError::Aborted);
  // Measured from the poll that asked for the end, not from the start of the request, so a slow
  // connect does not count against the second.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
}

}  // namespace
}  // namespace zolt::platform

namespace zolt::platform {
namespace {

// ------------------------------------------------------------------ several at once

TEST(HttpClient, PerformAllRunsTheRequestsTogether) {
  MockHttpServer a, b;
  // a answers only once b has seen its request: run one after the other, a would say "alone".
  a.raw().Get("/", [&](const httplib::Request &, httplib::Response &res) {
    // Waits at most 300 times 10 ms, or 3 s. That is below the 5 s total timeout of get, so
    // requests run one after the other would give the clear answer "alone" and not a timeout.
    for (int i = 0; i < 300 && b.request_count() == 0; ++i)
      a.pause(std::chrono::milliseconds(10));
    res.set_content(b.request_count() ? "together" : "alone", "text/plain");
  });
  b.reply("GET", "/", 200, "b", "text/plain");
  std::vector<HttpRequest> both{get(a.url("/")), get(b.url("/"))};
  auto answers = http_perform_all(both);
  ASSERT_EQ(answers.size(), 2u);
  // Answers are in the order of the requests, not of completion: b finishes first here but stays
  // second.
  EXPECT_EQ(answers[0].body, "together");
  EXPECT_EQ(answers[1].body, "b");
}

// ------------------------------------------------------------------ internal addresses

// Sets an environment variable (or clears it, for nullptr) for the scope.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv or unsetenv may invalidate the
  // pointer that getenv returned.
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty optional means that the variable did not exist before. It is then removed and not
    // set to an empty text, which would be a different state.
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  // A copy, so the destructor does not depend on the caller's text still being there.
  std::string name_;
  std::optional<std::string> old_;
};

// The same request as get, except that it may not reach internal addresses; comparing the two
// isolates the effect of the flag.
HttpRequest checked(const std::string &url) {
  HttpRequest r = get(url);
  r.refuse_internal = true;
  return r;
}

TEST(HttpClient, RefuseInternalChecksTheAddressActuallyConnectedTo) {
  struct Case {
    const char *name;
    const char *url;      // PORT stands for the target's port
    const char *resolve;  // resolve override, or nullptr
  };
  // The second and third rows use a harmless-looking name that the override points at loopback,
  // the third through an IPv4 address mapped into IPv6. Checking only the text of the address
  // would miss both.
  const Case cases[] = {
      {"loopback written out", "http://127.0.0.1:PORT/", nullptr},
      {"a name overridden to loopback", "https://hooks.example.test:PORT/",
       "hooks.example.test:PORT:127.0.0.1"},
      {"a name overridden to mapped loopback", "http://hooks.example.test:PORT/",
       "hooks.example.test:PORT:[::ffff:127.0.0.1]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Something listening and nothing listening must read the same: no connection is tried.
    testing::ConnectionCounter open;
    testing::RefusingPort closed;
    std::vector<std::string> texts;
    // Each row runs once against a port that listens and once against one that does not, so the
    // two results can be compared.
    for (int port : {open.port(), closed.port()}) {
      // An optional, because the first row needs no override. It ends with each pass, so the next
      // port gets its own.
      std::optional<testing::ScopedSetting> resolve;
      if (c.resolve) resolve.emplace("http.resolve", testing::with_port(c.resolve, port));
      HttpResponse res = http_perform(checked(testing::with_port(c.url, port)));
      // For the https row too the error is Internal and not Tls: the refusal comes before any
      // handshake.
      EXPECT_EQ(res.error, HttpError::Internal) << res.error_text;
      EXPECT_FALSE(res.response_received);
      texts.push_back(res.error_text);
    }
    EXPECT_EQ(texts[0], "connect refused: internal address");
    // Identical texts keep the answer from telling whether something listens on an internal port.
    EXPECT_EQ(texts[1], texts[0]);
    // The refusal has to come before the connect; closing a connection afterwards would already
    // count here.
    EXPECT_EQ(open.connections(), 0);
  }
}

TEST(HttpClient, RefuseInternalIsPerRequestAndExemptsOnlyTheGivenLoopbackPorts) {
  MockHttpServer server;
  server.reply("GET", "/", 200, "ok", "text/plain");
  // Off (every other client of this layer): loopback services answer as before.
  EXPECT_EQ(http_perform(get(server.url("/"))).body, "ok");
  {
    // Exempts the neighbouring port only. The server's own port stays refused, so the exemption
    // goes by port and not by host.
    testing::ScopedLoopbackExemption other({server.port() + 1});
    EXPECT_EQ(http_perform(checked(server.url("/"))).error, HttpError::Internal);
  }
  {
    testing::ScopedLoopbackExemption exempt({server.port()});
    EXPECT_EQ(http_perform(checked(server.url("/"))).body, "ok");
  }
  // The exemption ended with its block, so the same request is refused again.
  EXPECT_EQ(http_perform(checked(server.url("/"))).error, HttpError::Internal);
  // The two that arrived are the unchecked request and the exempted one; the refused ones did not
  // reach the server.
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(HttpClient, RefuseInternalUsesNoProxy) {
  // A proxy would make the connection on our behalf, to wherever the name points; an exempted
  // loopback proxy stands for one the socket check would let through.
  MockHttpServer proxy;
  testing::ConnectionCounter target;
  // Without the exemption a request through the proxy would be refused for the proxy's own
  // loopback address, and the test would pass for the wrong reason.
  testing::ScopedLoopbackExemption exempt({proxy.port()});
  ScopedEnv http_proxy("http_proxy", proxy.url().c_str());
  // Both spellings are cleared, so that a value from the surrounding environment cannot exclude
  // the host from the proxy.
  ScopedEnv no_proxy("no_proxy", nullptr);
  ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
  const std::string port = std::to_string(target.port());
  testing::ScopedSetting resolve("http.resolve", "hooks.example.test:" + port + ":127.0.0.1");
  const std::string url = "http://hooks.example.test:" + port + "/";

  http_perform(get(url));  // unchecked requests do use it: the proxy is really in effect
  ASSERT_EQ(proxy.request_count(), 1u);
  // Refused for the target's address, which shows that a direct connection was attempted and the
  // proxy passed over.
  EXPECT_EQ(http_perform(checked(url)).error, HttpError::Internal);
  // Still the one request from the unchecked call above.
  EXPECT_EQ(proxy.request_count(), 1u);
  EXPECT_EQ(target.connections(), 0);
}

TEST(HttpClient, ControlCharactersInTheAddressAreRefusedBeforeConnecting) {
  testing::ConnectionCounter listener;
  const std::string base = "http://127.0.0.1:" + std::to_string(listener.port());
  // A line break could start a header of its own in the request. Tab, DEL and 0x01 are refused in
  // the same way and are neither removed nor escaped.
  for (const std::string &url :
       {base + "/hook\r\nX-Injected: 1", base + "/a\tb", base + "/\x7f", base + "/\x01"}) {
    SCOPED_TRACE(url);
    HttpResponse res = http_perform(get(url));
    EXPECT_EQ(res.error, HttpError::BadUrl);
    EXPECT_EQ(res.error_text, "bad address: control character in the address");
  }
  // Checked after the whole loop: none of the four addresses led to a connection.
  EXPECT_EQ(listener.connections(), 0);
}

// ------------------------------------------------------------------ address parsing

TEST(HttpClient, ParseUrlGivesTheNormalForm) {
  struct Case {
    const char *text, *serialized, *host;
  };
  // Outer spaces go, scheme and host become lower case, inner spaces become %20, the default port
  // 443 is dropped and an empty path becomes "/". IPv4 hosts come out in dotted form whatever
  // their spelling: 2130706433 is 127 * 16777216 + 1, so 127.0.0.1. In the mapped IPv6 address
  // 7f00:1 stands for the same four bytes.
  const Case cases[] = {
      {"  HTTPS://Example.COM/a b?q=1 2#f ", "https://example.com/a%20b?q=1%202#f", "example.com"},
      {"https://127.1/x", "https://127.0.0.1/x", "127.0.0.1"},
      {"https://2130706433/", "https://127.0.0.1/", "127.0.0.1"},
      {"https://[::FFFF:7f00:1]:443/", "https://[::ffff:127.0.0.1]/", "[::ffff:127.0.0.1]"},
      {"https://h.test:8443", "https://h.test:8443/", "h.test"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto u = parse_url(c.text);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->serialized, c.serialized);
    // The host of an IPv6 address keeps its brackets, and the port is not part of it.
    EXPECT_EQ(u->host, c.host);
  }
  auto with_user = parse_url("https://me:pw@h.test/");
  ASSERT_TRUE(with_user);
  EXPECT_EQ(with_user->user, "me");
  EXPECT_EQ(with_user->password, "pw");
  // In order: an empty text, no scheme, a port above 65535 and a host outside ASCII, which is
  // refused and not converted.
  for (const char *bad : {"", "h.test/x", "https://h.test:99999/", "https://例子.测试/"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_url(bad));
  }
}

}  // namespace
}  // namespace zolt::platform
