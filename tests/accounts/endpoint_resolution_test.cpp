// A login's server name resolved to access points through the cached directory search.
#include "accounts/endpoint_resolution.h"

#include "fakes/mock_http_server.h"
#include "fakes/stderr_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace zolt::accounts;
using namespace zolt::testing;

namespace {

// Builds a directory reply with one company and one server row. The access list goes through JSON
// and is escaped, with an empty one giving []; the server name is pasted in as it is, so it must
// not contain a quote or a backslash.
std::string company(const std::string &server, const std::vector<std::string> &access) {
  zolt::json access_json = access;
  return R"({"result": [{"company": "Zolt Markets", "results": [{"name": ")" + server + R"(", "access": )" +
         access_json.dump() + "}]}]}";
}

// Answers by "keyword|mt5"; anything else is an empty result.
struct Directory {
  MockHttpServer server;
  // Has to come after server, since members are initialised in order and this one asks the running
  // server for its address. It points the resolver at the mock for as long as the Directory lives.
  ScopedSetting url{"broker.directory_url", server.url()};
  std::mutex mu;
  std::map<std::string, std::string> answers;

  Directory() {
    server.raw().Get("/Search", [this](const httplib::Request &req, httplib::Response &res) {
      // The handler runs on the mock server's thread while the test adds answers on its own, so
      // both sides take the lock.
      std::lock_guard lock(mu);
      // Parameters arrive decoded here, so the key holds a plain blank, as in "ZoltMarkets-Live
      // 2|true", although the recorded request has %20.
      auto it = answers.find(req.get_param_value("company") + "|" + req.get_param_value("mt5"));
      res.set_content(it == answers.end() ? R"({"result": []})" : it->second, "application/json");
    });
  }
  void answer(const std::string &keyword, bool mt5, std::string body) {
    std::lock_guard lock(mu);
    answers[keyword + "|" + (mt5 ? "true" : "false")] = std::move(body);
  }
  std::vector<std::string> companies() const {
    std::vector<std::string> out;
    // Keeps what follows the first equals sign, still encoded:
    // "/Search?company=ZoltMarkets&mt5=true" becomes "ZoltMarkets&mt5=true". The platform flag
    // stays in, so the tests can check it together with the keyword.
    for (const MockRequest &r : server.requests()) out.push_back(r.target.substr(r.target.find('=') + 1));
    return out;
  }
};

}  // namespace

TEST(EndpointResolution, APickWithoutAccessPointsGoesOnToTheNextKeyword) {
  Directory dir;
  BrokerSearchCache cache;
  // The right server is found at once but lists no access points, which counts as no result. The
  // search goes on with the part before the hyphen, and the second reply has the addresses.
  dir.answer("ZoltMarkets-Live 2", true, company("ZoltMarkets-Live 2", {}));
  dir.answer("ZoltMarkets", true, company("ZoltMarkets-Live 2", {"live.zolt.example:443", "10.1.2.3:443"}));

  StderrCapture err;
  // Blanks at the ends and around the hyphen are dropped, but the one in "Live 2" belongs to the
  // name and is sent.
  auto endpoints = resolve_server_endpoints(" ZoltMarkets - Live 2 ", "MT5", "Zolt Markets", cache);
  EXPECT_EQ(endpoints, (std::vector<std::string>{"live.zolt.example:443", "10.1.2.3:443"}));
  EXPECT_EQ(dir.companies(), (std::vector<std::string>{"ZoltMarkets-Live%202&mt5=true", "ZoltMarkets&mt5=true"}));
  EXPECT_NE(err.text().find("[broker-search] matched MT5 ZoltMarkets-Live 2 -> 2 endpoints\n"), std::string::npos)
      << err.text();
}

TEST(EndpointResolution, NothingMatchedTriesEveryKeywordOnce) {
  Directory dir;
  BrokerSearchCache cache;
  // A reply that names a different server must not be used as a substitute, even though the
  // keyword fits: a login would be sent to another broker's address.
  dir.answer("ZoltMarkets", true, company("OtherBroker-Live", {"other.example:443"}));
  auto endpoints = resolve_server_endpoints("ZoltMarkets-Live 2", "MT5", "Zolt Markets", cache);
  EXPECT_TRUE(endpoints.empty());
  // The broker's keyword repeats the server's second one and is answered from the cache.
  EXPECT_EQ(dir.companies(), (std::vector<std::string>{"ZoltMarkets-Live%202&mt5=true", "ZoltMarkets&mt5=true"}));
}

TEST(EndpointResolution, PlatformCaseAndPastedNames) {
  Directory dir;
  BrokerSearchCache cache;
  // Both platforms have a server of this name with different addresses, so the result tells which
  // row was picked.
  dir.answer("ZoltSim-Demo", false, company("ZoltSim-Demo", {"mt4.zolt.example:443"}));
  dir.answer("ZoltSim-Demo", true, company("ZoltSim-Demo", {"mt5.zolt.example:443"}));
  // "mt5" searches both platforms, yet keeps the MT5 row; zero-width and no-break characters are ignored.
  EXPECT_EQ(resolve_server_endpoints("\u200BZoltSim\u00A0-\u00A0Demo", "mt5", "", cache),
            std::vector<std::string>{"mt5.zolt.example:443"});
  EXPECT_EQ(dir.companies(), (std::vector<std::string>{"ZoltSim-Demo&mt5=false", "ZoltSim-Demo&mt5=true"}));
  EXPECT_EQ(resolve_server_endpoints("ZoltSim-Demo", "MT4", "", cache), std::vector<std::string>{"mt4.zolt.example:443"});
}

TEST(EndpointResolution, ABlankServerAndBrokerAskNothing) {
  Directory dir;
  BrokerSearchCache cache;
  // The zero-width character counts as blank too. With no keyword left, the result is empty and no
  // request goes out.
  EXPECT_TRUE(resolve_server_endpoints("  ", "MT5", " \u200B", cache).empty());
  EXPECT_EQ(dir.server.request_count(), 0u);
}

TEST(EndpointResolution, TheReconnectsResolverRunsOnItsOwnThread) {
  Directory dir;
  dir.answer("ThreadedBroker-Live", true, company("ThreadedBroker-Live", {"t.example:443"}));
  // This call takes no cache from the test, so the server name is one that no other test here
  // uses. The result is checked before it is dereferenced, as it can hold no list at all.
  auto endpoints = run_endpoint_resolution_blocking("ThreadedBroker-Live", "MT5", "");
  ASSERT_TRUE(endpoints);
  EXPECT_EQ(*endpoints, std::vector<std::string>{"t.example:443"});
}
