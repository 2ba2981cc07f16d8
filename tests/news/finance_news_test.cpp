// get_finance_news against two loopback HTTPS feeds: merge, de-duplication, importance, the cache
// lifetime and what a failed feed does to the answer and to the cache.
#include "news/finance_news_command.h"
#include "news/news_state.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "fakes/stderr_capture.h"

#include <gtest/gtest.h>

namespace zolt::news {
namespace {

using namespace std::chrono_literals;
using testing::MockHttpServer;

// 2024-01-05 00:00 UTC and, at 13:30 UTC that day, one release both feeds carry.
constexpr std::int64_t kNow = 1704412800;
// The items are deliberately not in time order: 13:30, 10:20 and about 07:33 UTC. An answer in
// time order therefore proves that sorting took place.
constexpr const char *kMacro = R"({"code":20000,"data":{"items":[
  {"id":1,"public_date":1704461400,"country":"美国","country_id":"USD","title":"CPI m/m","importance":3,"actual":"0.3%"},
  {"id":2,"public_date":1704450000,"country":"欧元区","country_id":"EUR","title":"PMI","importance":2},
  {"id":3,"public_date":1704440000,"country":"日本","country_id":"JPY","title":"Speech","importance":1}
]}})";
// The CPI title differs from the macro one only in case, and 08:30 at -05:00 is 13:30 UTC, so both
// records get the same key. Retail Sales, at 00:30 UTC, is the earliest event of all.
constexpr const char *kWeekly = R"([
  {"title":"CPI M/M","country":"USD","date":"2024-01-05T08:30:00-05:00","impact":"High","forecast":"0.2%"},
  {"title":"Retail Sales","country":"AUD","date":"2024-01-05T00:30:00+00:00","impact":"Medium"}
])";

// Each test gets a new fixture, so it starts with an empty cache and fresh request counts. The
// members are declared in order of need: the HTTPS settings take pointers to the two servers, so
// they are built after them and destroyed before them.
struct Feeds : ::testing::Test {
  MockHttpServer macro{MockHttpServer::Tls::On, "macro.mock.test"};
  MockHttpServer weekly{MockHttpServer::Tls::On, "weekly.mock.test"};
  testing::ScopedHttpsSettings https{{&macro, &weekly}};
  std::shared_ptr<NewsState> state = build_http_client();
  // Starts at the real time but moves only when a test adds to it, so the cache lifetime is tested
  // to the nanosecond without waiting.
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();

  void SetUp() override {
    macro.reply("GET", "/apiv1/finance/macrodatas", 200, kMacro);
    weekly.reply("GET", "/ff_calendar_thisweek.json", 200, kWeekly);
    // The addresses are functions, so a test can swap one for a closed port or an unset address
    // before it asks.
    state->macro_url = [this] { return std::optional<std::string>(macro.url("/")); };
    state->weekly_url = [this] { return std::optional<std::string>(weekly.url()); };
    // Two clocks are replaced: this one ages the cache, while unix_now below sets the date window
    // in the macro request.
    state->now = [this] { return clock; };
    state->unix_now = [] { return kNow; };
    state->request_timeout = 3s;
  }
  // The answer as the command hands it to the page.
  json ask(std::optional<int> min_importance, bool force) {
    // Calls the function directly, without argument decoding, on the state that SetUp prepared.
    return to_json(get_finance_news(*state, min_importance, force));
  }
  // Keeps the order of the reply, so comparing the result checks both the selection and the
  // sorting.
  static std::vector<std::string> ids(const json &reply) {
    std::vector<std::string> out;
    for (const auto &e : reply["events"])
      out.push_back(e["id"]);
    return out;
  }
};

TEST_F(Feeds, MergesBothFeedsAndDropsTheDuplicate) {
  // A minimum of 0 lets every event through, so the ids below show the full merge.
  json reply = ask(0, false);
  EXPECT_EQ(reply["from_cache"], false);
  EXPECT_EQ(reply["sources"], json({{"wallstreetcn", true}, {"forexfactory", true}}));
  // Sorted by time; the weekly CPI has the same date, code and title key as the macro one.
  EXPECT_EQ(ids(reply), (std::vector<std::string>{"ff-1-1704414600000", "wscn-3", "wscn-2", "wscn-1"}));
  // The CPI that survives is the macro record, the one with an actual value. The two have the same
  // time, so the order of merging decides.
  EXPECT_EQ(reply["events"][3]["actual"], "0.3%");
  ASSERT_EQ(macro.request_count(), 1u);
  // From one day before kNow to 30 days after it: 1704412800 - 86400 and 1704412800 + 2592000.
  EXPECT_EQ(macro.requests()[0].target, "/apiv1/finance/macrodatas?start=1704326400&end=1707004800");
  EXPECT_EQ(macro.requests()[0].header("User-Agent"), kNewsUserAgent);
  // Both feeds answer JSON either way; saying so keeps a proxy in front of them from guessing.
  EXPECT_EQ(macro.requests()[0].header("Accept"), "application/json");
  EXPECT_EQ(weekly.requests()[0].header("Accept"), "application/json");
  EXPECT_EQ(weekly.requests()[0].target, "/ff_calendar_thisweek.json");
}

TEST_F(Feeds, ImportanceFilterAndCacheLifetime) {
  // Without a minimum only importance 3 is shown.
  EXPECT_EQ(ids(ask(std::nullopt, false)), (std::vector<std::string>{"wscn-1"}));
  clock += 299s;
  json cached = ask(2, false);
  EXPECT_EQ(cached["from_cache"], true);
  // The first answer held one event and this cached one holds three, so the cache stores the
  // unfiltered list and the filter runs on each request.
  EXPECT_EQ(ids(cached), (std::vector<std::string>{"ff-1-1704414600000", "wscn-2", "wscn-1"}));
  // 9 is above the highest level, but it acts as 3 and does not empty the answer.
  EXPECT_EQ(ids(ask(9, false)), (std::vector<std::string>{"wscn-1"}));
  clock += 1s;  // exactly 300 s: still fresh
  EXPECT_EQ(ask(0, false)["from_cache"], true);
  EXPECT_EQ(macro.request_count(), 1u);
  // One nanosecond past 300 s is enough to expire the cache.
  clock += 1ns;
  EXPECT_EQ(ask(0, false)["from_cache"], false);
  EXPECT_EQ(macro.request_count(), 2u);
  // The cache was refilled just before and is still fresh; force fetches all the same.
  EXPECT_EQ(ask(0, true)["from_cache"], false);
  // Three fetches in total: the first, the one after expiry and the forced one.
  EXPECT_EQ(weekly.request_count(), 3u);
}

TEST_F(Feeds, OneFeedDownGivesTheOthersEventsAndItsFlag) {
  // Replaces the answer that SetUp registered for the same path.
  weekly.reply("GET", "/ff_calendar_thisweek.json", 503, "busy", "text/plain");
  // Has to exist before the request, since the failure is written to stderr while the feeds are
  // fetched.
  testing::StderrCapture err;
  json reply = ask(0, false);
  EXPECT_EQ(reply["sources"], json({{"wallstreetcn", true}, {"forexfactory", false}}));
  // The weekly Retail Sales is gone, while the macro events are complete.
  EXPECT_EQ(ids(reply), (std::vector<std::string>{"wscn-3", "wscn-2", "wscn-1"}));
  EXPECT_NE(err.text().find("[news_proxy] forexfactory failed: ff status: 503 Service Unavailable\n"),
            std::string::npos)
      << err.text();
  // The cached answer keeps the flag of the feed that failed.
  json cached = ask(0, false);
  EXPECT_EQ(cached["from_cache"], true);
  EXPECT_EQ(cached["sources"], json({{"wallstreetcn", true}, {"forexfactory", false}}));
}

TEST_F(Feeds, BothDownIsNotReportedAsSuccessFreshOrCached) {
  // The status is 200 but the reply has no data, so this feed fails in parsing while the other
  // fails in connecting.
  macro.reply("GET", "/apiv1/finance/macrodatas", 200, R"({"code":0})");
  testing::RefusingPort closed;
  state->weekly_url = [&] { return std::optional<std::string>(closed.url()); };
  testing::StderrCapture err;
  json reply = ask(0, false);
  // Two failed feeds still give an ordinary answer, not an error; only the flags tell it from a
  // day without events.
  EXPECT_EQ(reply, json({{"events", json::array()},
                         {"from_cache", false},
                         {"sources", {{"wallstreetcn", false}, {"forexfactory", false}}}}));
  EXPECT_NE(err.text().find("[news_proxy] wallstreetcn failed: wscn json: missing field `data`"),
            std::string::npos);
  EXPECT_NE(err.text().find("[news_proxy] forexfactory failed: ff request: connect failed: "),
            std::string::npos);
  json cached = ask(0, false);
  // An answer with no working feed is cached too, so the next request does not fetch again until
  // the lifetime is over or force is set.
  EXPECT_EQ(cached["from_cache"], true);
  EXPECT_EQ(cached["sources"], json({{"wallstreetcn", false}, {"forexfactory", false}}));
}

TEST_F(Feeds, UnsetAddressesFailTheirFeed) {
  // An empty optional means that no address is set. It fails only this feed and names the setting
  // to fill in; the other feed is still asked.
  state->macro_url = [] { return std::optional<std::string>(); };
  testing::StderrCapture err;
  json reply = ask(0, false);
  EXPECT_EQ(reply["sources"], json({{"wallstreetcn", false}, {"forexfactory", true}}));
  EXPECT_NE(err.text().find("[news_proxy] wallstreetcn failed: wscn request: 未设置地址（news.macro_url）"),
            std::string::npos);
}

TEST_F(Feeds, CommandDecodesAndRunsOnTheRegisteredState) {
  testing::TestApp t;
  // No state is registered yet, so these three calls also show that bad arguments are reported
  // before the state is needed.
  EXPECT_EQ(testing::call_command(t.app, prepare_get_finance_news, {{"minImportance", 300}}).error(),
            "invalid args `minImportance` for command `get_finance_news`: invalid value: integer `300`, "
            "expected an integer from 0 to 255");
  EXPECT_EQ(testing::call_command(t.app, prepare_get_finance_news, {{"minImportance", -1}}).error(),
            "invalid args `minImportance` for command `get_finance_news`: invalid value: integer `-1`, "
            "expected an integer from 0 to 255");
  EXPECT_EQ(testing::call_command(t.app, prepare_get_finance_news, {{"force", "yes"}}).error(),
            "invalid args `force` for command `get_finance_news`: invalid type: string \"yes\", expected a "
            "boolean");
  // From here on the command finds the fixture's state, and with it the mock feeds.
  t.app.state.put(state);
  auto answer = testing::call_command(t.app, prepare_get_finance_news,
                                      {{"minImportance", nullptr}, {"force", nullptr}});
  ASSERT_TRUE(answer.ok) << answer.error();
  // Null arguments count as absent: the default minimum leaves only the importance 3 event.
  EXPECT_EQ(ids(answer.value), (std::vector<std::string>{"wscn-1"}));
}

TEST(NewsSetup, BuildHttpClientRegistersTheStateTheCommandUses) {
  testing::TestApp t;
  std::shared_ptr<NewsState> built = build_http_client(t.app);
  // Compares the pointers: the command must work on the very state that was built, not on a copy
  // with a cache of its own.
  EXPECT_EQ(news_state(t.app), built);
  EXPECT_TRUE(built->cache.items.empty());
  // No fetch time means that nothing was cached yet, which an empty list alone would not tell.
  EXPECT_FALSE(built->cache.fetched_at);
  // Checked before the call in the next line, because an empty function cannot be called.
  ASSERT_TRUE(built->keep_going);
  EXPECT_TRUE(built->keep_going());
}

}  // namespace
}  // namespace zolt::news
