// The two feeds' formats, the merge key and the importance filter.
#include "news/calendar_feeds.h"
#include "news/news_record.h"

#include <gtest/gtest.h>

namespace zolt::news {
namespace {

// Unwraps a parse result for the tests. A failed parse is reported with its error text and yields
// an empty list, so a caller that goes on to index must assert the size first.
std::vector<NewsRecord> records_of(const FeedParse &p) {
  if (!p.ok()) ADD_FAILURE() << p.error();
  return p.ok() ? p.value() : std::vector<NewsRecord>{};
}

// ------------------------------------------------------------------ macro-data service

TEST(WscnFeed, MapsItems) {
  // Five items go in and four records come out: item 13 has neither a title nor an event and is
  // skipped. From there on the index shifts, so records[2] is item 14 and records[3] is item 15.
  auto records = records_of(parse_wscn_reply(R"({"code":20000,"data":{"items":[
    {"id":11,"public_date":1704443400,"country":"美国","country_id":"US","title":"  非农就业 ","importance":3,
     "actual":3.5,"forecast":"  ","previous":"  2.1% ","uri":"https://x.test/11","extra":{"ignored":true}},
    {"id":12,"title":" ","event":" CPI 年率 ","importance":0,"actual":true,"uri":""},
    {"id":13,"title":"","event":"  "},
    {"id":14,"title":"t4","importance":4,"actual":[1,{"a":2}]},
    {"id":15,"title":"t5","importance":-2,"actual":null}
  ]}})"));
  // An ASSERT, because the lines below index up to records[3].
  ASSERT_EQ(records.size(), 4u);
  const NewsRecord &a = records[0];
  EXPECT_EQ(a.id, "wscn-11");
  // The feed gives seconds and the record holds milliseconds: 1704443400 becomes 1704443400000.
  EXPECT_EQ(a.time, 1704443400000);
  EXPECT_EQ(a.country, "美国");
  EXPECT_EQ(a.code, "US");
  EXPECT_EQ(a.title, "非农就业");
  EXPECT_EQ(a.importance, 3);
  EXPECT_EQ(a.source, "wallstreetcn");
  // The value may be any JSON type and is kept as text: the number 3.5 becomes "3.5", true becomes
  // "true", and a list its compact JSON.
  EXPECT_EQ(a.actual, "3.5");
  // A text of spaces only counts as no value, while " 2.1% " is trimmed and kept.
  EXPECT_EQ(a.forecast, std::nullopt);
  EXPECT_EQ(a.previous, "2.1%");
  EXPECT_EQ(a.url, "https://x.test/11");
  // The title is blank, so the event name takes its place, trimmed in the same way.
  EXPECT_EQ(records[1].title, "CPI 年率");
  // Importance outside 1 to 3 becomes 1 and is not clamped to the nearer end: 0 and -2 give 1, and
  // so does 4 in the next record, not 3.
  EXPECT_EQ(records[1].importance, 1);
  EXPECT_EQ(records[1].actual, "true");
  EXPECT_EQ(records[1].url, std::nullopt);
  // An item without public_date is kept, with time 0.
  EXPECT_EQ(records[1].time, 0);
  EXPECT_EQ(records[2].importance, 1);
  EXPECT_EQ(records[2].actual, R"([1,{"a":2}])");
  EXPECT_EQ(records[3].importance, 1);
  EXPECT_EQ(records[3].actual, std::nullopt);
}

TEST(WscnFeed, WrongShapesFailTheWholeReply) {
  // One bad item fails the whole reply, with no partial list. The code 3000000000 is above
  // 2147483647, the largest signed 32-bit value. The last JSON entry has a blank title, yet its
  // numeric uri still fails.
  const char *bad[] = {
      R"({"data":{"items":[]}})",                        // no code
      R"({"code":1})",                                   // no data
      R"({"code":1.5,"data":{}})",                       // fractional code
      R"({"code":3000000000,"data":{}})",                // beyond 32 bits
      R"({"code":1,"data":{"items":{}}})",               // items not a list
      R"({"code":1,"data":{"items":[{"title":"x"}]}})",  // item without id
      R"({"code":1,"data":{"items":[{"id":"7"}]}})",     // id as text
      R"({"code":1,"data":{"items":[{"id":7,"public_date":1.5}]}})",
      R"({"code":1,"data":{"items":[{"id":7,"title":5}]}})",
      R"({"code":1,"data":{"items":[{"id":7,"title":"","event":"e","uri":3}]}})",  // skipped items are still
                                                                                   // checked
      R"(<html>)",
  };
  for (const char *body : bad) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(parse_wscn_reply(body).ok());
  }
  // A missing items list is an empty result, not an error. records_of adds a failure of its own if
  // the parse fails, so this line checks both.
  EXPECT_TRUE(records_of(parse_wscn_reply(R"({"code":0,"data":{}})")).empty());
  // Seconds beyond the millisecond range saturate.
  auto far = records_of(parse_wscn_reply(
      R"({"code":0,"data":{"items":[{"id":1,"title":"x","public_date":9223372036854775807}]}})"));
  ASSERT_EQ(far.size(), 1u);
  // Multiplying by 1000 would overflow, so the time stops at the largest 64-bit value instead of
  // wrapping to a negative one.
  EXPECT_EQ(far[0].time, INT64_MAX);
}

TEST(WscnFeed, RequestWindow) {
  // The window runs from one day before now to 30 days after it: 1700000000 - 86400 = 1699913600
  // and 1700000000 + 2592000 = 1702592000.
  EXPECT_EQ(wscn_request_path(1'700'000'000), "/apiv1/finance/macrodatas?start=1699913600&end=1702592000");
}

// ------------------------------------------------------------------ weekly feed

TEST(FfFeed, MapsItemsAndKeepsPositions) {
  // Items 0, 3, 6 and 7 survive. Item 1 has an impact that maps to no level, item 2 has the right
  // word in the wrong case, item 4 has month 13 and item 5 a blank title. Each is skipped alone,
  // and the reply as a whole still parses.
  auto records = records_of(parse_ff_reply(R"([
    {"title":" CPI m/m ","country":"USD","date":"2024-01-05T08:30:00-05:00","impact":"High","forecast":" 0.2% ","previous":""},
    {"title":"Bank Holiday","country":"EUR","date":"2024-01-05T00:00:00+01:00","impact":"Holiday"},
    {"title":"lower-case impact","country":"EUR","date":"2024-01-05T00:00:00+01:00","impact":"high"},
    {"title":"ECB talk","country":"EUR","date":"2024-01-05T10:00:00.123456Z","impact":"Medium"},
    {"title":"bad date","country":"USD","date":"2024-13-05T10:00:00Z","impact":"Low"},
    {"title":"  ","country":"USD","date":"2024-01-05T10:00:00Z","impact":"Low"},
    {"title":"Gold","country":"XAU","date":"2024-01-06T10:00:00+00:00","impact":"Low"},
    {"title":"lower","country":"eur","date":"2024-01-06T10:00:00+00:00","impact":"Low"}
  ])"));
  ASSERT_EQ(records.size(), 4u);
  // The id is built from the position in the feed and the time in milliseconds. 08:30 at -05:00 is
  // 13:30 UTC, which gives 1704461400000.
  EXPECT_EQ(records[0].id, "ff-0-1704461400000");
  EXPECT_EQ(records[0].time, 1704461400000);
  EXPECT_EQ(records[0].country, "美国");
  EXPECT_EQ(records[0].code, "USD");
  EXPECT_EQ(records[0].title, "CPI m/m");
  EXPECT_EQ(records[0].importance, 3);
  EXPECT_EQ(records[0].forecast, "0.2%");
  EXPECT_EQ(records[0].previous, std::nullopt);
  EXPECT_EQ(records[0].actual, std::nullopt);
  EXPECT_EQ(records[0].url, std::nullopt);
  EXPECT_EQ(records[0].source, "forexfactory");
  // The fraction .123456 is cut to 123 milliseconds.
  EXPECT_EQ(records[1].id, "ff-3-1704448800123");  // its own position, after two skipped items
  EXPECT_EQ(records[1].country, "欧元区");
  EXPECT_EQ(records[1].importance, 2);
  // A code without a known country name stands in for the country itself.
  EXPECT_EQ(records[2].country, "XAU");
  EXPECT_EQ(records[2].code, "XAU");
  // The lookup is case-sensitive: "EUR" gave a name above, while "eur" passes through unchanged.
  EXPECT_EQ(records[3].country, "eur");
  // An item that cannot be read fails everything, unlike the items skipped above, which are
  // readable but not wanted.
  EXPECT_FALSE(parse_ff_reply(R"([{"title":1}])").ok());
  EXPECT_FALSE(parse_ff_reply(R"({"items":[]})").ok());
}

TEST(FfFeed, Rfc3339) {
  EXPECT_EQ(parse_rfc3339_millis("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parse_rfc3339_millis("1970-01-01T08:00:00+08:00"), 0);
  // 23:59:59 at -00:30 is 00:29:59 UTC on 1 March. The fraction .9999 is cut to 999 ms; rounding
  // would have moved the time into the next second.
  EXPECT_EQ(parse_rfc3339_millis("2024-02-29T23:59:59.9999-00:30"), 1709252999999);
  // Times before 1970 are valid and negative, so failure has to be an empty optional and not a
  // negative number.
  EXPECT_EQ(parse_rfc3339_millis("1969-12-31T23:59:59Z"), -1000);
  // In order: nothing, no time, no offset, 29 February in a common year, hour 24, an offset
  // without its colon, and text after the end.
  for (const char *bad : {"", "2024-01-05", "2024-01-05T08:30:00", "2023-02-29T00:00:00Z",
                          "2024-01-05T24:00:00Z", "2024-01-05T08:30:00+0500", "2024-01-05T08:30:00Z junk"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_rfc3339_millis(bad), std::nullopt);
  }
}

// ------------------------------------------------------------------ merge key and filter

NewsRecord rec(std::string id, std::int64_t time, std::string code, std::string title, int importance = 1) {
  // Country, source and the optional texts stay at their defaults; a test that needs them sets
  // them afterwards.
  NewsRecord r;
  r.id = std::move(id);
  r.time = time;
  r.code = std::move(code);
  r.title = std::move(title);
  r.importance = importance;
  return r;
}

TEST(NewsMerge, KeyPartsAndDedupe) {
  EXPECT_EQ(title_key("CPI (YoY)"), "cpiyoy");
  EXPECT_EQ(title_key("美国 CPI 年率！"), "美国cpi年率");
  // Lower-casing goes beyond ASCII: Ä and the Roman numeral Ⅻ both change. The dash and the space
  // go, while number characters such as ² stay.
  EXPECT_EQ(title_key("ÄRGER–Ⅻ ²"), "ärgerⅻ²");
  EXPECT_EQ(utc_date_text(0), "1970-01-01");
  // One millisecond before the epoch belongs to the previous day, so the division has to round
  // down and not towards zero.
  EXPECT_EQ(utc_date_text(-1), "1969-12-31");
  // Years above 9999 get a plus sign and a fifth digit.
  EXPECT_EQ(utc_date_text(253402300800000), "+10000-01-01");
  // A time beyond the range of dates gives an empty text, not an error.
  EXPECT_EQ(utc_date_text(INT64_MAX), "");

  const std::int64_t day = 1704412800000;  // 2024-01-05 00:00 UTC
  // Records are ordered by time and the first of each date, code and title key is kept. "late"
  // loses to "first", which is 4 seconds earlier. "same time, merged later" ties with "first" and
  // loses because it came later in the input, so the order must be stable. "earliest" is one
  // millisecond before midnight, so it has another date and stays.
  auto out = dedupe_news_records({
      rec("late", day + 5000, "US", "cpi yoy"),
      rec("first", day + 1000, "US", "CPI (YoY)"),
      rec("other code", day + 1000, "USD", "CPI (YoY)"),
      rec("same time, merged later", day + 1000, "US", "CPI-YoY"),
      rec("next day", day + 86'400'000, "US", "CPI (YoY)"),
      rec("earliest", day - 1, "US", "CPI (YoY)"),
  });
  std::vector<std::string> ids;
  for (auto &r : out)
    ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"earliest", "first", "other code", "next day"}));
}

TEST(NewsMerge, ImportanceFilter) {
  std::vector<NewsRecord> all{rec("a", 1, "", "a", 1), rec("b", 2, "", "b", 3), rec("c", 3, "", "c", 2)};
  // The threshold is inclusive: 2 keeps the records with importance 3 and 2.
  EXPECT_EQ(filter_news_by_importance(all, 2).size(), 2u);
  EXPECT_EQ(filter_news_by_importance(all, 3).front().id, "b");
}

TEST(NewsMerge, ResponseShape) {
  NewsRecord r = rec("ff-0-1", 1, "USD", "t", 2);
  r.country = "美国";
  r.source = "forexfactory";
  r.forecast = "1%";
  // The flag true is from_cache; the sources are given in the order macro feed, weekly feed.
  json j = to_json(NewsResponse{{r}, true, NewsSources{false, true}});
  EXPECT_EQ(j["from_cache"], true);
  EXPECT_EQ(j["sources"], json({{"wallstreetcn", false}, {"forexfactory", true}}));
  // Unset texts must appear as null and not be left out: the whole object is compared, so a
  // missing key fails.
  EXPECT_EQ(j["events"][0], json({{"id", "ff-0-1"},
                                  {"time", 1},
                                  {"country", "美国"},
                                  {"code", "USD"},
                                  {"title", "t"},
                                  {"importance", 2},
                                  {"source", "forexfactory"},
                                  {"actual", nullptr},
                                  {"forecast", "1%"},
                                  {"previous", nullptr},
                                  {"url", nullptr}}));
}

}  // namespace
}  // namespace zolt::news
