// The broker directory search against a loopback directory: the request, the rows, the sort, the
// message, the five-minute cache, and a failing service that is asked again.
#include "accounts/broker_search.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "fakes/stderr_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace zolt;
using namespace zolt::accounts;
using namespace zolt::testing;
using namespace std::chrono_literals;

namespace {

// Two rows survive from this answer. Names and sites are trimmed, a blank logo becomes null, and
// the access entry without a port is dropped. A blank server name drops its row, a blank company
// everything under it. Unknown keys are passed over.
const char *kZoltMt4 = R"({"result": [
  {"company": " Zolt Markets Ltd ", "results": [
    {"name": " ZoltMarkets-Live ", "site": " https://zolt.example ", "logo_url": "  ",
     "access": ["live4.zolt.example:443", "10.0.0.1"], "ignored": true},
    {"name": "  ", "access": ["blank.example:1"]}]},
  {"company": "   ", "results": [{"name": "Hidden-Live", "access": ["hidden.example:1"]}]},
  {"company": "Alpha Zolt", "extra": 1, "results": [{"name": "AlphaZolt-Real", "logo_url": "https://a.example/l.png"}]}
]})";
// Three rows, sent out of their sorted order so that the test can tell sorting from plain copying.
const char *kZoltMt5 = R"({"result": [
  {"company": "zolt lowercase", "results": [{"name": "z-1", "access": ["z.example:1"]}]},
  {"company": "Zolt Markets Ltd", "results": [
    {"name": "ZoltMarkets-Live", "access": ["live5.zolt.example:443"]},
    {"name": "ZoltMarkets-Demo", "access": ["demo5.zolt.example:443", "demo5b.zolt.example:443"]}]}
]})";

// A directory answering by keyword and platform; anything else is an empty result.
struct Directory {
  MockHttpServer server;
  // Declared after `server`, because its initialiser reads the address of the running server.
  ScopedSetting url{"broker.directory_url", server.url()};
  std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> answers;  // "keyword|mt5" -> status, body

  Directory() {
    server.raw().Get("/Search", [this](const httplib::Request &req, httplib::Response &res) {
      // The handler runs on the server's own threads while a test may be changing the answers,
      // hence the lock here and in answer().
      std::lock_guard lock(mu);
      auto it = answers.find(req.get_param_value("company") + "|" + req.get_param_value("mt5"));
      if (it == answers.end()) {
        res.set_content(R"({"result": []})", "application/json");
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
    });
    answer("Zolt", false, 200, kZoltMt4);
    answer("Zolt", true, 200, kZoltMt5);
  }
  // A second call for the same keyword and platform replaces the first, which lets one test move
  // through several failures.
  void answer(const std::string &keyword, bool mt5, int status, std::string body) {
    std::lock_guard lock(mu);
    answers[keyword + "|" + (mt5 ? "true" : "false")] = {status, std::move(body)};
  }
  // Targets come in the order the server recorded them, so comparisons also check the order of the
  // requests.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const MockRequest &r : server.requests()) out.push_back(r.target);
    return out;
  }
};

// Time moves only when a test changes `now`, so expiry is reached without waiting. The cache's
// clock captures `this`, so the object must stay where it was built.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  BrokerSearchCache cache{[this] { return now; }};
};

json row_json(const char *platform, const char *company, const char *server, json site, json logo,
              std::vector<std::string> access) {
  // The count is taken from the access list, so an expected row cannot disagree with itself; a
  // null site or logo is passed as nullptr.
  return {{"platform", platform}, {"company", company}, {"serverName", server}, {"site", site},
          {"logoUrl", logo}, {"endpointCount", access.size()}, {"access", access}};
}

}  // namespace

// ------------------------------------------------------------------ request, rows, sort, message

TEST(BrokerSearch, QueriesBothPlatformsAndSortsTheRows) {
  Directory dir;
  FakeClock clock;
  // The keyword carries ASCII blanks and an ideographic space, and both must be gone from the
  // request.
  BrokerSearchReply reply = search_brokers_online("  Zolt\u3000", "all", clock.cache);

  // "mt5=false" asks for the MT4 directory, and it is asked first.
  EXPECT_EQ(dir.targets(), (std::vector<std::string>{"/Search?company=Zolt&mt5=false", "/Search?company=Zolt&mt5=true"}));
  EXPECT_EQ(dir.server.requests().front().header("Accept"), "application/json");
  // Rows are ordered by platform, then company, then server name. The comparison respects letter
  // case: "Z" sorts before "z", which puts "zolt lowercase" last although it was sent first. The
  // message counts 2 + 3 = 5 rows.
  const json expected = {
      {"rows", json::array({
                   row_json("MT4", "Alpha Zolt", "AlphaZolt-Real", nullptr, "https://a.example/l.png", {}),
                   row_json("MT4", "Zolt Markets Ltd", "ZoltMarkets-Live", "https://zolt.example", nullptr,
                            {"live4.zolt.example:443"}),
                   row_json("MT5", "Zolt Markets Ltd", "ZoltMarkets-Demo", nullptr, nullptr,
                            {"demo5.zolt.example:443", "demo5b.zolt.example:443"}),
                   row_json("MT5", "Zolt Markets Ltd", "ZoltMarkets-Live", nullptr, nullptr, {"live5.zolt.example:443"}),
                   row_json("MT5", "zolt lowercase", "z-1", nullptr, nullptr, {"z.example:1"}),
               })},
      {"message", "在线找到 5 条（MT4 2 条，MT5 3 条）"},
      {"cached", nullptr}};
  EXPECT_EQ(broker_search_reply_json(reply), expected);
}

TEST(BrokerSearch, OnePlatformMarketsAndTheMessageParts) {
  Directory dir;
  FakeClock clock;
  BrokerSearchReply mt5 = search_brokers_online("Zolt", "MT5", clock.cache);
  EXPECT_EQ(dir.targets(), std::vector<std::string>{"/Search?company=Zolt&mt5=true"});
  EXPECT_EQ(mt5.rows.size(), 3u);
  EXPECT_EQ(mt5.message, "在线找到 3 条（MT5 3 条）");

  // A platform without rows is left out of the brackets, so no "MT4 0" part appears although both
  // were asked.
  dir.answer("OnlyFive", false, 200, R"({"result": []})");
  dir.answer("OnlyFive", true, 200, R"({"result": [{"company": "C", "results": [{"name": "S", "access": []}]}]})");
  EXPECT_EQ(search_brokers_online("OnlyFive", "all", clock.cache).message, "在线找到 1 条（MT5 1 条）");

  // Any other market text asks nothing.
  const std::size_t before = dir.server.request_count();
  // The market text is compared exactly at this level, so lower-case "mt5" selects neither
  // platform. The command treats the same text differently, as its own test shows.
  BrokerSearchReply odd = search_brokers_online("Zolt", "mt5", clock.cache);
  EXPECT_EQ(dir.server.request_count(), before);
  EXPECT_TRUE(odd.rows.empty());
}

TEST(BrokerSearch, KeywordIsPercentEncodedAndNotFoundIsSaid) {
  Directory dir;
  FakeClock clock;
  BrokerSearchReply reply = search_brokers_online("Zolt 中文&x=1", "MT4", clock.cache);
  // Each Chinese character becomes its three UTF-8 bytes. "&" and "=" must be encoded too, or
  // "x=1" would reach the directory as a separate parameter.
  EXPECT_EQ(dir.targets(), std::vector<std::string>{"/Search?company=Zolt%20%E4%B8%AD%E6%96%87%26x%3D1&mt5=false"});
  EXPECT_TRUE(reply.rows.empty());
  // The message repeats the keyword as typed, not in its encoded form.
  EXPECT_EQ(reply.message, "未找到包含「Zolt 中文&x=1」的在线券商记录，可尝试粘贴服务器 IP:端口 或安装 MT5 终端");
}

TEST(BrokerSearch, ABlankKeywordAsksNothing) {
  Directory dir;
  FakeClock clock;
  // A tab and an ideographic space count as blank, and the check comes before any request.
  BrokerSearchReply reply = search_brokers_online(" \u3000\t", "all", clock.cache);
  EXPECT_EQ(broker_search_reply_json(reply), (json{{"rows", json::array()}, {"message", "请输入券商关键词"}, {"cached", nullptr}}));
  EXPECT_EQ(dir.server.request_count(), 0u);
}

// ------------------------------------------------------------------ the cache

TEST(BrokerSearch, CachedForFiveMinutesPerKeywordAndMarket) {
  Directory dir;
  FakeClock clock;
  BrokerSearchReply first = search_brokers_online("Zolt", "all", clock.cache);
  ASSERT_EQ(dir.server.request_count(), 2u);

  // Still 100 ms short of the limit. The keyword is trimmed before the lookup, so " Zolt " finds
  // the same entry.
  clock.now += 299'900ms;
  BrokerSearchReply hit = search_brokers_online(" Zolt ", "all", clock.cache);
  EXPECT_EQ(dir.server.request_count(), 2u);
  EXPECT_EQ(hit.cached, true);
  // Only the rows and the message are compared, since `cached` is meant to differ between the two
  // replies.
  EXPECT_EQ(broker_search_reply_json(hit)["rows"], broker_search_reply_json(first)["rows"]);
  EXPECT_EQ(hit.message, first.message);

  // Another market and another letter case are other entries.
  search_brokers_online("Zolt", "MT5", clock.cache);
  // Running count: 2 from the first search, 1 for MT5 alone and 2 for "zolt" on both platforms, 5
  // in all.
  search_brokers_online("zolt", "all", clock.cache);
  EXPECT_EQ(dir.server.request_count(), 5u);

  clock.now += 100ms;  // the first entry is now 300 s old
  // An entry aged exactly 300 s has expired, so two more requests make 7. The hit at 299.9 s did
  // not extend its life: age counts from when the answer was stored.
  BrokerSearchReply renewed = search_brokers_online("Zolt", "all", clock.cache);
  EXPECT_EQ(dir.server.request_count(), 7u);
  EXPECT_EQ(renewed.cached, std::nullopt);
}

TEST(BrokerSearch, AnEmptyAnswerIsCachedLikeAnyOther) {
  Directory dir;
  FakeClock clock;
  search_brokers_online("Nothing", "all", clock.cache);
  // Finding no rows is a valid answer, unlike a failure, so the second call adds no request to the
  // first two.
  BrokerSearchReply again = search_brokers_online("Nothing", "all", clock.cache);
  EXPECT_EQ(dir.server.request_count(), 2u);
  EXPECT_EQ(again.cached, true);
  EXPECT_TRUE(again.rows.empty());
}

// ------------------------------------------------------------------ a failing service

TEST(BrokerSearch, AFailingServiceAnswersItsErrorAndIsAskedAgain) {
  Directory dir;
  // `message_start` holds just the beginning of the message, because the parser's own wording may
  // follow it.
  struct Case {
    const char *name;
    std::function<void()> arrange;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"error status", [&] { dir.answer("Down", false, 503, "busy"); },
       "MT4 券商目录请求失败: HTTP 503 Service Unavailable"},
      {"not JSON", [&] { dir.answer("Down", false, 200, "<html>"); }, "MT4 券商目录返回无法解析: "},
      {"a repeated key", [&] { dir.answer("Down", false, 200, R"({"result": [], "result": []})"); },
       "MT4 券商目录返回无法解析: duplicate key at /result"},
      {"a wrong type", [&] { dir.answer("Down", false, 200, R"({"result": [{"company": 5}]})"); },
       "MT4 券商目录返回无法解析: field `company`: invalid type: integer `5`, expected a string"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new cache for each case keeps one failure from affecting the next. The directory is
    // shared, so requests are counted from `before`.
    FakeClock clock;
    c.arrange();
    const std::size_t before = dir.server.request_count();
    BrokerSearchReply reply = search_brokers_online("Down", "MT4", clock.cache);
    EXPECT_TRUE(reply.rows.empty());
    EXPECT_TRUE(reply.service_failed);
    ASSERT_TRUE(reply.message);
    EXPECT_EQ(reply.message->rfind(c.message_start, 0), 0u) << *reply.message;
    BrokerSearchReply again = search_brokers_online("Down", "MT4", clock.cache);
    EXPECT_EQ(again.cached, std::nullopt);
    // One platform is asked, so two calls make two requests; a stored failure would leave the
    // count at one.
    EXPECT_EQ(dir.server.request_count(), before + 2);
  }
}

TEST(BrokerSearch, AnUnreachableOrUnsetDirectoryIsNotCached) {
  // Shared by all the steps below and not moved forward, so a failure stored by one step would
  // still be fresh in the next.
  FakeClock clock;
  {
    // Nothing is expected to listen on this loopback port, so the connection itself fails, for
    // both platforms.
    ScopedSetting closed("broker.directory_url", "http://127.0.0.1:1");
    BrokerSearchReply reply = search_brokers_online("Zolt", "all", clock.cache);
    EXPECT_TRUE(reply.service_failed);
    ASSERT_TRUE(reply.message);
    EXPECT_EQ(reply.message->rfind("MT4 券商目录请求失败: ", 0), 0u) << *reply.message;
    // Each platform reports its own failure, and the two are joined by a full-width semicolon.
    EXPECT_NE(reply.message->find("；MT5 券商目录请求失败: "), std::string::npos) << *reply.message;
  }
  Directory dir;  // the service is back: asked at once, not served a cached failure
  BrokerSearchReply back = search_brokers_online("Zolt", "all", clock.cache);
  EXPECT_EQ(dir.server.request_count(), 2u);
  EXPECT_EQ(back.rows.size(), 5u);

  ::unsetenv("ZOLT_BROKER_DIRECTORY_URL");
  // A keyword not searched before is needed here: "Zolt" on both platforms is now cached, and a
  // cached answer would hide the unset address.
  BrokerSearchReply unset = search_brokers_online("Other", "MT5", clock.cache);
  EXPECT_EQ(unset.message, "MT5 未配置券商目录地址（broker.directory_url）");
}

TEST(BrokerSearch, OnePlatformFailingKeepsTheOtherRowsButIsNotCached) {
  Directory dir;
  FakeClock clock;
  // Only MT4 fails; the MT5 answer set up by the directory stays in place.
  dir.answer("Zolt", false, 500, "");
  BrokerSearchReply reply = search_brokers_online("Zolt", "all", clock.cache);
  EXPECT_EQ(reply.rows.size(), 3u);
  // The reply gives the rows it has and its message does not mention the failed platform. Keeping
  // it in the cache would hide the MT4 rows for five minutes after the service recovers.
  EXPECT_EQ(reply.message, "在线找到 3 条（MT5 3 条）");
  search_brokers_online("Zolt", "all", clock.cache);
  // Two calls with two platforms each make four requests.
  EXPECT_EQ(dir.server.request_count(), 4u);
}

// ------------------------------------------------------------------ the command

TEST(BrokerSearchCommand, FilterTraceAndReply) {
  Directory dir;
  TestApp t;
  StderrCapture err;
  CommandAnswer lower =
      call_command(t.app, "broker_search_online", {{"company", "Zolt"}, {"platformFilter", "mt5"}});
  EXPECT_EQ(dir.server.request_count(), 2u);  // "mt5" is not "MT5": both platforms
  ASSERT_TRUE(lower.ok);
  EXPECT_EQ(lower.value["rows"].size(), 5u);
  EXPECT_EQ(lower.value["cached"], nullptr);

  // A filter of its own means an entry of its own, so this is the third request and not a
  // selection from the rows already fetched.
  CommandAnswer mt4 = call_command(t.app, "broker_search_online", {{"company", "Zolt"}, {"platformFilter", "MT4"}});
  EXPECT_EQ(dir.server.requests().back().target, "/Search?company=Zolt&mt5=false");
  EXPECT_EQ(mt4.value["message"], "在线找到 2 条（MT4 2 条）");

  // Without a filter the command searches both platforms, and the lower-case "mt5" call was stored
  // under that same market, so its entry answers here.
  CommandAnswer cached = call_command(t.app, "broker_search_online", {{"company", "Zolt"}});
  EXPECT_EQ(cached.value["cached"], true);
  EXPECT_EQ(dir.server.request_count(), 3u);

  const std::string trace = err.text();
  EXPECT_NE(trace.find("[cmd] >>> broker_search_online Zolt\n"), std::string::npos) << trace;
  // Only the start of the closing line is matched, as the text after "end" is left open.
  EXPECT_NE(trace.find("[cmd] <<< broker_search_online end "), std::string::npos) << trace;

  // The refusal text arrives in `value`, the field that holds the reply when a call succeeds.
  CommandAnswer missing = call_command(t.app, "broker_search_online", json::object());
  EXPECT_EQ(missing.value, "command broker_search_online missing required key company");
}
