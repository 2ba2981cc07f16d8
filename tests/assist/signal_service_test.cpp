// signal_service_get against loopback signal, community and relay services: the requests, what
// counts as an answer, the relay fallback, the size cap and the two error texts.
#include "assist/signal_service_command.h"

#include "app/settings.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "service_fetch_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace zolt::assist {
namespace {

using namespace std::chrono_literals;
using testing::MockHttpServer;
using testing::ScopedSetting;

using testing_support::error_of;
using testing_support::quick;

// Exercises signal_service_get against loopback servers. A test points the base settings at its
// servers with ScopedSetting, builds a request with call() and hands it to
// run_signal_service_call; the settings must be in scope by then, since the addresses come from
// them. Servers set up with echo() reply with their own name and the target they saw, which tells
// a direct answer from a relayed one and exposes the exact path and query. The last tests cover
// the choice of addresses, the decoding of arguments and the command's entry in the table.
SignalServiceCall call(SignalService service, std::string id = "", bool force = false) {
  return SignalServiceCall{service, std::move(id), force};
}

// Answers every GET with {"from": <who>, "target": <what was asked>}.
void echo(MockHttpServer &server, const std::string &who) {
  // The lambda copies who because the server keeps the handler after echo() returns. req.target is
  // the request target as sent, before percent-decoding, so encoding can be checked on it.
  server.raw().Get(".*", [who](const httplib::Request &req, httplib::Response &res) {
    res.set_content(json{{"from", who}, {"target", req.target}}.dump(), "application/json; charset=utf-8");
  });
}

TEST(SignalService, AsksThePathAndQueryOfEachService) {
  MockHttpServer signals, community;
  echo(signals, "signals");
  echo(community, "community");
  // The base has a path and two trailing slashes; the expected targets start with /feed/api, so
  // the path is kept and the slashes are dropped.
  ScopedSetting a("signals.base_url", signals.url("/feed//"));
  ScopedSetting b("community.base_url", community.url());
  struct Case {
    const char *name;
    SignalServiceCall call;
    const char *from;
    const char *target;  // a pattern
  };
  // The value of _ is matched by its shape, 13 digits. In the last row the slash becomes %2F and
  // the question mark %3F, so the id stays one path segment and cannot start a query; dots stay as
  // they are, and é becomes its two UTF-8 bytes, %C3%A9.
  const Case cases[] = {
      {"signals", call(SignalService::Signals), "signals", R"(/feed/api/v1/signals\?_=\d{13})"},
      {"signals ignore force", call(SignalService::Signals, "", true), "signals", R"(/feed/api/v1/signals\?_=\d{13})"},
      {"community", call(SignalService::Community), "community", R"(/api/community/signals\?detail=1&_=\d{13})"},
      {"community forced", call(SignalService::Community, "", true), "community",
       R"(/api/community/signals\?detail=1&_=\d{13}&force=1)"},
      {"analytics, id encoded", call(SignalService::Analytics, "a b/../c?d=1&e#f%é"), "community",
       R"(/api/community/signals/a%20b%2F\.\.%2Fc%3Fd%3D1%26e%23f%25%C3%A9/analytics\?days=3650)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run_signal_service_call(c.call, quick(), nullptr);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value()["from"], c.from);
    const std::string target = result.value()["target"].get<std::string>();
    // regex_match has to cover the whole target, so an extra parameter fails the row, such as
    // &force=1 on the signals service.
    EXPECT_TRUE(std::regex_match(target, std::regex(c.target))) << target;
  }
  auto seen = signals.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
}

TEST(SignalService, OnlyA2xxJsonReplyCountsElseTheRelayIsAsked) {
  // These are 4,194,304 blanks; with "[1]" in front the body is 4,194,307 bytes, three over 4 MiB.
  // Trailing blanks are valid JSON, so size alone rules the reply out.
  const std::string big(4u << 20, ' ');
  struct Case {
    const char *name;
    int status;
    std::string content_type, body;
    bool first_counts;
  };
  // The rows with a wrong status or content type carry a valid JSON body, so the body cannot be
  // what sends them to the relay. Status 0 marks the row where nothing listens at the first
  // address.
  const Case cases[] = {
      {"json", 200, "application/json", R"({"ok":true})", true},
      {"json of another kind, upper case", 200, "Application/Problem+JSON; charset=utf-8", R"({"ok":true})", true},
      {"created", 201, "application/json", R"({"ok":true})", true},
      {"server error", 500, "application/json", R"({"ok":true})", false},
      {"not found", 404, "application/json", R"({"ok":true})", false},
      {"redirect, not followed", 302, "application/json", R"({"ok":true})", false},
      {"html", 200, "text/html", R"({"ok":true})", false},
      {"no content type", 200, "", R"({"ok":true})", false},
      {"json type, broken body", 200, "application/json", R"({"ok":tr)", false},
      {"over 4 MiB", 200, "application/json", "[1]" + big, false},
      {"refused", 0, "", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // New servers for each row let the relay's request count start from zero.
    MockHttpServer first, relay;
    testing::RefusingPort closed;
    if (c.status)
      first.raw().Get(".*", [&c](const httplib::Request &, httplib::Response &res) {
        res.status = c.status;
        if (c.status == 302) res.set_header("Location", "/elsewhere");
        // Setting the body directly leaves the reply without a Content-Type, whereas set_content
        // would add the header.
        if (c.content_type.empty())
          res.body = c.body;
        else
          res.set_content(c.body, c.content_type);
      });
    echo(relay, "relay");
    ScopedSetting base("community.base_url", c.status ? first.url() : closed.url());
    ScopedSetting relay_url("community.relay_url", relay.url());
    auto result = run_signal_service_call(call(SignalService::Community), quick(), nullptr);
    ASSERT_TRUE(result.ok()) << result.error();
    if (c.first_counts) {
      // Comparing the whole object shows that the site key is the one thing added to the service's
      // own reply.
      EXPECT_EQ(result.value(), (json{{"ok", true}, {kCommunitySiteKey, first.url()}}));
      EXPECT_EQ(relay.request_count(), 0u);
    } else {
      EXPECT_EQ(result.value()["from"], "relay");
      EXPECT_EQ(result.value()[kCommunitySiteKey], relay.url()) << "the list names the relay that served it";
      ASSERT_EQ(relay.request_count(), 1u);
      EXPECT_EQ(relay.requests()[0].path, "/api/community/signals");
    }
  }
}

TEST(SignalService, OnlyACommunityListNamesTheSiteItWasReadFrom) {
  MockHttpServer community;
  echo(community, "community");
  // Signals and community point at the same server, and its echo is an object that could hold the
  // site key. Its absence below therefore depends on the service asked, not on the reply.
  ScopedSetting a("signals.base_url", community.url());
  ScopedSetting b("community.base_url", community.url("/svc/"));
  ScopedSetting relay("community.relay_url", "");
  auto list = run_signal_service_call(call(SignalService::Community), quick(), nullptr);
  ASSERT_TRUE(list.ok()) << list.error();
  // The recorded site is the cleaned base: /svc/ is named as /svc.
  EXPECT_EQ(list.value()[kCommunitySiteKey], community.url("/svc"));
  for (auto service : {SignalService::Signals, SignalService::Analytics}) {
    auto other = run_signal_service_call(call(service, "7"), quick(), nullptr);
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_FALSE(other.value().contains(kCommunitySiteKey)) << other.value().dump();
  }
}

TEST(SignalService, AReplyJustUnderTheCapIsTaken) {
  MockHttpServer first;
  // Three bytes and 4,194,301 blanks make exactly 4 MiB, so the limit itself is still accepted;
  // the over 4 MiB row above is three bytes longer.
  const std::string body = "[1]" + std::string((4u << 20) - 3, ' ');
  first.reply("GET", "/api/community/signals/7/analytics", 200, body);
  ScopedSetting base("community.base_url", first.url());
  ScopedSetting relay("community.relay_url", "");
  // Default limits are used here, so this large transfer is not tied to the 5 second total of
  // quick().
  auto result = run_signal_service_call(call(SignalService::Analytics, "7"), ServiceLimits{}, nullptr);
  EXPECT_EQ(error_of(result), "(ok) [1]");
}

TEST(SignalService, TheTwoFailures) {
  // This relay works and would answer any GET. Rows put its address in the slots that must not be
  // used, so a wrong choice shows up as an "(ok)" text and in the final request count.
  MockHttpServer relay;
  echo(relay, "relay");
  testing::RefusingPort closed, closed_relay;
  struct Case {
    const char *name;
    SignalService service;
    std::string signals_base, community_base, relay_base;
    const char *error;
  };
  // The query row uses a reachable address, so it is refused for its form alone. In the analytics
  // row a base of two blanks counts as unset, even with a working relay configured.
  const Case cases[] = {
      {"signals unset", SignalService::Signals, "", relay.url(), relay.url(), kSignalsNotConfigured},
      {"signals not http", SignalService::Signals, "ftp://feed.test", "", "", kSignalsNotConfigured},
      {"signals with a query", SignalService::Signals, relay.url("/?x=1"), "", "", kSignalsNotConfigured},
      {"community unset: the relay alone is not asked", SignalService::Community, relay.url(), "", relay.url(),
       kSignalsNotConfigured},
      {"analytics unset", SignalService::Analytics, "", "  ", relay.url(), kSignalsNotConfigured},
      {"signals down: it has no relay", SignalService::Signals, closed.url(), relay.url(), relay.url(),
       kSignalsNoAnswer},
      {"community and relay down", SignalService::Community, "", closed.url(), closed_relay.url(),
       kSignalsNoAnswer},
      {"community down, no relay", SignalService::Analytics, "", closed.url(), "", kSignalsNoAnswer},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting a("signals.base_url", c.signals_base);
    ScopedSetting b("community.base_url", c.community_base);
    ScopedSetting r("community.relay_url", c.relay_base);
    // The id is passed for every service so that the analytics rows fail on their addresses and
    // not on a missing id.
    EXPECT_EQ(error_of(run_signal_service_call(call(c.service, "9"), quick(), nullptr)), c.error);
  }
  EXPECT_EQ(relay.request_count(), 0u);
}

TEST(SignalService, TheRelayDefaultsToTheLocalPort) {
  ScopedSetting base("community.base_url", "https://community.test/");
  ScopedSetting relay("community.relay_url", "");
  ::unsetenv(setting_env_name("community.relay_url").c_str());  // unset, not blank; restored by `relay`
  // The order of the list matters, as the relay is the fallback and comes second. A blank relay
  // setting means no relay, as in the tests above; the default appears here because the variable
  // is gone. The community base loses its trailing slash.
  EXPECT_EQ(signal_service_bases(SignalService::Community),
            (std::vector<std::string>{"https://community.test", "http://127.0.0.1:5182"}));
}

TEST(SignalService, DecodingTheArguments) {
  struct Case {
    json args;
    const char *error;  // empty: decodes
  };
  // An id is required for analytics only: the signals row decodes without one. Values are not
  // converted loosely, so a force of 1 is refused rather than read as true.
  const Case cases[] = {
      {{{"service", "signals"}}, ""},
      {{{"service", "analytics"}, {"id", 42}}, ""},
      {{{"service", "analytics"}, {"id", "p-1"}, {"force", true}}, ""},
      {json::object(), "command signal_service_get missing required key service"},
      {{{"service", "news"}},
       "invalid args `service` for command `signal_service_get`: unknown service string \"news\", expected "
       "signals, community or analytics"},
      {{{"service", "analytics"}}, "command signal_service_get missing required key id"},
      {{{"service", "analytics"}, {"id", ""}},
       "invalid args `id` for command `signal_service_get`: invalid type: string \"\", expected a non-empty "
       "string or an integer"},
      {{{"service", "analytics"}, {"id", {1}}},
       "invalid args `id` for command `signal_service_get`: invalid type: sequence, expected a non-empty "
       "string or an integer"},
      {{{"service", "community"}, {"force", 1}},
       "invalid args `force` for command `signal_service_get`: invalid type: integer `1`, expected a boolean"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto decoded = decode_signal_service_call(c.args);
    // A successful decode is turned into an empty string to match the empty error column, so a row
    // that expects an error also fails if its arguments decode.
    EXPECT_EQ(decoded.ok() ? std::string() : decoded.error(), c.error);
  }
  // An integer id is stored as its decimal text, so 42 and "42" name the same entry from here on.
  auto numeric = decode_signal_service_call({{"service", "analytics"}, {"id", 42}});
  ASSERT_TRUE(numeric.ok());
  EXPECT_EQ(numeric.value().id, "42");
}

// Goes through call_command instead of run_signal_service_call, so it fails if the table entry is
// absent or does not decode the service name and pass the request on.
TEST(SignalService, TheCommandIsInTheTable) {
  MockHttpServer signals;
  echo(signals, "signals");
  ScopedSetting base("signals.base_url", signals.url());
  testing::TestApp t;
  auto answer = testing::call_command(t.app, "signal_service_get", {{"service", "signals"}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["from"], "signals");
  EXPECT_EQ(testing::call_command(t.app, "signal_service_get", {{"service", "other"}}).ok, false);
}

}  // namespace
}  // namespace zolt::assist
